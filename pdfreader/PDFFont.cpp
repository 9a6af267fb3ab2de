/*
 * Turns the font dictionary of a PDF into one record: names, style flags, widths, a
 * code-to-character map, and the installed Windows faces that stand for its regular, bold, italic
 * and bold italic variants, plus an East Asian face. Load drives it, and its order matters: names
 * and encoding come first, then metrics and flags, then the family class and weight, and the face
 * mapping last, because each stage reads what the earlier ones left. Style queries such as
 * IsBoldFont consult the mapped regular face, so their answers can change once mapping is done.
 * GetCodeMetrics measures codes with the PDF font's own program and widths, while MeasureText
 * measures text with the mapped faces.
 */
#include "pdfreader/PDFFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "pagemodel/PDFTextRun.h"
#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/PDFFontInstalledFonts.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/fonts/FontFolder.h"
#include "platform/pdfl/Error.h"

namespace {

// FindAlias compares the first field and hands back the second. Targets are written without spaces
// because MapToWindowsFont strips spaces before it searches.
struct FontAlias {
  const char* name;
  const char* target;
};

// The East Asian families whose installed faces measure the Chinese,
// Japanese and Korean characters of a Western font.
constexpr const char* kDefaultEastAsianSerif = "SimSun";
constexpr const char* kDefaultEastAsianSans = "SimHei";
// The usual East Asian faces of the character collections of CID fonts.
struct CollectionFaces {
  // Compared exactly, case included, with the Ordering string of the descendant font's
  // CIDSystemInfo.
  const char* ordering;
  // Taken for each family class other than sans, so fixed-pitch and script fonts get this face
  // too.
  const char* serif;
  const char* sans;
};
// An ordering without a row here falls back to SimSun, or to SimHei for a sans font, and then only
// for measuring.
constexpr CollectionFaces kCollectionFaces[] = {
    {"GB1", "SimSun", "SimHei"},
    {"CNS1", "PMingLiU", "PMingLiU"},
    {"Japan1", "MS Mincho", "MS Gothic"},
    {"Korea1", "Batang", "Gulim"},
};
// The code-page bits of the OS/2 table for Japanese, simplified Chinese,
// Korean (Wansung), traditional Chinese and Korean (Johab).
constexpr uint32_t kEastAsianCodePages = (1u << 17) | (1u << 18) | (1u << 19) | (1u << 20) | (1u << 21);

// Names of PDF fonts and the Windows (or other) names to try when the name
// itself is not installed; a target may itself have a row. Searched in
// order, case-insensitive.
constexpr FontAlias kFontAliases[] = {
    {"STSongStd", "ArialUnicodeMS"},
    {"ArialUnicodeMS", "Arial"},
    {"ArialMS", "Arial"},
    {"ArialMT", "Arial"},
    {"0rialBlack", "Arial"},
    {"0rialNarrow", "Arial"},
    {"Helv", "Helvetica"},
    {"Helvetica", "Arial"},
    {"HelveticaNeue", "Arial"},
    {"HelveticaNeueLT", "Arial"},
    {"HelveticaNeueLTPro", "Arial"},
    {"HelveticaNeueLTStd", "Arial"},
    {"HelveticaNeueCE", "Arial"},
    {"HelveticaLT", "Arial"},
    {"HelveticaLTStd", "Arial"},
    {"HelveticaLTMM", "Arial"},
    {"HelveticaCE", "Arial"},
    {"Helvetic1", "Arial"},
    {"HelveticaRounded", "ArialRoundedMTBold"},
    {"Times", "TimesNewRoman"},
    {"TimesLT", "TimesNewRoman"},
    {"TimesLTMM", "TimesNewRoman"},
    {"TimesCE", "TimesNewRoman"},
    {"TimesNewRomanPS", "TimesNewRoman"},
    {"TimesNewRomanPSMT", "TimesNewRoman"},
    {"Times New Roman", "TimesNewRoman"},
    {"Symbol", "SymbolPi"},
    {"SymbolPi", "TimesNewRoman"},
    {"CMBX10", "TimesNewRoman"},
    {"CMBX10", "TimesNewRoman"},
    {"CMMI10", "TimesNewRoman"},
    {"CMMI12", "TimesNewRoman"},
    {"CMMI7", "TimesNewRoman"},
    {"CMMI8", "TimesNewRoman"},
    {"CMSL10", "TimesNewRoman"},
    {"CMTI10", "TimesNewRoman"},
    {"CMR5", "TimesNewRoman"},
    {"CMR6", "TimesNewRoman"},
    {"CMR7", "TimesNewRoman"},
    {"CMR8", "TimesNewRoman"},
    {"CMR9", "TimesNewRoman"},
    {"CMR10", "TimesNewRoman"},
    {"CMR12", "TimesNewRoman"},
    {"CMR17", "TimesNewRoman"},
    {"CMSS8", "Arial"},
    {"CMSS9", "Arial"},
    {"CMSS10", "Arial"},
    {"CMSS12", "Arial"},
    {"CMSS17", "Arial"},
    {"CMSSBX10", "Arial"},
    {"CMSSDC10", "Arial"},
    {"CMSSI8", "Arial"},
    {"CMSSI9", "Arial"},
    {"CMSSI10", "Arial"},
    {"CMSSI12", "Arial"},
    {"CMSSI17", "Arial"},
    {"CMSSQ8", "Arial"},
    {"CMSSQI8", "Arial"},
    {"CMSY5", "TimesNewRoman"},
    {"CMSY6", "TimesNewRoman"},
    {"CMSY7", "TimesNewRoman"},
    {"CMSY8", "TimesNewRoman"},
    {"CMSY9", "TimesNewRoman"},
    {"CMSY10", "TimesNewRoman"},
    {"NimbusRomNo9L", "TimesNewRoman"},
    {"FranklinGothic", "Arial"},
    {"NCSchlbk", "TimesNewRoman"},
    {"NewCenturySchlbk", "TimesNewRoman"},
    {"CourierFinalDraft", "Courier"},
    {"CourierMMScreenwriter", "Courier"},
    {"CourierStd", "Courier"},
    {"Courier", "CourierNew"},
    {"HelvOverbar", "HelveticaOverbar"},
    {"Frutiger", "Arial"},
    {"Swiss721", "Arial"},
    {"Swiss721BT", "Arial"},
    {"Swis721CnBT", "ArialNarrow"},
    {"AGaramond", "AdobeGaramond"},
    {"AdobeGaramond", "AdobeGaramondPro"},
    {"AGaramondPro", "AdobeGaramondPro"},
    {"AdobeGaramondPro", "Garamond"},
    {"ITCGaramondStd", "Garamond"},
    {"Garamond", "TimesNewRoman"},
    {"ACaslonExp", "AdobeCaslon"},
    {"ACaslon", "AdobeCaslon"},
    {"AdobeCaslon", "AdobeCaslonPro"},
    {"ACaslonPro", "AdobeCaslonPro"},
    {"AdobeCaslonPro", "TimesNewRoman"},
    {"TradeGothic", "Arial"},
    {"Shelley", "ShelleyLT"},
    {"MyriadMM", "Myriad"},
    {"Myriad", "MyriadPro"},
    {"MyriadPro", "MyriadWebPro"},
    {"MyriadWebPro", "Arial"},
    {"Minion", "MinionPro"},
    {"MinionPro", "Arial"},
    {"AvantGarde", "Arial"},
    {"Esprit", "TimesNewRoman"},
    {"TwCen", "Arial"},
    {"CenturyOldStyle", "Century"},
    {"Goudy", "GoudyOldStyle"},
    {"WarnockPro", "TimesNewRoman"},
    {"JansonText", "TimesNewRoman"},
    {"NewYork", "TimesNewRoman"},
    {"GillSans", "GillSansMT"},
    {"AdobeMingStd", "PMingLiU"},
    {"KozMinProVI", "MSPMincho"},
    {"KozMinPro", "MSPMincho"},
    {"KozMinStd", "MSPMincho"},
    {"KozGoPro", "MSPGothic"},
    {"PMingLiU", "ArialUnicodeMS"},
    {"MingLiU", "ArialUnicodeMS"},
    {"SimSun", "ArialUnicodeMS"},
    {"NSimSun", "ArialUnicodeMS"},
    {"SimHei", "ArialUnicodeMS"},
};
// Adding or removing a row means changing this count as well.
static_assert(std::size(kFontAliases) == 115);

// The alias chain is short; this only guards against a cycle.
constexpr int kMaxAliasSteps = 16;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

bool IsWingdingsOrWebdings(const std::string& name) {
  return StartsWithNoCase(name, "Wingdings") || StartsWithNoCase(name, "Webdings");
}

// Follows a single step and returns null at the end of a chain; MapToWindowsFont loops to go
// further. For example, AGaramond leads to AdobeGaramond, AdobeGaramondPro, Garamond and at last
// TimesNewRoman, as long as none of the earlier names is installed.
const char* FindAlias(const std::string& name) {
  for (const FontAlias& row : kFontAliases) {
    if (strcasecmp(row.name, name.c_str()) == 0) return row.target;
  }
  return nullptr;
}

// The position in the list plus one is the width class from 1 to 9 that OS/2 tables use: Condensed
// is at index 2 and gives 3, the value MapToWindowsFont checks for ArialNarrow. An unknown name
// gives 0, which Load treats as not stated.
int32_t StretchFromName(const std::string& name) {
  static constexpr const char* kNames[] = {"UltraCondensed", "ExtraCondensed", "Condensed",
                                           "SemiCondensed",  "Normal",         "SemiExpanded",
                                           "Expanded",       "ExtraExpanded",  "UltraExpanded"};
  for (int i = 0; i < 9; ++i) {
    if (name == kNames[i]) return i + 1;
  }
  return 0;
}

// Weights up to 500 become 700; heavier ones are kept, so 600 stays 600 and 900 stays 900.
int32_t BoldWeight(int32_t weight) { return weight <= 500 ? 700 : weight; }

}  // namespace

// Reset also allocates the East Asian slots, which EastAsianProgramOf dereferences without a
// check.
PDFFont::PDFFont(PDFDocument* owner) : document(owner) { Reset(); }

PDFFont::~PDFFont() = default;

// Puts what a load fills in back to its unread state, so one object can be loaded more than once.
// The values -1 and 0 used here mean "not known yet" and are tested as such by the later steps of
// Load.
void PDFFont::Reset() {
  // The links handed in from outside (document, file collection, current
  // page) stay: the collection sets them before Load, which resets.
  widths.fill(0);
  placeholderAdvances = false;
  multiByte = type0 = false;
  pdfFontName.clear();
  faceName.clear();
  fixedPitch = serif = notSerif = symbolic = script = nonSymbolic = italic = allCaps = smallCap = forceBold = false;
  fixedByName = serifByName = sansByName = scriptByName = italicByName = allCapsDetected = smallCaps = boldByName =
      false;
  std::fill(std::begin(panose), std::end(panose), 0);
  familyClass = kFamilyUnknown;
  fontMatrix = pdfl::ASFixedMatrix();
  fontType = 4;
  cosNumber = -1;
  spaceWidth = -1;
  regularSpaceWidth = -1;
  weight = 0;
  stretch = 0;
  encodingKind = kEncodingNone;
  encodingName.clear();
  fontSetNumber = -1;
  program = nullptr;
  std::fill(std::begin(variantPrograms), std::end(variantPrograms), nullptr);
  eastAsianFaceName.clear();
  // New slots rather than cleared ones: the flag that std::call_once uses cannot be reset or
  // assigned, so a reused slot would never read its file again.
  for (auto& slot : eastAsianPrograms) slot = std::make_unique<EastAsianProgram>();
  recognize = false;
  textFromToUnicode = false;
  for (std::string& name : glyphNames) name.clear();
  for (WINDOWS_FONT& font : variantFonts) font = WINDOWS_FONT();
  std::fill(std::begin(variantFound), std::end(variantFound), false);
  embedded = false;
  cidToGid.clear();
  identityH = false;
  codeMap.clear();
  type3Glyphs.fill(Type3Glyph());
  type3Matrix = pdfl::FloatMatrix();
  type3SizeSum = 0;
  type3SizeCount = 0;
  ascent = descent = fontBoxTop = fontBoxBottom = 0;
  programType = pdfl::FontProgramType::kUnknown;
  dict_ = pdfl::CosObj();
}

// Returns false in two states. If the dictionary yields no font, the record is still as it was; if
// the metrics cannot be read, Reset has already run and the record is only partly filled.
bool PDFFont::Load(const pdfl::CosObj& fontDict) {
  std::unique_ptr<pdfl::Font> font =
      pdfl::Try([&] { return pdfl::Font::FromCosObj(fontDict); }, std::unique_ptr<pdfl::Font>());
  if (!font) return false;
  // Declared after the font pointer, so it is destroyed before the font on each way out below,
  // early returns included.
  struct DropUnits {
    const PDFFont& f;
    ~DropUnits() {
      // Swapped out: assigning {} would keep the capacity (2 MB for a
      // multibyte font).
      std::vector<std::u16string>().swap(f.toUnicodeUnits_);
      f.toUnicodeUnitsFont_ = nullptr;
    }
  } dropUnits{*this};
  Reset();
  dict_ = fontDict;
  programType = font->ProgramType();
  ReadGlyphNames(*font);

  pdfl::CosObj descriptor = fontDict.Get("FontDescriptor");
  if (descriptor.IsDictionary()) {
    if (auto name = descriptor.Get("FontStretch").AsName()) {
      if (int32_t s = StretchFromName(*name)) stretch = s;
    }
    // Only an integer is taken; otherwise the weight stays 0 and is filled in further down from
    // the font program or with 400.
    pdfl::CosObj w = descriptor.Get("FontWeight");
    if (w.IsInteger()) weight = w.GetInteger();
  }

  type0 = strcasecmp(fontDict.GetNameOf("Subtype").c_str(), "Type0") == 0;
  // A direct dictionary has no object number; -1 makes IsSameFont compare names instead.
  cosNumber = fontDict.IsIndirect() ? fontDict.ObjNum() : -1;

  multiByte = font->IsMultiByte();
  codeMap.assign(multiByte ? kMultiByteCodes : kSingleByteCodes, kCodeUnknown);

  // Cut to the same length as in IsSameFont, or a long name would never compare equal there.
  pdfFontName = font->Name().substr(0, kMaxNameLength);
  ParseFontName();

  const bool toUnicodeUsable = font->HasToUnicode() && IsToUnicodeUsable(*font);
  // Tests faceName, so it has to follow ParseFontName. A ToUnicode map that is present but fails
  // the check sets this too, while a font with no such map does not by that fact alone.
  recognize = faceName.rfind("TT", 0) == 0 || faceName.rfind("MSTT", 0) == 0 ||
              (font->HasToUnicode() && !toUnicodeUsable);
  textFromToUnicode = toUnicodeUsable;

  if (font->IsEmbedded()) {
    embedded = true;
  } else if (const InstalledFontLookup* fonts = GetInstalledFontLookup()) {
    // Tries the PDF name as it is and then with the usual PostScript endings: Arial, ArialMT,
    // ArialPS, ArialPSMT. The first file found wins, and embedded fonts skip the search.
    for (const char* suffix : {"", "MT", "PS", "PSMT"}) {
      int32_t faceIndex = 0;
      if (auto path = fonts->FindFontFile(pdfFontName + suffix, faceIndex)) {
        program = fontprogram::GetByPath(fontFiles, faceIndex, *path);
        break;
      }
    }
  }

  ReadWidths(*font);
  ReadEncoding(*font);

  // The presence of CharProcs decides that this is a Type 3 font, whatever the Subtype says.
  if (pdfl::CosObj charProcs = fontDict.Get("CharProcs"); charProcs.IsDictionary()) {
    fontType = 3;
    // The glyph procedures are read in glyph space, which the font matrix
    // relates to the em.
    fontMatrix = pdfl::Try([&] { return font->FontMatrix(); }, pdfl::ASFixedMatrix());
    type3Matrix = pdfl::ToFloat(fontMatrix);
    // The numbers are read again as doubles because the fixed matrix has steps of 1/65536: a
    // common scale of 0.001 lies between 65 and 66 steps and would be off by over half a percent.
    if (pdfl::CosObj m = fontDict.Get("FontMatrix"); m.IsArray() && m.Size() == 6) {
      double v[6];
      bool numbers = true;
      for (int i = 0; i < 6 && numbers; ++i) {
        const std::optional<double> r = m.At(i).AsReal();
        numbers = r && std::isfinite(*r);
        if (numbers) v[i] = *r;
      }
      // Taken only when all six entries are finite numbers; one bad entry keeps the whole fixed
      // matrix rather than mixing the two.
      if (numbers) type3Matrix = pdfl::FloatMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    for (const std::string& key : charProcs.Keys()) {
      if (!AddCharProc(key, charProcs.Get(key))) break;
    }
    RecognizeType3Masks();
    // Glyphs that paint nothing stand for spaces.
    for (size_t code = 0; code < kSingleByteCodes && code < codeMap.size(); ++code) {
      // Each space set here is counted by ComputeSpaceWidth, which uses a code's width only when
      // exactly one code shows a space.
      if (type3Glyphs[code].empty) codeMap.Set(code, 0x20);
    }
  }

  // ApplyFontSet may replace weight, PANOSE bytes and face name, so it runs before the steps below
  // that only fill gaps in them.
  if (fontSetNumber == -1 && program) {
    fontSetNumber = fontprogram::FontSet(program);
    if (fontSetNumber != -1) ApplyFontSet();
  }
  // The program's regular weight beats a stated 900, which would otherwise make MapToWindowsFont
  // choose ArialBlack.
  if (weight == 900 && program && fontprogram::Weight(program) == 400) weight = 400;

  std::optional<pdfl::FontMetrics> metrics =
      pdfl::Try([&] { return std::optional<pdfl::FontMetrics>(font->Metrics()); }, std::optional<pdfl::FontMetrics>());
  if (!metrics) return false;
  ascent = metrics->ascent;
  descent = metrics->descent;
  fontBoxTop = metrics->bboxTop;
  fontBoxBottom = metrics->bboxBottom;
  // Fills only the bytes still zero, so values copied by ApplyFontSet are kept.
  for (int i = 0; i < 4; ++i) {
    if (panose[i] == 0) panose[i] = metrics->panose[i];
  }
  // These are the flag bits of the PDF font descriptor, which counts them from 1: bit 7, italic,
  // is 0x40 here.
  const int32_t flags = metrics->flags;
  fixedPitch = flags & 0x1;
  serif = flags & 0x2;
  notSerif = !(flags & 0x2);
  symbolic = flags & 0x4;
  script = flags & 0x8;
  nonSymbolic = flags & 0x20;
  italic = flags & 0x40;
  // The AllCap flag is believed only when the descriptor's x-height bears it
  // out (lowercase letters as tall as the capitals). Some producers set it
  // on every font whose subset they could not measure a lowercase letter in,
  // leaving the x-height out; believing them sets whole pages in capitals.
  allCaps = (flags & 0x10000) && metrics->xHeight > 0 &&
            (metrics->capHeight == 0 || metrics->xHeight >= metrics->capHeight);
  smallCap = flags & 0x20000;
  forceBold = flags & 0x40000;

  // Both lines must come before ClassifyFamily. Straight outlines overrule the descriptor's serif
  // flag, but a serif known by name overrules them in turn.
  if (program && fontprogram::HasStraightOutlines(program)) sansByName = true;
  if (faceName == "Clearface") serifByName = true;
  ClassifyFamily();

  // Capitals only are assumed when lowercase letters are as tall as capitals. The program's own
  // heights decide if it has a cap height; otherwise the descriptor's are compared, so cap height
  // 700, x-height 700 and ascent 720 count as all capitals. Fonts that are not embedded are left
  // out, since their program is an installed face.
  if (embedded && !StartsWithNoCase(faceName, "Wingdings")) {
    const int32_t programCap = program ? fontprogram::CapHeight(program) : 0;
    if (programCap == 0) {
      if (metrics->capHeight != 0 && ascent >= metrics->capHeight && metrics->capHeight == metrics->xHeight) {
        allCapsDetected = true;
      }
    } else if (fontprogram::XHeight(program) == programCap) {
      allCapsDetected = true;
    }
  }

  // The descriptor's value stands if there was one, then the program's width class, then 5, which
  // is normal width.
  if (stretch == 0) {
    const int32_t widthClass = program ? fontprogram::WidthClass(program) : 0;
    stretch = widthClass != 0 ? widthClass : 5;
  }
  // A heavier program raises the weight only if it is unset or already above 400: 0 or 600 with a
  // program of 700 becomes 700, but a stated 400 stays 400.
  if (program && (weight == 0 || weight > 400) && fontprogram::Weight(program) > weight) {
    weight = fontprogram::Weight(program);
  }
  // Runs after the program's weight is merged, so a bold name or flag lifts 400 to 700 but leaves
  // 600 alone. The default of 400 comes last, or an unset weight could not be told from a stated
  // one.
  if ((boldByName || forceBold) && weight <= 500) weight = 700;
  if (weight == 0) weight = 400;

  // Kept because MapAllVariants overwrites faceName with the installed family or a fallback, while
  // the East Asian search needs the name the PDF asked for.
  const std::string requestedFace = faceName;
  MapAllVariants();
  MapEastAsianFace(requestedFace);

  // With a Wingdings or Webdings face the code map is built again from the base encoding and the
  // differences.
  if (variantFound[kVariantRegular] && variantFonts[kVariantRegular].familyName &&
      IsWingdingsOrWebdings(variantFonts[kVariantRegular].familyName)) {
    std::array<int32_t, 256> overrides;
    ResolveDifferences(overrides);
    ApplyBaseEncoding(&overrides);
    // If no code got a value that way, the map is cleared and the font's encoding is read once
    // more.
    if (codeMap.AllOf([](int32_t v) { return v < 0; })) {
      codeMap.Fill(kCodeUnknown);
      ReadEncoding(*font);
    }
  }

  // Needs the final code map and the mapped regular face, so it comes after both.
  ComputeSpaceWidth();
  fontMatrix = font->FontMatrix();
  return true;
}

// An index outside the table, -1 included, changes nothing. The weight is replaced outright, but
// italic is only ever switched on and the PANOSE bytes are copied only if the first is not zero.
void PDFFont::ApplyFontSet() {
  if (fontSetNumber < 0 || fontSetNumber >= kGlyphFontSetCount) return;
  const FONT_SET_INFO& set = kGlyphFontSets[fontSetNumber];
  weight = set.weight;
  if (set.italicAngle != 0) italicByName = true;
  if (set.panose[0] != 0) std::copy(std::begin(set.panose), std::end(set.panose), std::begin(panose));
  // Only names with the prefixes that set recognize in Load give way to the family name of the
  // set.
  if ((faceName.rfind("MSTT", 0) == 0 || faceName.rfind("TT", 0) == 0) && set.familyName && *set.familyName)
    faceName = std::string(set.familyName).substr(0, kMaxNameLength);
}

// An object number settles the question on its own. Two direct dictionaries both have -1, and then
// equal names count as the same font.
bool PDFFont::IsSameFont(int32_t number, const pdfl::CosObj& fontDict) const {
  if (number != cosNumber) return false;
  if (number != -1) return true;
  std::unique_ptr<pdfl::Font> font =
      pdfl::Try([&] { return pdfl::Font::FromCosObj(fontDict); }, std::unique_ptr<pdfl::Font>());
  return font && font->Name().substr(0, kMaxNameLength) == pdfFontName;
}

// The order is the precedence: script, then fixed pitch, then serif, with sans as the rest. A
// serif flag together with sansByName gives sans, while serifByName wins over both. The symbol
// test comes last and overrides whatever was chosen, so the encoding must be read before this is
// called.
void PDFFont::ClassifyFamily() {
  if (scriptByName || script) {
    familyClass = kFamilyScript;
  } else if (IsFixedPitch()) {
    familyClass = kFamilyFixed;
  } else if (serifByName || (serif && !sansByName)) {
    familyClass = kFamilySerif;
  } else {
    familyClass = kFamilySans;
  }
  if (encodingKind == kEncodingSymbol || faceName == "Symbol") familyClass = kFamilySymbol;
}

// Any one source is enough, unlike IsBoldFont, where a mapped regular face decides alone.
bool PDFFont::IsItalic() const {
  return (variantFound[kVariantRegular] && variantFonts[kVariantRegular].italicByStyle) ||
         (program && fontprogram::HasItalicAngle(program)) || italicByName || italic;
}

// The program's pitch is ignored when its advances are placeholders, since those say nothing about
// the real widths.
bool PDFFont::IsFixedPitch() const {
  return fixedByName || fixedPitch || (program && !placeholderAdvances && fontprogram::IsFixedPitch(program));
}

// Once a regular face is mapped, only its own style counts. A font named bold that was mapped to a
// regular face therefore answers false, and MeasureText then looks for the bold variant when bold
// is wanted.
bool PDFFont::IsBoldFont() const {
  if (variantFound[kVariantRegular]) return variantFonts[kVariantRegular].boldByStyle;
  return boldByName || forceBold || weight >= 600;
}

bool PDFFont::IsRegularVariantBold() const {
  return variantFound[kVariantRegular] && variantFonts[kVariantRegular].boldByStyle;
}

bool PDFFont::IsBoldVariantBold() const {
  return variantFound[kVariantBold] && variantFonts[kVariantBold].boldByStyle;
}

// Thousandths of the em. The result is above zero in each case, because unknown (-1) and zero
// widths are replaced by a default.
int32_t PDFFont::GetSpaceWidth() const {
  if (spaceWidth > 0) return spaceWidth;
  return IsFixedPitch() ? 1000 : 250;
}

// Gives the advance in thousandths of the em and, if asked, the glyph's box. The box is zeroed
// first and stays so when no glyph is found; a negative code gives 0.
int32_t PDFFont::GetCodeMetrics(int32_t code, std::array<int32_t, 4>* box) const {
  if (box) box->fill(0);
  if (code < 0) return 0;
  auto glyphMetrics = [&](int32_t glyph) {
    if (box) *box = fontprogram::GlyphBox(program, glyph);
    // The program measures in ems, so an advance of 0.5566 becomes 556, the fraction being cut
    // off.
    return static_cast<int32_t>(fontprogram::GlyphAdvance(program, glyph) * 1000);
  };
  // The glyph numbers of a multibyte font index its own program. An
  // installed face found by the font's name for a font that is not
  // embedded is a stand-in with glyphs in another order (a Noto face for
  // SimSun), so its glyph of that number says nothing.
  if (program && embedded) {
    // A code beyond the end of the table is not an error: it falls through to the next line, where
    // a Type 0 font uses the code itself as the glyph number.
    if (!cidToGid.empty() && static_cast<size_t>(code) < cidToGid.size()) return glyphMetrics(cidToGid[code]);
    if (identityH || type0) return glyphMetrics(code);
  }
  if (!multiByte && code < 256) {
    if (program && !placeholderAdvances) {
      // The glyph name is tried before the program's symbol map, and the dictionary width below is
      // used when neither finds a glyph.
      const std::string& name = glyphNames[code];
      if (!name.empty()) {
        const int32_t glyph = fontprogram::GlyphOfName(program, name);
        if (glyph >= 0) return glyphMetrics(glyph);
      }
      const int32_t glyph = fontprogram::SymbolCodeToGlyph(program, code);
      if (glyph >= 0) return glyphMetrics(glyph);
      // A program whose only map is its own code table (a symbolic
      // TrueType subset with a Macintosh map, as office suites embed)
      // still knows the glyph the code shows: its box is that glyph's,
      // while the width stays the dictionary's.
      const int32_t tableGlyph = fontprogram::CodeTableGlyph(program, code);
      if (box && tableGlyph >= 0) *box = fontprogram::GlyphBox(program, tableGlyph);
    }
    return widths[code];
  }
  // Reached by a multibyte font without an embedded program, for which there is no width by code
  // here.
  return 0;
}

// Both results are 16.16 fractions of the em: an ascent of 1854 in an em of 2048 gives 59328,
// about 0.905, and the descent comes out negative. On false the outputs are left untouched; either
// pointer may be null.
bool PDFFont::GetAscentDescent(int32_t* ascentOut, int32_t* descentOut) const {
  if (!variantFound[kVariantRegular]) return false;
  const WINDOWS_FONT& f = variantFonts[kVariantRegular];
  // The record keeps the Windows descent negated (below the baseline).
  if (f.winAscent <= 0 || f.winDescent >= -1 || f.unitsPerEm <= 0) return false;
  // Multiplied in 64 bits, since a value of 32768 times 65536 would already overflow 32.
  if (ascentOut) *ascentOut = static_cast<int32_t>(int64_t{f.winAscent} * 65536 / f.unitsPerEm);
  if (descentOut) *descentOut = static_cast<int32_t>(int64_t{f.winDescent} * 65536 / f.unitsPerEm);
  return true;
}

// The output must have room for ten bytes. The mapped regular face comes first and is copied
// unchanged, then the font program if any of its bytes is set, then the bytes stored by Load.
void PDFFont::GetPanose(uint8_t panoseOut[10]) const {
  if (variantFound[kVariantRegular]) {
    std::memcpy(panoseOut, variantFonts[kVariantRegular].panose, 10);
    return;
  }
  const std::array<uint8_t, 10> fromProgram = fontprogram::Panose(program);
  if (program && std::any_of(fromProgram.begin(), fromProgram.end(), [](uint8_t b) { return b != 0; })) {
    std::memcpy(panoseOut, fromProgram.data(), 10);
  } else {
    std::memcpy(panoseOut, panose, 10);
  }
  if (panoseOut[3] == 0 && IsFixedPitch()) panoseOut[3] = 9;  // monospaced
}

// Cleared before anything else, so a font without a mapped regular face yields an empty signature
// rather than stale bits.
void PDFFont::GetFontSignature(FONTSIGNATURE* signature) const {
  if (!signature) return;
  *signature = FONTSIGNATURE();
  if (!variantFound[kVariantRegular]) return;
  const WINDOWS_FONT& f = variantFonts[kVariantRegular];
  std::copy(std::begin(f.unicodeRanges), std::end(f.unicodeRanges), signature->fsUsb);
  std::copy(std::begin(f.codePageRanges), std::end(f.codePageRanges), signature->fsCsb);
}

// Returns the sum of the advances in ems at no particular font size, so two glyphs of 0.5 give
// 1.0. It returns -1, not a partial sum, when the text cannot be measured.
double PDFFont::MeasureText(bool wantItalic, const char16_t* text, bool wantBold) const {
  int32_t variant;
  // A variant is chosen only for a style the font lacks: a bold font asked for bold stays on its
  // regular face. A variant without a program falls back to the regular one.
  if (!wantBold || IsBoldFont()) {
    variant = (wantItalic && !IsItalic() && variantPrograms[kVariantItalic]) ? kVariantItalic : kVariantRegular;
  } else if (!wantItalic || IsItalic()) {
    variant = variantPrograms[kVariantBold] ? kVariantBold : kVariantRegular;
  } else {
    variant = variantPrograms[kVariantBoldItalic] ? kVariantBoldItalic : kVariantRegular;
  }
  const PDFFontFile* p = variantPrograms[variant];
  if (!p || !text) return -1;
  const bool bold = variant == kVariantBold || variant == kVariantBoldItalic;
  const PDFFontFile* eastAsian = nullptr;
  bool eastAsianRead = false;
  double width = 0;
  for (const char16_t* c = text; *c; ++c) {
    const PDFFontFile* from = p;
    // Characters below 256 are tried in the symbol map first, then by Unicode like the rest.
    int32_t glyph = *c < 256 ? fontprogram::SymbolCodeToGlyph(p, *c) : -1;
    if (glyph < 0) {
      glyph = fontprogram::UnicodeToGlyph(p, *c);
      if (glyph == -3) return -1;  // no Unicode map
      if (glyph < 0 && IsEastAsianChar(*c)) {
        // The word processor sets it in the East Asian font: measured with
        // the face serving that, and not at all when none has the glyph
        // (a width measured with a face that lacks it says nothing).
        if (!eastAsianRead) {
          // Looked up at most once per call, on the first character that needs it. The bold slot
          // is tried only if a bold variant was chosen above, with the normal slot behind it.
          eastAsian = bold ? EastAsianProgramOf(1) : nullptr;
          if (!eastAsian) eastAsian = EastAsianProgramOf(0);
          eastAsianRead = true;
        }
        glyph = eastAsian ? fontprogram::UnicodeToGlyph(eastAsian, *c) : -1;
        if (glyph < 0) return -1;
        from = eastAsian;
      }
      // Other missing characters are measured as glyph 0, the program's missing-glyph shape, so
      // they do not spoil the whole measurement.
      if (glyph < 0) glyph = 0;
    }
    const double advance = fontprogram::GlyphAdvance(from, glyph);
    if (advance < 0) return -1;
    width += advance;
  }
  return width;
}

// Searches for one variant's installed face, following aliases until a family is found or the
// chain ends. The regular variant starts from faceName; the others start from the family the
// regular one got, so it must be mapped first, and without it they stay unmapped.
void PDFFont::MapToWindowsFont(int32_t variant, int32_t wantedWeight, bool wantItalic) {
  if (variantFound[variant]) return;
  std::string name;
  if (variant == kVariantRegular) {
    name = faceName;
  } else {
    if (!variantFound[kVariantRegular] || !variantFonts[kVariantRegular].familyName) return;
    name = variantFonts[kVariantRegular].familyName;
  }
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());

  const InstalledFontLookup* fonts = GetInstalledFontLookup();
  for (int step = 0; step < kMaxAliasSteps; ++step) {
    if (name == "Arial") {
      // Checked on each step, so a name that reaches Arial through an alias is covered too:
      // Helvetica at weight 900 ends up as ArialBlack. Width wins over weight when both apply.
      if (stretch == 3) {
        name = "ArialNarrow";
      } else if (wantedWeight > 799) {
        name = "ArialBlack";
      }
    } else if (name.rfind("Arial", 0) != 0 && strcasecmp(name.c_str(), "Symbol") == 0) {
      // Replaced here, before the lookup, so Symbol itself is not searched for as an installed
      // face.
      name = "TimesNewRoman";
    } else if (name.rfind("Arial", 0) == 0 && name != "ArialUnicodeMS" && name.size() > 5 &&
               std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // Arial followed by digits only, such as Arial12, is plain Arial.
      name = "Arial";
    }
    bool found = false;
    WINDOWS_FONT match;
    std::optional<std::string> family =
        fonts ? fonts->FindInstalledFont(found, match, name, wantedWeight, stretch, wantItalic,
                                         variant != kVariantRegular)
              : std::nullopt;
    // A family without a matching face also ends the search. variantFound then stays false, which
    // makes MapAllVariants switch a regular variant to the fallback name.
    if (family) {
      if (variant == kVariantRegular) faceName = family->substr(0, kMaxNameLength);
      if (found) {
        variantFonts[variant] = match;
        variantFound[variant] = true;
      }
      return;
    }
    const char* alias = FindAlias(name);
    if (!alias) return;
    name = alias;
  }
}

void PDFFont::MapAllVariants() {
  // Read before the loop, because IsItalic also looks at the regular face that the first pass
  // sets.
  const bool regularItalic = IsItalic();
  // For an upright font of weight 400 the four requests are 400, 700, 400 italic and 700 italic,
  // in the order of the variant indexes.
  const int32_t wanted[4] = {weight, BoldWeight(weight), weight, BoldWeight(weight)};
  const bool wantItalic[4] = {regularItalic, false, true, true};
  for (int32_t v = 0; v < 4; ++v) {
    MapToWindowsFont(v, wanted[v], wantItalic[v]);
    // Without an installed regular face the writer gets the class's
    // fallback name. The other variants keep the face name as it is.
    if (v == kVariantRegular && !variantFound[v]) {
      // Script fonts share Arial with the sans class, and symbol fonts share TimesNewRoman with
      // the serif one.
      faceName = familyClass == kFamilySerif || familyClass == kFamilySymbol ? "TimesNewRoman"
                 : familyClass == kFamilyFixed                               ? "CourierNew"
                                                                             : "Arial";
      MapToWindowsFont(v, wanted[v], wantItalic[v]);
    }
    if (variantFound[v] && variantFonts[v].filePath) {
      variantPrograms[v] = fontprogram::GetByPath(fontFiles, variantFonts[v].faceIndex, variantFonts[v].filePath);
    }
  }
}

// Settles the face for Chinese, Japanese and Korean text in one of three ways: a font of a known
// East Asian family takes that family and has its Latin variants mapped anew; a mapped face that
// covers such a code page serves itself; any other font gets the usual face of its collection or a
// default.
void PDFFont::MapEastAsianFace(const std::string& requestedFace) {
  const InstalledFontLookup* fonts = GetInstalledFontLookup();
  // Finds the installed file of each program; MeasureText reads it.
  auto programOf = [&](const std::string& family, int32_t wantedWeight, EastAsianProgram& slot) {
    bool found = false;
    WINDOWS_FONT match;
    // Searched without spaces but compared below as given: MS Mincho is looked up as MSMincho and
    // must come back as MS Mincho.
    std::string name = family;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    if (!fonts || !fonts->FindInstalledFont(found, match, name, wantedWeight, 0, false, false) || !found ||
        !match.filePath)
      return;
    // Only a face that serves the family itself measures its glyphs.
    if (!match.familyName || family != match.familyName) return;
    // Only the place of the file is noted; EastAsianProgramOf opens it when a measurement first
    // needs it.
    slot.path = match.filePath;
    slot.faceIndex = match.faceIndex;
  };

  std::optional<fonts::EastAsianFamily> family;
  if (variantFound[kVariantRegular] && variantFonts[kVariantRegular].familyName)
    family = fonts::FindEastAsianFamily(variantFonts[kVariantRegular].familyName);
  // The mapped face may be a substitute, such as ArialUnicodeMS for a missing SimSun, so the name
  // the PDF gave is tried as well.
  if (!family) family = fonts::FindEastAsianFamily(requestedFace);
  if (!family) {
    // A face of the font's own that covers a Chinese, Japanese or Korean
    // code page (a Noto CJK face named in the PDF) is its East Asian font.
    const WINDOWS_FONT& regular = variantFonts[kVariantRegular];
    if (variantFound[kVariantRegular] && regular.familyName && (regular.codePageRanges[0] & kEastAsianCodePages)) {
      eastAsianFaceName = std::string(regular.familyName).substr(0, kMaxNameLength);
      // The programs are set directly and the paths stay empty, which tells EastAsianProgramOf to
      // leave them as they are.
      eastAsianPrograms[0]->program = variantPrograms[kVariantRegular];
      eastAsianPrograms[1]->program =
          variantPrograms[kVariantBold] ? variantPrograms[kVariantBold] : variantPrograms[kVariantRegular];
      return;
    }
    // A CID font of a Chinese, Japanese or Korean character collection
    // names its script: its text takes the usual face of that script.
    const bool sans = familyClass == kFamilySans;
    const std::string ordering = pdfl::Try(
        [&] { return dict_.Get("DescendantFonts").At(0).Get("CIDSystemInfo").Get("Ordering").GetString(); },
        std::string());
    for (const auto& row : kCollectionFaces) {
      if (ordering == row.ordering) {
        eastAsianFaceName = sans ? row.sans : row.serif;
        break;
      }
    }
    // A default face is used only to measure: eastAsianFaceName stays empty unless the collection
    // had a row.
    const std::string fallback = !eastAsianFaceName.empty() ? eastAsianFaceName
                                 : sans                     ? kDefaultEastAsianSans
                                                            : kDefaultEastAsianSerif;
    programOf(fallback, 400, *eastAsianPrograms[0]);
    programOf(fallback, 700, *eastAsianPrograms[1]);
    return;
  }
  eastAsianFaceName = family->windowsFamily;
  programOf(family->windowsFamily, 400, *eastAsianPrograms[0]);
  programOf(family->windowsFamily, 700, *eastAsianPrograms[1]);
  // Latin letters are set in the family's Western stand-in.
  for (int32_t v = 0; v < 4; ++v) {
    // MapToWindowsFont returns at once for a variant already marked as found, so without this the
    // second mapping would keep the East Asian faces.
    variantFonts[v] = WINDOWS_FONT();
    variantFound[v] = false;
    variantPrograms[v] = nullptr;
  }
  faceName = family->westernFamily;
  faceName.erase(std::remove(faceName.begin(), faceName.end(), ' '), faceName.end());
  MapAllVariants();
}

// Reads the file on the first call for a slot; std::call_once keeps that to one read even when
// several threads measure with the same font. The result is null if no face was found.
const PDFFontFile* PDFFont::EastAsianProgramOf(int32_t slot) const {
  EastAsianProgram& p = *eastAsianPrograms[slot];
  std::call_once(p.read, [&] {
    if (!p.path.empty()) p.program = fontprogram::GetByPath(fontFiles, p.faceIndex, p.path);
  });
  return p.program;
}

// Takes the space from the font's own program, or from the mapped regular face if nothing is
// embedded, and otherwise from the dictionary widths. The regular face is also the last resort
// when these give nothing.
void PDFFont::ComputeSpaceWidth() {
  const PDFFontFile* regular = variantFound[kVariantRegular] ? variantPrograms[kVariantRegular] : nullptr;
  int32_t width = -1;
  if (program && !placeholderAdvances) {
    width = fontprogram::SpaceWidth(program);
  } else if (!embedded && regular) {
    width = fontprogram::SpaceWidth(regular);
  } else {
    int32_t spaceCode = -1;
    int count = 0;
    for (size_t c = 0; c < codeMap.size(); ++c) {
      if (codeMap[c] == 0x20) {
        ++count;
        spaceCode = static_cast<int32_t>(c);
      }
    }
    // Several codes showing a space could have different widths, so only a single one is believed.
    // The widths are indexed by single-byte codes, hence the limit of 256, and a zero width counts
    // as unknown.
    if (count == 1 && spaceCode < 256 && widths[spaceCode] > 0) width = widths[spaceCode];
  }
  if (width < 0 && regular) width = fontprogram::SpaceWidth(regular);
  spaceWidth = width;
  // Kept apart from spaceWidth, which may describe the PDF's own font rather than the face that
  // replaces it; it stays -1 without such a face.
  if (regular) regularSpaceWidth = fontprogram::SpaceWidth(regular);
}
