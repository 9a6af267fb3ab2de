// A font resource of a PDF page, as the library reads its dictionary: name,
// kind of program, embedding, widths, the glyph names of its encoding, the
// descriptor's metrics and the library's own code-to-Unicode translation.
//
// A Font keeps the document's parsed data alive like a CosObj does. It is
// used by one thread at a time, like its document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"

namespace pdfl {

// The kind of font program, as the dictionary and its embedded stream say.
enum class FontProgramType {
  kUnknown,
  kType1,
  kType1C,
  kType1COT,
  kType3,
  kTrueType,
  kTrueTypeOT,
  kCIDType0,
  kCIDType0C,
  kCIDType0COT,
  kCIDTrueType,
  kCIDTrueTypeOT,
};

// "Type 1", "Type 1C", "TrueType", "CID TrueType", ... ("unknown" for kUnknown).
const char* FontProgramTypeName(FontProgramType type);

// The font's metrics in 1/1000 of the text space unit (the em for all but
// Type3 fonts). Values the dictionary does not give are 0, except where the
// library knows them for the standard fonts (ascent, descent, box, flags).
struct FontMetrics {
  int32_t flags = 0;  // font descriptor flags
  int32_t bboxLeft = 0, bboxBottom = 0, bboxRight = 0, bboxTop = 0;
  int32_t missingWidth = 0;
  int32_t stemV = 0, stemH = 0;
  int32_t capHeight = 0, xHeight = 0;
  int32_t ascent = 0, descent = 0;  // descent negative
  int32_t leading = 0, maxWidth = 0, avgWidth = 0;
  ASFixed italicAngle = 0;  // degrees
  // The descriptor's Style Panose classification (family type, serif style,
  // weight, proportion, ...); zero when absent.
  std::array<uint8_t, 10> panose{};
};

// One character code of a shown string and the bytes it took.
struct FontCode {
  uint32_t code = 0;
  int32_t bytes = 1;
};

class Font {
 public:
  // Makes the font of a font dictionary. Throws Error: kWrongType when dict
  // is not a dictionary, kBadArgument when the library cannot make a font
  // of it (unknown subtype, broken descendant font).
  static std::unique_ptr<Font> FromCosObj(const CosObj& dict);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const CosObj& dict() const { return dict_; }

  // The base font name as stored (subset tag included); empty when the
  // dictionary has none (Type3 fonts).
  const std::string& Name() const;
  FontProgramType ProgramType() const;
  // Composite (Type0) fonts, whose codes may take more than one byte.
  bool IsMultiByte() const;
  // The program is embedded in the file (always for Type3 fonts).
  bool IsEmbedded() const;
  // 0 horizontal, 1 vertical.
  int32_t WritingMode() const;

  // Advance widths of the one-byte codes 0..255 in 1/1000 em (for a
  // composite font: of the two-byte codes 0..255). Never throws.
  std::array<int16_t, 256> Widths() const;

  // The glyph name of each one-byte code from the encoding (base encoding,
  // Differences, or the program's built-in encoding); nullopt for composite
  // fonts, an empty string where a code has no name. Never throws.
  std::optional<std::vector<std::string>> EncodingArray() const;

  // Throws Error(kUnknown) when the library has no metrics for the font.
  FontMetrics Metrics() const;

  // The Type3 font matrix; identity for other fonts. Never throws.
  ASFixedMatrix FontMatrix() const;

  // The dictionary has a ToUnicode stream.
  bool HasToUnicode() const;
  // The Unicode text of a code (UTF-16, at most maxUnits units): through the
  // ToUnicode CMap alone when the font has one, else the library's own
  // translation from the encoding or the CID collection. Empty when the code
  // has none. Never throws.
  std::u16string XlateToUCS(uint32_t code, size_t maxUnits = 16) const;

  // Splits shown string bytes into codes as the font's encoding (or CMap)
  // reads them. Never throws.
  std::vector<FontCode> SplitCodes(std::string_view bytes) const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl, CosObj dict);
  std::unique_ptr<Impl> impl_;
  CosObj dict_;
};

// The Unicode value of each PDFDocEncoding code (256 entries, 0 where the
// code is undefined).
const uint32_t* PDFDocEncodingUnicode();

}  // namespace pdfl
