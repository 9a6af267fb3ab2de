/*
 * Reduces a font name to its bare form and reads weight, width and slant out of style text. Name
 * cleaning runs small rules in passes until a pass changes nothing, first at the front of the name
 * and then at its end. Style text is consumed word by word against an ordered table, and each word
 * found updates the caller's properties. Two more lookups turn a weight name into a number and
 * find the TeX family word in a name. The tables are constant and no state is kept between calls,
 * but the row order decides which word wins wherever a search stops at the first one contained.
 */
#include "pdfreader/FontNames.h"

#include <strings.h>

#include <bitset>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

#include "pdfreader/FontServices.h"

namespace {

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The size test must come first: without it the unsigned subtraction would wrap for a short name
// and compare would throw std::out_of_range.
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool SixCapitalsAt(const std::string& s, size_t pos) {
  // Too few characters left counts as no tag, so callers may pass a position near the end of the
  // name.
  if (pos + 6 > s.size()) return false;
  for (size_t i = pos; i < pos + 6; ++i) {
    if (!IsCapital(s[i])) return false;
  }
  return true;
}

// One pass of the prefix rules; true when it removed something.
bool StripPrefixesOnce(std::string& name) {
  bool removed = false;
  // No entry is the start of another, so their order does not matter. The comparison is
  // case-sensitive.
  static constexpr std::string_view kPrefixes[] = {"pdf-", "TeX-",    "AdobeCorpID-", "Apple-",
                                                   "VSV-", "MMMaths-", "Gen_",         "Gen."};
  // Set once one of the three kinds of prefix has gone, so that a pass removes at most one of
  // them. The rest is left to the next pass: "pdf-_AdvFoo" becomes "_AdvFoo", then "AdvFoo", then
  // "Foo".
  bool prefixFound = false;
  for (std::string_view prefix : kPrefixes) {
    if (StartsWith(name, prefix)) {
      name.erase(0, prefix.size());
      prefixFound = true;
      break;
    }
  }
  if (!prefixFound && !name.empty() && (name[0] == '|' || name[0] == '_')) {
    name.erase(0, 1);
    prefixFound = true;
  }
  if (!prefixFound && StartsWith(name, "Adv")) {
    name.erase(0, 3);
    prefixFound = true;
  }
  removed |= prefixFound;

  // A subset tag at the start: six capitals and '+' or '-'.
  if (name.size() >= 7 && HasSubsetTag(name.c_str()) && (name[6] == '+' || name[6] == '-')) {
    // Takes the six letters and the sign. This step does not depend on prefixFound, so
    // "pdf-ABCDEF+Foo" is down to "Foo" after a single pass.
    name.erase(0, 7);
    removed = true;
  }

  // A subset tag inside the name: '+', six capitals, '+'.
  if (name.size() >= 8) {
    // The bound leaves room for the whole eight-character tag, so name[k + 7] stays inside the
    // string. "Foo+ABCDEF+Bar" matches at k = 3 and becomes "FooBar". Only the first tag goes in
    // this pass; the caller's loop gets the others.
    for (size_t k = 0; k + 8 <= name.size(); ++k) {
      if (name[k] == '+' && SixCapitalsAt(name, k + 1) && name[k + 7] == '+') {
        name.erase(k, 8);
        removed = true;
        break;
      }
    }
  }
  return removed;
}

// Removes a final "MT" and then a final "PS" from names longer than 2.
bool StripMtPs(std::string& name) {
  // The order lets "TimesNewRomanPSMT" lose both endings in one call and become "TimesNewRoman".
  // In "FooMTPS" only "PS" goes at first, and "MT" follows in the caller's next pass. The length
  // tests keep a name that is nothing but "MT" or "PS" from becoming empty.
  bool changed = false;
  if (name.size() > 2 && EndsWith(name, "MT")) {
    name.resize(name.size() - 2);
    changed = true;
  }
  if (name.size() > 2 && EndsWith(name, "PS")) {
    name.resize(name.size() - 2);
    changed = true;
  }
  return changed;
}

// One pass of the ending rules; true when it changed something.
bool StripEndingsOnce(std::string& name, bool stripMtPs) {
  // The steps below build on each other within a pass. With stripMtPs set, "ArialMT-Identity-H"
  // first loses "Identity-H", then the '-' that this bares, then "MT", and ends as "Arial".
  bool changed = false;
  if (name.size() >= 10 && EndsWith(name, "Identity-H")) {
    name.resize(name.size() - 10);
    changed = true;
  } else if (name.size() >= 11 && EndsWith(name, "90pv-RKSJ-H")) {
    name.resize(name.size() - 11);
    changed = true;
  } else if (name.size() >= 4 && EndsWith(name, "+T42")) {
    name.resize(name.size() - 4);
    changed = true;
  } else if (name.size() >= 2 && name[name.size() - 2] == '+' &&
             std::isdigit(static_cast<unsigned char>(name.back()))) {
    // A '+' and a single digit go, so "Foo+1" becomes "Foo". "Foo+12" does not match, because its
    // last character but one is '1' and not '+'.
    name.resize(name.size() - 2);
    changed = true;
  }
  // Catches a hyphen that joined an ending just cut, as well as one the name already ended with.
  // One hyphen goes per pass.
  if (!name.empty() && name.back() == '-') {
    name.pop_back();
    changed = true;
  }
  if (name.size() >= 7 && name[name.size() - 7] == '+') {
    // A '+' seventh from the end goes with the six characters after it, whatever they are:
    // "Foo+ABCDEF" becomes "Foo". A name of exactly seven characters that starts with '+' becomes
    // empty.
    name.resize(name.size() - 7);
    changed = true;
  }
  // "OV-" and six capitals anywhere in the name.
  for (size_t k = 0; k + 9 <= name.size(); ++k) {
    if (name.compare(k, 3, "OV-") == 0 && SixCapitalsAt(name, k + 3)) {
      // Nine characters are the three of "OV-" and the six capitals, so "FooOV-ABCDEFBar" becomes
      // "FooBar". The break is needed because erase has moved the text that k points into.
      name.erase(k, 9);
      changed = true;
      break;
    }
  }
  if (stripMtPs) changed |= StripMtPs(name);
  return changed;
}

// One style word and what it says about the font. A row with only zeros and falses still has an
// effect: its word is taken out of the style text without changing the properties. In the tables
// weights run from 100 (thin) to 1000, and stretch from 1 (narrowest) to 7 (extended).
struct StyleWord {
  const char* word;
  int32_t weight;   // 0: leave
  int32_t stretch;  // 0: leave
  // False in this and the next two flags means leave as it is, not switch off.
  bool italic;
  bool script;
  bool smallCaps;
};

// Exact short forms, compared with the whole style string.
constexpr StyleWord kExactStyles[] = {
    {"R", 0, 0, false, false, false},   {"BI", 700, 0, true, false, false},
    {"O", 0, 0, true, false, false},    {"NBI", 700, 3, true, false, false},
    {"I", 0, 0, true, false, false},    {"B", 700, 0, false, false, false},
};

// Style words, searched in this order for the first one the string contains
// (case-sensitive). Longer words come before the words they contain.
constexpr StyleWord kStyleWords[] = {
    {"SC900", 0, 0, false, false, false},
    {"SC700", 0, 0, false, false, false},
    {"Swash", 0, 0, false, false, false},
    {"Caption", 0, 0, false, false, false},
    {"Capt", 0, 0, false, false, false},
    {"Capitals", 0, 0, false, false, false},
    {"Outline", 0, 0, false, false, false},
    {"Titling", 0, 0, false, false, false},
    {"LF", 0, 0, false, false, false},
    {"Tilt", 0, 0, false, false, false},
    {"Alternates", 0, 0, false, false, false},
    {"Alternate", 0, 0, false, false, false},
    {"Alt", 0, 0, false, false, false},
    {"Display", 0, 0, false, false, false},
    {"Disp", 0, 0, false, false, false},
    {"Subh", 0, 0, false, false, false},
    {"SquaredCaps", 0, 0, false, false, false},
    {"Rounded", 0, 0, false, false, false},
    {"Thirteen", 0, 0, false, false, false},
    {"Eighteen", 0, 0, false, false, false},
    {"Nineteen", 0, 0, false, false, false},
    {"Twenty", 0, 0, false, false, false},
    {"Twent1", 0, 0, false, false, false},
    {"Thirty", 0, 0, false, false, false},
    {"Sixty", 0, 0, false, false, false},
    {"One", 0, 0, false, false, false},
    {"Two", 0, 0, false, false, false},
    {"Three", 0, 0, false, false, false},
    {"Four", 0, 0, false, false, false},
    {"Five", 0, 0, false, false, false},
    {"Six", 0, 0, false, false, false},
    {"Seven", 0, 0, false, false, false},
    {"Eight", 0, 0, false, false, false},
    {"Nine", 0, 0, false, false, false},
    {"AB", 0, 0, false, false, false},
    {"BC", 0, 0, false, false, false},
    {"90ms-RKSJ-H", 0, 0, false, false, false},
    {"W3H", 0, 0, false, false, false},
    {"W3", 0, 0, false, false, false},
    {"W4", 0, 0, false, false, false},
    {"W5", 0, 0, false, false, false},
    {"Basic", 0, 0, false, false, false},
    {"OsF", 0, 0, false, false, false},
    {"DTC", 0, 0, false, false, false},
    {"ORB2", 0, 0, false, false, false},
    {"Typewriter", 0, 0, false, false, false},
    {"ent", 0, 0, false, false, false},
    {"Ent", 0, 0, false, false, false},
    {"Text", 0, 0, false, false, false},
    {"Fill", 0, 0, false, false, false},
    {"Forms", 0, 0, false, false, false},
    {"Fraction", 0, 0, false, false, false},
    {"Gothic", 0, 0, false, false, false},
    {"Greco", 0, 0, false, false, false},
    {"Figures", 0, 0, false, false, false},
    {"Design", 0, 0, false, false, false},
    {"Baroque", 0, 0, false, false, false},
    {"Bars", 0, 0, false, false, false},
    {"Adobe", 0, 0, false, false, false},
    {"Andante", 0, 0, false, false, false},
    {"Headline", 0, 0, false, false, false},
    {"Cursive", 0, 0, false, false, false},
    {"Contour", 0, 0, false, false, false},
    {"Dakota", 0, 0, false, false, false},
    {"Extension", 0, 0, false, false, false},
    {"Sketch", 0, 0, false, false, false},
    {"Solid", 0, 0, false, false, false},
    {"Angle", 0, 0, false, false, false},
    {"Fine", 0, 0, false, false, false},
    {"Symbols", 0, 0, false, false, false},
    {"Symbol", 0, 0, false, false, false},
    {"Expert", 0, 0, false, false, false},
    {"UpDown", 0, 0, false, false, false},
    {"Upright", 0, 0, false, false, false},
    {"BT", 0, 0, false, false, false},
    {"US", 0, 0, false, false, false},
    {"Arrows", 0, 0, false, false, false},
    {"Shadow", 0, 0, false, false, false},
    {"NewYork", 0, 0, false, false, false},
    {"Tape", 0, 0, false, false, false},
    {"RCL", 0, 0, false, false, false},
    {"ThCnO", 100, 3, true, false, false},
    {"ThCn", 100, 3, false, false, false},
    {"BdCnO", 700, 3, true, false, false},
    {"UltraCondensed", 0, 1, false, false, false},
    {"UltraCond", 0, 1, false, false, false},
    {"SmallCaps", 0, 0, false, false, true},
    {"Smallcaps", 0, 0, false, false, true},
    {"SmCp", 0, 0, false, false, true},
    {"SmCaps", 0, 0, false, false, true},
    {"SC", 0, 0, false, false, true},
    {"Caps", 0, 0, false, false, true},
    {"Slanted", 0, 0, true, false, false},
    {"Slant_167", 0, 0, true, false, false},
    {"B5", 500, 0, false, false, false},
    {"B6", 600, 0, false, false, false},
    {"B7i", 700, 0, true, false, false},
    {"B7", 700, 0, false, false, false},
    {"B8", 800, 0, false, false, false},
    {"B9", 900, 0, false, false, false},
    {"BetterBlack", 900, 0, false, false, false},
    {"BetterBlac1", 900, 0, false, false, false},
    {"ExtraBlack", 1000, 0, false, false, false},
    {"ExtBlack", 1000, 0, false, false, false},
    {"XBlk", 1000, 0, false, false, false},
    {"ExtraLight", 200, 0, false, false, false},
    {"UltraBlack", 900, 0, false, false, false},
    {"UltraLight", 200, 0, false, false, false},
    {"UltraLig", 200, 0, false, false, false},
    {"UltLt", 200, 0, false, false, false},
    {"ExtraBold", 800, 0, false, false, false},
    {"Extrabold", 800, 0, false, false, false},
    {"ExtraBd", 800, 0, false, false, false},
    {"Exbold", 800, 0, false, false, false},
    {"XBold", 800, 0, false, false, false},
    {"XBd", 800, 0, false, false, false},
    {"UltraBold", 800, 0, false, false, false},
    {"DemiBold", 600, 0, false, false, false},
    {"SemiBold", 600, 0, false, false, false},
    {"SemiBd", 600, 0, false, false, false},
    {"Semibold", 600, 0, false, false, false},
    {"SemBol", 600, 0, false, false, false},
    {"Super", 900, 0, false, false, false},
    {"Heavy", 900, 0, false, false, false},
    {"Heav", 900, 0, false, false, false},
    {"Hv", 900, 0, false, false, false},
    {"Black", 900, 0, false, false, false},
    {"Blac1", 900, 0, false, false, false},
    {"Blac", 900, 0, false, false, false},
    {"Bld", 700, 0, false, false, false},
    {"Blk", 900, 0, false, false, false},
    {"Bl", 900, 0, false, false, false},
    {"Smbd", 600, 0, false, false, false},
    {"Demi", 600, 0, false, false, false},
    {"Dem", 600, 0, false, false, false},
    {"Dm", 600, 0, false, false, false},
    {"Medium", 500, 0, false, false, false},
    {"Mediu1", 500, 0, false, false, false},
    {"Medi", 500, 0, false, false, false},
    {"Med", 500, 0, false, false, false},
    {"Mdm", 500, 0, false, false, false},
    {"Md", 500, 0, false, false, false},
    {"[BOLD]", 700, 0, false, false, false},
    {"Bold", 700, 0, false, false, false},
    {"Bol", 700, 0, false, false, false},
    {"Bd", 700, 0, false, false, false},
    {"Normal", 400, 0, false, false, false},
    {"Book", 400, 0, false, false, false},
    {"Boo1", 400, 0, false, false, false},
    {"Bk", 400, 0, false, false, false},
    {"Regular", 400, 0, false, false, false},
    {"Regula1", 400, 0, false, false, false},
    {"regular", 400, 0, false, false, false},
    {"Plain", 400, 0, false, false, false},
    {"Regu", 400, 0, false, false, false},
    {"Reg", 400, 0, false, false, false},
    {"Light", 300, 0, false, false, false},
    {"Ligh", 300, 0, false, false, false},
    {"Lgt", 300, 0, false, false, false},
    {"Lt", 300, 0, false, false, false},
    {"Thin", 100, 0, false, false, false},
    {"Ultra", 900, 0, false, false, false},
    {"Fat", 1000, 0, false, false, false},
    {"Italic", 0, 0, true, false, false},
    {"Itali1", 0, 0, true, false, false},
    {"Ital", 0, 0, true, false, false},
    {"Itl", 0, 0, true, false, false},
    {"Ita", 0, 0, true, false, false},
    {"It", 0, 0, true, false, false},
    {"Oblique", 0, 0, true, false, false},
    {"Ob1", 0, 0, true, false, false},
    {"Obl", 0, 0, true, false, false},
    {"Roman", 0, 0, false, false, false},
    {"Roma", 0, 0, false, false, false},
    {"Rmn", 0, 0, false, false, false},
    {"Script", 0, 0, false, true, false},
    {"Scr", 0, 0, false, true, false},
    {"Compact", 0, 0, false, false, false},
    {"SemiCn", 0, 0, false, false, false},
    {"SemiExt", 0, 6, false, false, false},
    {"ExtraCompressed", 0, 1, false, false, false},
    {"ExtraComp", 0, 1, false, false, false},
    {"XComp", 0, 1, false, false, false},
    {"XCp", 0, 1, false, false, false},
    {"Compressed", 0, 2, false, false, false},
    {"Comp", 0, 2, false, false, false},
    {"Cmpr", 0, 2, false, false, false},
    {"Cp", 0, 2, false, false, false},
    {"ExtraCondensed", 0, 2, false, false, false},
    {"ExtraCond", 0, 2, false, false, false},
    {"ExtraCn", 0, 2, false, false, false},
    {"Condensed", 0, 3, false, false, false},
    {"Condense1", 0, 3, false, false, false},
    {"Cond", 0, 3, false, false, false},
    {"Con1", 0, 3, false, false, false},
    {"Cnd", 0, 3, false, false, false},
    {"Cd", 0, 3, false, false, false},
    {"Cn", 0, 3, false, false, false},
    {"Expa", 0, 7, false, false, false},
    {"Exp", 0, 7, false, false, false},
    {"Extra", 0, 0, false, false, false},
    {"Extended", 0, 7, false, false, false},
    {"Exte", 0, 7, false, false, false},
    {"Ext", 0, 7, false, false, false},
    {"Ex", 0, 7, false, false, false},
    {"Narrow", 0, 3, false, false, false},
    {"Wide", 0, 0, false, false, false},
};

// Numbers overwrite and flags add up, so with several words the one applied last sets the weight.
// "LightBold" ends at 300: "Bold" stands earlier in the table and gives 700, then "Light" replaces
// it.
void ApplyStyleWord(const StyleWord& row, FontNameStyle& properties) {
  if (row.weight != 0) properties.weight = row.weight;
  if (row.stretch != 0) properties.stretch = row.stretch;
  if (row.italic) properties.italic = true;
  if (row.script) properties.script = true;
  if (row.smallCaps) properties.smallCaps = true;
}

// Searched from the top for the first word a name contains, so a longer word must stand before the
// shorter ones inside it: "cmbxti", then "cmbx", then "cmb". A new row placed after a word it
// contains would never be reached. The words must be lower case, like the names they are compared
// with.
constexpr TeXFontName kTeXFontNames[] = {
    {"cmbxsl", true, false, true, true, false, false, 7},
    {"cmbxti", true, false, true, true, false, false, 7},
    {"cmbx", true, false, true, false, false, false, 7},
    {"cmb", true, false, true, false, false, false, 5},
    {"cmcsc", true, false, false, false, false, true, 5},
    {"cmdunh", true, false, false, false, false, false, 5},
    {"cmff", true, false, false, true, false, false, 5},
    {"cmfib", true, false, true, false, false, false, 5},
    {"cmfi", true, false, false, true, false, false, 5},
    {"cminch", false, true, true, false, false, false, 5},
    {"cmitt", true, false, false, true, true, false, 5},
    {"cmmib", true, false, true, true, false, false, 5},
    {"cmmi", true, false, false, true, false, false, 5},
    {"cmr", true, false, false, false, false, false, 5},
    {"cmsltt", true, false, false, true, true, false, 5},
    {"cmsl", true, false, false, true, false, false, 5},
    {"cmssbx", false, true, true, false, false, false, 7},
    {"cmssdc", false, true, true, false, false, false, 3},
    {"cmssi", false, true, false, true, false, false, 5},
    {"cmssqi", false, true, false, true, false, false, 7},
    {"cmssq", false, true, false, false, false, false, 7},
    {"cmss", false, true, false, false, false, false, 5},
    {"cmtcsc", true, false, false, false, false, true, 3},
    {"cmtex", true, false, false, false, true, false, 5},
    {"cmti", true, false, false, true, false, false, 5},
    {"cmtt", true, false, false, false, true, false, 5},
    {"cmu", true, false, false, false, false, false, 5},
    {"cmvtt", true, false, false, false, false, false, 5},
    {"dcbxsl", true, false, true, true, false, false, 7},
    {"dcbxti", true, false, true, true, false, false, 7},
    {"dcbx", true, false, true, false, false, false, 7},
    {"dcb", true, false, true, false, false, false, 5},
    {"dccsc", true, false, false, false, false, true, 5},
    {"dcdunh", true, false, false, false, false, false, 5},
    {"dcff", true, false, false, true, false, false, 5},
    {"dcfib", true, false, true, false, false, false, 5},
    {"dcfi", true, false, false, true, false, false, 5},
    {"dcitt", true, false, false, true, true, false, 5},
    {"dcr", true, false, false, false, false, false, 5},
    {"dcsltt", true, false, false, true, true, false, 5},
    {"dcsl", true, false, false, true, false, false, 5},
    {"dcssbxi", false, true, true, true, false, false, 7},
    {"dcssbx", false, true, true, false, false, false, 7},
    {"dcssi", false, true, false, true, false, false, 5},
    {"dcss", false, true, false, false, false, false, 5},
    {"dctcsc", true, false, false, false, false, true, 3},
    {"dcti", true, false, false, true, false, false, 5},
    {"dctt", true, false, false, false, true, false, 5},
    {"dcu", true, false, false, false, false, false, 5},
    {"dcvtt", true, false, false, false, false, false, 5},
};

}  // namespace

// Cleans the name in place and may leave it empty, as for a name that is just "pdf-". Prefixes
// come first, then the cuts at '~' and '*', then the endings. Both loops end because every pass
// that returns true has made the name shorter.
void StripFontNamePrefix(std::string& name, bool stripMtPs) {
  while (StripPrefixesOnce(name)) {
  }
  // Drops the first '~' and all after it; the next line does the same for '*'. This has to precede
  // the endings, which are only seen at the very end: "FooMT~2" becomes "FooMT" here, and only
  // then can "MT" be stripped.
  if (size_t tilde = name.find('~'); tilde != std::string::npos) name.resize(tilde);
  if (size_t star = name.find('*'); star != std::string::npos) name.resize(star);
  while (StripEndingsOnce(name, stripMtPs)) {
  }
}

// Consumes the known words from style and leaves the rest there for the caller: "BoldXyz" sets
// weight 700 and leaves "Xyz". Properties that no word mentions are not touched, so the caller
// must have set them beforehand.
void ParseFontStyleWords(std::string& style, FontNameStyle& properties) {
  // The short forms count only as the whole string. Searched for inside the text, "I" would match
  // the start of "Italic" and "B" the start of "Black".
  for (const StyleWord& row : kExactStyles) {
    if (style == row.word) {
      style.clear();
      ApplyStyleWord(row, properties);
      return;
    }
  }
  // Every pass removes at least one character, so this ends. A word can be
  // in the string only if its first letter is: the rows whose first letter
  // the string lacks are passed over without a search.
  bool found = true;
  while (found && !style.empty()) {
    found = false;
    // Rebuilt in each pass, because the erase below may have removed the last occurrence of a
    // letter.
    std::bitset<256> letters;
    // The cast maps bytes above 0x7F to 128 to 255. Where char is signed, such a byte would
    // otherwise become a huge index and make set throw std::out_of_range.
    for (const char c : style) letters.set(static_cast<unsigned char>(c));
    // Table order decides, not the position in the text. "SemiBoldItalic" first matches
    // "SemiBold", which gives 600 and leaves "Italic" for the next pass. Were "Bold" placed
    // earlier, the weight would be 700 and "Semi" would be left over.
    for (const StyleWord& row : kStyleWords) {
      if (!letters.test(static_cast<unsigned char>(row.word[0]))) continue;
      const size_t pos = style.find(row.word);
      if (pos != std::string::npos) {
        // The text on both sides closes up and can form a new word, so the search starts again
        // from the top of the table after each removal.
        style.erase(pos, std::strlen(row.word));
        ApplyStyleWord(row, properties);
        found = true;
        break;
      }
    }
  }
}

// Gives the weight of a weight name, or 0 when the name is null or not listed. Only the whole name
// counts, so "Bold Italic" gives 0.
int32_t InstalledFontWeight(const char* weightName) {
  static constexpr struct {
    const char* name;
    int32_t weight;
  } kRows[] = {{"Thin", 100},       {"UltraLight", 200}, {"ExtraLight", 200}, {"Light", 300},     {"Book", 400},
               {"Regular", 400},    {"Normal", 400},     {"Medium", 500},     {"Demi", 600},      {"DemiBold", 600},
               {"SemiBold", 600},   {"Bold", 700},       {"ExtraBold", 800},  {"Extra Bold", 800}, {"UltraBold", 800},
               {"Heavy", 900},      {"Black", 900},      {"Ultra", 900},      {"UltraBlack", 900}, {"Fat", 1000},
               {"ExtraBlack", 1000}};
  static_assert(std::size(kRows) == 21);
  if (!weightName) return 0;
  // Works on a copy, so the caller's text is not changed by the trimming. Only trailing spaces go;
  // an inner space counts, which is why "Extra Bold" has a row of its own.
  std::string name = weightName;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (const auto& row : kRows) {
    // Case is ignored, unlike in the style words: "semibold" gives 600.
    if (strcasecmp(row.name, name.c_str()) == 0) return row.weight;
  }
  return 0;
}

// Returns the first row whose word occurs anywhere in the name, or null. The caller must lower the
// case first, since the search is case-sensitive. "cmbxti10" passes over "cmbxsl" and stops at
// "cmbxti". The pointer leads into the constant table, so it stays valid and must not be freed.
const TeXFontName* FindTeXFontName(const std::string& lowerName) {
  for (const TeXFontName& row : kTeXFontNames) {
    if (lowerName.find(row.word) != std::string::npos) return &row;
  }
  return nullptr;
}
