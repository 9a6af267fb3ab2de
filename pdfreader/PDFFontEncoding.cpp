// The code map of a PDFFont: encodings, glyph names, the ToUnicode CMap and
// the text of a code.
#include "pdfreader/PDFFont.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "pdfreader/GlyphList.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/pdfl/Error.h"

int32_t GlyphNameToUnicode(const std::string& name, const PDFFont& font);

namespace {

// Longest glyph name looked up.
constexpr size_t kMaxGlyphNameLength = 127;

// Longest CIDToGIDMap read: two bytes for each of 65,536 glyphs.
constexpr size_t kMaxCidToGidBytes = 131072;
// Longest translation of one code taken from the library.
constexpr size_t kMaxUnicodeUnits = 16;

// A glyph's advance (em) as a width in 1/1000 em, truncated; advances that
// do not fit the 16-bit widths hold at their ends, as the widths read from
// the font dictionary do.
int16_t WidthOfAdvance(double em) {
  const double w = em * 1000;
  if (w >= INT16_MAX) return INT16_MAX;
  if (w <= INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(w);
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads s[0] to s[3] unless a bad character ends it sooner, so callers check the name's length
// first. "0041" gives 65; a lower-case digit gives -1.
int32_t ParseUpperHex4(const char* s) {
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (!IsUpperHex(s[i])) return -1;
    v = v * 16 + (IsDigit(s[i]) ? s[i] - '0' : s[i] - 'A' + 10);
  }
  return v;
}

bool IsZapfDingbats(const PDFFont& font) {
  return font.encodingKind == kEncodingZapfDingbats || font.faceName == "ZapfDingbats";
}

// Only the beginning is compared, without regard to case, so longer names that start this way
// count too.
bool IsWingdingsOrWebdings(const std::string& name) {
  return strncasecmp(name.c_str(), "Wingdings", 9) == 0 || strncasecmp(name.c_str(), "Webdings", 8) == 0;
}

// Splits values beyond the BMP into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
// 0xD83D and 0xDE00. Negative values and those above 0x10FFFF become U+FFFD.
void AppendValue(std::u16string& out, int32_t v) {
  if (v >= 0x10000 && v <= 0x10FFFF) {
    v -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
  } else if (v >= 0 && v < 0x10000) {
    out.push_back(static_cast<char16_t>(v));
  } else {
    out.push_back(u'\uFFFD');
  }
}

// Classes of the repetition test of a ToUnicode CMap.
enum class Repetition { kNone, kPair, kEcho, kRepeat };

// Sorts one code's text by the way it repeats: "aa" and "aba" are kPair, a zero unit followed by
// the code itself is kEcho, "aaa" and alternating runs such as "ababa" are kRepeat. The tests run
// in order, so two zero units at code 0 are a pair and not an echo. Empty or ordinary text is
// kNone.
Repetition ClassOf(const std::u16string& u, uint32_t code) {
  const size_t n = u.size();
  if (n == 2 && u[0] == u[1]) return Repetition::kPair;
  if (n == 3 && u[0] == u[2] && u[0] != u[1]) return Repetition::kPair;
  if (n == 2 && u[0] == 0 && u[1] == code) return Repetition::kEcho;
  if (n == 3 && u[0] == u[1] && u[1] == u[2]) return Repetition::kRepeat;
  if (n == 5 || n == 6) {
    bool repeats = true;
    for (size_t i = 2; i < n; ++i) repeats &= u[i] == u[i % 2];
    if (repeats) return Repetition::kRepeat;
  }
  return Repetition::kNone;
}

// Reduces a text to the single value the code map can hold. Ligatures become their presentation
// form or one of the map's own codes, and runs of blanks or hyphens become one character. Other
// texts of several units give kCodeUnknown, since one value cannot stand for them.
int32_t ValueOfUnits(const std::u16string& u) {
  const size_t n = u.size();
  if (n == 0) return kCodeUnknown;
  if (n == 1) return u[0];
  if (n == 2) {
    const char16_t a = u[0], b = u[1];
    if (a == 'f' && b == 'f') return 0xFB00;
    if (a == 'f' && b == 'i') return 0xFB01;
    if (a == 'f' && b == 'l') return 0xFB02;
    if (a == 'T' && b == 'h') return kCodeTh;
    if (a == 'f' && b == 'j') return kCodeFj;
    if (a == 'f' && b == 't') return kCodeFt;
    if (a == 0x00B7 && b == 0x2219) return 0x2219;
    if (a == ' ' && b == 0x00A0) return ' ';
    if (a == '-' && b == 0x00AD) return '-';
    if ((a == '(' || a == ')') && b == 0xFFFF) return a;
    // A surrogate pair is one character beyond the BMP; the map holds it whole.
    if (a >= 0xD800 && a <= 0xDBFF && b >= 0xDC00 && b <= 0xDFFF) return 0x10000 + ((a - 0xD800) << 10) + (b - 0xDC00);
    if (a == ' ' && b == '.') return '.';
    // When the first unit is a C1 control, the second one carries the character.
    if (a >= 0x80 && a <= 0x9F) return b;
    return kCodeUnknown;
  }
  // True when each unit belongs to the set, in whatever order or mix, so "\r\t " passes the blank
  // test as well as "\t\r ".
  auto allOf = [&](std::initializer_list<char16_t> set) {
    return std::all_of(u.begin(), u.end(), [&](char16_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
  };
  if (n == 3) {
    if (allOf({'-', 0x00AD, 0x2010})) return '-';
    if (allOf({'\t', '\r', ' '})) return ' ';
    if (u == u"ffi") return 0xFB03;
    if (u == u"ffl") return 0xFB04;
    return kCodeUnknown;
  }
  if (n == 4) {
    if (allOf({'\t', '\r', ' ', 0x00A0})) return ' ';
    return kCodeUnknown;
  }
  return kCodeUnknown;
}

}  // namespace

namespace {

// The value of a glyph name as it stands (steps after the recognised name).
int32_t ValueOfGlyphName(const std::string& name, const PDFFont& font) {
  // The ZapfDingbats font names its glyphs "a1".."a206"; elsewhere such
  // names carry no meaning.
  if (IsZapfDingbats(font)) {
    const int32_t dingbat = LookupZapfDingbatsGlyph(name.c_str());
    if (dingbat >= 0) return dingbat;
  }
  int32_t value = LookupGlyphList(name.c_str());
  if (value >= 0) return value;
  value = SpecialGlyphNameValue(name.c_str());
  if (value != kCodeUnknown) return value;

  const size_t n = name.size();
  // "C12", "L65", "MT", "MT7": numbered glyphs of some producers.
  size_t digitsFrom = std::string::npos;
  if (n >= 2 && (name[0] == 'C' || name[0] == 'L')) digitsFrom = 1;
  if (n >= 2 && name.compare(0, 2, "MT") == 0) digitsFrom = 2;
  // The limit of six characters leaves at most five digits, so stoi cannot overflow. "C12" gives
  // 12, "C300" is unknown, and a bare "MT" has no digits to check and gives 0.
  if (digitsFrom != std::string::npos && n <= 6 &&
      std::all_of(name.begin() + digitsFrom, name.end(), IsDigit)) {
    const int32_t number = n > digitsFrom ? std::stoi(name.substr(digitsFrom)) : 0;
    return number < 256 ? number : kCodeUnknown;
  }
  // "uni0041" gives 65. When the four characters are not upper-case hex, the name goes on to the
  // rules below.
  if (n == 7 && name.compare(0, 3, "uni") == 0) {
    const int32_t v = ParseUpperHex4(name.c_str() + 3);
    if (v >= 0) return v;
  }
  if (n == 5 && name[0] == 'u') {
    const int32_t v = ParseUpperHex4(name.c_str() + 1);
    if (v >= 0) return v;
  }
  // This comes before the decimal rule, so a name "7" that got this far is the character 7 (value
  // 55) and not the number 7.
  if (n == 1) return static_cast<unsigned char>(name[0]);
  if (n != 5 && n != 7 && n > 0 && std::all_of(name.begin(), name.end(), IsDigit)) {
    // A decimal character value; longer digit strings than any character
    // are no value.
    int64_t v = 0;
    for (char c : name) {
      v = v * 10 + (c - '0');
      // Tested after each digit, so v stays far below the limit of int64_t however long the name
      // is.
      if (v > 0x10FFFF) return kCodeUnknown;
    }
    return static_cast<int32_t>(v);
  }
  return kCodeUnknown;
}

}  // namespace

// Turns a glyph name into a character: the program's recognised name replaces it first, then the
// whole name is tried, then the part before a period. The result may also be one of the map's
// negative codes, so callers must compare with kCodeUnknown rather than test for a negative value.
int32_t GlyphNameToUnicode(const std::string& glyphName, const PDFFont& font) {
  std::string name = glyphName;
  if (font.program) {
    std::optional<std::string> recognised = fontprogram::FindRecognizedName(font.program, name);
    if (recognised && *recognised != name) name = *recognised;
  }
  if (name.size() > kMaxGlyphNameLength) name.resize(kMaxGlyphNameLength);
  const int32_t value = ValueOfGlyphName(name, font);
  if (value != kCodeUnknown) return value;
  // Variants of a glyph carry a suffix after a period ("a.sc", "one.oldstyle",
  // "uni0041.swash"): without a value of their own they stand for the
  // character of the name before it, rather than for nothing.
  const size_t dot = name.find('.');
  // A leading period, as in ".notdef", leaves no base name to try, hence the test for dot > 0.
  if (dot != std::string::npos && dot > 0) return ValueOfGlyphName(name.substr(0, dot), font);
  return kCodeUnknown;
}

// Once a regular variant program is present, it alone answers. If it has no glyph names, every
// name is unknown and the general glyph lists are not asked.
int32_t PDFFont::GlyphNameToCode(const std::string& name) const {
  const PDFFontFile* regular = variantFound[kVariantRegular] ? variantPrograms[kVariantRegular] : nullptr;
  if (regular) {
    if (!fontprogram::HasGlyphNames(regular)) return kCodeUnknown;
    return fontprogram::GlyphNameToCode(regular, name);
  }
  return GlyphNameToUnicode(name, *this);
}

void PDFFont::ReadGlyphNames(const pdfl::Font& font) {
  std::optional<std::vector<std::string>> names = font.EncodingArray();
  if (!names) return;
  // Names past code 255 are ignored, and codes the array does not reach keep what glyphNames held.
  for (size_t c = 0; c < 256 && c < names->size(); ++c) glyphNames[c] = (*names)[c];
}

// Clears the widths of codes before FirstChar: with FirstChar 32, codes 0 to 31 become 0. The cap
// at 256 keeps the loop inside the 256 codes when the dictionary gives a larger number.
void PDFFont::ReadWidths(const pdfl::Font& font) {
  widths = font.Widths();
  pdfl::CosObj firstChar = dict_.Get("FirstChar");
  if (firstChar.IsInteger() && firstChar.GetInteger() > 0) {
    const int32_t first = std::min(firstChar.GetInteger(), 256);
    for (int32_t c = 0; c < first; ++c) widths[c] = 0;
  }
}

// Builds codeMap in layers: base encoding, named differences, ToUnicode, then repairs. Each layer
// overwrites the one before, so their order decides which source wins. The names of the font,
// embedded, glyphNames and widths are read here and must be set beforehand.
void PDFFont::ReadEncoding(const pdfl::Font& font) {
  encodingName.clear();
  pdfl::CosObj encoding = dict_.Get("Encoding");
  if (encoding.IsName()) {
    encodingName = encoding.GetName();
  } else if (encoding.IsDictionary()) {
    encodingName = encoding.GetNameOf("BaseEncoding");
  }
  static constexpr const char* kKinds[] = {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
                                           "PDFDocEncoding", "MacExpertEncoding"};
  encodingKind = kEncodingNone;
  // The position in kKinds is stored as the encoding kind, so the table must keep the order of the
  // kEncoding constants.
  for (int32_t k = 0; k < 5; ++k) {
    if (encodingName == kKinds[k]) encodingKind = k;
  }
  identityH = encodingName == "Identity-H";

  // An embedded font skips this choice and keeps kEncodingNone, which makes ApplyBaseEncoding take
  // the map from its program.
  if (encodingKind == kEncodingNone && !embedded) {
    static constexpr const char* kStandardFonts[] = {
        "Times-Roman",     "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Helvetica",       "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Courier",         "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique"};
    const bool standard = faceName == "Times" || faceName == "Helvetica" || faceName == "Courier" ||
                          std::any_of(std::begin(kStandardFonts), std::end(kStandardFonts),
                                      [&](const char* n) { return pdfFontName == n; });
    if (standard) {
      encodingKind = kEncodingPDFDoc;
    } else if (pdfFontName == "Symbol") {
      encodingKind = kEncodingSymbol;
    } else if (pdfFontName == "ZapfDingbats") {
      encodingKind = kEncodingZapfDingbats;
    }
  }

  // The program must be loaded before names are resolved, because ResolveDifferences passes them
  // through it. placeholderAdvances must be known before ApplyBaseEncoding, which may reach
  // MapFromProgram and overwrite the widths.
  LoadEmbeddedPrograms(dict_);
  placeholderAdvances = HasPlaceholderAdvances();

  std::array<int32_t, 256> overrides;
  ResolveDifferences(overrides);
  ApplyBaseEncoding(&overrides);

  ApplyToUnicode(font);

  static constexpr const char* kMacCyrillicFaces[] = {"CyrillicII", "CyrillicIISans", "BalticaBold", "BalticaPlain",
                                                      "BalticaItalic"};
  if (std::any_of(std::begin(kMacCyrillicFaces), std::end(kMacCyrillicFaces),
                  [&](const char* n) { return faceName == n; })) {
    // Runs after ToUnicode, so values taken from the CMap are repaired too. Leaving the loop at
    // the first match keeps a replaced value from being matched again by a later row.
    codeMap.ForEach([](int32_t& v) {
      if (v < 0) return;
      for (const MacCyrillicPair& pair : kMacCyrillicRepair) {
        if (v == pair.macRoman) {
          v = pair.cyrillic;
          break;
        }
      }
    });
  }

  // Neither the encoding nor ToUnicode gave a single value, so the program's own names are the
  // last source. The return leaves out the case repair for a map made this way.
  if (codeMap.AllOf([](int32_t v) { return v == kCodeUnknown; })) {
    MapFromProgram();
    return;
  }
  if (!type0) RepairCase();
}

// Fills one override per code. kCodeNoName means that the base encoding stands, whereas a name
// that cannot be resolved gives kCodeUnknown, which does replace the base value in
// ApplyBaseEncoding.
void PDFFont::ResolveDifferences(std::array<int32_t, 256>& overrides) const {
  for (size_t c = 0; c < 256; ++c) {
    if (glyphNames[c].empty()) {
      overrides[c] = kCodeNoName;
      continue;
    }
    // The library names every code of a standard base encoding; only the
    // names that differ from the base encoding's are overrides (so that a
    // Wingdings font keeps its private-use characters).
    if (encodingKind >= kEncodingStandard && encodingKind <= kEncodingPDFDoc) {
      const char* base = LatinGlyphName(encodingKind, static_cast<int32_t>(c));
      if (base && glyphNames[c] == base) {
        overrides[c] = kCodeNoName;
        continue;
      }
    }
    const std::string name = program ? fontprogram::MapGlyphName(program, glyphNames[c]) : glyphNames[c];
    overrides[c] = GlyphNameToCode(name);
  }
}

void PDFFont::ApplyBaseEncoding(const std::array<int32_t, 256>* overrides) {
  if (encodingKind >= kEncodingStandard && encodingKind <= kEncodingPDFDoc) {
    // Codes for which the encoding has no name keep this value, and CodeToUnicode gives them as a
    // space.
    codeMap.Fill(kCodeBlank);
    if (IsWingdingsOrWebdings(faceName)) {
      // Code 65 becomes 0xF041, while codes below 32 stay blank. These values also keep
      // AnalyzeToUnicode from treating a private-use map as a fault in such fonts.
      for (size_t c = 32; c < codeMap.size(); ++c) codeMap.Set(c, static_cast<int32_t>(0xF000 + c));
    } else {
      for (size_t c = 0; c < 256 && c < codeMap.size(); ++c) {
        if (const char* name = LatinGlyphName(encodingKind, static_cast<int32_t>(c))) codeMap.Set(c, GlyphNameToCode(name));
      }
    }
  } else if (encodingKind == kEncodingSymbol) {
    codeMap.Fill(kCodeBlank);
    for (size_t c = 0; c < 256 && c < codeMap.size(); ++c) {
      if (const char* name = SymbolEncodingGlyphName(static_cast<int32_t>(c))) codeMap.Set(c, GlyphNameToCode(name));
    }
  } else if (encodingKind == kEncodingZapfDingbats && !program) {
    // The standard font without a program: its built-in encoding is
    // published, like Symbol's.
    codeMap.Fill(kCodeBlank);
    for (size_t c = 0; c < 256 && c < codeMap.size(); ++c) {
      if (const char* name = ZapfDingbatsEncodingGlyphName(static_cast<int32_t>(c))) codeMap.Set(c, GlyphNameToCode(name));
    }
  } else {
    // Without a program this changes nothing, and the overrides below are then laid over whatever
    // the map already held.
    MapFromProgram();
  }
  if (overrides) {
    for (size_t c = 0; c < 256 && c < codeMap.size(); ++c) {
      if ((*overrides)[c] != kCodeNoName) codeMap.Set(c, (*overrides)[c]);
    }
  }
}

// Detects a program whose advances are all alike although the dictionary's widths differ;
// MapFromProgram then keeps the dictionary's widths. With every advance at 1000 and widths of 250,
// 500 and 722 the spread is 472, so the result is true. Widths of 600, 600 and 601 spread by 1 and
// give false.
bool PDFFont::HasPlaceholderAdvances() const {
  if (!program || multiByte || type0 || identityH) return false;
  int32_t programAdvance = -1;
  int16_t smallest = INT16_MAX, largest = 0;
  int glyphs = 0;
  for (int32_t c = 0; c < 256; ++c) {
    // Codes without a dictionary width, or without a glyph in the program, offer nothing to
    // compare and do not count towards the three glyphs needed.
    if (widths[c] <= 0) continue;
    int32_t glyph = glyphNames[c].empty() ? -1 : fontprogram::GlyphOfName(program, glyphNames[c]);
    if (glyph < 0) glyph = fontprogram::SymbolCodeToGlyph(program, c);
    if (glyph < 0) continue;
    const int32_t advance = static_cast<int32_t>(fontprogram::GlyphAdvance(program, glyph) * 1000);
    if (programAdvance >= 0 && advance != programAdvance) return false;
    programAdvance = advance;
    smallest = std::min(smallest, widths[c]);
    largest = std::max(largest, widths[c]);
    ++glyphs;
  }
  // A few glyphs prove nothing; widths within a unit of each other are a
  // fixed-pitch font, whose program may well be right.
  return glyphs >= 3 && largest - smallest > 1;
}

// Names each code through the program and takes the widths from it as well. Under Identity-H the
// code leads to a glyph index; otherwise the program's own encoding names the codes up to 255.
// Codes without a glyph name end as kCodeUnknown.
void PDFFont::MapFromProgram() {
  if (!program) return;
  if (identityH) {
    codeMap.Fill(kCodeUnknown);
    for (size_t c = 0; c < codeMap.size(); ++c) {
      // cidToGid translates the codes it covers; beyond its end, or when the font has no such map,
      // the code itself is the glyph index.
      const int32_t glyph = c < cidToGid.size() ? cidToGid[c] : static_cast<int32_t>(c);
      const bool exists = fontprogram::HasGlyph(program, glyph);
      if (exists) {
        if (std::optional<std::string> name = fontprogram::GlyphName(program, glyph)) {
          codeMap.Set(c, GlyphNameToCode(*name));
        }
      }
      // The width follows the glyph and not its name: a glyph without a name still sets it, and a
      // missing glyph sets 0.
      if (c < 256) widths[c] = exists ? WidthOfAdvance(fontprogram::GlyphAdvance(program, glyph)) : 0;
    }
    return;
  }
  for (size_t c = 0; c < 256 && c < codeMap.size(); ++c) {
    codeMap.Set(c, kCodeUnknown);
    if (std::optional<std::string> name = fontprogram::CodeGlyphName(program, static_cast<int32_t>(c))) {
      codeMap.Set(c, GlyphNameToCode(*name));
      const int32_t glyph = fontprogram::GlyphOfName(program, *name);
      if (glyph >= 0 && !placeholderAdvances)
        widths[c] = WidthOfAdvance(fontprogram::GlyphAdvance(program, glyph));
    }
  }
}

void PDFFont::LoadEmbeddedPrograms(const pdfl::CosObj& fontDict) {
  if (program) return;
  pdfl::CosObj descendants = fontDict.Get("DescendantFonts");
  if (descendants.IsArray()) {
    pdfl::CosObj first = descendants.At(0);
    // In a composite font the descriptor and the CID map sit in the descendant, so the work is
    // done there. A DescendantFonts array ends the search even when its first element is no
    // dictionary.
    if (first.IsDictionary()) LoadEmbeddedPrograms(first);
    return;
  }
  pdfl::CosObj map = fontDict.Get("CIDToGIDMap");
  if (map.IsStream()) {
    std::vector<uint8_t> bytes =
        pdfl::Try([&] { return map.DecodedData(kMaxCidToGidBytes); }, std::vector<uint8_t>());
    // An odd number of bytes cannot be pairs, so such a map is dropped whole and cidToGid stays as
    // it was.
    if (!bytes.empty() && bytes.size() % 2 == 0) {
      cidToGid.resize(bytes.size() / 2);
      // Each entry has its high byte first: the bytes 0x01 0x02 give glyph 258.
      for (size_t i = 0; i < cidToGid.size(); ++i) cidToGid[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
    }
  }
  pdfl::CosObj descriptor = fontDict.Get("FontDescriptor");
  if (!descriptor.IsDictionary()) return;
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    pdfl::CosObj stream = descriptor.Get(key);
    if (!stream.IsStream()) continue;
    if (PDFFontFile* p =
            fontprogram::GetEmbedded(fontFiles, stream, fontSetNumber, recognize, encodingKind, document,
                                     textFromToUnicode)) {
      // The loop goes on after a hit, so when several keys yield a program the last of them is
      // kept.
      program = p;
    }
  }
}

// True also for a font without a ToUnicode map, as there is then nothing to reject.
bool PDFFont::IsToUnicodeUsable(const pdfl::Font& font) const {
  if (!font.HasToUnicode()) return true;
  std::vector<int32_t> values;
  return AnalyzeToUnicode(font, values);
}

// Translates every code once and keeps the texts for later calls. The store is tied to the address
// of font and to the number of codes, so another font object or a change of multiByte refills it.
// The returned reference shows the new contents after such a refill.
const std::vector<std::u16string>& PDFFont::ToUnicodeUnits(const pdfl::Font& font) const {
  const size_t codeCount = multiByte ? kMultiByteCodes : kSingleByteCodes;
  if (toUnicodeUnitsFont_ != &font || toUnicodeUnits_.size() != codeCount) {
    toUnicodeUnits_.assign(codeCount, std::u16string());
    for (size_t c = 0; c < codeCount; ++c)
      toUnicodeUnits_[c] = font.XlateToUCS(static_cast<uint32_t>(c), kMaxUnicodeUnits);
    toUnicodeUnitsFont_ = &font;
  }
  return toUnicodeUnits_;
}

// Judges the ToUnicode map as a whole and fills values with one entry per code; false means that
// the values must not be used. It compares with codeMap near the end, so the base encoding has to
// be applied first for that step to work.
bool PDFFont::AnalyzeToUnicode(const pdfl::Font& font, std::vector<int32_t>& values) const {
  const size_t codeCount = multiByte ? kMultiByteCodes : kSingleByteCodes;
  const std::vector<std::u16string>& units = ToUnicodeUnits(font);

  // Repetition test: producers that double every character ("aa" for a).
  Repetition seen = Repetition::kNone;
  int nonEmpty = 0;
  int echoes = 0;
  bool ranToEnd = true;
  for (size_t c = 0; c < codeCount; ++c) {
    if (units[c].empty()) continue;
    const Repetition r = ClassOf(units[c], static_cast<uint32_t>(c));
    // One ordinary text, or a change of class, is enough to show that the repetition is not
    // systematic.
    if (r == Repetition::kNone || (nonEmpty > 0 && r != seen)) {
      ranToEnd = false;
      break;
    }
    seen = r;
    ++nonEmpty;
    if (r == Repetition::kEcho && ++echoes > 127) {
      ranToEnd = false;
      break;
    }
  }
  values.assign(codeCount, kCodeUnknown);
  // After 128 echoes the CMap is taken to return the codes themselves, so each code becomes its
  // own value.
  if (echoes > 127) {
    for (size_t c = 0; c < codeCount; ++c) values[c] = static_cast<int32_t>(c);
    return true;
  }
  // At least two texts must repeat in the same way, with no exception. "aa" and "bb" then become a
  // and b, while a lone "ff" remains a ligature and gives 0xFB00.
  const bool firstUnitOnly =
      ranToEnd && nonEmpty >= 2 && (seen == Repetition::kPair || seen == Repetition::kRepeat);

  for (size_t c = 0; c < codeCount; ++c) {
    // Only the first unit: the value of a one-unit text is that unit.
    int32_t v = firstUnitOnly && units[c].size() > 1 ? units[c][0] : ValueOfUnits(units[c]);
    if (v == '.' && program && c < 256) {
      std::array<int32_t, 4> box;
      const int32_t width = GetCodeMetrics(static_cast<int32_t>(c), &box);
      // A dot drawn as a flat line is a space in disguise.
      if (width > 0 && box[1] == box[3] && box[2] > box[0]) v = ' ';
    }
    values[c] = v;
  }

  int mappedLow = 0;
  int selfLow = 0;
  for (size_t c = 0; c < 128; ++c) {
    if (values[c] == kCodeUnknown) continue;
    ++mappedLow;
    if (values[c] == static_cast<int32_t>(c)) ++selfLow;
  }
  // If all but one of the mapped codes below 128 stand for themselves, code 32 is made a space.
  // With A to Z mapped to themselves and 32 mapped to 3, mappedLow is 27 and selfLow is 26, so the
  // 3 is replaced.
  if (selfLow > 2 && selfLow == mappedLow - 1) values[32] = ' ';

  int count = 0;
  int controls = 0;
  bool allEqual = true;
  bool allPrivateSymbol = true;
  int32_t first = 0;
  for (int32_t v : values) {
    if (v == kCodeUnknown) continue;
    if (count == 0) first = v;
    allEqual &= v == first;
    allPrivateSymbol &= v >= 0xF000 && v <= 0xF0FF;
    if (v >= 0 && v <= 8) ++controls;
    ++count;
  }
  if (count >= 2 && allEqual) return false;
  // allPrivateSymbol starts as true, so a map without a single known value is rejected here as
  // well, except for the two symbol families.
  if (!IsWingdingsOrWebdings(faceName) && allPrivateSymbol) return false;
  if (controls >= 2) return false;

  for (size_t c = 0; c < codeCount && c < codeMap.size(); ++c) {
    const int32_t v = values[c];
    // Where the encoding says A and the CMap says a, the capital is kept: v is 97, codeMap holds
    // 65, and 97 - 32 matches.
    if (v >= 'a' && v <= 'z' && codeMap[c] == v - 32) values[c] = codeMap[c];
  }
  return true;
}

void PDFFont::ApplyToUnicode(const pdfl::Font& font) {
  if (codeMap.empty() || !font.HasToUnicode()) return;
  std::vector<int32_t> values;
  if (!AnalyzeToUnicode(font, values)) return;
  for (size_t c = 0; c < codeMap.size() && c < values.size(); ++c) {
    const int32_t v = values[c];
    // Characters from the space up, and the letter pairs the map codes as
    // negative values ("Th", "fj", "ft").
    if (v < 32 && v != kCodeTh && v != kCodeFj && v != kCodeFt) continue;
    // Private-use small capitals of the encoding stay.
    if (v >= 'a' && v <= 'z' && codeMap[c] == v + 0xF700) continue;
    if (v >= 'A' && v <= 'Z' && codeMap[c] == v + 0xF720) continue;
    codeMap.Set(c, v);
  }
}

// Undoes a map that gives small letters for the capital codes. It acts only when every known value
// at the letter codes is that letter in one case or the other; a single different value leaves the
// map alone. The size test makes sure that 'z', code 122, exists.
void PDFFont::RepairCase() {
  if (codeMap.size() < 123) return;
  int smallInCapitals = 0;
  for (int32_t c = 'A'; c <= 'Z'; ++c) {
    const int32_t v = codeMap[c];
    if (v < 0 || v == c) continue;
    if (v == c + 32) {
      ++smallInCapitals;
      continue;
    }
    return;
  }
  for (int32_t c = 'a'; c <= 'z'; ++c) {
    const int32_t v = codeMap[c];
    if (v < 0 || v == c || v == c - 32) continue;
    return;
  }
  if (smallInCapitals == 0) return;
  for (int32_t c = 'A'; c <= 'Z'; ++c) {
    // Negative values, such as unknown and blank, are left as they are.
    if (codeMap[c] > 0) codeMap.Set(c, c);
  }
}

// Gives the text of a code, or nothing when the code is out of range or unknown. unreliable is set
// on every path, and is true whenever nothing is returned.
std::optional<std::u16string> PDFFont::CodeToUnicode(int32_t code, bool& unreliable) const {
  unreliable = true;
  if (code < 0 || static_cast<size_t>(code) >= codeMap.size()) return std::nullopt;
  const int32_t v = codeMap[code];
  if (v == kCodeUnknown) return std::nullopt;
  unreliable = false;
  std::u16string text;
  switch (v) {
    case kCodeFt: return u"ft";
    case kCodeFj: return u"fj";
    case kCodeTh: return u"Th";
    case kCodeBlank: return u" ";
    default: break;
  }
  if (v < 0) {
    std::array<int32_t, 4> box;
    const int32_t width = GetCodeMetrics(code, &box);
    const bool emptyBox = box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0;
    // The remaining negative values carry no character, so a space is returned. It counts as
    // reliable only if the glyph has a width and draws nothing.
    unreliable = !(width > 0 && emptyBox);
    return u" ";
  }
  AppendValue(text, v);
  return text;
}

// Works on single UTF-16 units, so surrogates pass through the last branch unchanged. The text may
// shrink, as zero-width characters are dropped, or grow, as one ligature becomes up to three
// letters.
std::u16string PDFFont::NormalizeUnicode(std::u16string text, bool& smallCapsSeen) const {
  smallCapsSeen = false;
  const PDFFontFile* regular = variantFound[kVariantRegular] ? variantPrograms[kVariantRegular] : nullptr;
  auto hasGlyph = [&](char16_t u) { return regular && fontprogram::UnicodeToGlyph(regular, u) >= 0; };
  std::u16string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (u <= 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 || u == 0x180E || (u >= 0x2000 && u <= 0x200A) ||
        u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000) {
      out.push_back(u' ');
    } else if (u == 0x02BC) {
      out.push_back(u'\'');
    } else if (u >= 0x200B && u <= 0x200F) {
      // removed
    } else if (u == 0x2212) {
      out.push_back(u'-');
    } else if (u == 0xF642) {
      out.push_back(hasGlyph(u) ? u : u'%');
    } else if (u >= 0xF643 && u <= 0xF64C) {
      // 0xF645 becomes '2', unless the regular program has a glyph for the private-use character.
      // Without a regular program the plain digit is always used.
      out.push_back(hasGlyph(u) ? u : static_cast<char16_t>(u'0' + (u - 0xF643)));
    } else if (u == 0xF6D9 || u == 0xF8E9) {
      out.push_back(u'\u00A9');
    } else if (u == 0xF721) {
      out.push_back(u'!');
    } else if (u == 0xF724) {
      out.push_back(u'$');
    } else if (u == 0xF726) {
      out.push_back(u'&');
    } else if (u >= 0xF730 && u <= 0xF739) {
      out.push_back(static_cast<char16_t>(u'0' + (u - 0xF730)));
    } else if (u >= 0xF761 && u <= 0xF77A) {
      out.push_back(static_cast<char16_t>(u'a' + (u - 0xF761)));
      smallCapsSeen = true;
    } else if (u == 0xFB00) {
      out += u"ff";
    } else if (u == 0xFB01) {
      out += u"fi";
    } else if (u == 0xFB02) {
      out += u"fl";
    } else if (u == 0xFB03) {
      out += u"ffi";
    } else if (u == 0xFB04) {
      out += u"ffl";
    } else {
      out.push_back(u);
    }
  }
  return out;
}
