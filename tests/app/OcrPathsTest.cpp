// Where the application finds the OCR plug-in and its language data.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/PDFDocumentEx.h"
#include "tests/support/TestCommand.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, saved_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

TEST(OcrPathsTest, ThePluginNamedOrBesideTheProgramIsFound) {
  const fs::path folder = fs::temp_directory_path() / "quarnel-ocrpaths-tests";
  fs::remove_all(folder);
  fs::create_directories(folder / "tessdata");
  const fs::path plugin = folder / "libplugin.so";
  std::ofstream(plugin) << "stand-in";
  std::ofstream(folder / "tessdata" / "eng.traineddata") << "stand-in";

  struct Case {
    const char* name;
    std::string env;
    bool declined;
    bool found;
  };
  const Case cases[] = {
      {"named", plugin.string(), false, true},
      {"named but missing", (folder / "missing.so").string(), false, false},
      {"declined", plugin.string(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("QUARNEL_OCR_PLUGIN", c.env);
    PDFDocumentEx doc;
    doc.ocrDeclined = c.declined;
    std::u16string data = u"untouched", library = u"untouched";
    EXPECT_EQ(doc.GetOCRPaths(data, library), c.found);
    if (c.found) {
      EXPECT_EQ(Utf16ToUtf8(library), plugin.string());
      EXPECT_EQ(Utf16ToUtf8(data), (folder / "tessdata").string());  // the models beside the plug-in
    } else {
      EXPECT_EQ(library, u"untouched");
      EXPECT_EQ(data, u"untouched");
    }
  }
}

TEST(OcrPathsTest, TheBuiltPluginBesideTheProgramsIsFound) {
  const fs::path built = fs::path(QUARNEL_BIN_DIR) / "libquarnelocr.so";
  QUARNEL_REQUIRE_TOOL(built.string(), "the OCR plug-in (built when Tesseract is installed)");
  ScopedEnv env("QUARNEL_OCR_PLUGIN", built.string());
  PDFDocumentEx doc;
  std::u16string data, library;
  ASSERT_TRUE(doc.GetOCRPaths(data, library));
  EXPECT_EQ(Utf16ToUtf8(library), built.string());
  // Without models beside it, the system's English model.
  EXPECT_TRUE(fs::exists(fs::path(Utf16ToUtf8(data)) / "eng.traineddata"));
}

}  // namespace
