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
    dir_ = fs::temp_directory_path() / ("quarnel-fonts-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    setenv(fonts::kFontFolderSetting, dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(fonts::kFontFolderSetting);
    fs::remove_all(dir_);
  }
  void AddFont(const std::string& name) {
    const fs::path source = fs::path(kLiberation) / name;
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
  EXPECT_EQ(files[0], (dir_ / "LiberationSans-Regular.ttf").string());
  EXPECT_EQ(files[1], (dir_ / "readme.txt").string());
}

TEST_F(FontFolderTest, FamiliesIncludeServedWindowsNames) {
  AddFont("LiberationSans-Regular.ttf");
  AddFont("LiberationMono-Regular.ttf");
  std::ofstream(dir_ / "broken.ttf") << "not a font";
  const std::vector<std::string> families = fonts::ListFontFamilies();
  EXPECT_TRUE(Contains(families, "Liberation Sans"));
  EXPECT_TRUE(Contains(families, "Arial"));
  EXPECT_TRUE(Contains(families, "Liberation Mono"));
  EXPECT_TRUE(Contains(families, "Courier New"));
  EXPECT_FALSE(Contains(families, "Times New Roman"));  // its source is not in the folder
}

TEST_F(FontFolderTest, EmptyFolderHasNoFamilies) {
  EXPECT_TRUE(fonts::ListFontFiles().empty());
  EXPECT_TRUE(fonts::ListFontFamilies().empty());
}

TEST(ServedWindowsName, MapsMetricCompatibleFamiliesPerStyle) {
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
    std::optional<fonts::ServedFontName> served = fonts::ServedWindowsName(c.family, c.bold, c.italic);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->family, c.windowsFamily);
    EXPECT_EQ(served->fullName, c.fullName);
    EXPECT_EQ(served->postScriptName, c.postScriptName);
  }
  EXPECT_FALSE(fonts::ServedWindowsName("DejaVu Sans", false, false));
  EXPECT_FALSE(fonts::ServedWindowsName("liberation sans", false, false));  // exact names only
  EXPECT_EQ(fonts::ServedWindowsFamily("Carlito").value_or(""), "Calibri");
}

}  // namespace
