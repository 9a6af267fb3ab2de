// The colour tables kept on disk: a transform made from a kept table gives
// the fresh transform's results; damaged, foreign or other keys' files are
// not used and are written anew; keys tell profiles, intents and engines
// apart; the folder stays bounded; the settings choose the folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pdfreader/PDFColorTableCache.h"
#include "platform/fonts/FontCacheFile.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using pdfl::ColorLookupTable;
using pdfl::ColorProfile;
using pdfl::ColorTransform;
using pdfl::RenderingIntent;

std::unique_ptr<ColorProfile> FromFile(const std::string& path) {
  const std::string bytes = testsupport::ReadFile(path);
  return ColorProfile::FromICC(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Y of the white point is fixed at 1; callers give X and Z, such as 0.9505 and 1.089 for D65.
std::unique_ptr<ColorProfile> CalLab(double x, double z) {
  pdfl::LabRecord record;
  record.whitePoint[0] = x;
  record.whitePoint[1] = 1;
  record.whitePoint[2] = z;
  return ColorProfile::MakeCalLab(record);
}

// Runs the same pseudo-random mebibyte through any transform: the generator starts from a fixed
// seed, so two results can be compared byte by byte. Four input channels make 262144 pixels; with
// three, 349525 pixels leave one byte unused. The output is taken to have three bytes per pixel.
std::vector<uint8_t> Outputs(const ColorTransform& t) {
  const int channels = pdfl::PixelFormatChannels(t.inputFormat());
  std::mt19937 random(5);
  std::vector<uint8_t> in(size_t{1} << 20);
  for (uint8_t& b : in) b = static_cast<uint8_t>(random());
  const size_t pixels = in.size() / static_cast<size_t>(channels);
  std::vector<uint8_t> out(pixels * 3);
  EXPECT_TRUE(t.Apply(in, out, pixels, t.inputFormat(), t.outputFormat()));
  return out;
}

// A small well-formed table (two nodes a side) of values from seed.
ColorLookupTable SmallTable(uint16_t seed) {
  // Two nodes for each of four inputs give 2^4 = 16 nodes, times three outputs 48 values. Large
  // seeds wrap in 16 bits: seed 200 ends at 19400 + 47423 = 66823, kept as 1287.
  ColorLookupTable table{2, 4, 3, std::vector<uint16_t>(48)};
  for (size_t i = 0; i < table.values.size(); ++i) table.values[i] = static_cast<uint16_t>(seed * 97 + i * 1009);
  return table;
}

// Keys differ in the first byte alone, so n from 0 to 255 gives 256 distinct keys.
Sha256::Digest KeyOf(uint8_t n) {
  Sha256::Digest key{};
  key[0] = n;
  key[31] = 0x5A;
  return key;
}

size_t TableFiles(const fs::path& folder) {
  size_t n = 0;
  // With the error code, a folder that does not exist counts as zero files instead of throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) n += entry.path().extension() == ".clut";
  return n;
}

class ColorTableCacheTest : public ::testing::Test {
 protected:
  // Declared before cache_, whose initialiser reads it; members are built in this order. Each test
  // starts with its own folder.
  testsupport::TempFolder root_{"quarnel-colour-tables"};
  PDFColorTableCache cache_{(root_ / "tables").string()};
  std::unique_ptr<ColorProfile> acr5_ = ColorProfile::FromCode("acr5");
  std::unique_ptr<ColorProfile> srgb_ = ColorProfile::FromCode("sRGB");
};

// Takes each of four source and intent pairs through a miss, a first call that must leave a table
// in the folder, and a second call that finds it there. Both must match, to the byte, a transform
// made without the cache.
TEST_F(ColorTableCacheTest, KeptTableGivesTheFreshResults) {
  ASSERT_TRUE(acr5_ && srgb_);
  const std::unique_ptr<ColorProfile> lab = CalLab(0.9505, 1.089);
  for (const ColorProfile* source : {acr5_.get(), lab.get()}) {
    for (RenderingIntent intent : {RenderingIntent::kPerceptual, RenderingIntent::kAbsoluteColorimetric}) {
      SCOPED_TRACE(testing::Message() << (source == lab.get() ? "CalLab" : "acr5") << " intent "
                                      << static_cast<int>(intent));
      const std::vector<uint8_t> expected = Outputs(*ColorTransform::Make(*source, *srgb_, intent));
      const Sha256::Digest key = PDFColorTableCache::Key(*source, *srgb_, intent);
      // A miss here also shows that the earlier pairs did not write under the same key.
      ASSERT_FALSE(cache_.Read(key));
      const auto first = MakeCachedTransform(*source, *srgb_, intent, cache_);
      ASSERT_TRUE(first);
      const std::optional<ColorLookupTable> kept = cache_.Read(key);
      ASSERT_TRUE(kept);
      const auto later = MakeCachedTransform(*source, *srgb_, intent, cache_);
      ASSERT_TRUE(later);
      EXPECT_TRUE(Outputs(*first) == expected);
      EXPECT_TRUE(Outputs(*later) == expected);
    }
  }
}

// Puts each damaged file under the right name, so that the content has to give it away. Read()
// must refuse it, the transform must still be right, and the file must end up equal to the first
// one written, which also requires the same table to be serialized to the same bytes each time.
TEST_F(ColorTableCacheTest, UnusableFilesAreIgnoredAndWrittenAnew) {
  const RenderingIntent intent = RenderingIntent::kRelativeColorimetric;
  const Sha256::Digest key = PDFColorTableCache::Key(*acr5_, *srgb_, intent);
  const std::vector<uint8_t> expected = Outputs(*ColorTransform::Make(*acr5_, *srgb_, intent));
  ASSERT_TRUE(MakeCachedTransform(*acr5_, *srgb_, intent, cache_));
  const std::string whole = *fonts::ReadCacheFile(cache_.PathOf(key));
  ASSERT_TRUE(PDFColorTableCache::Parse(whole, key));

  // Another key's table, whole, under this key's name.
  const std::string otherKeys = PDFColorTableCache::Serialize(KeyOf(1), *PDFColorTableCache::Parse(whole, key));
  std::string flippedValue = whole;
  flippedValue[flippedValue.size() / 2] ^= 0x01;
  std::string flippedSize = whole;
  // The key takes 32 bytes from offset 8, which puts the grid size at offset 40; the version
  // changed below starts at offset 4.
  flippedSize[4 + 4 + 32] ^= 0x01;  // grid points
  std::string otherVersion = whole;
  otherVersion[4] = 9;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"foreign", "not a colour table at all, just some bytes of another program's cache"},
      {"truncated to the header", whole.substr(0, 60)},
      {"truncated by one byte", whole.substr(0, whole.size() - 1)},
      {"a byte added", whole + "x"},
      {"a value changed", flippedValue},
      {"the grid changed", flippedSize},
      {"another format version", otherVersion},
      {"another key's table", otherKeys},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(fonts::WriteCacheFile(cache_.PathOf(key), bytes));
    EXPECT_FALSE(cache_.Read(key));
    const auto transform = MakeCachedTransform(*acr5_, *srgb_, intent, cache_);
    ASSERT_TRUE(transform);
    EXPECT_TRUE(Outputs(*transform) == expected);
    // Written anew, whole.
    EXPECT_EQ(*fonts::ReadCacheFile(cache_.PathOf(key)), whole);
  }
}

// A key has to follow the content: profiles made separately from the same code or white point must
// agree, while another intent, source, white point or destination must change it. The six keys are
// compared pair by pair, 15 comparisons.
TEST_F(ColorTableCacheTest, KeysTellTransformsApart) {
  const auto psCMYK = FromFile("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
  const auto acr5Again = ColorProfile::FromCode("acr5");
  const auto d65 = CalLab(0.9505, 1.089);
  const auto d65Again = CalLab(0.9505, 1.089);
  const auto d50 = CalLab(0.9642, 0.8249);
  const auto perceptual = RenderingIntent::kPerceptual;
  const auto saturation = RenderingIntent::kSaturation;
  using Key = Sha256::Digest;
  EXPECT_EQ(PDFColorTableCache::Key(*acr5_, *srgb_, perceptual), PDFColorTableCache::Key(*acr5Again, *srgb_, perceptual));
  EXPECT_EQ(PDFColorTableCache::Key(*d65, *srgb_, perceptual), PDFColorTableCache::Key(*d65Again, *srgb_, perceptual));
  const std::vector<std::pair<const char*, Key>> keys = {
      {"acr5 perceptual", PDFColorTableCache::Key(*acr5_, *srgb_, perceptual)},
      {"acr5 saturation", PDFColorTableCache::Key(*acr5_, *srgb_, saturation)},
      {"ps_cmyk perceptual", PDFColorTableCache::Key(*psCMYK, *srgb_, perceptual)},
      {"CalLab D65", PDFColorTableCache::Key(*d65, *srgb_, perceptual)},
      {"CalLab D50", PDFColorTableCache::Key(*d50, *srgb_, perceptual)},
      {"to another destination", PDFColorTableCache::Key(*acr5_, *psCMYK, perceptual)},
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      SCOPED_TRACE(testing::Message() << keys[i].first << " / " << keys[j].first);
      EXPECT_NE(keys[i].second, keys[j].second);
    }
  }

  // Two default CMYK profiles of different bytes (two environments) share
  // one folder: each gets its own table, and each its own results.
  const std::vector<uint8_t> expectedAcr5 = Outputs(*ColorTransform::Make(*acr5_, *srgb_, perceptual));
  const std::vector<uint8_t> expectedPs = Outputs(*ColorTransform::Make(*psCMYK, *srgb_, perceptual));
  // If both profiles gave equal results, a mix-up of their tables would go unnoticed below.
  ASSERT_NE(expectedAcr5, expectedPs);
  // The first round fills the folder; in the second both tables are already there. Four calls must
  // leave two files.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(Outputs(*MakeCachedTransform(*acr5_, *srgb_, perceptual, cache_)) == expectedAcr5);
    EXPECT_TRUE(Outputs(*MakeCachedTransform(*psCMYK, *srgb_, perceptual, cache_)) == expectedPs);
  }
  EXPECT_EQ(TableFiles(cache_.folder()), 2u);
}

TEST_F(ColorTableCacheTest, FolderKeepsTheNewestTables) {
  // Six writes more than fit, so that old tables have to go. The index is cut to one byte for the
  // key, so kMaxEntries + 6 must not exceed 256 or keys would repeat.
  const size_t written = PDFColorTableCache::kMaxEntries + 6;
  for (size_t i = 0; i < written; ++i) {
    ASSERT_TRUE(cache_.Write(KeyOf(static_cast<uint8_t>(i)), SmallTable(static_cast<uint16_t>(i))));
    EXPECT_TRUE(cache_.Read(KeyOf(static_cast<uint8_t>(i))));
    EXPECT_LE(TableFiles(cache_.folder()), PDFColorTableCache::kMaxEntries);
  }
  EXPECT_EQ(TableFiles(cache_.folder()), PDFColorTableCache::kMaxEntries);
  EXPECT_EQ(*cache_.Read(KeyOf(static_cast<uint8_t>(written - 1))), SmallTable(static_cast<uint16_t>(written - 1)));
  // Files of other kinds in the folder are left alone.
  testsupport::WriteFile(fs::path(cache_.folder()) / "notes.txt", "kept");
  // The folder is already full, so another write makes it trim again with the text file present.
  ASSERT_TRUE(cache_.Write(KeyOf(200), SmallTable(200)));
  EXPECT_TRUE(fs::exists(fs::path(cache_.folder()) / "notes.txt"));
}

// Without a usable folder Write() reports false, yet MakeCachedTransform() still has to return a
// working transform.
TEST_F(ColorTableCacheTest, NoFolderKeepsNothing) {
  const PDFColorTableCache none("");
  EXPECT_FALSE(none.enabled());
  EXPECT_FALSE(none.Write(KeyOf(1), SmallTable(1)));
  const auto transform = MakeCachedTransform(*acr5_, *srgb_, RenderingIntent::kPerceptual, none);
  ASSERT_TRUE(transform);
  EXPECT_TRUE(Outputs(*transform) == Outputs(*ColorTransform::Make(*acr5_, *srgb_, RenderingIntent::kPerceptual)));
  // A folder that cannot be made (a file stands in its place) only costs
  // the time.
  testsupport::WriteFile(root_ / "a-file", "x");
  const PDFColorTableCache blocked((root_ / "a-file" / "tables").string());
  EXPECT_FALSE(blocked.Write(KeyOf(1), SmallTable(1)));
  EXPECT_TRUE(MakeCachedTransform(*acr5_, *srgb_, RenderingIntent::kPerceptual, blocked));
}

TEST(ColorTableCacheSettings, FolderFollowsTheSettings) {
  // Both variables belong to the whole process, so their values are kept and put back at the end.
  // The optional tells an unset variable from an empty one, and the string copy is needed because
  // setenv may invalidate what getenv returned.
  const char* names[] = {kColorTableCacheSetting, fonts::kFontCacheSetting};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  setenv(kColorTableCacheSetting, "/tmp/somewhere/tables", 1);
  EXPECT_EQ(PDFColorTableCache::FromSettings().folder(), "/tmp/somewhere/tables");
  // Set but empty turns the tables off; unset, as below, hands the choice to the font cache
  // setting.
  setenv(kColorTableCacheSetting, "", 1);
  EXPECT_FALSE(PDFColorTableCache::FromSettings().enabled());
  unsetenv(kColorTableCacheSetting);
  // The tables go beside the font cache file: its name is replaced by colour-tables.
  setenv(fonts::kFontCacheSetting, "/tmp/fonts-here/catalogue.cache", 1);
  EXPECT_EQ(PDFColorTableCache::FromSettings().folder(), "/tmp/fonts-here/colour-tables");
  setenv(fonts::kFontCacheSetting, "", 1);
  EXPECT_FALSE(PDFColorTableCache::FromSettings().enabled());
  // The checks above are EXPECTs, so a failed one still reaches this restoring loop.
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

}  // namespace
