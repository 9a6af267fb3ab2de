#include "pdfreader/InstalledFontCache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "pdfreader/PDFFontInstalledFonts.h"

namespace fs = std::filesystem;

namespace {

const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";
const std::string kSans = kLiberation + "LiberationSans-Regular.ttf";
const std::string kMono = kLiberation + "LiberationMono-Regular.ttf";

ScannedFontFace SampleFace() {
  ScannedFontFace scanned;
  scanned.postScriptName = "Sample-Bold";
  scanned.familyName = "Sample";  // no Macintosh full name
  WINDOWS_FONT& face = scanned.face;
  face.faceIndex = 2;
  face.ascender = 900;
  face.descender = -200;
  face.winAscent = 950;
  face.winDescent = -250;
  face.unitsPerEm = 1000;
  face.glyphCount = 345;
  face.panose[0] = 2;
  face.panose[9] = 4;
  face.boldByStyle = 1;
  face.weight = 700;
  face.widthClass = 5;
  face.charSet = 2;
  face.unicodeRanges[3] = 0x80000001u;
  face.codePageRanges[1] = 0xFFFF0000u;
  return scanned;
}

// Every field a lookup can hand out, compared.
// The numeric fields of a face, for comparing two faces field by field.
auto Numbers(const WINDOWS_FONT& f) {
  return std::make_tuple(f.faceIndex, f.ascender, f.descender, f.winAscent, f.winDescent, f.unitsPerEm,
                         f.glyphCount, std::to_array(f.panose), f.reserved, f.italicByAngle, f.italicByStyle,
                         f.boldByStyle, f.weight, f.widthClass, f.charSet, std::to_array(f.unicodeRanges),
                         std::to_array(f.codePageRanges));
}

void ExpectSameFaces(const std::vector<WINDOWS_FONT>& a, const std::vector<WINDOWS_FONT>& b) {
  ASSERT_EQ(a.size(), b.size());
  auto same = [](const char* x, const char* y) { return (!x && !y) || (x && y && std::strcmp(x, y) == 0); };
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(a[i].postScriptName, b[i].postScriptName));
    EXPECT_TRUE(same(a[i].macFullName, b[i].macFullName));
    EXPECT_TRUE(same(a[i].fullNameNoBlanks, b[i].fullNameNoBlanks));
    EXPECT_TRUE(same(a[i].familyName, b[i].familyName));
    EXPECT_TRUE(same(a[i].windowsFaceNoBlanks, b[i].windowsFaceNoBlanks));
    EXPECT_TRUE(same(a[i].filePath, b[i].filePath));
    EXPECT_TRUE(Numbers(a[i]) == Numbers(b[i]));
  }
}

class InstalledFontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarnel-fontcache-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    cachePath_ = (dir_ / "sub" / "fonts.cache").string();
  }
  void TearDown() override {
    unsetenv("QUARNEL_FONTS_DIR");
    unsetenv(kFontCacheSetting);
    fs::remove_all(dir_);
  }
  // A font folder with Liberation Mono only, named by the folder setting,
  // and the cache file named by its setting; the font file's path.
  fs::path UseMonoFolder() {
    const fs::path folder = dir_ / "fonts";
    fs::create_directories(folder);
    fs::copy_file(kMono, folder / "LiberationMono-Regular.ttf");
    setenv("QUARNEL_FONTS_DIR", folder.c_str(), 1);
    setenv(kFontCacheSetting, cachePath_.c_str(), 1);
    return folder / "LiberationMono-Regular.ttf";
  }
  fs::path dir_;
  std::string cachePath_;
};

TEST_F(InstalledFontCacheTest, RoundTripsAndRefusesDamagedFiles) {
  InstalledFontCache cache;
  const FontFileStamp stamp{1234, 5, 6, 7};
  cache.Put("/fonts/a.ttf", stamp, {SampleFace(), ScannedFontFace{}});
  cache.Put("/fonts/empty.pfb", stamp, {});
  const std::string bytes = cache.Serialize();

  std::optional<InstalledFontCache> parsed = InstalledFontCache::Parse(bytes);
  ASSERT_TRUE(parsed);
  // Every field comes back: the parsed cache writes the same bytes.
  EXPECT_EQ(parsed->Serialize(), bytes);
  ASSERT_NE(parsed->Find("/fonts/a.ttf", stamp), nullptr);
  const std::vector<ScannedFontFace>& faces = *parsed->Find("/fonts/a.ttf", stamp);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].postScriptName, "Sample-Bold");
  EXPECT_FALSE(faces[0].macFullName);
  EXPECT_EQ(faces[0].face.codePageRanges[1], 0xFFFF0000u);
  EXPECT_EQ(faces[0].face.panose[9], 4);
  EXPECT_FALSE(faces[1].postScriptName);
  ASSERT_NE(parsed->Find("/fonts/empty.pfb", stamp), nullptr);
  EXPECT_TRUE(parsed->Find("/fonts/empty.pfb", stamp)->empty());
  // Any change of the file's stamp makes the record stale.
  for (FontFileStamp other : {FontFileStamp{1235, 5, 6, 7}, FontFileStamp{1234, 9, 6, 7},
                              FontFileStamp{1234, 5, 9, 7}, FontFileStamp{1234, 5, 6, 9}})
    EXPECT_EQ(parsed->Find("/fonts/a.ttf", other), nullptr);

  // Cut anywhere, with a byte too many, or another format: not a cache.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{12}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(InstalledFontCache::Parse(bytes.substr(0, cut)));
  }
  EXPECT_FALSE(InstalledFontCache::Parse(bytes + '\0'));
  std::string otherFormat = bytes;
  otherFormat[7] ^= 1;
  EXPECT_FALSE(InstalledFontCache::Parse(otherFormat));
  // A face count far beyond the bytes left is refused before anything is
  // allocated for it.
  InstalledFontCache one;
  one.Put("p", stamp, {});
  std::string huge = one.Serialize();
  huge.replace(huge.size() - 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  EXPECT_FALSE(InstalledFontCache::Parse(huge));

  // A damaged file on disk loads as an empty cache.
  fs::create_directories(fs::path(cachePath_).parent_path());
  std::ofstream(cachePath_, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
  EXPECT_TRUE(InstalledFontCache::Load(cachePath_).entries().empty());
  EXPECT_TRUE(InstalledFontCache::Load((dir_ / "missing").string()).entries().empty());
}

// A catalogue filled from the cache is the catalogue filled from the files;
// what the cache says is used while the file is unchanged, and a changed
// file is read again.
TEST_F(InstalledFontCacheTest, CatalogueFromCacheEqualsCatalogueFromFiles) {
  for (const std::string& f : {kSans, kMono})
    if (!fs::exists(f)) GTEST_SKIP() << "missing " << f;
  const std::string mono = (dir_ / "mono.ttf").string();
  fs::copy_file(kMono, mono);
  const std::vector<std::string> files = {kSans, mono};
  const std::vector<std::string> families = {"Liberation Sans", "Arial", "Liberation Mono", "Courier New"};

  CFontEnumerator fresh;
  fresh.BuildFrom(files, families);
  CFontEnumerator first;
  first.BuildFrom(files, families, cachePath_);  // writes the cache (and its folder)
  ASSERT_TRUE(fs::exists(cachePath_));
  CFontEnumerator cached;
  cached.BuildFrom(files, families, cachePath_);
  ExpectSameFaces(fresh.faces(), first.faces());
  ExpectSameFaces(fresh.faces(), cached.faces());
  ASSERT_EQ(fresh.faces().size(), 4u);  // each file's own names and the Windows names it serves

  // Plant a different glyph count for the unchanged file: the catalogue
  // believes the cache.
  InstalledFontCache cache = InstalledFontCache::Load(cachePath_);
  const FontFileStamp stamp = *StampFontFile(mono);
  std::vector<ScannedFontFace> faces = *cache.Find(mono, stamp);
  faces[0].face.glyphCount = 7;
  cache.Put(mono, stamp, faces);
  ASSERT_TRUE(cache.Save(cachePath_));
  CFontEnumerator planted;
  planted.BuildFrom(files, families, cachePath_);
  ASSERT_EQ(planted.faces().size(), 4u);
  EXPECT_EQ(planted.faces()[2].glyphCount, 7);

  // Rewrite the file: its stamp changes and it is read again.
  fs::remove(mono);
  fs::copy_file(kMono, mono);
  CFontEnumerator reread;
  reread.BuildFrom(files, families, cachePath_);
  ExpectSameFaces(fresh.faces(), reread.faces());
  // The cache written then holds the file read again and the one it knew.
  const InstalledFontCache rewritten = InstalledFontCache::Load(cachePath_);
  EXPECT_EQ(rewritten.entries().size(), 2u);
  ASSERT_NE(rewritten.Find(mono, *StampFontFile(mono)), nullptr);
  EXPECT_NE((*rewritten.Find(mono, *StampFontFile(mono)))[0].face.glyphCount, 7);
  EXPECT_NE(rewritten.Find(kSans, *StampFontFile(kSans)), nullptr);

  // Records of a family the system does not list are left out; the others
  // keep their order.
  CFontEnumerator sansOnly;
  sansOnly.BuildFrom(files, {"Arial", "Liberation Sans"});
  ASSERT_EQ(sansOnly.faces().size(), 2u);
  EXPECT_STREQ(sansOnly.faces()[0].familyName, fresh.faces()[0].familyName);
  EXPECT_STREQ(sansOnly.faces()[1].familyName, fresh.faces()[1].familyName);
  EXPECT_STREQ(sansOnly.faces()[0].windowsFaceNoBlanks, fresh.faces()[0].windowsFaceNoBlanks);
}

// Build only arms the catalogue; the folder is read when the first lookup
// comes, with the cache file the setting names.
TEST_F(InstalledFontCacheTest, BuildReadsTheFolderAtTheFirstLookup) {
  if (!fs::exists(kMono)) GTEST_SKIP() << "missing " << kMono;
  const fs::path mono = UseMonoFolder();
  {
    CFontEnumerator catalogue;
    catalogue.Build(nullptr);
    EXPECT_FALSE(fs::exists(cachePath_));  // nothing read yet
    int32_t face = -1;
    EXPECT_EQ(catalogue.FindFontFile("CourierNewPSMT", face).value_or(""),
              mono.string());
    EXPECT_TRUE(fs::exists(cachePath_));
  }
}

// Prepared on another thread, the catalogue is filled from the folder while
// a conversion registers it and asks: the answers are those of a catalogue
// filled at the first lookup. A catalogue with faces is left as it is.
TEST_F(InstalledFontCacheTest, PreparedCatalogueAnswersAsOneBuiltOnDemand) {
  if (!fs::exists(kMono)) GTEST_SKIP() << "missing " << kMono;
  const fs::path mono = UseMonoFolder();
  {
    CFontEnumerator onDemand;
    onDemand.Build(nullptr);
    CFontEnumerator prepared;
    std::thread prepare([&] { prepared.Prepare(); });
    prepared.Build(nullptr);
    int32_t face = -1;
    EXPECT_EQ(prepared.FindFontFile("CourierNewPSMT", face).value_or(""),
              mono.string());
    prepare.join();
    ExpectSameFaces(onDemand.faces(), prepared.faces());
    EXPECT_TRUE(fs::exists(cachePath_));

    CFontEnumerator filled;
    filled.BuildFrom({kSans}, {"Liberation Sans"});
    const size_t faces = filled.faces().size();
    filled.Prepare();
    EXPECT_EQ(filled.faces().size(), faces);
    EXPECT_STREQ(filled.faces()[0].familyName, "Liberation Sans");
  }
}

}  // namespace
