// Glyph recognition of font programs: programs made here from installed
// TrueType fonts with their character maps and glyph names taken out (or
// the names replaced by "G" and the glyph number) must get the names of
// their glyphs back from the shapes, find their font set, and read numeric
// names as the set's codes.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/GlyphList.h"
#include "pdfreader/PDFFont.h"
#include "pdfreader/PDFFontCollection.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/pdfl/Document.h"
#include "tests/support/SfntTables.h"
#include "tests/support/TestPdf.h"

namespace {

const std::string kDatabase = std::string(QUARNEL_BIN_DIR) + "/RecData.bin";
const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The character each glyph of the installed font stands for (through its
// Unicode map), for the letters, digits and punctuation of ASCII.
std::map<uint32_t, char32_t> AsciiGlyphs(const char* path) {
  std::map<uint32_t, char32_t> glyphs;
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  if (FT_New_Face(library, path, 0, &face) == 0) {
    // Glyph index 0 means the font lacks the character, so such characters are left out. If two
    // characters share a glyph, the later one wins. The space, 0x20, lies outside the range
    // because it has no shape to recognise; it is checked separately.
    for (char32_t c = 0x21; c < 0x7F; ++c)
      if (FT_UInt g = FT_Get_Char_Index(face, c)) glyphs[g] = c;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyphs;
}

// The position in kGlyphFontSets is the set number the font objects report, so tests can compare
// the two directly. An unknown name gives -1.
int32_t SetNumber(const char* postScriptName) {
  for (int32_t i = 0; i < kGlyphFontSetCount; ++i)
    if (std::strcmp(kGlyphFontSets[i].postScriptName, postScriptName) == 0) return i;
  return -1;
}

// Sets the database path before each test, so no test depends on the path an earlier one left
// behind.
class GlyphRecognitionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGlyphDatabasePath(kDatabase); }
};

}  // namespace

// The digits after a capital G are read twice, as hexadecimal and as decimal: "G41" yields 0x41 =
// 65 and 41. A reading that fails gives -1 on its own, as the decimal one does for "G1F". A name
// whose number is too large still counts as numeric, with -1 for both readings. A suffix after a
// period is ignored, but at least one digit must come before it.
TEST(ParseNumericGlyphName, ReadsHexadecimalAndDecimalValues) {
  struct Case {
    const char* name;
    bool numeric;
    int32_t hex, decimal;
  } cases[] = {
      {"G41", true, 0x41, 41},        {"G1F", true, 0x1F, -1}, {"G1f", true, 0x1F, -1},
      {"G12.sc", true, 0x12, 12},     {"G", false, 0, 0},      {"g12", false, 0, 0},
      {"Gxy", false, 0, 0},           {"G.1", false, 0, 0},    {"A12", false, 0, 0},
      {"G99999999999", true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t hex = 7, decimal = 7;
    EXPECT_EQ(ParseNumericGlyphName(c.name, &hex, &decimal), c.numeric);
    // For a name that isn't numeric the test leaves open what the two outputs hold.
    if (!c.numeric) continue;
    EXPECT_EQ(hex, c.hex);
    EXPECT_EQ(decimal, c.decimal);
  }
}

TEST_F(GlyphRecognitionTest, ProgramsWithoutNamesOrMapsGetTheirGlyphNamesBack) {
  struct Case {
    const char* path;
    const char* set;
    bool numberedNames;
  } cases[] = {
      {kLiberationSerif, "LiberationSerif", false},
      {kLiberationSans, "LiberationSans", false},
      {kLiberationSerif, "LiberationSerif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.numberedNames ? " with G names" : " without names"));
    const std::vector<uint8_t> program = testsupport::StrippedTrueType(c.path, c.numberedNames);
    PDFFontFile file;
    ASSERT_TRUE(file.ParseProgram(program));
    // Confirms that the character maps are really gone; otherwise the names could come from a map
    // and the test would prove nothing about shapes.
    EXPECT_TRUE(file.charMaps.empty());
    EXPECT_EQ(file.fontSet, SetNumber(c.set));
    if (c.numberedNames) {
      // The numbers are the set's own codes (its glyph numbers), not
      // WinAnsiEncoding codes.
      EXPECT_TRUE(file.decimalSetCodes);
      EXPECT_FALSE(file.decimalWinAnsi);
    }
    // The loops below index derivedNames by glyph number, so a wrong size has to stop the test
    // here.
    ASSERT_EQ(file.derivedNames.size(), static_cast<size_t>(file.glyphCount));
    const std::map<uint32_t, char32_t> expected = AsciiGlyphs(c.path);
    size_t right = 0;
    for (const auto& [glyph, character] : expected) {
      // Compares characters instead of name strings, so a different glyph-list name for the same
      // character also counts as right.
      const int32_t value = LookupGlyphList(file.derivedNames[glyph].c_str());
      if (value == static_cast<int32_t>(character))
        ++right;
      else
        ADD_FAILURE() << "glyph " << glyph << " of U+" << std::hex << static_cast<uint32_t>(character)
                      << " recognised as '" << file.derivedNames[glyph] << "'";
    }
    // Each miss has already been reported with its glyph; this total also shows how many were
    // right.
    EXPECT_EQ(right, expected.size());
    // The space glyph paints nothing and has an advance.
    EXPECT_EQ(file.derivedNames[3], "space");
    EXPECT_GT(file.spaceWidth, 0);
  }
}

TEST_F(GlyphRecognitionTest, OwnNamesStandUnlessTheShapeSaysIAndL) {
  // Liberation Sans with its own names, except that the glyphs of I and l
  // carry each other's: an I named "l" or an l named "I" gets no name.
  const std::map<uint32_t, char32_t> glyphs = AsciiGlyphs(kLiberationSans);
  uint32_t capitalI = 0, smallL = 0, smallA = 0, smallE = 0, digitOne = 0;
  for (const auto& [g, c] : glyphs) {
    if (c == U'e') smallE = g;
    if (c == U'1') digitOne = g;
    if (c == U'I') capitalI = g;
    if (c == U'l') smallL = g;
    if (c == U'a') smallA = g;
  }
  PDFFontFile file;
  // RecognizeGlyph is called directly, without ParseProgram, so the test fills in the fields it
  // depends on: the switch, the glyph count and one name slot per glyph.
  file.recognize = true;
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::vector<uint8_t> original = testsupport::ReadBytes(kLiberationSans);
  // FreeType reads from this buffer without copying it, so the vector must stay alive and
  // unchanged until FT_Done_Face.
  ASSERT_EQ(FT_New_Memory_Face(library, original.data(), static_cast<FT_Long>(original.size()), 0, &face), 0);
  // Sizes are in 1/64 point, and a resolution of 0 means 72 dpi, so 3072 / 64 = 48 pixels per em.
  ASSERT_EQ(FT_Set_Char_Size(face, 0, 3072, 0, 0), 0);
  file.glyphCount = static_cast<int32_t>(face->num_glyphs);
  file.glyphNames.assign(static_cast<size_t>(face->num_glyphs), std::string());
  file.glyphNames[capitalI] = "l";
  file.glyphNames[smallL] = "I";
  file.glyphNames[smallA] = "a";
  file.glyphNames[smallE] = "x";       // a glyph-list name stands, whatever the shape
  file.glyphNames[digitOne] = "g123";  // a name without a value gives way to the shape
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(capitalI), -1, false), std::nullopt);
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallL), -1, false), std::nullopt);
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallA), -1, false),
            std::optional<std::string>("a"));
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallE), -1, false),
            std::optional<std::string>("x"));
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(digitOne), -1, false),
            std::optional<std::string>("one"));
  // Off, nothing is recognised.
  file.recognize = false;
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallA), -1, false), std::nullopt);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(GlyphRecognitionTest, OutlinesFarBeyondAGlyphsSizeAreNotRendered) {
  // Liberation Sans's "a" at sizes from 48 pixels per em up: a glyph of
  // hundreds of ems (a hostile program's) is neither rendered nor named.
  struct Case {
    // In 1/64 pixel per em at the default resolution: the cases are 48, 480 and 9600 pixels per
    // em.
    FT_F26Dot6 charSize;
    bool rendered;
  } cases[] = {{3072, true}, {3072 * 10, true}, {3072 * 200, false}};
  const std::map<uint32_t, char32_t> glyphs = AsciiGlyphs(kLiberationSans);
  uint32_t smallA = 0;
  for (const auto& [g, c] : glyphs)
    if (c == U'a') smallA = g;
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::vector<uint8_t> original = testsupport::ReadBytes(kLiberationSans);
  ASSERT_EQ(FT_New_Memory_Face(library, original.data(), static_cast<FT_Long>(original.size()), 0, &face), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charSize);
    // A new object for each size, so renderedGlyphs counts from zero.
    PDFFontFile file;
    file.recognize = true;
    file.glyphCount = static_cast<int32_t>(face->num_glyphs);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, c.charSize, 0, 0), 0);
    const std::optional<std::string> name = file.RecognizeGlyph(face, static_cast<int32_t>(smallA), -1, false);
    // The counter tells a glyph that was never rendered from one that was rendered but not
    // recognised; the missing name alone would not.
    EXPECT_EQ(file.renderedGlyphs, c.rendered ? 1 : 0);
    // Only the 48-pixel case must yield the name. At 480 pixels the test requires rendering and
    // leaves the name open.
    if (c.charSize == 3072) {
      EXPECT_EQ(name, std::optional<std::string>("a"));
    }
    if (!c.rendered) {
      EXPECT_EQ(name, std::nullopt);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(GlyphRecognitionTest, FontSetVotesAddUpPerSet) {
  PDFFontFile file;
  // The first argument is the distance and the second the set. Set 7 receives the distances 0, 4
  // and 4: three votes, a sum of 8 and one zero distance. Set 9 then opens an entry of its own.
  for (int i = 0; i < 3; ++i) file.AddFontSetVote(i == 0 ? 0 : 4, 7);
  file.AddFontSetVote(2, 9);
  ASSERT_EQ(file.fontSetVotes.size(), 2u);
  EXPECT_EQ(file.fontSetVotes[0].votes, 3);
  EXPECT_EQ(file.fontSetVotes[0].distanceSum, 8);
  EXPECT_EQ(file.fontSetVotes[0].zeroDistances, 1);
  // At most 256 sets are kept.
  for (int set = 100; set < 400; ++set) file.AddFontSetVote(1, set);
  EXPECT_EQ(file.fontSetVotes.size(), 256u);
}

namespace {

const std::string kRealPlugin = std::string(QUARNEL_BIN_DIR) + "/libquarnelocr.so";

// Callback through which the font file learns where the recogniser's language data and library
// are. The return value true says that both strings were filled in.
bool RealPluginPaths(std::u16string* dataFolder, std::u16string* libraryPath, void*) {
  *dataFolder = u"/usr/share/tesseract-ocr/5/tessdata";
  // Widens each byte to one UTF-16 unit, which suits a path in ASCII.
  libraryPath->assign(kRealPlugin.begin(), kRealPlugin.end());
  return true;
}

}  // namespace

TEST(GlyphOcr, ThePlugInReadsSingleGlyphBitmaps) {
  // The plug-in is a separate library, so its absence skips the test instead of failing it.
  if (!std::ifstream(kRealPlugin)) GTEST_SKIP() << "the OCR plug-in is not built";
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, kLiberationSans, 0, &face), 0);
  ASSERT_EQ(FT_Set_Char_Size(face, 0, 3072, 0, 0), 0);
  PDFFontFile file;
  file.ocrPaths = RealPluginPaths;
  for (char16_t c : std::u16string(u"ABEGKR37")) {
    SCOPED_TRACE(static_cast<char>(c));
    ASSERT_EQ(
        FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_NO_HINTING | FT_LOAD_CROP_BITMAP),
        0);
    // Refers to the face's glyph slot, which the next FT_Load_Char overwrites. The block borrows
    // the same pixels, so it is used up within this pass of the loop.
    const FT_Bitmap& bm = face->glyph->bitmap;
    GLYPH_OCR_BLOCK block;
    block.bitmap = bm.buffer;
    block.width = static_cast<int32_t>(bm.width);
    block.height = static_cast<int32_t>(bm.rows);
    // The distance between rows comes from FreeType, because rows may be padded beyond the bytes
    // the width needs.
    block.bytesPerRow = bm.pitch;
    block.padding = 2;
    block.baselineTop = face->glyph->bitmap_top;
    GLYPH_OCR_RESULT result;
    ASSERT_TRUE(file.RecognizeGlyphOcr(block, &result));
    ASSERT_GE(result.count, 1);
    // The first candidate has to be the character itself; further candidates are not checked.
    EXPECT_EQ(result.candidates[0].character, c);
    EXPECT_GE(result.candidates[0].score, 0.0);
    EXPECT_LE(result.candidates[0].score, 1.0);
    // The test never sets right, so the call must have filled it in, as the last column counted
    // from 0.
    EXPECT_EQ(block.right, block.width - 1);
  }
  // A bitmap without ink is nothing the recogniser can read.
  const std::vector<uint8_t> blank(4 * 20, 0);
  // Twenty one-bit pixels need 3 bytes; with 4 bytes a row and 20 rows the buffer holds 80.
  GLYPH_OCR_BLOCK block;
  block.bitmap = blank.data();
  block.width = 20;
  block.height = 20;
  block.bytesPerRow = 4;
  block.padding = 2;
  GLYPH_OCR_RESULT result;
  EXPECT_FALSE(file.RecognizeGlyphOcr(block, &result));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(GlyphRecognitionTest, AFontOfARecognisedSetTakesTheSetsStyleAndName) {
  // A "TT" font (a Windows driver's name) embedding Liberation Serif without
  // names or maps: its font set gives weight, PANOSE and the face name.
  const std::vector<uint8_t> program = testsupport::StrippedTrueType(kLiberationSerif, false);
  const std::string bytes(program.begin(), program.end());
  // Element i becomes object i + 1: the page is object 3, the Type0 font 4, its descendant 5, the
  // descriptor 6 and the font program 7. There is no /ToUnicode entry, so the text decoded below
  // must come from the recognised glyph names.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /TT3C2Bo00 /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TT3C2Bo00 /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity >>",
      "<< /Type /FontDescriptor /FontName /TT3C2Bo00 /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
      "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
      "<< /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream",
  };
  const std::string path =
      testsupport::WriteTempFile("quarnel-recognition-tests", "tt-font.pdf", testsupport::BuildPdf(objects));
  std::unique_ptr<pdfl::Document> doc = pdfl::Document::Open(path);
  ASSERT_TRUE(doc);
  // Declared before the font collection, which keeps a pointer to it; destruction runs in reverse,
  // so the files outlive the fonts.
  PDFFontFileCollection files;
  PDFFontCollection fonts;
  fonts.fontFiles = &files;
  PDFFont* font = fonts.GetFont(doc->ObjectAt({3, 0}).Get("Resources").Get("Font").Get("F1"), nullptr);
  ASSERT_NE(font, nullptr);
  const int32_t set = SetNumber("LiberationSerif");
  EXPECT_EQ(font->fontSetNumber, set);
  EXPECT_EQ(font->weight, 400);
  // The descriptor has no /Style entry to supply these ten bytes, so matching them against the
  // table shows that they come from the set.
  EXPECT_EQ(std::vector<uint8_t>(font->panose, font->panose + 10),
            std::vector<uint8_t>(kGlyphFontSets[set].panose, kGlyphFontSets[set].panose + 10));
  // rfind with position 0 tests only for a prefix: npos means the name no longer starts with "TT".
  EXPECT_EQ(font->faceName.rfind("TT", 0), std::string::npos) << font->faceName;
  // Its text decodes through the recognised names (codes are glyph numbers).
  for (const auto& [glyph, character] : AsciiGlyphs(kLiberationSerif)) {
    // One capital, one small letter and one digit stand for the rest.
    if (character != U'A' && character != U'z' && character != U'7') continue;
    // Starts as true, so the check for false passes only if the call writes it.
    bool unreliable = true;
    // Identity-H and the identity /CIDToGIDMap leave the code unchanged on its way to the glyph,
    // so a glyph number can be passed as the code.
    EXPECT_EQ(font->CodeToUnicode(static_cast<int32_t>(glyph), unreliable),
              std::optional<std::u16string>(std::u16string(1, static_cast<char16_t>(character))));
    EXPECT_FALSE(unreliable);
  }
}
