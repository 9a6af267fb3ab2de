/*
 * Tests how font files and families are listed from a folder named by an environment variable, and
 * how family names are matched to the Windows names they are served under. The folder tests share
 * a fixture that points the variable at a fresh folder before each test and clears it afterwards,
 * so the listing calls see just what the test put there. The lookup tests are tables of names and
 * style flags with the answers expected for them.
 */
#include "platform/fonts/FontFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation";

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A font folder of its own for one test, named by the setting while the
// test runs.
class FontFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process reuse the same path, one after the other.
    dir_ = fs::temp_directory_path() / ("quarnel-fonts-" + std::to_string(::getpid()));
    // A run that ended before TearDown may have left files here, and they would upset the exact
    // counts below.
    fs::remove_all(dir_);
    // Creates the missing parent as well, so one call gives the font folder and a sub-folder in
    // it.
    fs::create_directories(dir_ / "sub");
    // The last argument replaces any value the environment already holds. The variable belongs to
    // the whole process, so it must be set before the listing functions are called.
    setenv(fonts::kFontFolderSetting, dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(fonts::kFontFolderSetting);
    fs::remove_all(dir_);
  }
  void AddFont(const std::string& name) {
    const fs::path source = fs::path(kLiberation) / name;
    // Stands before the copy because copy_file throws when its source is missing.
    QUARNEL_REQUIRE_TOOL(source.string(), "a font file of the bootstrap's packages");
    fs::copy_file(source, dir_ / name);
  }
  fs::path dir_;
};

TEST_F(FontFolderTest, ListsFilesOfTheSettingFolderOnly) {
  AddFont("LiberationSans-Regular.ttf");
  std::ofstream(dir_ / "readme.txt") << "not a font";
  std::ofstream(dir_ / "sub" / "hidden.ttf") << "in a sub-folder";
  const std::vector<std::string> files = fonts::ListFontFiles();
  ASSERT_EQ(files.size(), 2u);  // folders are left out, other files are not
  // Checking by index also fixes the order: "L" sorts before "r". The entries are full paths, not
  // bare file names.
  EXPECT_EQ(files[0], (dir_ / "LiberationSans-Regular.ttf").string());
  EXPECT_EQ(files[1], (dir_ / "readme.txt").string());
}

TEST_F(FontFolderTest, FamiliesIncludeServedWindowsNames) {
  AddFont("LiberationSans-Regular.ttf");
  AddFont("LiberationMono-Regular.ttf");
  // A file that cannot be read as a font must not keep the families of its neighbours from being
  // listed.
  std::ofstream(dir_ / "broken.ttf") << "not a font";
  const std::vector<std::string> families = fonts::ListFontFamilies();
  EXPECT_TRUE(Contains(families, "Liberation Sans"));
  EXPECT_TRUE(Contains(families, "Arial"));
  EXPECT_TRUE(Contains(families, "Liberation Mono"));
  EXPECT_TRUE(Contains(families, "Courier New"));
  EXPECT_FALSE(Contains(families, "Times New Roman"));  // its source is not in the folder
}

TEST_F(FontFolderTest, EmptyFolderHasNoFamilies) {
  // SetUp has already made the sub-folder, so the folder counts as empty although it has an entry.
  EXPECT_TRUE(fonts::ListFontFiles().empty());
  EXPECT_TRUE(fonts::ListFontFamilies().empty());
}

TEST(ServedWindowsNames, MapsMetricCompatibleFamiliesPerStyle) {
  // The PostScript names follow no single pattern (ArialMT, but Calibri and ArialNarrow-Bold), so
  // each row spells out all three names.
  struct Case {
    const char* family;
    bool bold, italic;
    const char* windowsFamily;
    const char* fullName;
    const char* postScriptName;
  } cases[] = {
      {"Liberation Sans", false, false, "Arial", "Arial", "ArialMT"},
      {"Liberation Sans", true, false, "Arial", "Arial Bold", "Arial-BoldMT"},
      {"Liberation Serif", true, true, "Times New Roman", "Times New Roman Bold Italic",
       "TimesNewRomanPS-BoldItalicMT"},
      {"Liberation Mono", false, true, "Courier New", "Courier New Italic", "CourierNewPS-ItalicMT"},
      {"Liberation Sans Narrow", true, false, "Arial Narrow", "Arial Narrow Bold", "ArialNarrow-Bold"},
      {"Carlito", false, false, "Calibri", "Calibri", "Calibri"},
      {"Caladea", false, true, "Cambria", "Cambria Italic", "Cambria-Italic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
    const std::vector<fonts::ServedFontName> served = fonts::ServedWindowsNames(c.family, c.bold, c.italic);
    // Stops the test here, because served[0] below must not be read from an empty list.
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].family, c.windowsFamily);
    EXPECT_EQ(served[0].fullName, c.fullName);
    EXPECT_EQ(served[0].postScriptName, c.postScriptName);
    EXPECT_EQ(served[0].localFaceName, "");
  }
  EXPECT_TRUE(fonts::ServedWindowsNames("DejaVu Sans", false, false).empty());
  EXPECT_TRUE(fonts::ServedWindowsNames("liberation sans", false, false).empty());  // exact names only
  EXPECT_EQ(fonts::ServedWindowsFamily("Carlito").value_or(""), "Calibri");
}

// One Noto CJK face serves every Windows family of its script and style,
// upright only, each with its name in its own script and a Western family
// for its Latin letters.
TEST(ServedWindowsNames, NotoCjkFacesServeTheEastAsianFamilies) {
  struct Case {
    const char* family;
    bool bold;
    std::vector<std::string> windowsFamilies;
  } cases[] = {
      {"Noto Serif CJK SC", false, {"SimSun", "NSimSun", "FangSong", "KaiTi"}},
      {"Noto Sans CJK SC", true, {"SimHei", "Microsoft YaHei", "DengXian"}},
      {"Noto Serif CJK TC", false, {"MingLiU", "PMingLiU"}},
      {"Noto Serif CJK JP", false, {"MS Mincho", "MS PMincho"}},
      {"Noto Sans CJK JP", false, {"MS Gothic", "MS PGothic", "Meiryo", "Yu Gothic"}},
      {"Noto Serif CJK KR", true, {"Batang"}},
      {"Noto Sans CJK KR", false, {"Gulim", "Dotum", "Malgun Gothic"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    std::vector<std::string> got;
    for (const fonts::ServedFontName& n : fonts::ServedWindowsNames(c.family, c.bold, false)) {
      got.push_back(n.family);
      EXPECT_FALSE(n.localFaceName.empty()) << n.family;
      EXPECT_EQ(n.fullName, n.family + (c.bold ? " Bold" : ""));
    }
    // Compares the order as well as the names, so a reordered list fails too.
    EXPECT_EQ(got, c.windowsFamilies);
    EXPECT_TRUE(fonts::ServedWindowsNames(c.family, c.bold, true).empty());
  }
  const std::vector<fonts::ServedFontName> sans = fonts::ServedWindowsNames("Noto Sans CJK SC", false, false);
  ASSERT_EQ(sans.size(), 3u);
  // Index 2 relies on the order in the table above: SimHei, Microsoft YaHei, DengXian.
  EXPECT_EQ(sans[2].postScriptName, "DengXian-Regular");
  EXPECT_EQ(sans[2].localFaceName, "\u7B49\u7EBF");  // as PowerPoint names it in a PDF
}

// The rows show that case and blanks do not matter, that full-width and local-script names are
// found, and that the Noto family which serves a Windows name is not itself a match.
TEST(FindEastAsianFamily, ByWindowsOrLocalNameWithItsWesternFamily) {
  struct Case {
    const char* name;
    const char* windowsFamily;  // null: not an East Asian family
    const char* westernFamily;
  } cases[] = {
      {"SimSun", "SimSun", "Times New Roman"},
      {"simsun", "SimSun", "Times New Roman"},
      {"MicrosoftYaHei", "Microsoft YaHei", "Arial"},
      {"\u7B49\u7EBF", "DengXian", "Arial"},
      {"\uFF2D\uFF33\u30B4\u30B7\u30C3\u30AF", "MS Gothic", "Courier New"},  // blanks ignored
      {"MS PMincho", "MS PMincho", "Times New Roman"},
      {"MalgunGothic", "Malgun Gothic", "Arial"},
      {"Arial", nullptr, nullptr},
      {"Noto Sans CJK SC", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fonts::EastAsianFamily> found = fonts::FindEastAsianFamily(c.name);
    if (c.windowsFamily == nullptr) {
      EXPECT_FALSE(found);
      // The expected names are null in these rows and must not reach the string comparisons below.
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowsFamily, c.windowsFamily);
    EXPECT_EQ(found->westernFamily, c.westernFamily);
  }
}

}  // namespace
