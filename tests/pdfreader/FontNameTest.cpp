// Font-name cleaning, style words, TeX names and the small font helpers.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pdfreader/FontNames.h"
#include "pdfreader/FontServices.h"
#include "pdfreader/PDFFont.h"
#include "pdfreader/PDFFontCharMap.h"

namespace {

// One row for StripFontNamePrefix, which edits the name in place, so expected is the whole string
// left afterwards.
struct StripCase {
  const char* input;
  bool stripMtPs;
  const char* expected;
};

// Tags are tried at the front, in the middle and at the end. A tag in the middle goes together
// with the marks around it, so "Arial+ABCDEF+Bold" closes up to "ArialBold". The two
// TimesNewRomanPSMT rows differ only in stripMtPs, which decides whether the "PSMT" ending is cut.
TEST(StripFontNamePrefix, CleansDecoratedNames) {
  const StripCase cases[] = {
      {"ABCDEF+Arial,Bold", true, "Arial,Bold"},
      {"ABCDEF-Arial", true, "Arial"},
      {"ABCDEf+Arial", true, "ABCDEf+Arial"},  // not a tag: a small letter
      {"pdf-TeX-CMR10", true, "CMR10"},        // two prefixes, two passes
      {"TeX-ABCDEF+CMR10", true, "CMR10"},     // prefix, then the tag behind it
      {"Arial+ABCDEF+Bold", true, "ArialBold"},
      {"|Symbol", true, "Symbol"},
      {"_Foo", true, "Foo"},
      {"AdvTimes", true, "Times"},
      {"Gen_Helvetica", true, "Helvetica"},
      {"MyFont~12", true, "MyFont"},
      {"MyFont*Extra", true, "MyFont"},
      {"SimSunIdentity-H", true, "SimSun"},
      {"MSGothic90pv-RKSJ-H", true, "MSGothic"},
      {"Foo+T42", true, "Foo"},
      {"Foo+3", true, "Foo"},
      {"Foo-", true, "Foo"},
      {"Garamond+ABCDEF", true, "Garamond"},  // a tag at the end
      {"FooOV-ABCDEFBar", true, "FooBar"},
      {"TimesNewRomanPSMT", true, "TimesNewRoman"},
      {"TimesNewRomanPSMT", false, "TimesNewRomanPSMT"},
      {"MT", true, "MT"},  // too short to lose its ending
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::string name = c.input;
    StripFontNamePrefix(name, c.stripMtPs);
    EXPECT_EQ(name, c.expected);
  }
}

// rest is what ParseFontStyleWords leaves in the string after cutting the words it knows. A weight
// or stretch of 0 means that no word set one.
struct StyleCase {
  const char* input;
  const char* rest;
  int32_t weight;
  int32_t stretch;
  bool italic;
  bool script;
  bool smallCaps;
};

// Short codes and full words are mixed. "ThCnO" is used up whole and gives weight 100, stretch 3
// and italic, while "Zzz" matches nothing and stays in the string.
TEST(ParseFontStyleWords, AppliesWordsInTableOrder) {
  const StyleCase cases[] = {
      {"BI", "", 700, 0, true, false, false},
      {"NBI", "", 700, 3, true, false, false},
      {"B", "", 700, 0, false, false, false},
      {"R", "", 0, 0, false, false, false},
      // Longer than the short form: searched word by word ("BI" is no word).
      {"BIx", "BIx", 0, 0, false, false, false},
      {"BoldOblique", "", 700, 0, true, false, false},
      {"BoldItalic", "", 700, 0, true, false, false},
      {"LightCondensed", "", 300, 3, false, false, false},
      {"SemiboldIt", "", 600, 0, true, false, false},
      {"BlackExtended", "", 900, 7, false, false, false},
      {"Script", "", 0, 0, false, true, false},
      {"SmallCaps", "", 0, 0, false, false, true},
      {"ThCnO", "", 100, 3, true, false, false},
      {"Roman", "", 0, 0, false, false, false},
      {"Zzz", "Zzz", 0, 0, false, false, false},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::string style = c.input;
    // A fresh object for each row, so that rows such as "Zzz", which expect zeros and false, see
    // the defaults and not the results of the row before.
    FontNameStyle properties;
    ParseFontStyleWords(style, properties);
    EXPECT_EQ(style, c.rest);
    EXPECT_EQ(properties.weight, c.weight);
    EXPECT_EQ(properties.stretch, c.stretch);
    EXPECT_EQ(properties.italic, c.italic);
    EXPECT_EQ(properties.script, c.script);
    EXPECT_EQ(properties.smallCaps, c.smallCaps);
  }
}

// weight and boldByName are separate results: "CMBX12" sets boldByName and leaves weight at 0,
// "Arial,Bold" sets weight 700 and leaves boldByName false, and "Minion-Display bold" sets both.
struct NameCase {
  const char* pdfName;
  const char* face;
  int32_t weight;
  int32_t stretch;
  bool italicByName;
  bool boldByName;
  bool serifByName;
  bool sansByName;
  bool fixedByName;
  bool smallCaps;
};

// The name is cleaned, then split into face and style. "TimesNewRomanPS-BoldItalicMT" ends as face
// "TimesNewRoman", weight 700 and italic. The CM names keep their full face name, and their
// letters still set flags: "CMTT10" gives serif and fixed.
TEST(ParseFontName, BuildsFaceNameAndStyle) {
  const NameCase cases[] = {
      {"ABCDEF+Arial,Bold", "Arial", 700, 0, false, false, false, false, false, false},
      {"Helvetica-BoldOblique", "Helvetica", 700, 0, true, false, false, false, false, false},
      {"pdf-TeX-CMR10", "CMR10", 0, 5, false, false, true, false, false, false},
      {"XKKQIH+CMBX12", "CMBX12", 0, 7, false, true, true, false, false, false},
      {"ABCDEF+CMSS10", "CMSS10", 0, 5, false, false, false, true, false, false},
      {"CMTT10", "CMTT10", 0, 5, false, false, true, false, true, false},
      {"CMCSC10", "CMCSC10", 0, 5, false, false, true, false, false, true},
      {"MS-Mincho", "MSMincho", 0, 0, false, false, false, false, false, false},
      {"MS-PGothic,Bold", "MSPGothic", 700, 0, false, false, false, false, false, false},
      {"TimesNewRomanPS-BoldItalicMT", "TimesNewRoman", 700, 0, true, false, false, false, false, false},
      {"Minion-Display bold", "Minion", 700, 0, false, true, false, false, false, false},
      {"Garamond-SCaps", "Garamond", 0, 0, false, false, false, false, false, true},
      {"Univers-Condensed", "Univers", 0, 3, false, false, false, false, false, false},
      {"Myriad_Light.Italic", "Myriad", 300, 0, true, false, false, false, false, false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.pdfName);
    // The font is built on a null pointer, so ParseFontName has to work from pdfFontName alone,
    // which must be set before the call.
    PDFFont font(nullptr);
    font.pdfFontName = c.pdfName;
    font.ParseFontName();
    EXPECT_EQ(font.faceName, c.face);
    EXPECT_EQ(font.weight, c.weight);
    EXPECT_EQ(font.stretch, c.stretch);
    EXPECT_EQ(font.italicByName, c.italicByName);
    EXPECT_EQ(font.boldByName, c.boldByName);
    EXPECT_EQ(font.serifByName, c.serifByName);
    EXPECT_EQ(font.sansByName, c.sansByName);
    EXPECT_EQ(font.fixedByName, c.fixedByName);
    EXPECT_EQ(font.smallCaps, c.smallCaps);
  }
}

// No plus sign is needed after the six capitals, so a plain name such as "ABCDEFG" counts as
// tagged too. Null and short input give false.
TEST(HasSubsetTag, LooksAtSixCapitalsOnly) {
  EXPECT_TRUE(HasSubsetTag("ABCDEF+Arial"));
  EXPECT_TRUE(HasSubsetTag("ABCDEFG"));  // the seventh is not looked at
  EXPECT_FALSE(HasSubsetTag("ABCDE"));   // stops at the terminator
  EXPECT_FALSE(HasSubsetTag("ABcDEF+X"));
  EXPECT_FALSE(HasSubsetTag(""));
  EXPECT_FALSE(HasSubsetTag(nullptr));
}

// macFullName is not assigned here, so the call must also cope with a name that was not set.
TEST(FreeWindowsFontNames, FreesAndNullsEveryName) {
  WINDOWS_FONT font;
  font.postScriptName = strdup("Arial-BoldMT");
  font.familyName = strdup("Arial");
  font.filePath = strdup("/fonts/arialbd.ttf");
  FreeWindowsFontNames(font);
  EXPECT_EQ(font.postScriptName, nullptr);
  EXPECT_EQ(font.macFullName, nullptr);
  EXPECT_EQ(font.familyName, nullptr);
  EXPECT_EQ(font.filePath, nullptr);
  FreeWindowsFontNames(font);  // nothing left: a second call is harmless
}

// Builds a (3,0) map of consecutive codes from 0xF041. The right glyph is the code less 0xF01D, so
// 0xF041 gives 0x24 = 36; the first wrongGlyphs pairs get glyph 1 instead.
PDFFontCharMap SymbolMap(int pairs, int wrongGlyphs) {
  PDFFontCharMap map(0, 3, 0, true);
  for (int i = 0; i < pairs; ++i) {
    const uint32_t code = 0xF041 + i;
    map.AddPair(code, i < wrongGlyphs ? 1 : code - 0xF01D);
  }
  return map;
}

// Seven pairs pass and six do not, and one wrong glyph among twenty is enough to refuse the map.
// An empty map fails for want of pairs.
TEST(IsSymbolCharMap, NeedsMoreThanSixPairsAllInOrder) {
  EXPECT_TRUE(IsSymbolCharMap(SymbolMap(7, 0)));
  EXPECT_FALSE(IsSymbolCharMap(SymbolMap(6, 0)));
  EXPECT_FALSE(IsSymbolCharMap(SymbolMap(20, 1)));
  EXPECT_FALSE(IsSymbolCharMap(PDFFontCharMap(0, 3, 0, true)));
  // Pairs outside the letter and digit ranges do not count.
  PDFFontCharMap map = SymbolMap(7, 0);
  // In the expected order 0xF020 would have glyph 3. The wrong glyph 99 does no harm because this
  // code is not one of those tested.
  map.AddPair(0xF020, 99);
  EXPECT_TRUE(IsSymbolCharMap(map));
}

// An empty map passes, since no pair contradicts the range, but only under platform 3 with
// encoding 0; encoding 1 fails at once.
TEST(PDFFontCharMap, SymbolRangeNeedsMicrosoftSymbolPlatform) {
  EXPECT_TRUE(PDFFontCharMap(0, 3, 0, false).IsSymbolRange());  // empty
  EXPECT_FALSE(PDFFontCharMap(0, 3, 1, false).IsSymbolRange());
  PDFFontCharMap map(0, 3, 0, false);
  map.AddPair(0xF020, 3);
  EXPECT_TRUE(map.IsSymbolRange());
  // One code outside the symbol range turns the answer, although 0xF020 is still in the map.
  map.AddPair(0x41, 4);
  EXPECT_FALSE(map.IsSymbolRange());
}

}  // namespace
