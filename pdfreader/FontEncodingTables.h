// The built-in tables of the font encodings: the Latin character set of the
// standard encodings, the Symbol font's encoding, the special glyph names and
// the Mac Cyrillic repair pairs.
#pragma once

#include <cstdint>

// Encoding kinds of a font.
enum FontEncodingKind : int32_t {
  kEncodingStandard = 0,
  kEncodingMacRoman = 1,
  kEncodingWinAnsi = 2,
  kEncodingPDFDoc = 3,
  kEncodingMacExpert = 4,
  kEncodingSymbol = 5,         // the Symbol font's built-in encoding
  kEncodingZapfDingbats = 6,   // the ZapfDingbats font's built-in encoding
  kEncodingNone = 7,           // none or other
};

// The Latin-character glyph name of a code in StandardEncoding,
// MacRomanEncoding, WinAnsiEncoding or PDFDocEncoding (kinds 0..3); null
// when the code has none there or the kind is another.
const char* LatinGlyphName(int32_t kind, int32_t code);

// The WinAnsiEncoding glyph name of a code, or null.
const char* GetWinAnsiGlyphName(int32_t code);

// The name is one of the Latin character set's glyph names.
bool IsLatinGlyphName(const char* name);

// The glyph name of a code in the Symbol font's built-in encoding, or null.
const char* SymbolEncodingGlyphName(int32_t code);

// The value of a special glyph name ("f_i", "Acyr", ".notdef", ...): a
// character, -1 (blank), -10 "Th", -11 "fj", -12 "ft"; -2 when the name is
// not one of them.
int32_t SpecialGlyphNameValue(const char* name);

// Pairs {MacRomanEncoding character, Mac OS Cyrillic character} of the same
// code, for fonts whose Cyrillic letters are encoded as Mac Roman.
struct MacCyrillicPair {
  uint16_t macRoman;
  uint16_t cyrillic;
};
extern const MacCyrillicPair kMacCyrillicRepair[63];
