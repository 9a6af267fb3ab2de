// Private to platform/pdfl: the content interpreter's tokenizer, operands,
// fonts and the state handed from a page down to its forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <poppler/GfxFont.h>
#include <poppler/Object.h>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/ContentColorSpace.h"
#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/GraphicState.h"

namespace pdfl::internal {

struct DocumentCore;

// ---- operands ----

struct Operand {
  enum class Type { kNull, kBool, kInteger, kReal, kName, kString, kArray, kDict };
  Type type = Type::kNull;
  double number = 0;  // kBool (0/1), kInteger, kReal
  std::string text;   // kName (without '/'), kString (bytes)
  std::vector<Operand> items;              // kArray
  std::vector<std::pair<std::string, Operand>> entries;  // kDict, in order

  // Defined where Operand is complete: clang 14 with libstdc++ 12 cannot
  // make them inline for a vector of pairs holding the class itself.
  Operand();
  Operand(const Operand&);
  Operand(Operand&&) noexcept;
  Operand& operator=(const Operand&);
  Operand& operator=(Operand&&) noexcept;
  ~Operand();

  // Back to null, keeping the capacity of text, items and entries for the
  // next token read into this operand.
  void Reset() {
    type = Type::kNull;
    number = 0;
    text.clear();
    items.clear();
    entries.clear();
  }

  bool IsNumber() const { return type == Type::kInteger || type == Type::kReal; }
  bool IsName() const { return type == Type::kName; }
  bool IsString() const { return type == Type::kString; }
  const Operand* Find(std::string_view key) const;
};

// ---- tokenizer ----

// Reads the tokens of decoded content bytes. Never reads outside data; never
// throws except std::bad_alloc.
class ContentLexer {
 public:
  explicit ContentLexer(std::span<const uint8_t> data) : data_(data) {}

  enum class Token { kEnd, kObject, kOperator };
  // The next operand into *obj, or the next operator name into *op. *obj
  // is reset first, so an operand can be read into again and again without
  // giving up its buffers. Malformed tokens (a stray ')' or '>', too deep
  // nesting) are skipped and counted in errors().
  Token Next(Operand* obj, std::string* op);

  // Inline images: after the ID operator, the image's bytes up to (not
  // including) the EI that ends them. expectedLength, when known, is the
  // unfiltered size and is tried first. The lexer then stands after EI.
  // False when no EI is found (the data runs to the end of the content).
  bool ReadInlineImageData(std::optional<size_t> expectedLength, std::vector<uint8_t>* out);

  size_t position() const { return pos_; }
  int errors() const { return errors_; }

  static bool IsWhite(uint8_t c) { return kCharClasses[c] == kWhite; }
  static bool IsDelimiter(uint8_t c) { return kCharClasses[c] == kDelimiter; }
  // White space or a delimiter: where a word (number, keyword) ends.
  static bool EndsWord(uint8_t c) { return kCharClasses[c] != kRegular; }

 private:
  enum class Raw { kEnd, kObject, kKeyword, kArrayOpen, kArrayClose, kDictOpen, kDictClose, kBad };
  Raw NextRaw(Operand* obj, std::string* word);
  // Reads a complete object whose first token was already read as raw.
  bool Complete(Raw raw, Operand* obj, std::string* word, int depth);
  void SkipWhiteAndComments();
  void ReadLiteralString(std::string* out);
  void ReadHexString(std::string* out);
  void ReadName(std::string* out);
  // The regular characters from pos_ on (a number, keyword or bool).
  std::string_view ReadWord();

  // A number word of at most 15 significant digits and 22 decimals, read
  // in one pass from pos_; false (pos_ unchanged) for anything else, which
  // the general word path then reads.
  bool ReadShortNumber(Operand* obj);

  enum CharClass : uint8_t { kRegular, kWhite, kDelimiter };
  static constexpr std::array<CharClass, 256> kCharClasses = [] {
    std::array<CharClass, 256> t{};
    for (uint8_t c : {0, 9, 10, 12, 13, 32}) t[c] = kWhite;
    for (char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t[static_cast<uint8_t>(c)] = kDelimiter;
    return t;
  }();

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  int errors_ = 0;
  std::string scratchWord_;  // keywords met inside arrays and dictionaries
};

// ---- fonts ----

// A font as the interpreter needs it: codes out of strings, widths and the
// vertical extent. Made from the font dictionary by poppler's font code.
class InterpreterFont {
 public:
  // Null font (no dictionary, or poppler could not make the font): every
  // byte is one code of width 0.
  static std::shared_ptr<InterpreterFont> Make(const CosObj& fontDict, const std::string& tag);
  ~InterpreterFont();

  struct Glyph {
    uint32_t code;  // the string's bytes, big-endian
    uint32_t cid;   // what the CMap makes of them (the code for simple fonts)
    int byteCount;
    double dx, dy;  // displacement in text space for size 1 (horizontal or vertical)
  };
  // Splits s into codes with their widths.
  void Decode(std::string_view s, std::vector<Glyph>* out) const;
  int writingMode() const { return wmode_; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }

 private:
  InterpreterFont() = default;
  std::unique_ptr<GfxFont> font_;
  int wmode_ = 0;
  double ascent_ = 0.75;
  double descent_ = -0.25;
};

// ---- page-wide state ----

// Shared by one page's content and the forms drawn from it (directly or
// through other forms): the document, the font cache and the budgets.
struct InterpreterContext {
  std::shared_ptr<DocumentCore> core;
  std::unordered_map<CosObj, std::shared_ptr<InterpreterFont>> fonts;
  std::unordered_map<CosObj, std::shared_ptr<const ColorSpace>> colorSpaces;
  int formContents = 0;   // form contents interpreted so far
  int64_t operators = 0;  // operators interpreted so far
};

// The interpreter's text state: what TextState gives plus the font itself.
struct TextStateRec {
  TextState state;
  std::shared_ptr<InterpreterFont> font;
};

// What a form's content starts from: the state in force at the Do, and the
// forms it is drawn inside (to stop a form that draws itself).
struct InheritedState {
  GraphicState gstate;
  TextStateRec text;
  CosObj resources;             // the resources of the content that drew the form
  std::vector<CosObj> formChain;  // the form streams that content is drawn inside (not the new form)
};

// Interprets content bytes into a Content. resources: the content's own
// resource dictionary; fallbackResources: used for a name the first does
// not have (forms without /Resources take their parent's).
// formChain: the form streams this content is drawn inside, outermost
// first, this content's own stream last (empty for a page).
std::unique_ptr<Content> Interpret(std::span<const uint8_t> data, bool truncated,
                                   const std::shared_ptr<InterpreterContext>& context, const CosObj& resources,
                                   const CosObj& fallbackResources, const InheritedState* inherited,
                                   std::vector<CosObj> formChain);

// A poppler object for an operand (dictionaries get xref for lookups).
Object ToPopplerObject(const Operand& op, XRef* xref, int depth = 0);

}  // namespace pdfl::internal
