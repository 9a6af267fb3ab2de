// Glyph recognition of font programs: programs made here from installed
// TrueType fonts with their character maps and glyph names taken out (or
// the names replaced by "G" and the glyph number) must get the names of
// their glyphs back from the shapes, find their font set, and read numeric
// names as the set's codes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/GlyphList.h"
#include "pdfreader/PDFFontPrograms.h"

namespace {

const std::string kDatabase = std::string(QUARNEL_BIN_DIR) + "/RecData.bin";
const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// The font's tables by tag, then written back as one program.
using Tables = std::map<std::string, std::vector<uint8_t>>;
Tables ReadTables(const std::vector<uint8_t>& font) {
  Tables tables;
  const uint32_t count = (uint32_t{font[4]} << 8) | font[5];
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = font.data() + 12 + 16 * i;
    const uint32_t offset = Be32(entry + 8), length = Be32(entry + 12);
    tables[std::string(reinterpret_cast<const char*>(entry), 4)].assign(font.begin() + offset,
                                                                          font.begin() + offset + length);
  }
  return tables;
}
std::vector<uint8_t> WriteTables(const Tables& tables) {
  std::vector<uint8_t> out;
  Put32(out, 0x00010000);
  Put16(out, static_cast<uint32_t>(tables.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  std::vector<uint8_t> body;
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    Put32(out, 0);
    Put32(out, offset + static_cast<uint32_t>(body.size()));
    Put32(out, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    while (body.size() % 4) body.push_back(0);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

uint32_t GlyphCount(const Tables& t) { return (uint32_t{t.at("maxp")[4]} << 8) | t.at("maxp")[5]; }

// The program without character maps; names none (post format 3), or "G"
// and the glyph number.
std::vector<uint8_t> Stripped(const char* path, bool numberedNames) {
  Tables tables = ReadTables(ReadFile(path));
  tables.erase("cmap");
  std::vector<uint8_t> post(tables["post"].begin(), tables["post"].begin() + 32);
  post[0] = 0;
  post[1] = numberedNames ? 2 : 3;
  post[2] = post[3] = 0;
  if (numberedNames) {
    const uint32_t glyphs = GlyphCount(tables);
    Put16(post, glyphs);
    Put16(post, 0);
    for (uint32_t g = 1; g < glyphs; ++g) Put16(post, 258 + g - 1);
    for (uint32_t g = 1; g < glyphs; ++g) {
      const std::string name = "G" + std::to_string(g);
      post.push_back(static_cast<uint8_t>(name.size()));
      post.insert(post.end(), name.begin(), name.end());
    }
  }
  tables["post"] = post;
  return WriteTables(tables);
}

// The character each glyph of the installed font stands for (through its
// Unicode map), for the letters, digits and punctuation of ASCII.
std::map<uint32_t, char32_t> AsciiGlyphs(const char* path) {
  std::map<uint32_t, char32_t> glyphs;
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  if (FT_New_Face(library, path, 0, &face) == 0) {
    for (char32_t c = 0x21; c < 0x7F; ++c)
      if (FT_UInt g = FT_Get_Char_Index(face, c)) glyphs[g] = c;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyphs;
}

int32_t SetNumber(const char* postScriptName) {
  for (int32_t i = 0; i < kGlyphFontSetCount; ++i)
    if (std::strcmp(kGlyphFontSets[i].postScriptName, postScriptName) == 0) return i;
  return -1;
}

class GlyphRecognitionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGlyphDatabasePath(kDatabase); }
};

}  // namespace

TEST(ParseNumericGlyphName, ReadsHexadecimalAndDecimalValues) {
  struct Case {
    const char* name;
    bool numeric;
    int32_t hex, decimal;
  } cases[] = {
      {"G41", true, 0x41, 41},   {"G1F", true, 0x1F, -1},  {"G1f", true, 0x1F, -1}, {"G12.sc", true, 0x12, 12},
      {"G", false, 0, 0},        {"g12", false, 0, 0},     {"Gxy", false, 0, 0},    {"G.1", false, 0, 0},
      {"A12", false, 0, 0},      {"G99999999999", true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t hex = 7, decimal = 7;
    EXPECT_EQ(ParseNumericGlyphName(c.name, &hex, &decimal), c.numeric);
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
    const std::vector<uint8_t> program = Stripped(c.path, c.numberedNames);
    PDFFontFile file;
    ASSERT_TRUE(file.ParseProgram(program));
    EXPECT_TRUE(file.charMaps.empty());
    EXPECT_EQ(file.fontSet, SetNumber(c.set));
    if (c.numberedNames) {
      // The numbers are the set's own codes (its glyph numbers), not
      // WinAnsiEncoding codes.
      EXPECT_TRUE(file.decimalSetCodes);
      EXPECT_FALSE(file.decimalWinAnsi);
    }
    ASSERT_EQ(file.derivedNames.size(), static_cast<size_t>(file.glyphCount));
    const std::map<uint32_t, char32_t> expected = AsciiGlyphs(c.path);
    size_t right = 0;
    for (const auto& [glyph, character] : expected) {
      const int32_t value = LookupGlyphList(file.derivedNames[glyph].c_str());
      if (value == static_cast<int32_t>(character)) ++right;
      else ADD_FAILURE() << "glyph " << glyph << " of U+" << std::hex << static_cast<uint32_t>(character)
                         << " recognised as '" << file.derivedNames[glyph] << "'";
    }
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
  uint32_t capitalI = 0, smallL = 0, smallA = 0;
  for (const auto& [g, c] : glyphs) {
    if (c == U'I') capitalI = g;
    if (c == U'l') smallL = g;
    if (c == U'a') smallA = g;
  }
  PDFFontFile file;
  file.recognize = true;
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::vector<uint8_t> original = ReadFile(kLiberationSans);
  ASSERT_EQ(FT_New_Memory_Face(library, original.data(), static_cast<FT_Long>(original.size()), 0, &face), 0);
  ASSERT_EQ(FT_Set_Char_Size(face, 0, 3072, 0, 0), 0);
  file.glyphCount = static_cast<int32_t>(face->num_glyphs);
  file.glyphNames.assign(static_cast<size_t>(face->num_glyphs), std::string());
  file.glyphNames[capitalI] = "l";
  file.glyphNames[smallL] = "I";
  file.glyphNames[smallA] = "a";
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(capitalI), -1, false), std::nullopt);
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallL), -1, false), std::nullopt);
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallA), -1, false), std::optional<std::string>("a"));
  // Off, nothing is recognised.
  file.recognize = false;
  EXPECT_EQ(file.RecognizeGlyph(face, static_cast<int32_t>(smallA), -1, false), std::nullopt);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(GlyphRecognitionTest, FontSetVotesAddUpPerSet) {
  PDFFontFile file;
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
