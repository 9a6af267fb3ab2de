// Glyph names to Unicode: the glyph list, special names and numbered names.
#include <cstring>

#include <gtest/gtest.h>

#include "pdfreader/FontEncodingTables.h"
#include "pdfreader/GlyphList.h"
#include "pdfreader/PDFFont.h"

namespace {

TEST(GlyphList, HoldsThePublishedRowsSorted) {
  ASSERT_EQ(glyphlist::kGlyphListRowCount, 4281);
  // Strictly ascending order also rules out duplicate names, since equal neighbours would compare
  // as 0.
  for (int i = 1; i < glyphlist::kGlyphListRowCount; ++i) {
    ASSERT_LT(std::strcmp(glyphlist::kGlyphListRows[i - 1].name, glyphlist::kGlyphListRows[i].name), 0) << i;
  }
  EXPECT_EQ(LookupGlyphList("A"), 0x41);
  EXPECT_EQ(LookupGlyphList("zuhiragana"), 0x305A);  // the last row
  EXPECT_EQ(LookupGlyphList("AE"), 0xC6);             // the first rows
  EXPECT_EQ(LookupGlyphList("fi"), 0xFB01);
  EXPECT_EQ(LookupGlyphList("nosuchglyph"), -1);
  EXPECT_EQ(LookupGlyphList(nullptr), -1);
  // The reverse lookup answers with a null pointer where a character has no name; the forward one
  // uses -1.
  EXPECT_STREQ(UnicodeToGlyphName(0xE9), "eacute");
  EXPECT_EQ(UnicodeToGlyphName(0xE000), nullptr);
}

struct NameCase {
  const char* name;
  int32_t value;
};

// Results below zero are not characters: -1 belongs to .notdef, -2 means the name gives no value,
// and -10 to -12 mark the ligatures T_h, f_j and f_t, whereas f_f_i has a character of its own,
// U+FB03. Digits after C are decimal, so C65 is 65, and C300 fails because it exceeds 255.
TEST(GlyphNameToUnicode, FollowsTheNameRules) {
  const NameCase cases[] = {
      {"eacute", 0xE9},
      {"uni00E9", 0xE9},
      {"uni00e9", -2},  // lower-case hexadecimal digits do not count
      {"u00E9", 0xE9},
      {"G12", -2},      // numbered "G" names are the program's business
      {"C65", 65},
      {"L7", 7},
      {"C300", -2},     // not a one-byte code
      {"MT", 0},
      {"MT45", 45},
      {"C1234567", -2}, // too long for a numbered name
      {"x", 'x'},
      {"8364", 8364},
      {"99999999999999999999", -2},  // no character has such a value
      {".notdef", -1},
      {"T_h", -10},
      {"f_j", -11},
      {"f_t", -12},
      {"f_f_i", 0xFB03},
      {"A_acute", 0xC1},
      {"O_slash", 0xD8},
      {"Ergcyr", 0x42A},
      {"Yacyr", 0x42F},
      {"ermcyr", 0x44C},
      {"equal1", '='},
      {"nosuchglyph", -2},
      // Variants with a suffix stand for the character before the period.
      {"a.sc", 'a'},
      {"uni0061.sc", 'a'},
      {"one.oldstyle", '1'},
      {"f_f_i.alt", 0xFB03},
      {"nosuchglyph.sc", -2},
      {".sc", -2},
      {"a1", -2},  // a ZapfDingbats name means nothing in other fonts
  };
  // Neither an encoding kind nor a face name is set, so the result rests on the glyph name alone;
  // that is why "a1" gives -2 here.
  PDFFont font(nullptr);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GlyphNameToUnicode(c.name, font), c.value);
  }
}

TEST(GlyphNameToUnicode, ZapfDingbatsNamesInThatFontOnly) {
  PDFFont dingbats(nullptr);
  // The encoding kind is enough to bring in the Dingbats names. Names outside that list still
  // follow the ordinary rules, so "a" remains the letter.
  dingbats.encodingKind = kEncodingZapfDingbats;
  const NameCase cases[] = {
      {"a1", 0x2701}, {"a71", 0x25CF}, {"a89", 0x2768}, {"a96", 0x2775},
      {"a191", 0x27BE}, {"space", 0x20}, {"a0", -2}, {"a", 'a'},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GlyphNameToUnicode(c.name, dingbats), c.value);
  }
  // Here the face name does the same work while the encoding kind keeps its default.
  PDFFont named(nullptr);
  named.faceName = "ZapfDingbats";
  EXPECT_EQ(GlyphNameToUnicode("a71", named), 0x25CF);
}

TEST(FontEncodingTables, ZapfDingbatsEncoding) {
  // Covers the 200 neighbouring pairs of 201 rows.
  for (int i = 1; i < 201; ++i) {
    ASSERT_LT(std::strcmp(fontencoding::kZapfDingbatsGlyphs[i - 1].name, fontencoding::kZapfDingbatsGlyphs[i].name), 0)
        << i;
  }
  EXPECT_STREQ(ZapfDingbatsEncodingGlyphName(0x20), "space");
  EXPECT_STREQ(ZapfDingbatsEncodingGlyphName(0x21), "a1");
  EXPECT_STREQ(ZapfDingbatsEncodingGlyphName(0x6C), "a71");
  EXPECT_STREQ(ZapfDingbatsEncodingGlyphName(0xFE), "a191");
  // Null covers both codes without a glyph inside the byte range and 256, which lies beyond it.
  EXPECT_EQ(ZapfDingbatsEncodingGlyphName(0x7F), nullptr);
  EXPECT_EQ(ZapfDingbatsEncodingGlyphName(0xF0), nullptr);
  EXPECT_EQ(ZapfDingbatsEncodingGlyphName(256), nullptr);
  EXPECT_EQ(LookupZapfDingbatsGlyph("a206"), 0x2770);
  // Lookup is case-sensitive: "a1" is a Dingbats name, "A1" is not.
  EXPECT_EQ(LookupZapfDingbatsGlyph("A1"), -1);
  EXPECT_EQ(LookupZapfDingbatsGlyph(nullptr), -1);
}

TEST(FontEncodingTables, LatinAndSymbolEncodings) {
  EXPECT_STREQ(GetWinAnsiGlyphName(0x80), "Euro");
  // The no-break space position goes by the name of the ordinary space.
  EXPECT_STREQ(GetWinAnsiGlyphName(0xA0), "space");
  EXPECT_STREQ(LatinGlyphName(kEncodingMacRoman, 0x8E), "eacute");
  EXPECT_STREQ(LatinGlyphName(kEncodingStandard, 0xAE), "fi");
  EXPECT_STREQ(LatinGlyphName(kEncodingPDFDoc, 0x18), "breve");
  EXPECT_STREQ(LatinGlyphName(kEncodingPDFDoc, 0x41), "A");
  EXPECT_EQ(LatinGlyphName(kEncodingWinAnsi, 300), nullptr);
  EXPECT_TRUE(IsLatinGlyphName("ydieresis"));
  EXPECT_FALSE(IsLatinGlyphName("alpha"));
  EXPECT_STREQ(SymbolEncodingGlyphName(0x61), "alpha");
  EXPECT_EQ(SymbolEncodingGlyphName(240), nullptr);
  // Rows 0 and 62 fit one row per consecutive character: 0x410 + 62 = 0x44E.
  EXPECT_EQ(kMacCyrillicRepair[0].cyrillic, 0x410);
  EXPECT_EQ(kMacCyrillicRepair[62].cyrillic, 0x44E);
}

}  // namespace
