// Font files and the installed-font list of the spool converter: what a
// face gives the text output, the VDMX lookup, name clean-up and the search
// for the file behind a face name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PlaybackSupport.h"
#include "platform/pdfl/PdfWriterFont.h"
#include "spl2pdf/FontEnumerator.h"
#include "spl2pdf/PDFFontFile.h"
#include "tests/support/TestFiles.h"

using spl2pdf::CFontEnumerator;
using spl2pdf::InstalledFont;
using spl2pdf::PDFFontFile;

namespace {

const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";

TEST(Spl2PdfFontFile, ReadsGlyphsWidthsAndMetricsOfAFace) {
  PDFFontFile file;
  ASSERT_TRUE(file.LoadFromFile((kLiberation + "LiberationSans-Regular.ttf").c_str(), 0));
  EXPECT_EQ(file.formatName, "TrueType");
  EXPECT_EQ(file.unitsPerEm, 2048);
  EXPECT_GT(file.glyphCount, 200);
  EXPECT_EQ(static_cast<int>(file.advances.size()), file.glyphCount);
  // Liberation Sans has Arial's metrics: usWinAscent 1854, usWinDescent 434,
  // 'A' 1366 units wide; its own xAvgCharWidth is 1208.
  EXPECT_EQ(file.winAscent, 1854);
  EXPECT_EQ(file.winDescent, -434);
  EXPECT_EQ(file.avgCharWidth, 1208);
  const int a = file.GlyphForChar('A');
  ASSERT_GT(a, 0);
  EXPECT_DOUBLE_EQ(file.GetAdvance(a), 1366.0 / 2048);
  EXPECT_EQ(file.GetAdvance(-1), 0);
  EXPECT_EQ(file.GetAdvance(file.glyphCount), 0);
  EXPECT_EQ(file.GlyphForChar(-5), -2);
  EXPECT_EQ(file.GlyphForChar(0x10FFFF), -1);
  EXPECT_GT(file.fontBox[1], 0);  // yMax
  EXPECT_LT(file.fontBox[3], 0);  // yMin
  file.Reset();
  EXPECT_EQ(file.glyphCount, 0);
  EXPECT_EQ(file.unitsPerEm, 1000);
  EXPECT_EQ(file.winAscent, -1);
  EXPECT_EQ(file.GlyphForChar('A'), -3);
}

TEST(Spl2PdfFontFile, DamagedMissingAndHugeFilesAreRefused) {
  testsupport::TempFolder dir("spl2pdf-fontfile");
  const std::string good = testsupport::ReadFile(kLiberation + "LiberationSans-Regular.ttf");
  testsupport::WriteFile(dir / "empty.ttf", "");
  testsupport::WriteFile(dir / "noise.ttf", std::string(5000, '\x5A'));
  testsupport::WriteFile(dir / "head.ttf", good.substr(0, 12));
  // A sparse file past the size limit: refused before anything is read.
  std::filesystem::resize_file(dir / "empty.ttf", 0);
  testsupport::WriteFile(dir / "huge.ttf", "");
  std::filesystem::resize_file(dir / "huge.ttf", pdfl::kMaxFontProgramBytes + 1);
  for (const char* name : {"missing.ttf", "empty.ttf", "noise.ttf", "head.ttf", "huge.ttf"}) {
    SCOPED_TRACE(name);
    PDFFontFile file;
    EXPECT_FALSE(file.LoadFromFile((dir / name).c_str(), 0));
  }
  // A face index the file does not have.
  PDFFontFile file;
  EXPECT_FALSE(file.LoadFromFile((kLiberation + "LiberationSans-Regular.ttf").c_str(), 3));
}

TEST(Spl2PdfFontFile, SymbolMapTakesCodesIntoThePrivateRange) {
  PDFFontFile file;
  // A Microsoft symbol map over 0xF020..0xF0FF before a Unicode map.
  auto symbol = std::make_unique<spl2pdf::PDFFontCharMap>(0, 3, 0, true);
  for (std::uint32_t c = 0xF020; c <= 0xF0FF; ++c) symbol->AddPair(c, c - 0xF01D);
  auto unicode = std::make_unique<spl2pdf::PDFFontCharMap>(0, 3, 1, false);
  unicode->AddPair('A', 500);
  file.charMaps.push_back(std::move(symbol));
  file.charMaps.push_back(std::move(unicode));
  EXPECT_EQ(file.GlyphForChar(0x41), 0xF041 - 0xF01D);
  EXPECT_EQ(file.GlyphForChar(0xF041), 0xF041 - 0xF01D);
  EXPECT_EQ(file.GlyphForChar(0x10), -1);
  EXPECT_TRUE(spl2pdf::IsSymbolCharMap(*file.charMaps[0]));
  // With a code outside 0xF000..0xF0FF the (3,0) map is searched as it
  // stands, being the first Microsoft map.
  file.charMaps[0]->AddPair(0x20, 3);
  EXPECT_EQ(file.GlyphForChar(0x41), -1);
  EXPECT_EQ(file.GlyphForChar(0x20), 3);
}

// A VDMX table with one ratio {0, 1, 1, 1} and one group over 8..40.
std::vector<std::uint8_t> VdmxTable() {
  std::vector<std::uint8_t> t;
  auto u16 = [&](int v) {
    t.push_back(static_cast<std::uint8_t>(v >> 8));
    t.push_back(static_cast<std::uint8_t>(v));
  };
  u16(1);  // version
  u16(1);  // numRecs
  u16(1);  // numRatios
  t.insert(t.end(), {0, 1, 1, 1});
  u16(6 + 4 + 2);  // the group follows its offset
  const int rows[][3] = {{8, 7, -2}, {10, 9, -2}, {12, 11, -3}, {14, 13, -3}, {40, 36, -9}};
  u16(static_cast<int>(std::size(rows)));
  t.push_back(8);
  t.push_back(40);
  for (const auto& r : rows) {
    u16(r[0]);
    u16(r[1] & 0xFFFF);
    u16(r[2] & 0xFFFF);
  }
  return t;
}

TEST(Spl2PdfFontFile, VdmxLookup) {
  const std::vector<std::uint8_t> table = VdmxTable();
  struct Case {
    int height, ppem, yMax, yMin;
  };
  const Case cases[] = {
      {-12, 12, 11, -3},  // an em of 12 pixels: the 12-pixel entry
      {-13, 13, 0, 0},    // no entry of that size: the size, no metrics
      {-50, 50, 0, 0},    // outside the group's range
      {14, 12, 11, -3},   // a cell of 14 pixels: the 12-pixel entry exactly
      {15, 12, 11, -3},   // between entries: the one before the first taller one
      {5, 0, 0, 0},       // smaller than every entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    std::int16_t yMax = 0, yMin = 0;
    EXPECT_EQ(spl2pdf::LookupVdmxTable(table, c.height, &yMax, &yMin), c.ppem);
    EXPECT_EQ(yMax, c.yMax);
    EXPECT_EQ(yMin, c.yMin);
  }
  // Every cut of the table reads nothing past its end.
  for (std::size_t n = 0; n < table.size(); ++n) {
    std::int16_t yMax = 0, yMin = 0;
    std::vector<std::uint8_t> cut(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n));
    spl2pdf::LookupVdmxTable(cut, -40, &yMax, &yMin);
    spl2pdf::LookupVdmxTable(cut, 45, &yMax, &yMin);
  }
}

TEST(Spl2PdfFontNames, NormalisedNamesAndStyleSuffixes) {
  struct Case {
    const char* psName;
    const char* normalised;
    int weight;
    int widthClass;
    bool italic;
  };
  const Case cases[] = {
      {"ABCDEF+Arial-BoldMT", "Arial-Bold", 700, 5, false},
      {"Times-Roman,Bold", "Times-Roman,Bold", 700, 5, false},
      {"Helvetica-BoldItalic", "Helvetica-BoldItalic", 700, 5, true},
      {"Futura-CondensedLight", "Futura-CondensedLight", 300, 3, false},
      {"Plain", "Plain", 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.psName);
    std::string name = c.psName;
    CFontEnumerator::NormalizeFontName(name);
    EXPECT_EQ(name, c.normalised);
    std::int32_t weight = 0, widthClass = 5;
    bool italic = false;
    CFontEnumerator::ParseStyleSuffix(&widthClass, &italic, c.psName, &weight);
    EXPECT_EQ(weight, c.weight);
    EXPECT_EQ(widthClass, c.widthClass);
    EXPECT_EQ(italic, c.italic);
  }
}

class Spl2PdfInstalledFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> files = {
        kLiberation + "LiberationSans-Regular.ttf", kLiberation + "LiberationSans-Bold.ttf",
        kLiberation + "LiberationSansNarrow-Bold.ttf", kLiberation + "LiberationSerif-Regular.ttf",
        (dir / "SANS.FON").string()};
    std::filesystem::copy_file(kLiberation + "LiberationMono-Regular.ttf", dir / "SANS.FON");
    // Liberation Serif's family is not among the system's faces.
    list.BuildFrom(files,
                   {"Liberation Sans", "Liberation Sans Narrow", "Liberation Mono", "Arial", "Arial Narrow"});
  }
  std::string Find(const char* name, int weight, bool italic) {
    InstalledFont out;
    bool found = false;
    list.FindFont(name, weight, italic, &out, &found);
    return found ? out.postScriptName : "(none)";
  }
  testsupport::TempFolder dir{"spl2pdf-installed"};
  CFontEnumerator list;
};

TEST_F(Spl2PdfInstalledFonts, KeepsFacesOfSystemFamiliesAndServedWindowsNames) {
  std::vector<std::string> names;
  for (const InstalledFont& f : list.fonts()) names.push_back(f.postScriptName);
  EXPECT_EQ(names,
            (std::vector<std::string>{"LiberationSans", "ArialMT", "LiberationSans-Bold", "Arial-BoldMT",
                                      "LiberationSansNarrow-Bold", "ArialNarrow-Bold"}));
  const InstalledFont& arial = list.fonts()[1];
  EXPECT_STREQ(arial.familyName, "Arial");
  EXPECT_STREQ(arial.windowsFaceNoBlanks, "Arial");
  EXPECT_EQ(arial.weight, 400);
  EXPECT_EQ(arial.unitsPerEm, 2048);
  EXPECT_EQ(arial.winAscent, 1854);
  EXPECT_EQ(arial.winDescent, -434);
  EXPECT_TRUE(arial.codePageBits & 1);       // Latin 1
  EXPECT_EQ(list.fonts()[4].widthClass, 3);  // condensed
}

TEST_F(Spl2PdfInstalledFonts, FindsTheFileBehindAFaceName) {
  struct Case {
    const char* name;
    int weight;
    bool italic;
    const char* expected;
  };
  const Case cases[] = {
      // Two PostScript prefixes agree; only one goes on with '-' or MT.
      {"Arial", 700, false, "Arial-BoldMT"},
      // Nothing agrees at 650; the family match keeps the nearest weight.
      {"Arial", 650, false, "Arial-BoldMT"},
      {"Arial", 400, false, "ArialMT"},
      {"ArialMT", 0, false, "ArialMT"},
      {"Arial Narrow", 700, false, "ArialNarrow-Bold"},
      {"LiberationSans-Bold", 700, false, "LiberationSans-Bold"},
      // No italic face: the second pass takes the upright one.
      {"Liberation Sans", 400, true, "LiberationSans"},
      {"Liberation Serif", 400, false, "(none)"},
      {"Courier New", 400, false, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.weight));
    EXPECT_EQ(Find(c.name, c.weight, c.italic), c.expected);
  }
}

}  // namespace
