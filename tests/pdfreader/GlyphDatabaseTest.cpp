// The glyph database: its damage checks and load rules, the lookups by
// bitmap, name and code, and the CRC-32 that guards it. The database is the
// one the build makes (RecData.bin beside the programs); references are
// rendered here from the same font files.
#include <ft2build.h>
#include <gtest/gtest.h>

#include "pdfreader/GlyphDatabase.h"
#include FT_FREETYPE_H

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pdfreader/Crc32.h"

namespace fs = std::filesystem;

namespace {

const std::string kDatabase = std::string(QUARNEL_BIN_DIR) + "/RecData.bin";
const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

int32_t SetNumber(const char* postScriptName) {
  for (int32_t i = 0; i < kGlyphFontSetCount; ++i)
    if (std::strcmp(kGlyphFontSets[i].postScriptName, postScriptName) == 0) return i;
  return -1;
}

// A glyph rendered as the database's references are.
struct Rendered {
  std::vector<uint8_t> bits;
  RenderedGlyph glyph;
  uint32_t glyphIndex = 0;
};

Rendered Render(const char* path, FT_ULong character) {
  Rendered out;
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Face(library, path, 0, &face) == 0) {
    FT_Set_Char_Size(face, 0, 3072, 0, 0);
    out.glyphIndex = FT_Get_Char_Index(face, character);
    if (FT_Load_Glyph(face, out.glyphIndex,
                      FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_NO_HINTING | FT_LOAD_CROP_BITMAP) == 0) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      const int32_t pitch = GlyphBitmapPitch(static_cast<int32_t>(bm.width));
      out.bits.assign(static_cast<size_t>(pitch) * bm.rows, 0);
      for (unsigned r = 0; r < bm.rows; ++r)
        std::memcpy(&out.bits[r * pitch], bm.buffer + r * bm.pitch, (bm.width + 7) / 8);
      out.glyph.advance = static_cast<int32_t>(face->glyph->advance.x);
      out.glyph.left = face->glyph->bitmap_left;
      out.glyph.top = face->glyph->bitmap_top;
      out.glyph.width = static_cast<int32_t>(bm.width);
      out.glyph.height = static_cast<int32_t>(bm.rows);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  out.glyph.bitmap = out.bits;
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GlyphDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDatabase)) << kDatabase;
    SetGlyphDatabasePath(kDatabase);
  }
  void TearDown() override { SetGlyphDatabasePath(kDatabase); }

  // A copy of the database with changes, as a file of its own.
  std::string Copy(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path dir = fs::temp_directory_path() / ("quarnel-glyphdb-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
};

}  // namespace

TEST(Crc32, IsTheUncomplementedReflectedCrc) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Crc32Update(3, abc), 0xCADBBE3Du);
  EXPECT_EQ(~Crc32Update(3, abc), 0x352441C2u);  // the usual CRC-32 of "abc"
  EXPECT_EQ(Crc32Update(0, nullptr), 0xFFFFFFFFu);
}

// Lengths around the eight-byte steps against the bit-by-bit definition.
TEST(Crc32, LongInputsMatchTheBitwiseDefinition) {
  std::vector<uint8_t> bytes(77);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 77u}) {
    uint32_t expected = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
      expected ^= bytes[i];
      for (int k = 0; k < 8; ++k) expected = (expected & 1) ? 0xEDB88320u ^ (expected >> 1) : expected >> 1;
    }
    EXPECT_EQ(Crc32Update(length, bytes.data()), expected) << length;
  }
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(~Crc32Update(9, check), 0xCBF43926u);  // the usual check value
}

TEST_F(GlyphDatabaseTest, LoadChecksTheFileAndRetriesAfterAFailure) {
  const std::vector<uint8_t> good = ReadFile(kDatabase);
  ASSERT_GT(good.size(), 16u * 100);
  std::vector<uint8_t> recordDamage = good, bitmapDamage = good;
  recordDamage[17] ^= 0x01;               // a byte of the record table
  bitmapDamage[good.size() - 5] ^= 0x80;  // a byte of the bitmap area
  const std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (fs::temp_directory_path() / "quarnel-no-such-RecData.bin").string()},
      {"empty", Copy("empty.bin", {})},
      {"one byte short", Copy("short.bin", shortFile)},
      {"record table damaged", Copy("records.bin", recordDamage)},
      {"bitmap area damaged", Copy("bitmaps.bin", bitmapDamage)},
  };
  const int32_t sans = SetNumber("LiberationSans");
  ASSERT_GE(sans, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGlyphDatabasePath(c.path);
    EXPECT_FALSE(LoadGlyphDatabase());
    EXPECT_EQ(GetSpaceWidth(sans), -1);
    EXPECT_EQ(FindGlyphCode(sans, "a"), -1);
  }
  // The good file, put where the failed one was: the next lookup loads it.
  const std::string path = Copy("retry.bin", recordDamage);
  SetGlyphDatabasePath(path);
  EXPECT_EQ(GetGlyphName(0, sans), nullptr);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(good.data()), good.size());
  EXPECT_GT(GetSpaceWidth(sans), 0);
  EXPECT_TRUE(LoadGlyphDatabase());
  FreeGlyphDatabase();
  EXPECT_GT(FindGlyphCode(sans, "a"), 0);  // loaded again on use
}

TEST_F(GlyphDatabaseTest, NamesCodesAndSpaceWidthsOfASet) {
  const int32_t sans = SetNumber("LiberationSans");
  ASSERT_GE(sans, 0);
  const Rendered a = Render(kLiberationSans, 'a');
  // TrueType sets keep their glyphs under the glyph index.
  EXPECT_EQ(FindGlyphCode(sans, "a"), static_cast<int32_t>(a.glyphIndex));
  ASSERT_NE(GetGlyphName(static_cast<int32_t>(a.glyphIndex), sans), nullptr);
  EXPECT_STREQ(GetGlyphName(static_cast<int32_t>(a.glyphIndex), sans), "a");
  EXPECT_EQ(FindGlyphCode(sans, "no-such-glyph"), -1);
  EXPECT_EQ(FindGlyphCode(-1, "a"), -1);
  // Liberation Sans's space is 569/2048 em: 853/64 pixels at 48 per em,
  // 853 * 125 / 384 = 277 per mille.
  EXPECT_EQ(GetSpaceWidth(sans), 277);
  EXPECT_EQ(GetSpaceWidth(-1), -1);
  EXPECT_EQ(GetSpaceWidth(kGlyphFontSetCount + 5), -1);
  EXPECT_STREQ(kGlyphDatabaseNames[0], ".notdef");
  EXPECT_EQ(kGlyphFontSets[sans].weight, 400);
}

TEST_F(GlyphDatabaseTest, FindsARenderedGlyphWithinItsSizeWindow) {
  const int32_t sans = SetNumber("LiberationSans");
  Rendered g = Render(kLiberationSans, 'g');
  ASSERT_GT(g.glyph.width, 0);
  // Every match of the unchanged glyph; its own reference at distance 0.
  bool foundOwn = false;
  int32_t resume = 0, matches = 0;
  do {
    int32_t set = -1, code = -1, distance = -1;
    const char* name = FindGlyphByBitmap(g.glyph, &set, &code, &resume, &distance, 8);
    if (!name) break;
    ++matches;
    EXPECT_STREQ(name, "g");  // nothing else looks like a g
    if (set == sans) {
      foundOwn = true;
      EXPECT_EQ(distance, 0);
      EXPECT_EQ(code, static_cast<int32_t>(g.glyphIndex));
    }
  } while (resume != -1);
  EXPECT_TRUE(foundOwn);
  EXPECT_GE(matches, 1);

  // The size window: 4 % wider still meets it, 6 % wider does not.
  const int32_t advance = g.glyph.advance;
  struct Case {
    int32_t percent;
    bool found;
  } cases[] = {{4, true}, {-4, true}, {6, false}, {-6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    g.glyph.advance = advance + advance * c.percent / 100;
    int32_t set = sans, code = -1, distance = -1, resumeAt = 0;
    EXPECT_EQ(FindGlyphByBitmap(g.glyph, &set, &code, &resumeAt, &distance, 8) != nullptr, c.found);
    if (!c.found) {
      EXPECT_EQ(resumeAt, -1);
    }
  }
  g.glyph.advance = advance;

  // Lookups that end at once.
  RenderedGlyph empty = g.glyph;
  empty.bitmap = {};
  RenderedGlyph wide = g.glyph;
  wide.width = 256;
  RenderedGlyph far = g.glyph;
  far.left = 128;
  for (const RenderedGlyph* bad : {&empty, &wide, &far}) {
    int32_t set = -1, code = -1, distance = -1, resumeAt = 0;
    EXPECT_EQ(FindGlyphByBitmap(*bad, &set, &code, &resumeAt, &distance, 8), nullptr);
    EXPECT_EQ(resumeAt, -1);
  }
  int32_t set = -1, code = -1, distance = -1, outside = 1 << 30;
  EXPECT_EQ(FindGlyphByBitmap(g.glyph, &set, &code, &outside, &distance, 8), nullptr);
}

TEST(CompareGlyphBitmaps, CountsDifferingPixelsWithinOnePixelOfGeometry) {
  // A 3x3 reference block at (0, 3) and rendered variants of it.
  const std::vector<uint8_t> block = {0xE0, 0, 0xE0, 0, 0xE0, 0};
  GLYPH_RECORD record{};
  record.xOffset = 0;
  record.yOffset = 3;
  record.width = 3;
  record.height = 3;
  struct Case {
    const char* what;
    std::vector<uint8_t> bits;
    int32_t left, top, width, height;
    int32_t allowed;
    bool accepted;
    int32_t distance;
  } cases[] = {
      {"same", block, 0, 3, 3, 3, 0, true, 0},
      {"one pixel off", {0xE0, 0, 0xA0, 0, 0xE0, 0}, 0, 3, 3, 3, 1, true, 1},
      {"over the allowance", {0xE0, 0, 0xA0, 0, 0xE0, 0}, 0, 3, 3, 3, 0, false, 1},
      // Moved right by one: a column gained, a column lost.
      {"shifted by one", block, 1, 3, 3, 3, 6, true, 6},
      {"one row more", {0xE0, 0, 0xE0, 0, 0xE0, 0, 0xE0, 0}, 0, 3, 3, 4, 3, true, 3},
      {"shifted by two", block, 2, 3, 3, 3, 100, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderedGlyph g;
    g.bitmap = c.bits;
    g.left = c.left;
    g.top = c.top;
    g.width = c.width;
    g.height = c.height;
    int32_t distance = -1;
    EXPECT_EQ(CompareGlyphBitmaps(g, record, block.data(), c.allowed, &distance), c.accepted);
    if (c.distance >= 0 && c.accepted) {
      EXPECT_EQ(distance, c.distance);
    }
  }
}

TEST_F(GlyphDatabaseTest, LookupsFromManyThreadsShareOneLoad) {
  FreeGlyphDatabase();
  const Rendered e = Render(kLiberationSans, 'e');
  std::atomic<int32_t> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        int32_t set = -1, code = -1, distance = -1, resume = 0;
        if (const char* name = FindGlyphByBitmap(e.glyph, &set, &code, &resume, &distance, 8))
          if (std::strcmp(name, "e") == 0) ++found;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(found.load(), 160);
}

// The conversion job registers FreeGlyphDatabase at exit before any lookup
// has read the database: the process still ends cleanly after a lookup that
// loaded it. (A fresh process, so that nothing made the database's state
// before the registration.)
TEST(GlyphDatabaseExit, FreedAtExitWhenRegisteredBeforeTheFirstLookup) {
  ASSERT_TRUE(fs::exists(kDatabase)) << kDatabase;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(FreeGlyphDatabase);
        SetGlyphDatabasePath(kDatabase);
        const bool found = GetSpaceWidth(3) > 0;
        std::exit(found ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}
