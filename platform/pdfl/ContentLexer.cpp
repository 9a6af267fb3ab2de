// Tokens of page content: numbers, names, strings, arrays, dictionaries and
// operators, with the inline-image data between ID and EI.
#include "platform/pdfl/ContentInternal.h"

#include <cstdint>
#include <cstdlib>

namespace pdfl::internal {

namespace {

// Nesting of parentheses inside one literal string is only counted, never
// recursed into, so it needs no limit; a string cannot be longer than the
// content it is in.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of a number word as strtod reads it. Up to 15 significant
// digits and 22 decimals, the digits as an integer and the power of ten are
// both exact doubles, so one division rounds the value correctly, as strtod
// does; longer numbers go to strtod.
// The powers of ten that are exact doubles.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double Strtod(std::string_view word) { return std::strtod(std::string(word).c_str(), nullptr); }

double ParseDecimal(std::string_view word) {
  size_t i = 0;
  const bool negative = word[0] == '-';
  if (word[0] == '+' || word[0] == '-') ++i;
  uint64_t mantissa = 0;
  int significant = 0, decimals = 0;
  bool dot = false;
  for (; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '.') {
      if (dot) break;
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (mantissa != 0 || c != '0') ++significant;
    if (significant > 15) return Strtod(word);
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    if (dot) ++decimals;
  }
  if (decimals > 22) return Strtod(word);
  const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  return negative ? -value : value;
}

bool ParseNumber(std::string_view word, Operand* obj) {
  if (word.empty()) return false;
  size_t i = 0;
  if (word[i] == '+' || word[i] == '-') ++i;
  bool digits = false, dot = false;
  for (size_t j = i; j < word.size(); ++j) {
    char c = word[j];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else if (c == '-' && j > i) {
      // "0.00-5" and the like: poppler and others read the part before.
      break;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  obj->number = ParseDecimal(word);
  obj->type = dot ? Operand::Type::kReal : Operand::Type::kInteger;
  if (!dot && (obj->number > 2147483647.0 || obj->number < -2147483648.0)) obj->type = Operand::Type::kReal;
  return true;
}

}  // namespace

Operand::Operand() = default;
Operand::Operand(const Operand&) = default;
Operand::Operand(Operand&&) noexcept = default;
Operand& Operand::operator=(const Operand&) = default;
Operand& Operand::operator=(Operand&&) noexcept = default;
Operand::~Operand() = default;

const Operand* Operand::Find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

void ContentLexer::SkipWhiteAndComments() {
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_];
    if (IsWhite(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

void ContentLexer::ReadLiteralString(std::string* out) {
  // pos_ is just after '('.
  int level = 1;
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_++];
    if (c == '(') {
      ++level;
    } else if (c == ')') {
      if (--level == 0) return;
    } else if (c == '\\') {
      if (pos_ >= data_.size()) break;
      uint8_t e = data_[pos_++];
      switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\r':
          if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
          continue;
        case '\n': continue;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k)
              v = v * 8 + (data_[pos_++] - '0');
            c = static_cast<uint8_t>(v & 0xFF);
          } else {
            c = e;  // \( \) \\ and unknown escapes stand for the character
          }
      }
    }
    out->push_back(static_cast<char>(c));
  }
  ++errors_;  // unterminated string: keep what there was
}

void ContentLexer::ReadHexString(std::string* out) {
  // pos_ is just after '<'.
  int hi = -1;
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_++];
    if (c == '>') break;
    int v = HexValue(c);
    if (v < 0) continue;  // whitespace and junk are ignored
    if (hi < 0) {
      hi = v;
    } else {
      out->push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  if (hi >= 0) out->push_back(static_cast<char>(hi * 16));
}

void ContentLexer::ReadName(std::string* out) {
  // pos_ is just after '/'.
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_];
    if (IsWhite(c) || IsDelimiter(c)) break;
    ++pos_;
    if (c == '#' && pos_ + 1 < data_.size() && HexValue(data_[pos_]) >= 0 && HexValue(data_[pos_ + 1]) >= 0) {
      c = static_cast<uint8_t>(HexValue(data_[pos_]) * 16 + HexValue(data_[pos_ + 1]));
      pos_ += 2;
    }
    out->push_back(static_cast<char>(c));
  }
}

std::string_view ContentLexer::ReadWord() {
  const size_t start = pos_;
  while (pos_ < data_.size() && !EndsWord(data_[pos_])) ++pos_;
  return std::string_view(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
}

bool ContentLexer::ReadShortNumber(Operand* obj) {
  // The same value and type as ParseNumber gives for such a word.
  size_t p = pos_;
  const size_t n = data_.size();
  bool negative = false;
  if (p < n && (data_[p] == '+' || data_[p] == '-')) negative = data_[p++] == '-';
  uint64_t mantissa = 0;
  int significant = 0, decimals = 0;
  bool dot = false, digits = false;
  for (; p < n && !EndsWord(data_[p]); ++p) {
    const uint8_t c = data_[p];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (mantissa != 0 || c != '0') ++significant;
      if (significant > 15) return false;
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (dot) ++decimals;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  if (!digits || decimals > 22) return false;
  const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  obj->number = negative ? -value : value;
  obj->type = dot ? Operand::Type::kReal : Operand::Type::kInteger;
  if (!dot && (obj->number > 2147483647.0 || obj->number < -2147483648.0)) obj->type = Operand::Type::kReal;
  pos_ = p;
  return true;
}

ContentLexer::Raw ContentLexer::NextRaw(Operand* obj, std::string* word) {
  SkipWhiteAndComments();
  if (pos_ >= data_.size()) return Raw::kEnd;
  uint8_t c = data_[pos_];
  obj->Reset();
  switch (c) {
    case '(':
      ++pos_;
      obj->type = Operand::Type::kString;
      ReadLiteralString(&obj->text);
      return Raw::kObject;
    case '<':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
        pos_ += 2;
        return Raw::kDictOpen;
      }
      ++pos_;
      obj->type = Operand::Type::kString;
      ReadHexString(&obj->text);
      return Raw::kObject;
    case '>':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        return Raw::kDictClose;
      }
      ++pos_;
      return Raw::kBad;
    case '[': ++pos_; return Raw::kArrayOpen;
    case ']': ++pos_; return Raw::kArrayClose;
    case '{': case '}': case ')':
      ++pos_;
      return Raw::kBad;
    case '/':
      ++pos_;
      obj->type = Operand::Type::kName;
      ReadName(&obj->text);
      return Raw::kObject;
    default: break;
  }
  if (((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') && ReadShortNumber(obj)) return Raw::kObject;
  const std::string_view w = ReadWord();
  if (w.empty()) {  // cannot happen: every delimiter is handled above
    ++pos_;
    word->clear();
    return Raw::kBad;
  }
  if (ParseNumber(w, obj)) return Raw::kObject;
  if (w == "true" || w == "false") {
    obj->type = Operand::Type::kBool;
    obj->number = w == "true" ? 1 : 0;
    return Raw::kObject;
  }
  if (w == "null") return Raw::kObject;
  word->assign(w);
  return Raw::kKeyword;
}

bool ContentLexer::Complete(Raw raw, Operand* obj, std::string* word, int depth) {
  if (raw == Raw::kObject) return true;
  if (raw != Raw::kArrayOpen && raw != Raw::kDictOpen) return false;
  if (depth >= kMaxOperandNesting) {
    // Too deep: skip to the matching close without building anything.
    ++errors_;
    int level = 1;
    Operand scratch;
    while (level > 0) {
      Raw r = NextRaw(&scratch, word);
      if (r == Raw::kEnd) break;
      if (r == Raw::kArrayOpen || r == Raw::kDictOpen) ++level;
      if (r == Raw::kArrayClose || r == Raw::kDictClose) --level;
    }
    obj->Reset();
    return true;
  }
  // *obj was reset when its opening bracket was read: the items go
  // straight into it.
  bool isArray = raw == Raw::kArrayOpen;
  obj->type = isArray ? Operand::Type::kArray : Operand::Type::kDict;
  std::optional<std::string> key;
  Operand item;
  for (;;) {
    size_t before = pos_;
    Raw r = NextRaw(&item, word);
    if (r == Raw::kEnd) {
      ++errors_;
      break;
    }
    if ((isArray && r == Raw::kArrayClose) || (!isArray && r == Raw::kDictClose)) break;
    if (r == Raw::kArrayClose || r == Raw::kDictClose || r == Raw::kBad) {
      ++errors_;
      continue;
    }
    if (r == Raw::kKeyword) {
      // An operator inside an array or dictionary: the object is broken.
      // Stop before the operator so that it still runs.
      ++errors_;
      pos_ = before;
      break;
    }
    Complete(r, &item, word, depth + 1);
    if (isArray) {
      obj->items.push_back(std::move(item));
    } else if (!key) {
      if (item.IsName()) {
        key = std::move(item.text);
      } else {
        ++errors_;
      }
    } else {
      obj->entries.emplace_back(std::move(*key), std::move(item));
      key.reset();
    }
  }
  return true;
}

ContentLexer::Token ContentLexer::Next(Operand* obj, std::string* op) {
  for (;;) {
    Raw raw = NextRaw(obj, op);
    switch (raw) {
      case Raw::kEnd: return Token::kEnd;
      case Raw::kKeyword: return Token::kOperator;
      case Raw::kObject: return Token::kObject;
      case Raw::kArrayOpen:
      case Raw::kDictOpen:
        Complete(raw, obj, &scratchWord_, 1);
        return Token::kObject;
      default:
        ++errors_;
        continue;
    }
  }
}

bool ContentLexer::ReadInlineImageData(std::optional<size_t> expectedLength, std::vector<uint8_t>* out) {
  // One white-space byte separates ID from the data.
  if (pos_ < data_.size() && IsWhite(data_[pos_])) ++pos_;
  size_t start = pos_;
  auto endsAt = [&](size_t p) {  // EI at p, followed by white space, a delimiter or the end
    return p + 1 < data_.size() && data_[p] == 'E' && data_[p + 1] == 'I' &&
           (p + 2 == data_.size() || IsWhite(data_[p + 2]) || IsDelimiter(data_[p + 2]));
  };
  if (expectedLength && *expectedLength <= data_.size() - start) {
    size_t p = start + *expectedLength;
    size_t q = p;
    while (q < data_.size() && IsWhite(data_[q])) ++q;
    if (endsAt(q)) {
      out->assign(data_.begin() + start, data_.begin() + p);
      pos_ = q + 2;
      return true;
    }
  }
  for (size_t p = start; p + 1 < data_.size(); ++p) {
    if ((p == start || IsWhite(data_[p - 1])) && endsAt(p)) {
      size_t end = p;
      if (end > start && IsWhite(data_[end - 1])) --end;
      out->assign(data_.begin() + start, data_.begin() + end);
      pos_ = p + 2;
      return true;
    }
  }
  out->assign(data_.begin() + start, data_.end());
  pos_ = data_.size();
  ++errors_;
  return false;
}

}  // namespace pdfl::internal
