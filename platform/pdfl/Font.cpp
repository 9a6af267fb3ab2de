/*
 * Wraps a Poppler GfxFont built from a font dictionary and answers questions about it, partly from
 * that object and partly by reading the dictionary again. FromCosObj does the building and rejects
 * unusable dictionaries, so the other methods can rely on a working GfxFont. Text translation has
 * two sources: a ToUnicode stream, parsed by a small tokenizer on the first lookup and then kept,
 * or Poppler's own mapping when there is no such stream. Poppler's fractional glyph measures pass
 * through ToMilli or ToWidth to become clamped thousandths.
 */
#include "platform/pdfl/Font.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/pdfl/Error.h"
#include "platform/pdfl/PopplerInternal.h"

#include <poppler/GfxFont.h>
#include <poppler/PDFDocEncoding.h>
#include <poppler/goo/GooString.h>

namespace pdfl {

namespace {

// A ToUnicode CMap is a small text file; anything longer is not read.
constexpr size_t kMaxToUnicodeBytes = 8u << 20;

// Scales a fraction of the em to thousandths, so 0.5 gives 500. The finite test and the clamping
// come before the cast because converting NaN or an out-of-range double to an integer is
// undefined.
int32_t ToMilli(double v) {
  if (!std::isfinite(v)) return 0;
  const double scaled = std::round(v * 1000.0);
  if (scaled > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (scaled < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

// Clamps a second time for the narrower type: 40.0 becomes 40000 in ToMilli and 32767 here.
int16_t ToWidth(double v) {
  const int32_t w = ToMilli(v);
  if (w > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (w < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(w);
}

void AppendUtf16(std::u16string& out, Unicode u) {
  // Lone surrogates and values past the Unicode range cannot be encoded in UTF-16, so the
  // replacement character stands in for them.
  if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
    out.push_back(u'\uFFFD');
  } else if (u >= 0x10000) {
    // Splits the value into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits 0x3D give
    // 0xD83D and whose low ten bits 0x200 give 0xDE00.
    u -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(u));
  }
}

FontProgramType ToProgramType(GfxFontType type) {
  switch (type) {
    case fontType1: return FontProgramType::kType1;
    case fontType1C: return FontProgramType::kType1C;
    case fontType1COT: return FontProgramType::kType1COT;
    case fontType3: return FontProgramType::kType3;
    case fontTrueType: return FontProgramType::kTrueType;
    case fontTrueTypeOT: return FontProgramType::kTrueTypeOT;
    case fontCIDType0: return FontProgramType::kCIDType0;
    case fontCIDType0C: return FontProgramType::kCIDType0C;
    case fontCIDType0COT: return FontProgramType::kCIDType0COT;
    case fontCIDType2: return FontProgramType::kCIDTrueType;
    case fontCIDType2OT: return FontProgramType::kCIDTrueTypeOT;
    case fontUnknownType: break;
  }
  return FontProgramType::kUnknown;
}

// A ToUnicode CMap read on its own: bfchar and bfrange mappings from codes
// to UTF-16 strings. Other operators (codespace ranges, usecmap) are skipped.
class ToUnicodeMap {
 public:
  // Longest range expanded; a range cannot hold more codes than two bytes give.
  static constexpr uint32_t kMaxRange = 65536;

  // Works like a small stack machine: operands pile up until a word arrives, the two end words
  // turn the pile into mappings, and then the pile is dropped. Later mappings for the same code
  // replace earlier ones.
  void Parse(const std::vector<uint8_t>& data) {
    pos_ = 0;
    data_ = &data;
    std::vector<Token> operands;
    while (true) {
      Token t = Next();
      if (t.kind == Token::kEnd) break;
      if (t.kind == Token::kWord) {
        if (t.text == "endbfchar") {
          // Operands come in pairs of code and text. A last operand without a partner is left out,
          // and a pair that is not two hex strings is skipped alone.
          for (size_t i = 0; i + 1 < operands.size(); i += 2) {
            if (operands[i].kind == Token::kHex && operands[i + 1].kind == Token::kHex) {
              map_[Code(operands[i].bytes)] = Utf16(operands[i + 1].bytes);
            }
          }
        } else if (t.text == "endbfrange") {
          for (size_t i = 0; i + 2 < operands.size(); i += 3) {
            if (operands[i].kind != Token::kHex || operands[i + 1].kind != Token::kHex) continue;
            const uint32_t lo = Code(operands[i].bytes);
            const uint32_t hi = Code(operands[i + 1].bytes);
            // Reversed ranges are dropped, and so are those spanning more than kMaxRange codes,
            // which keeps a few bytes of input from filling the map with billions of entries.
            if (hi < lo || hi - lo >= kMaxRange) continue;
            if (operands[i + 2].kind == Token::kHex) {
              std::u16string dst = Utf16(operands[i + 2].bytes);
              if (dst.empty()) continue;
              // Consecutive codes get consecutive texts by stepping the last UTF-16 unit: <41>
              // <43> <0061> maps 0x41 to "a", 0x42 to "b" and 0x43 to "c".
              for (uint32_t c = lo; c <= hi; ++c) {
                map_[c] = dst;
                dst.back() = static_cast<char16_t>(dst.back() + 1);
                // Leaves before the increment, since with hi at 0xFFFFFFFF the counter would wrap
                // to 0 and the loop condition would stay true.
                if (c == hi) break;
              }
            } else if (operands[i + 2].kind == Token::kArray) {
              const std::vector<std::string>& items = operands[i + 2].items;
              // In the array form each code has its own text, item c - lo. If the array is shorter
              // than the range, the remaining codes stay unmapped.
              for (uint32_t c = lo; c <= hi && c - lo < items.size(); ++c) map_[c] = Utf16(items[c - lo]);
            }
          }
        }
        // Numbers and begin words are words too, so the "2 beginbfchar" in front of a block clears
        // the pile and the pairs start at index 0.
        operands.clear();
      } else {
        operands.push_back(std::move(t));
      }
    }
  }

  const std::u16string* Find(uint32_t code) const {
    auto it = map_.find(code);
    return it == map_.end() ? nullptr : &it->second;
  }

 private:
  struct Token {
    enum Kind { kEnd, kWord, kHex, kArray, kOther } kind = kEnd;
    std::string text;                // words
    std::string bytes;               // hex strings
    std::vector<std::string> items;  // arrays of hex strings
  };

  // Reads the bytes as a big-endian number, ignoring anything after the fourth. The length of the
  // code is not kept, so <41> and <0041> are the same key.
  static uint32_t Code(const std::string& bytes) {
    uint32_t c = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) c = (c << 8) | static_cast<uint8_t>(bytes[i]);
    return c;
  }
  // Takes big-endian byte pairs as UTF-16 units, so surrogate pairs pass through as they are. A
  // single byte counts as one unit, <41> being "A"; the odd last byte of a longer string is
  // dropped.
  static std::u16string Utf16(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1])));
    }
    if (bytes.size() == 1) out.push_back(static_cast<uint8_t>(bytes[0]));
    return out;
  }
  static int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool AtEnd() const { return pos_ >= data_->size(); }
  uint8_t Peek() const { return (*data_)[pos_]; }

  // Expects pos_ just behind the opening bracket and leaves it behind the closing one, or at the
  // end of the data if that is missing. Characters that are not hex digits, such as line breaks,
  // are skipped.
  std::string ReadHex() {
    std::string bytes;
    int high = -1;
    while (!AtEnd() && Peek() != '>') {
      const int v = HexValue(Peek());
      ++pos_;
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        bytes.push_back(static_cast<char>((high << 4) | v));
        high = -1;
      }
    }
    // An odd last digit is completed with a zero, as PDF hex strings require: <414> gives the
    // bytes 41 40.
    if (high >= 0) bytes.push_back(static_cast<char>(high << 4));
    if (!AtEnd()) ++pos_;  // '>'
    return bytes;
  }

  // Returns the next token after skipping blanks and % comments. Outside the end of the data each
  // call moves pos_ forward, which is what lets the loop in Parse finish; at the end it returns
  // the default token, whose kind is kEnd.
  Token Next() {
    Token t;
    while (!AtEnd()) {
      const uint8_t c = Peek();
      if (c == '%') {
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r') ++pos_;
      } else if (c <= ' ') {
        ++pos_;
      } else {
        break;
      }
    }
    if (AtEnd()) return t;
    const uint8_t c = Peek();
    // Must be tested before the single bracket, or a dictionary opening would be read as a hex
    // string up to the next '>'.
    if (c == '<' && pos_ + 1 < data_->size() && (*data_)[pos_ + 1] == '<') {
      pos_ += 2;
      t.kind = Token::kOther;
    } else if (c == '<') {
      ++pos_;
      t.kind = Token::kHex;
      t.bytes = ReadHex();
    } else if (c == '[') {
      ++pos_;
      t.kind = Token::kArray;
      while (true) {
        Token item = Next();
        // Data that ends inside the array ends the array as well; without that test the loop would
        // receive kEnd forever.
        if (item.kind == Token::kEnd || (item.kind == Token::kOther && item.text == "]")) break;
        if (item.kind == Token::kHex) t.items.push_back(item.bytes);
      }
    } else if (c == ']') {
      ++pos_;
      t.kind = Token::kOther;
      t.text = "]";
    } else if (c == '(') {
      // Literal strings carry no mappings here; skip them (nesting counted).
      int depth = 0;
      // pos_ still points at the opening parenthesis, so the first pass raises depth to 1 and the
      // matching close brings it back to 0. An escaped parenthesis is stepped over and does not
      // count.
      while (!AtEnd()) {
        const uint8_t d = Peek();
        ++pos_;
        if (d == '\\') {
          if (!AtEnd()) ++pos_;
        } else if (d == '(') {
          ++depth;
        } else if (d == ')' && --depth == 0) {
          break;
        }
      }
      t.kind = Token::kOther;
    } else {
      t.kind = Token::kWord;
      while (!AtEnd()) {
        const uint8_t d = Peek();
        if (d <= ' ' || d == '<' || d == '[' || d == ']' || d == '(' || d == '/' || d == '%') {
          // A leading slash is dropped and the name is read as a plain word, so /CMapName arrives
          // in Parse as CMapName and merely clears the operands.
          if (t.text.empty() && d == '/') {
            ++pos_;
            continue;
          }
          break;
        }
        t.text.push_back(static_cast<char>(d));
        ++pos_;
      }
      if (t.text.empty()) {
        ++pos_;
        t.kind = Token::kOther;
      }
    }
    return t;
  }

  // Borrowed from the caller of Parse and read only while it runs; Find uses map_ alone, so the
  // buffer may go away afterwards.
  const std::vector<uint8_t>* data_ = nullptr;
  size_t pos_ = 0;
  std::unordered_map<uint32_t, std::u16string> map_;
};

// The descriptor of a simple font, or of a composite font's descendant.
CosObj DescriptorOf(const CosObj& dict) {
  CosObj desc = dict.Get("FontDescriptor");
  if (desc.IsDictionary()) return desc;
  // A composite font has no descriptor of its own. PDF gives it exactly one descendant font, so
  // looking at the first element is enough.
  CosObj descendants = dict.Get("DescendantFonts");
  if (descendants.IsArray()) {
    CosObj first = descendants.At(0);
    if (first.IsDictionary()) {
      desc = first.Get("FontDescriptor");
      if (desc.IsDictionary()) return desc;
    }
  }
  return CosObj();
}

}  // namespace

const char* FontProgramTypeName(FontProgramType type) {
  switch (type) {
    case FontProgramType::kType1: return "Type 1";
    case FontProgramType::kType1C: return "Type 1C";
    case FontProgramType::kType1COT: return "Type 1C (OT)";
    case FontProgramType::kType3: return "Type 3";
    case FontProgramType::kTrueType: return "TrueType";
    case FontProgramType::kTrueTypeOT: return "TrueType (OT)";
    case FontProgramType::kCIDType0: return "CID Type 0";
    case FontProgramType::kCIDType0C: return "CID Type 0C";
    case FontProgramType::kCIDType0COT: return "CID Type 0C (OT)";
    case FontProgramType::kCIDTrueType: return "CID TrueType";
    case FontProgramType::kCIDTrueTypeOT: return "CID TrueType (OT)";
    case FontProgramType::kUnknown: break;
  }
  return "unknown";
}

struct Font::Impl {
  std::unique_ptr<GfxFont> font;
  std::string name;
  // The ToUnicode CMap read on its own; parsed on first use.
  bool hasToUnicode = false;
  // These two are mutable because XlateToUCS, a const method, fills them on demand.
  mutable bool toUnicodeRead = false;
  mutable ToUnicodeMap toUnicode;
};

Font::Font(std::unique_ptr<Impl> impl, CosObj dict) : impl_(std::move(impl)), dict_(std::move(dict)) {}
// Defined here because unique_ptr needs the complete Impl type to delete it, and the header only
// declares it.
Font::~Font() = default;

std::unique_ptr<Font> Font::FromCosObj(const CosObj& dict) {
  if (!dict.IsDictionary()) throw Error(ErrorCode::kWrongType, "font is not a dictionary");
  return Guard([&] {
    internal::EnsureGlobalParams();
    const std::shared_ptr<internal::DocumentCore>& core = internal::CoreOf(dict);
    XRef* xref = core ? core->xref() : nullptr;
    const Object& obj = internal::PopplerObject(dict);
    // A dictionary written directly in place has no object number, so Poppler gets the invalid
    // reference.
    Ref ref = dict.IsIndirect() ? Ref{dict.ObjNum(), dict.Generation()} : Ref::INVALID();
    // Poppler's font code keeps the dictionary pointer only while it builds.
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F", ref, obj.getDict());
    if (!font || !font->isOk()) throw Error(ErrorCode::kBadArgument, "the library cannot make a font of this dictionary");
    auto impl = std::make_unique<Impl>();
    // A null name leaves the string empty, which is what Name() then reports.
    if (font->getName()) impl->name = *font->getName();
    impl->hasToUnicode = dict.Get("ToUnicode").IsStream();
    impl->font = std::move(font);
    return std::unique_ptr<Font>(new Font(std::move(impl), dict));
  });
}

const std::string& Font::Name() const { return impl_->name; }

FontProgramType Font::ProgramType() const { return ToProgramType(impl_->font->getType()); }

bool Font::IsMultiByte() const { return impl_->font->isCIDFont(); }

bool Font::IsEmbedded() const {
  // Type3 glyph procedures are always in the file.
  if (impl_->font->getType() == fontType3) return true;
  Ref id;
  // The call demands a place for the stream's reference, but only its yes or no matters here.
  return impl_->font->getEmbeddedFontID(&id);
}

int32_t Font::WritingMode() const { return impl_->font->getWMode(); }

std::array<int16_t, 256> Font::Widths() const {
  std::array<int16_t, 256> widths{};
  // The array lives outside the guarded call, so after a failure the widths already read are kept
  // and the rest stay 0.
  TryRun([&] {
    if (impl_->font->isCIDFont()) {
      auto* cid = static_cast<GfxCIDFont*>(impl_->font.get());
      for (int c = 0; c < 256; ++c) {
        // A composite font is asked with two bytes, high byte first, so the high byte is 0 for
        // codes 0 to 255.
        char bytes[2] = {0, static_cast<char>(c)};
        widths[c] = ToWidth(cid->getWidth(bytes, 2));
      }
    } else {
      auto* simple = static_cast<Gfx8BitFont*>(impl_->font.get());
      for (int c = 0; c < 256; ++c) widths[c] = ToWidth(simple->getWidth(static_cast<unsigned char>(c)));
    }
  });
  return widths;
}

std::optional<std::vector<std::string>> Font::EncodingArray() const {
  if (impl_->font->isCIDFont()) return std::nullopt;
  // A failure also ends as nullopt, so callers see the same answer as for a composite font.
  return Try(
      [&]() -> std::optional<std::vector<std::string>> {
        auto* simple = static_cast<Gfx8BitFont*>(impl_->font.get());
        std::vector<std::string> names(256);
        for (int c = 0; c < 256; ++c) {
          if (const char* n = simple->getCharName(c)) names[c] = n;
        }
        return names;
      },
      std::optional<std::vector<std::string>>());
}

FontMetrics Font::Metrics() const {
  return Guard([&] {
    FontMetrics m;
    const GfxFont& font = *impl_->font;
    m.flags = font.getFlags();
    // Poppler hands out ascent, descent and box as fractions of the em, hence the scaling; the
    // descriptor entries read further down are already in thousandths and are only rounded.
    m.ascent = ToMilli(font.getAscent());
    m.descent = ToMilli(font.getDescent());
    const double* box = font.getFontBBox();
    m.bboxLeft = ToMilli(box[0]);
    m.bboxBottom = ToMilli(box[1]);
    m.bboxRight = ToMilli(box[2]);
    m.bboxTop = ToMilli(box[3]);
    CosObj desc = DescriptorOf(dict_);
    if (desc.IsDictionary()) {
      auto milli = [&](const char* key, int32_t& out) {
        if (auto v = desc.Get(key).AsReal()) {
          // Infinite, NaN or absurdly large numbers become 0, and the 1e9 bound also keeps the
          // cast within int32. A missing key does not get here and leaves the field's default.
          out = std::isfinite(*v) && std::fabs(*v) < 1e9 ? static_cast<int32_t>(std::lround(*v)) : 0;
        }
      };
      milli("MissingWidth", m.missingWidth);
      milli("StemV", m.stemV);
      milli("StemH", m.stemH);
      milli("CapHeight", m.capHeight);
      milli("XHeight", m.xHeight);
      milli("Leading", m.leading);
      milli("MaxWidth", m.maxWidth);
      milli("AvgWidth", m.avgWidth);
      m.italicAngle = desc.Get("ItalicAngle").GetFixed(0);
      // Style << /Panose <12 bytes> >>: a 2-byte family class, then PANOSE.
      std::string panose = desc.Get("Style").Get("Panose").GetString();
      if (panose.size() >= 12) {
        for (int i = 0; i < 10; ++i) m.panose[i] = static_cast<uint8_t>(panose[2 + i]);
      }
    }
    return m;
  });
}

ASFixedMatrix Font::FontMatrix() const {
  ASFixedMatrix identity;
  if (impl_->font->getType() != fontType3) return identity;
  CosObj array = dict_.Get("FontMatrix");
  // The matrix is taken whole or not at all: a wrong element count here, or one element that is
  // not a number below, gives the identity.
  if (!array.IsArray() || array.Size() != 6) return identity;
  ASFixed v[6];
  for (int i = 0; i < 6; ++i) {
    auto f = array.At(i).AsFixed();
    if (!f) return identity;
    v[i] = *f;
  }
  ASFixedMatrix m;
  m.a = v[0];
  m.b = v[1];
  m.c = v[2];
  m.d = v[3];
  m.h = v[4];
  m.v = v[5];
  return m;
}

bool Font::HasToUnicode() const { return impl_->hasToUnicode; }

std::u16string Font::XlateToUCS(uint32_t code, size_t maxUnits) const {
  std::u16string out;
  TryRun([&] {
    if (HasToUnicode()) {
      if (!impl_->toUnicodeRead) {
        // Set before parsing, so a stream that fails to decode is not tried again at each lookup;
        // later lookups then find no text.
        impl_->toUnicodeRead = true;
        impl_->toUnicode.Parse(dict_.Get("ToUnicode").DecodedData(kMaxToUnicodeBytes));
      }
      if (const std::u16string* u = impl_->toUnicode.Find(code)) out = *u;
      // Returns even when the code was not found, so Poppler's translation is never mixed with the
      // font's own CMap.
      return;
    }
    // The library's own translation of the code's bytes.
    char bytes[2];
    int len = 1;
    if (impl_->font->isCIDFont()) {
      // Rebuilds the bytes as they would stand in a string, high byte first: 0x0141 becomes 01 41.
      bytes[0] = static_cast<char>(code >> 8);
      bytes[1] = static_cast<char>(code & 0xFF);
      len = 2;
    } else {
      bytes[0] = static_cast<char>(code & 0xFF);
    }
    CharCode c = 0;
    const Unicode* u = nullptr;
    int uLen = 0;
    double dx, dy, ox, oy;
    impl_->font->getNextChar(bytes, len, &c, &u, &uLen, &dx, &dy, &ox, &oy);
    for (int i = 0; u && i < uLen; ++i) AppendUtf16(out, u[i]);
  });
  // Stands outside the guarded call, so the limit also holds for text collected before a failure.
  if (out.size() > maxUnits) out.resize(maxUnits);
  return out;
}

std::vector<FontCode> Font::SplitCodes(std::string_view bytes) const {
  std::vector<FontCode> codes;
  TryRun([&] {
    const char* p = bytes.data();
    int left = static_cast<int>(bytes.size());
    while (left > 0) {
      CharCode code = 0;
      const Unicode* u = nullptr;
      int uLen = 0;
      double dx, dy, ox, oy;
      int n = impl_->font->getNextChar(p, left, &code, &u, &uLen, &dx, &dy, &ox, &oy);
      // A step of at least one byte keeps the loop moving when Poppler consumes nothing, and the
      // cap below keeps p inside the string. The byte counts therefore add up to the input length
      // unless a call throws, in which case the codes found so far are returned.
      if (n <= 0) n = 1;
      if (n > left) n = left;
      codes.push_back({static_cast<uint32_t>(code), n});
      p += n;
      left -= n;
    }
  });
  return codes;
}

const uint32_t* PDFDocEncodingUnicode() {
  // The cast below exposes Poppler's own table without copying it, which works only while both
  // element types have the same size. Callers must not free the result.
  static_assert(sizeof(Unicode) == sizeof(uint32_t));
  return reinterpret_cast<const uint32_t*>(pdfDocEncoding);
}

}  // namespace pdfl
