// Decoding of tiny hand-written fonts: base encodings, Differences, the
// ToUnicode CMap and its repairs, and the font collection's identity rules.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "pdfreader/PDFFont.h"
#include "pdfreader/PDFFontCollection.h"
#include "pdfreader/PDFFontInstalledFonts.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Document.h"
#include "tests/pdfreader/TrueTypeFixtureSupport.h"
#include "tests/support/TestPdf.h"

namespace fs = std::filesystem;

namespace {

// A one-page PDF whose page resources name the given fonts; extra objects
// are numbered from 4 on.
class TinyPdf {
 public:
  TinyPdf(const std::string& fontResources, const std::vector<std::string>& extraObjects) {
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << " +
                                         fontResources + " >> >> >>"};
    objs.insert(objs.end(), extraObjects.begin(), extraObjects.end());
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("quarnel-fontdecoding-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".pdf");
    std::ofstream(path_, std::ios::binary) << testsupport::BuildPdf(objs);
    doc_ = pdfl::Document::Open(path_.string());
  }
  ~TinyPdf() {
    doc_.reset();
    std::error_code ec;
    fs::remove(path_, ec);
  }

  // The font dictionary under a resource name of the page.
  pdfl::CosObj Font(const std::string& name) const {
    return doc_->ObjectAt({3, 0}).Get("Resources").Get("Font").Get(name);
  }

 private:
  fs::path path_;
  std::unique_ptr<pdfl::Document> doc_;
};

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A ToUnicode CMap with the given mapping sections (bfchar, bfrange blocks).
std::string CMap(const std::string& codespace, const std::string& body) {
  return Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "/CMapName /Test-UCS def /CMapType 2 def\n1 begincodespacerange " +
                codespace + " endcodespacerange\n" + body + "\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

struct Expect {
  int32_t code;
  std::optional<std::u16string> text;  // after NormalizeUnicode; nullopt: no text
};

struct DecodeCase {
  const char* what;
  std::string font;     // the font dictionary (object 4)
  std::string toUnicode;  // object 5 when not empty
  std::vector<Expect> expected;
};

std::string SimpleFont(const std::string& baseFont, const std::string& extra) {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " " + extra + " >>";
}

std::string Type0Font(const std::string& encoding, const std::string& extra) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /TestCID /Encoding /" + encoding + " " + extra +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestCID"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >>";
}

class FontDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FontDecoding, GivesTheExpectedText) {
  const DecodeCase& c = GetParam();
  std::vector<std::string> objects = {c.font};
  if (!c.toUnicode.empty()) objects.push_back(c.toUnicode);
  TinyPdf pdf("/F1 4 0 R", objects);
  PDFFontCollection fonts;
  PDFFont* font = fonts.GetFont(pdf.Font("F1"), nullptr);
  ASSERT_NE(font, nullptr);
  for (const Expect& e : c.expected) {
    SCOPED_TRACE(e.code);
    bool unreliable = true;
    std::optional<std::u16string> text = font->CodeToUnicode(e.code, unreliable);
    if (!e.text) {
      EXPECT_FALSE(text.has_value()) << "code map value " << font->codeMap[e.code];
      continue;
    }
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(unreliable);
    bool smallCaps = false;
    EXPECT_EQ(font->NormalizeUnicode(*text, smallCaps), *e.text) << "code map value " << font->codeMap[e.code];
  }
}

const std::string kToUnicode = "/ToUnicode 5 0 R";

INSTANTIATE_TEST_SUITE_P(
    Encodings, FontDecoding,
    ::testing::Values(
        DecodeCase{"StandardFontWithoutEncodingUsesPDFDocEncoding",
                   SimpleFont("Helvetica", ""),
                   "",
                   {{0x41, u"A"}, {0x18, u"\u02D8"}, {0x93, u"fi"}}},
        DecodeCase{"WinAnsiWithDifferences",
                   SimpleFont("Helvetica", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences "
                                           "[65 /B /uni00E9 /a.sc /f_f_i /nosuchglyph] >>"),
                   "",
                   {{0x41, u"B"}, {0x42, u"\u00E9"}, {0x43, u"a"}, {0x44, u"ffi"}, {0x45, std::nullopt},
                    {0x80, u"\u20AC"}, {0x61, u"a"}}},
        DecodeCase{"ZapfDingbatsBuiltInEncoding",
                   SimpleFont("ZapfDingbats", ""),
                   "",
                   {{0x6C, u"\u25CF"}, {0x21, u"\u2701"}, {0x80, u"\u2768"}, {0x20, u" "}}},
        DecodeCase{"SymbolBuiltInEncoding", SimpleFont("Symbol", ""), "", {{0x61, u"\u03B1"}, {0x20, u" "}}},
        DecodeCase{"WingdingsWithWinAnsiUsesPrivateUse",
                   SimpleFont("Wingdings-Regular", "/Encoding /WinAnsiEncoding"),
                   "",
                   {{0x41, u"\uF041"}}},
        DecodeCase{"BlankCodeGivesOneReliableSpace",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding"),
                   "",
                   {{0x01, u" "}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    ToUnicode, FontDecoding,
    ::testing::Values(
        DecodeCase{"BfcharAndBfrangeWithBaseAndArray",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "2 beginbfchar <41> <0042> <42> <00E9> endbfchar\n"
                                     "2 beginbfrange <50> <52> <0430> <60> <62> [<0078> <0079> <007A>] endbfrange"),
                   {{0x41, u"B"}, {0x42, u"\u00E9"}, {0x50, u"\u0430"}, {0x52, u"\u0432"}, {0x60, u"x"},
                    {0x62, u"z"}, {0x43, u"C"}}},
        DecodeCase{"LigaturesOfSeveralUnits",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "4 beginbfchar <41> <00660069> <42> <006600660069> <43> <00540068> "
                                     "<44> <0063006B> endbfchar"),
                   // "ck" is no ligature the map keeps: the encoding's letter stays.
                   {{0x41, u"fi"}, {0x42, u"ffi"}, {0x43, u"Th"}, {0x44, u"D"}}},
        DecodeCase{"SurrogatePairIsOneCharacter",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "2 beginbfchar <41> <D835DC00> <42> <00E9> endbfchar"),
                   {{0x41, u"\U0001D400"}, {0x42, u"\u00E9"}}},
        DecodeCase{"SameCharacterForEveryCodeIsRejected",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "1 beginbfrange <41> <5A> [<0078> <0078> <0078>] endbfrange\n"
                                     "1 beginbfchar <61> <0078> endbfchar"),
                   {{0x41, u"A"}, {0x42, u"B"}, {0x61, u"a"}}},
        DecodeCase{"DoubledCharactersUseTheFirstUnit",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "3 beginbfchar <41> <00710071> <42> <00720072> <43> <00730073> endbfchar"),
                   {{0x41, u"q"}, {0x42, u"r"}, {0x43, u"s"}}},
        DecodeCase{"SmallLettersOverEncodedCapitalsKeepTheCapitals",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "2 beginbfrange <41> <5A> <0061> <61> <7A> <0061> endbfrange"),
                   {{0x41, u"A"}, {0x5A, u"Z"}, {0x61, u"a"}}},
        DecodeCase{"ControlCharactersMakeTheCMapUnusable",
                   SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding " + kToUnicode),
                   CMap("<00> <FF>", "1 beginbfrange <00> <08> <0000> endbfrange\n1 beginbfchar <41> <0042> endbfchar"),
                   {{0x41, u"A"}}},
        DecodeCase{"TwoByteCodesOfAType0Font",
                   Type0Font("Identity-H", kToUnicode),
                   CMap("<0000> <FFFF>", "2 beginbfchar <0102> <0041> <2000> <00660066> endbfchar\n"
                                         "1 beginbfrange <0200> <0202> <03B1> endbfrange"),
                   {{0x0102, u"A"}, {0x2000, u"ff"}, {0x0200, u"\u03B1"}, {0x0202, u"\u03B3"},
                    {0x0041, std::nullopt}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.what); });

// A font object loaded again with another dictionary reads that one's
// ToUnicode map, not what it read for the one before.
TEST(PDFFont, EachLoadReadsItsOwnToUnicodeMap) {
  TinyPdf pdf("/S1 4 0 R /S2 6 0 R /T0 8 0 R",
              {SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding /ToUnicode 5 0 R"),
               CMap("<00> <FF>", "1 beginbfchar <41> <0042> endbfchar"),
               SimpleFont("Helvetica", "/Encoding /WinAnsiEncoding /ToUnicode 7 0 R"),
               CMap("<00> <FF>", "1 beginbfchar <41> <00E9> endbfchar"),
               Type0Font("Identity-H", "/ToUnicode 9 0 R"),
               CMap("<0000> <FFFF>", "1 beginbfchar <0102> <0041> endbfchar")});
  struct Step {
    const char* font;
    int32_t code;
    std::optional<std::u16string> text;
  };
  const Step steps[] = {{"S1", 0x41, u"B"},    {"S2", 0x41, u"\u00E9"}, {"T0", 0x0102, u"A"},
                        {"T0", 0x41, std::nullopt}, {"S1", 0x41, u"B"}};
  PDFFont font(nullptr);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.font) + " " + std::to_string(s.code));
    ASSERT_TRUE(font.Load(pdf.Font(s.font)));
    bool unreliable = true;
    std::optional<std::u16string> text = font.CodeToUnicode(s.code, unreliable);
    EXPECT_EQ(text, s.text);
  }
}

// Which fonts the collection shares.
TEST(PDFFontCollection, OneFontPerDictionary) {
  TinyPdf pdf("/A 4 0 R /B 4 0 R /C 5 0 R /D << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
              " /E << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
              " /F << /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
              {SimpleFont("Helvetica", ""), SimpleFont("Helvetica", "")});
  struct Identity {
    const char* first;
    const char* second;
    bool same;
  };
  const Identity cases[] = {
      {"A", "B", true},   // one indirect dictionary under two names
      {"A", "C", false},  // two objects, though alike
      {"D", "E", true},   // direct dictionaries with one base font name
      {"D", "F", false},  // direct dictionaries with different names
      {"A", "D", false},  // an indirect and a direct dictionary
  };
  PDFFontCollection fonts;
  for (const Identity& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    PDFFont* first = fonts.GetFont(pdf.Font(c.first), nullptr);
    PDFFont* second = fonts.GetFont(pdf.Font(c.second), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first == second, c.same);
  }
  EXPECT_EQ(fonts.size(), 4u);  // A, C, D, F
  fonts.RemoveAll();
  EXPECT_EQ(fonts.size(), 0u);
  EXPECT_EQ(fonts.FindFont(pdf.Font("A")), nullptr);
}

// The descriptor's AllCap flag sets capitals only when its x-height agrees.
TEST(PDFFont, AllCapFlagNeedsTheXHeightToAgree) {
  struct Case {
    const char* what;
    const char* descriptor;  // entries of the font descriptor
    bool allCaps;
  } const cases[] = {
      {"flag without an x-height", "/Flags 65568 /CapHeight 1127 /Ascent 1127", false},
      {"flag with lowercase below the capitals", "/Flags 65568 /CapHeight 700 /XHeight 450 /Ascent 700", false},
      {"flag with an x-height equal to the cap height", "/Flags 65568 /CapHeight 700 /XHeight 700 /Ascent 700",
       true},
      {"flag with an x-height and no cap height", "/Flags 65568 /XHeight 700 /Ascent 700", true},
      {"no flag", "/Flags 32 /CapHeight 700 /XHeight 700 /Ascent 700", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinyPdf pdf("/A 4 0 R", {SimpleFont("Quarnel-Test", "/FirstChar 32 /LastChar 32 /Widths [250] "
                                                        "/FontDescriptor 5 0 R"),
                             std::string("<< /Type /FontDescriptor /FontName /Quarnel-Test /FontBBox [0 -200 1000 "
                                         "900] /ItalicAngle 0 /Descent -200 /StemV 80 ") +
                                 c.descriptor + " >>"});
    PDFFontCollection fonts;
    PDFFont* font = fonts.GetFont(pdf.Font("A"), nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->HasAllCapFlag(), c.allCaps);
    EXPECT_FALSE(font->IsAllCapsDetected());  // not embedded
  }
}

TEST(PDFFontCollection, ResourceNamesLastOnePage) {
  TinyPdf pdf("/A 4 0 R /B 5 0 R", {SimpleFont("Helvetica", ""), SimpleFont("Courier", "")});
  PDFFontCollection fonts;
  EXPECT_EQ(fonts.FindFont(pdf.Font("A")), nullptr);  // nothing loaded yet
  PDFFont* a = fonts.AddResourceFont(nullptr, "F1", pdf.Font("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(fonts.FindFont(pdf.Font("A")), a);
  EXPECT_EQ(fonts.FindFontByResourceName("F1"), a);
  EXPECT_EQ(fonts.FindFontByResourceName("f1"), nullptr);  // names compare exactly
  // A font loaded without a resource name is not found by one.
  ASSERT_NE(fonts.GetFont(pdf.Font("B"), nullptr), nullptr);
  EXPECT_EQ(fonts.FindFontByResourceName("B"), nullptr);
  fonts.ClearResourceNames();
  EXPECT_EQ(fonts.FindFontByResourceName("F1"), nullptr);
  EXPECT_EQ(fonts.FindFont(pdf.Font("A")), a);  // the font itself stays
}

// An embedded TrueType font of glyphs a..d (1..4), each a rectangle,
// named and mapped by a Windows Unicode cmap; keys: the font dictionary's
// /Widths (and /Encoding) for codes 97..100.
struct EmbeddedTrueType {
  EmbeddedTrueType(testsupport::TrueTypeFixture f, const std::string& keys) : pdf(Build(std::move(f), keys)) {
    fonts.fontFiles = &files;
    font = fonts.GetFont(pdf.Font("F1"), nullptr);
  }
  static TinyPdf Build(testsupport::TrueTypeFixture f, const std::string& keys) {
    f.rectangles = {false, true, true, true, true};
    f.charMaps.push_back({3, 1, {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}}});
    f.glyphNames = {".notdef", "a", "b", "c", "d"};
    const std::string program = f.Build();
    return TinyPdf("/F1 4 0 R",
                   {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Test /FirstChar 97 /LastChar 100 " + keys +
                        " /FontDescriptor 5 0 R >>",
                    "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0"
                    " /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
                    Stream(program)});
  }
  TinyPdf pdf;
  PDFFontFileCollection files;
  PDFFontCollection fonts;
  PDFFont* font = nullptr;
};

// An embedded program whose glyphs all advance one em, in a font whose
// dictionary widths differ: the dictionary's widths are what the text is
// laid out with, and the font is not fixed pitch. When the program agrees
// with the dictionary, or its own advances differ, the program is used.
TEST(PDFFont, PlaceholderProgramAdvancesGiveWayToTheDictionaryWidths) {
  struct Case {
    const char* what;
    std::vector<uint16_t> advances;  // of glyphs 1..4 (a..d)
    std::string widths;              // /Widths for a..d
    int32_t widthOfB;
    bool fixedPitch;
  } cases[] = {
      {"placeholder advances", {1000, 1000, 1000, 1000}, "[500 556 444 600]", 556, false},
      {"dictionary agrees", {1000, 1000, 1000, 1000}, "[1000 1000 1000 1000]", 1000, true},
      {"real advances", {510, 520, 530, 540}, "[500 556 444 600]", 520, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TrueTypeFixture f;
    f.glyphCount = 5;
    f.advances = {500};
    f.advances.insert(f.advances.end(), c.advances.begin(), c.advances.end());
    EmbeddedTrueType embedded(f, "/Widths " + c.widths + " /Encoding /WinAnsiEncoding");
    PDFFont* font = embedded.font;
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(embedded.files.size(), 1u) << "the embedded program is read";
    EXPECT_EQ(font->GetCodeMetrics('b'), c.widthOfB);
    EXPECT_EQ(font->IsFixedPitch(), c.fixedPitch);
  }
}

// Without an /Encoding the widths come from the program's advances.
TEST(PDFFont, ProgramAdvancesBeyondTheWidthRangeHoldAtItsEnd) {
  struct Case {
    const char* what;
    uint16_t unitsPerEm;
    uint16_t advanceOfB;
    int32_t widthOfB;
  } cases[] = {
      {"an ordinary advance", 1000, 520, 520},
      {"79 em", 16, 1264, 32767},
      {"32 em", 16, 512, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TrueTypeFixture f;
    f.glyphCount = 5;
    f.unitsPerEm = c.unitsPerEm;
    f.advances = {c.unitsPerEm, static_cast<uint16_t>(c.unitsPerEm / 2), c.advanceOfB,
                  static_cast<uint16_t>(c.unitsPerEm / 3), static_cast<uint16_t>(c.unitsPerEm / 4)};
    EmbeddedTrueType embedded(f, "/Widths [500 556 444 600]");
    ASSERT_NE(embedded.font, nullptr);
    ASSERT_EQ(embedded.files.size(), 1u);
    EXPECT_EQ(embedded.font->widths['b'], c.widthOfB);
  }
}

// Office suites embed subsets as symbolic TrueType programs whose only map
// is a Macintosh code table. The glyph a code shows is known through that
// table, so its box is the glyph's own, not the font's ascent and descent;
// the width stays the dictionary's.
TEST(PDFFont, CodeTableOfASymbolicSubsetGivesTheGlyphBox) {
  struct Case {
    const char* what;
    uint16_t platformId, encodingId;
    int32_t code;
    bool boxKnown;
  } cases[] = {
      {"Macintosh code table", 1, 0, 1, true},
      {"a code the table does not map", 1, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TrueTypeFixture f;
    f.glyphCount = 3;
    f.advances = {500, 600, 600};
    f.rectangles = {false, true, true};
    f.charMaps.push_back({c.platformId, c.encodingId, {{1, 1}, {2, 2}}});
    const std::string program = f.Build();
    TinyPdf pdf("/F1 4 0 R",
                {"<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+Subset /FirstChar 0 /LastChar 3 /Widths "
                 "[0 610 620 630] /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontName /BAAAAA+Subset /Flags 4 /FontBBox [-100 -300 1000 1000] "
                 "/ItalicAngle 0 /Ascent 0 /Descent 0 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
                 Stream(program)});
    PDFFontFileCollection files;
    PDFFontCollection fonts;
    fonts.fontFiles = &files;
    PDFFont* font = fonts.GetFont(pdf.Font("F1"), nullptr);
    ASSERT_NE(font, nullptr);
    std::array<int32_t, 4> box{};
    EXPECT_EQ(font->GetCodeMetrics(c.code, &box), c.code == 1 ? 610 : 630);
    if (c.boxKnown) {
      // The fixture's rectangle: x 100..500, y 0..700 of 1000 units.
      EXPECT_EQ(box, (std::array<int32_t, 4>{100, 700, 500, 0}));
    } else {
      EXPECT_EQ(box, (std::array<int32_t, 4>{}));
    }
  }
}

// A font for Chinese text: the East Asian family goes to the writer as the
// runs' East Asian font, with a Western family for their Latin letters, and
// each script is measured with the face that renders it. Without an
// installed face for the ideographs they are not measured at all.
TEST(PDFFont, EastAsianFamiliesAreMeasuredWithTheFacesThatRenderThem) {
  const std::string liberation = "/usr/share/fonts/truetype/liberation/";
  const std::string noto = "/usr/share/fonts/opentype/noto/";
  for (const std::string& f : {liberation + "LiberationSerif-Regular.ttf", liberation + "LiberationSans-Regular.ttf",
                               noto + "NotoSerifCJK-Regular.ttc", noto + "NotoSansCJK-Regular.ttc"})
    if (!fs::exists(f)) GTEST_SKIP() << "missing " << f;
  const std::vector<std::string> families = {"Liberation Serif",  "Times New Roman",   "Liberation Sans", "Arial",
                                             "Noto Serif CJK SC", "SimSun",            "Noto Sans CJK SC", "SimHei",
                                             "Noto Serif CJK JP", "MS Mincho"};
  struct Case {
    const char* what;
    const char* baseFont;
    bool cjkInstalled;
    const char* face;
    const char* eastAsianFace;
    double ideographs;  // width of two ideographs in em; -1 not measured
    const char* ordering = "GB1";
  } cases[] = {
      {"SimSun", "SimSun", true, "Times New Roman", "SimSun", 2.0},
      // GBK bytes, not a known name: a serif font by its flags, whose
      // collection names its script.
      {"SimSun by its Chinese name", "#CB#CE#CC#E5", true, "Times New Roman", "SimSun", 2.0},
      {"SimSun without a face for it", "SimSun", false, "Times New Roman", "SimSun", -1},
      {"a Japanese font of no known name", "KozMinPr6N-Regular", true, "Times New Roman", "MS Mincho", 2.0, "Japan1"},
      {"a Western font", "Helvetica", true, "Arial", "", 2.0, "Identity"},
      {"a Western font without a face for ideographs", "Helvetica", false, "Arial", "", -1, "Identity"},
  };
  const std::vector<std::string> western = {liberation + "LiberationSerif-Regular.ttf",
                                            liberation + "LiberationSans-Regular.ttf"};
  std::vector<std::string> all = western;
  all.push_back(noto + "NotoSerifCJK-Regular.ttc");
  all.push_back(noto + "NotoSansCJK-Regular.ttc");
  CFontEnumerator withCjk, withoutCjk;
  withCjk.BuildFrom(all, families);
  withoutCjk.BuildFrom(western, families);
  const InstalledFontLookup* previous = GetInstalledFontLookup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetInstalledFontLookup(c.cjkInstalled ? &withCjk : &withoutCjk);
    TinyPdf pdf("/F1 4 0 R",
                {std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + c.baseFont +
                     " /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
                 std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /") + c.baseFont +
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + c.ordering + ") /Supplement 2 >> /DW 1000"
                     " /FontDescriptor 6 0 R >>",
                 std::string("<< /Type /FontDescriptor /FontName /") + c.baseFont +
                     " /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141"
                     " /CapHeight 700 /StemV 80 >>"});
    PDFFontFileCollection files;
    PDFFontCollection fonts;
    fonts.fontFiles = &files;
    PDFFont* font = fonts.GetFont(pdf.Font("F1"), nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetFaceName(), c.face);
    EXPECT_STREQ(font->GetEastAsianFaceName(), c.eastAsianFace);
    // No East Asian face is read before an ideograph needs it (reading one
    // costs seconds), Latin text measured included; a font named after an
    // installed face reads that face as its own program.
    EXPECT_NEAR(font->MeasureText(false, u"AB", false), std::string(c.face) == "Arial" ? 1.334 : 1.389, 0.01);
    if (std::string(c.baseFont) != c.eastAsianFace) {
      for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files.at(i)->installedPath.find("CJK"), std::string::npos);
    }
    EXPECT_NEAR(font->MeasureText(false, u"\u4E2D\u6587", false), c.ideographs, 0.01);
    // The CIDs index the author's SimSun, not the installed stand-in: no
    // glyph of the stand-in gives their width.
    EXPECT_EQ(font->GetCodeMetrics(1), 0);
    // Latin letters are measured with the Western face: Liberation's A and
    // B are 0.722 + 0.667 em (serif) or 0.667 + 0.667 em (sans).
    EXPECT_NEAR(font->MeasureText(false, u"AB", false), std::string(c.face) == "Arial" ? 1.334 : 1.389, 0.01);
  }
  SetInstalledFontLookup(previous);
}

}  // namespace
