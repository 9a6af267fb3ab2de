// The font folder's listing is kept between runs and used only while
// nothing it was read from has changed: each change below must show in the
// next listing, and a listing nothing changed for comes from the cache file
// without rewriting it.
#include "platform/fonts/FontFolderCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/FontCacheFile.h"
#include "platform/fonts/FontFolder.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The fonts the tests copy into their own folders under new file names such as sans.ttf. Nothing
// is written here, so the tests leave the system's fonts as they are.
const fs::path kLiberation = "/usr/share/fonts/truetype/liberation";

// Whole strings are compared, with case: "Liberation Sans" is not found in a list that holds only
// "Liberation Sans Narrow".
bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The environment variables a test changes, put back when it ends.
class SavedEnvironment {
 public:
  // Must be constructed before a FontWorld, whose constructor already overwrites some of these
  // variables; built later, it would save the test's values and put those back.
  explicit SavedEnvironment(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_) {
      // The value is copied at once, because the pointer getenv returns need not survive a later
      // setenv. nullopt keeps a variable that was not set apart from one that was set to nothing.
      const char* value = std::getenv(name.c_str());
      values_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (values_[i])
        setenv(names_[i].c_str(), values_[i]->c_str(), 1);
      else
        unsetenv(names_[i].c_str());
    }
  }

 private:
  // names_ and values_ run in parallel: values_[i] is what names_[i] held at construction.
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> values_;
};

// A font world of its own: a fontconfig configuration (FONTCONFIG_FILE)
// naming a font folder, with fontconfig's caches and ours in the same
// temporary folder.
class FontWorld {
 public:
  // Changes the environment of the whole process and does not put it back, hence the
  // SavedEnvironment in front of it in each test. The folders have to exist before the
  // configuration is written into them. The folder setting is cleared so that a value from outside
  // cannot steer the listing; a test that wants it sets it afterwards.
  FontWorld() : root_("quarnel-fontfolder") {
    fs::create_directories(fonts());
    fs::create_directories(root_ / "conf");
    WriteConfig("");
    setenv("FONTCONFIG_FILE", config().c_str(), 1);
    setenv(fonts::kFontCacheSetting, (root_ / "catalogue.cache").c_str(), 1);
    unsetenv(fonts::kFontFolderSetting);
  }

  // Only joins the path and creates nothing, so a case can name a folder that is not there yet,
  // such as "later".
  fs::path operator/(const std::string& name) const { return root_ / name; }
  fs::path fonts() const { return root_ / "fonts"; }
  fs::path config() const { return root_ / "conf" / "fonts.conf"; }
  // Worked out from the environment at each call, so the answer can change after a setenv. Ask
  // again after changing a setting, and keep the old string where the earlier file is meant.
  std::string CachePath() const { return fonts::CurrentFolderCachePath(); }

  // The configuration: the font folder, optional files of conf.d, and more.
  void WriteConfig(const std::string& more) const { WriteConfigAt(config(), fonts().string(), more); }
  // Folder and more go into the XML as they are, so more must be complete elements. The cache
  // folder and the include of conf.d are the same in every configuration written here; conf.d may
  // be missing, which ignore_missing allows.
  void WriteConfigAt(const fs::path& path, const std::string& folder, const std::string& more) const {
    testsupport::WriteFile(path, "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + folder + "</dir>\n<cachedir>" +
                                     (root_ / "fc-cache").string() + "</cachedir>\n<include ignore_missing=\"yes\">" +
                                     (root_ / "conf" / "conf.d").string() + "</include>\n" + more +
                                     "</fontconfig>\n");
  }

 private:
  testsupport::TempFolder root_;
};

// Creates the target's folders as needed and replaces a file already there, which lets a case put
// another font's bytes under an unchanged name.
void CopyFont(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(kLiberation / name, to, fs::copy_options::overwrite_existing);
}

// File times are coarse and a listing read in the tick of a change is not
// kept: lets the clock pass the fixture's times.
void LetTheClockPass() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

// The identity of the cache file: changes when it is written again.
std::optional<std::pair<ino_t, int64_t>> CacheFileIdentity(const std::string& path) {
  // The inode shows a file replaced by another, the time one written in place. Seconds are widened
  // to 64 bits before the multiplication: 2 s and 5 ns give 2000000005. Two missing files compare
  // equal, so the callers assert that the first identity exists.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_ino, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
}

// The vectors are compared element by element, so the order counts too: a listing from the cache
// must come back in the order in which it was first read.
void ExpectSameContents(const fonts::FontFolderContents& a, const fonts::FontFolderContents& b) {
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(a.families, b.families);
}

struct ChangeCase {
  const char* what;
  bool settingFolder;                                // the folder setting names the font folder
  std::function<void(FontWorld&)> prepare;           // before the first listing
  std::function<void(FontWorld&)> change;            // after it
  std::function<void(const fonts::FontFolderContents&, FontWorld&)> expect;
};

TEST(FontFolderCacheTest, EveryChangeOfWhatTheListingWasReadFromShows) {
  QUARNEL_REQUIRE_TOOL((kLiberation / "LiberationMono-Regular.ttf").string(), "a font file of the bootstrap's packages");
  const SavedEnvironment saved({"FONTCONFIG_FILE", fonts::kFontCacheSetting, fonts::kFontFolderSetting});
  auto nothing = [](FontWorld&) {};
  // The family is captured by value because the returned check runs long after this call has
  // ended.
  auto lists = [](const std::string& family) {
    return [family](const fonts::FontFolderContents& c, FontWorld&) { EXPECT_TRUE(Contains(c.families, family)); };
  };
  const ChangeCase cases[] = {
      {"a font file added", false, nothing,
       [](FontWorld& w) { CopyFont("LiberationMono-Regular.ttf", w.fonts() / "mono.ttf"); },
       [](const fonts::FontFolderContents& c, FontWorld& w) {
         // Files are listed by full path and families by the name inside the font, so mono.ttf
         // shows up as Liberation Mono.
         EXPECT_TRUE(Contains(c.files, (w.fonts() / "mono.ttf").string()));
         EXPECT_TRUE(Contains(c.families, "Liberation Mono"));
         EXPECT_TRUE(Contains(c.families, "Courier New"));  // the Windows family it serves
       }},
      {"a font file removed", false, nothing, [](FontWorld& w) { fs::remove(w.fonts() / "sans.ttf"); },
       [](const fonts::FontFolderContents& c, FontWorld&) {
         // sans.ttf was the only font of this world, so no file may remain, and Arial, which
         // Liberation Sans stands in for, has to go with it.
         EXPECT_TRUE(c.files.empty());
         EXPECT_FALSE(Contains(c.families, "Liberation Sans"));
         EXPECT_FALSE(Contains(c.families, "Arial"));
       }},
      {"a new sub-folder with a font", false, nothing,
       [](FontWorld& w) { CopyFont("LiberationMono-Regular.ttf", w.fonts() / "new" / "mono.ttf"); },
       lists("Liberation Mono")},
      {"a font in a sub-folder that was empty", false,
       [](FontWorld& w) { fs::create_directories(w.fonts() / "empty"); },
       [](FontWorld& w) { CopyFont("LiberationMono-Regular.ttf", w.fonts() / "empty" / "mono.ttf"); },
       lists("Liberation Mono")},
      {"a new file of conf.d naming another folder", false,
       [](FontWorld& w) { fs::create_directories(w / "conf" / "conf.d"); },
       [](FontWorld& w) {
         // The font lies outside the configured font folder, so only the new file in conf.d can
         // bring it into the listing.
         CopyFont("LiberationSerif-Regular.ttf", w / "more" / "serif.ttf");
         testsupport::WriteFile(w / "conf" / "conf.d" / "10-more.conf",
                                "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (w / "more").string() +
                                    "</dir></fontconfig>\n");
       },
       lists("Liberation Serif")},
      {"the configuration file edited", false, nothing,
       [](FontWorld& w) {
         // Copying the font alone would not show, as no configuration names this folder yet; the
         // rewritten one names it beside the usual font folder.
         CopyFont("LiberationSerif-Regular.ttf", w / "more" / "serif.ttf");
         w.WriteConfig("<dir>" + (w / "more").string() + "</dir>\n");
       },
       lists("Liberation Serif")},
      {"a configured folder that did not exist created", false,
       [](FontWorld& w) { w.WriteConfig("<dir>" + (w / "later").string() + "</dir>\n"); },
       [](FontWorld& w) { CopyFont("LiberationMono-Regular.ttf", w / "later" / "mono.ttf"); },
       lists("Liberation Mono")},
      {"another configuration file named", false,
       [](FontWorld& w) {
         // Everything the second configuration needs is in place before the first listing, so that
         // the change is the variable alone and no file is touched.
         CopyFont("LiberationSerif-Regular.ttf", w / "other" / "serif.ttf");
         w.WriteConfigAt(w / "conf" / "other.conf", (w / "other").string(), "");
       },
       [](FontWorld& w) { setenv("FONTCONFIG_FILE", (w / "conf" / "other.conf").c_str(), 1); },
       [](const fonts::FontFolderContents& c, FontWorld&) {
         // other.conf names only its own folder, so the old family must be gone: the listing is
         // replaced, not added to.
         EXPECT_TRUE(Contains(c.families, "Liberation Serif"));
         EXPECT_FALSE(Contains(c.families, "Liberation Sans"));
       }},
      {"a file added to the setting's folder", true, nothing,
       [](FontWorld& w) { CopyFont("LiberationMono-Regular.ttf", w.fonts() / "mono.ttf"); },
       lists("Liberation Mono")},
      {"a file of the setting's folder rewritten in place", true, nothing,
       [](FontWorld& w) { CopyFont("LiberationMono-Regular.ttf", w.fonts() / "sans.ttf"); },
       [](const fonts::FontFolderContents& c, FontWorld&) {
         // Overwriting a file leaves the entries of its folder as they were, so this change shows
         // only if the file itself is watched and not just the folder.
         EXPECT_TRUE(Contains(c.families, "Liberation Mono"));
         EXPECT_FALSE(Contains(c.families, "Liberation Sans"));
       }},
  };
  for (const ChangeCase& test : cases) {
    SCOPED_TRACE(test.what);
    // A new world for each case: its constructor points the variables at fresh folders, which also
    // undoes a configuration file named by the case before.
    FontWorld world;
    CopyFont("LiberationSans-Regular.ttf", world.fonts() / "sans.ttf");
    // Has to follow the construction of the world, which clears this setting.
    if (test.settingFolder) setenv(fonts::kFontFolderSetting, world.fonts().c_str(), 1);
    test.prepare(world);
    // The wait comes after the last write of the preparation; otherwise the first listing might
    // not be kept and the assertion on the cache file would fail.
    LetTheClockPass();

    const fonts::FontFolderContents first = fonts::ReadFontFolder();
    ASSERT_TRUE(Contains(first.families, "Liberation Sans"));
    const auto written = CacheFileIdentity(world.CachePath());
    ASSERT_TRUE(written) << "the listing was not kept";
    // Nothing changed: the same listing, from the cache file as it is.
    ExpectSameContents(fonts::ReadFontFolder(), first);
    EXPECT_EQ(CacheFileIdentity(world.CachePath()), written);

    test.change(world);
    // Read without waiting: a change must show at once, even where the listing is too fresh to be
    // kept.
    const fonts::FontFolderContents changed = fonts::ReadFontFolder();
    test.expect(changed, world);
    // Once the clock has passed the change, the new listing is kept.
    LetTheClockPass();
    ExpectSameContents(fonts::ReadFontFolder(), changed);
    // The path is asked for again because a case may have changed the settings it depends on. The
    // identity must differ from the first one, then stay the same through one more reading.
    const auto rewritten = CacheFileIdentity(world.CachePath());
    EXPECT_NE(rewritten, written);
    ExpectSameContents(fonts::ReadFontFolder(), changed);
    EXPECT_EQ(CacheFileIdentity(world.CachePath()), rewritten);
    unsetenv(fonts::kFontFolderSetting);
  }
}

// A cache file that is not a listing of this format is read as no cache:
// the listing is read again and the file written anew.
TEST(FontFolderCacheTest, DamagedCacheFileIsReadAgainAndReplaced) {
  QUARNEL_REQUIRE_TOOL((kLiberation / "LiberationSans-Regular.ttf").string(), "a font file of the bootstrap's packages");
  const SavedEnvironment saved({"FONTCONFIG_FILE", fonts::kFontCacheSetting, fonts::kFontFolderSetting});
  FontWorld world;
  CopyFont("LiberationSans-Regular.ttf", world.fonts() / "sans.ttf");
  LetTheClockPass();
  const fonts::FontFolderContents first = fonts::ReadFontFolder();
  // The damaged versions are cut from these bytes. Parsing them first makes sure that a later
  // refusal comes from the damage.
  const std::string good = testsupport::ReadFile(world.CachePath());
  ASSERT_TRUE(fonts::FontFolderListing::Parse(good));

  const struct {
    const char* what;
    // A std::string, so that zero bytes count: good + '\0' is one byte longer, while adding the
    // literal "\0" would add nothing.
    std::string bytes;
  } damages[] = {
      {"empty", ""},
      {"another file", "not a cache at all"},
      {"cut short", good.substr(0, good.size() / 2)},
      {"a byte too many", good + '\0'},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    testsupport::WriteFile(world.CachePath(), damage.bytes);
    LetTheClockPass();
    ExpectSameContents(fonts::ReadFontFolder(), first);
    // Equal contents alone would also result if the damaged file were ignored and left in place;
    // parsing the file shows that it was replaced.
    EXPECT_TRUE(fonts::FontFolderListing::Parse(testsupport::ReadFile(world.CachePath())));
  }

  // A cache folder that cannot be written costs only the saving.
  setenv(fonts::kFontCacheSetting, (world / "sans.ttf-is-no-folder" / "x.cache").c_str(), 1);
  // A regular file in the folder's place stops the write for every user, whereas withdrawn
  // permissions would not stop root.
  testsupport::WriteFile(world / "sans.ttf-is-no-folder", "a file where the folder would be");
  ExpectSameContents(fonts::ReadFontFolder(), first);
  // Set but empty: no cache file at all.
  setenv(fonts::kFontCacheSetting, "", 1);
  EXPECT_EQ(world.CachePath(), "");
  ExpectSameContents(fonts::ReadFontFolder(), first);
}

TEST(FontFolderCacheTest, ListingRoundTripsAndRefusesDamagedBytes) {
  testsupport::TempFolder dir("quarnel-listing");
  const fs::path file = dir / "a.ttf";
  testsupport::WriteFile(file, "font");
  fonts::FontFolderListing listing;
  listing.environment = "HOME=/h\n";
  // One stamp each for a file, a path that does not exist and a folder. The missing path is
  // stamped as well, so that its later creation can be noticed.
  listing.stamps = {{file.string(), fonts::StampPath(file.string())},
                    {(dir / "missing").string(), fonts::StampPath((dir / "missing").string())},
                    {dir.path().string(), fonts::StampPath(dir.path().string())}};
  listing.files = {file.string()};
  listing.families = {"A Family", "B"};
  EXPECT_TRUE(listing.stamps[0].second.exists);
  EXPECT_FALSE(listing.stamps[1].second.exists);
  EXPECT_TRUE(listing.stamps[2].second.folder);

  const std::string bytes = listing.Serialize();
  const std::optional<fonts::FontFolderListing> parsed = fonts::FontFolderListing::Parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Serialize(), bytes);  // every field came back
  // Nothing in the folder has changed since the stamps were taken, so the two calls differ only in
  // the environment text.
  EXPECT_TRUE(parsed->IsCurrent("HOME=/h\n"));
  EXPECT_FALSE(parsed->IsCurrent("HOME=/other\n"));

  // Cut anywhere, another format, or counts beyond the bytes: not a listing.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    // The cuts run from no bytes at all to one byte short of the whole, which was parsed above.
    EXPECT_FALSE(fonts::FontFolderListing::Parse(bytes.substr(0, cut)));
  }
  std::string otherFormat = bytes;
  // Flipping the lowest bit is sure to change the byte, whatever it holds.
  otherFormat[7] ^= 1;
  EXPECT_FALSE(fonts::FontFolderListing::Parse(otherFormat));
  fonts::FontFolderListing empty;
  std::string huge = empty.Serialize();
  // The length stays the same, so the refusal is not about a missing byte: the last four bytes,
  // read low byte first, now say 2147483647, and nothing follows them.
  huge.replace(huge.size() - 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  EXPECT_FALSE(fonts::FontFolderListing::Parse(huge));

  // A path that appears, changes or goes makes the listing stale.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"file rewritten", [&] { testsupport::WriteFile(file, "other font"); }},
      {"missing path created", [&] { testsupport::WriteFile(dir / "missing", ""); }},
      {"file removed", [&] { fs::remove(file); }},
  };
  // The changes build on one another: the file removed last is the one rewritten first. The
  // rewriting also changes its size, from 4 bytes to 10.
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    fonts::FontFolderListing current = listing;
    // Stamps the copy afresh through the reference, so that the changes of earlier rounds do not
    // already make it stale; the assertion below confirms this before the next change is made.
    for (auto& [path, stamp] : current.stamps) stamp = fonts::StampPath(path);
    ASSERT_TRUE(current.IsCurrent(listing.environment));
    change();
    EXPECT_FALSE(current.IsCurrent(listing.environment));
  }
}

TEST(FontFolderCacheTest, FolderCacheLiesBesideTheCatalogueCache) {
  const struct {
    // The extension is taken from the file name alone: the dot in "fonts.d" belongs to a folder
    // and the leading dot of ".cache" starts a name, so both paths get an empty suffix. What lies
    // between prefix and suffix depends on the environment text.
    const char* catalogue;
    const char* prefix;
    const char* suffix;
  } cases[] = {
      {"/home/u/.cache/quarnel/installed-fonts.cache", "/home/u/.cache/quarnel/installed-fonts-folder-", ".cache"},
      {"/tmp/fonts.d/cache", "/tmp/fonts.d/cache-folder-", ""},
      {"/tmp/.cache", "/tmp/.cache-folder-", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalogue);
    const std::string path = fonts::FolderCachePath(c.catalogue, "HOME=/a\n");
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(path.rfind(c.prefix, 0), 0u) << path;
    // With an empty suffix substr starts at the very end, which is allowed and gives an empty
    // string.
    EXPECT_EQ(path.substr(path.size() - std::strlen(c.suffix)), c.suffix) << path;
    EXPECT_EQ(fonts::FolderCachePath(c.catalogue, "HOME=/a\n"), path);
    EXPECT_NE(fonts::FolderCachePath(c.catalogue, "HOME=/b\n"), path);
  }
  EXPECT_EQ(fonts::FolderCachePath("", "HOME=/a\n"), "");
}

// Runs under other settings (a test's own data folder) keep listings of
// their own: going back to the first settings finds its listing as it was.
TEST(FontFolderCacheTest, ListingsOfOtherSettingsLieSideBySide) {
  QUARNEL_REQUIRE_TOOL((kLiberation / "LiberationSans-Regular.ttf").string(), "a font file of the bootstrap's packages");
  const SavedEnvironment saved(
      {"FONTCONFIG_FILE", fonts::kFontCacheSetting, fonts::kFontFolderSetting, "XDG_DATA_HOME"});
  FontWorld world;
  CopyFont("LiberationSans-Regular.ttf", world.fonts() / "sans.ttf");
  // The test creates neither data folder; the two runs differ in the value of the variable, not in
  // the fonts they can find.
  setenv("XDG_DATA_HOME", (world / "data-a").c_str(), 1);
  LetTheClockPass();
  const fonts::FontFolderContents first = fonts::ReadFontFolder();
  const std::string pathA = world.CachePath();
  const auto writtenA = CacheFileIdentity(pathA);
  ASSERT_TRUE(writtenA);

  setenv("XDG_DATA_HOME", (world / "data-b").c_str(), 1);
  ExpectSameContents(fonts::ReadFontFolder(), first);
  // The fonts come from the world's own folder, so the contents are equal, yet the listing is kept
  // under another path.
  EXPECT_NE(world.CachePath(), pathA);
  EXPECT_TRUE(CacheFileIdentity(world.CachePath()));

  setenv("XDG_DATA_HOME", (world / "data-a").c_str(), 1);
  ExpectSameContents(fonts::ReadFontFolder(), first);
  // An unchanged identity shows both that the run with the other data folder left this file alone
  // and that going back did not write it again.
  EXPECT_EQ(CacheFileIdentity(pathA), writtenA);
}

}  // namespace

// A cache file is read whole, up to a bound: a file of exactly the bound is
// read, one byte more is refused, and an empty or missing file is told apart.
TEST(FontFolderCacheTest, CacheFilesAreReadWholeUpToTheBound) {
  testsupport::TempFolder dir("quarnel-cache-read");
  const struct {
    const char* name;
    size_t bytes;
    size_t bound;
    // Whether a value comes back at all. An empty file counts as read and gives an empty string,
    // while a file over the bound gives nullopt, not its first bytes.
    bool read;
  } cases[] = {
      {"no bound", 10000, SIZE_MAX, true}, {"exactly the bound", 10000, 10000, true},
      {"one byte over", 10001, 10000, false}, {"empty", 0, 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content(c.bytes, '\0');
    // Letters that repeat every 26 bytes make lost or misplaced parts show in the comparison: byte
    // 25 is 'z', byte 26 'a' again, and byte 9999 'p'.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    const fs::path file = dir / "cache";
    testsupport::WriteFile(file, content);
    const std::optional<std::string> got = fonts::ReadCacheFile(file.string(), c.bound);
    ASSERT_EQ(got.has_value(), c.read);
    if (got) {
      EXPECT_EQ(*got, content);
    }
  }
  EXPECT_FALSE(fonts::ReadCacheFile((dir / "missing").string()));
}
