// Scanned pages through the console converter with the OCR plug-in
// installed: a text page whose words are known, a photograph and a page
// that mixes a photograph with text, judged through LibreOffice and poppler
// (ocr_scans.py): word recall, no invented words on the photograph, and the
// photograph kept where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/E2eSupport.h"

namespace {

using e2e::Quote;

struct Judged {
  double recall = -1;
  int words = -1;
  int images = -1;
  double inkF1 = -1;
  bool portrait = false;
};

double Field(const std::string& json, const std::string& name) {
  const size_t at = json.find("\"" + name + "\": ");
  return at == std::string::npos ? -1 : std::stod(json.substr(at + name.size() + 4));
}

class OcrScanTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new e2e::TempFolder();
    const std::string dir = folder_->path().string();
    const std::string tool = std::string(QUARNEL_BIN_DIR) + "/quarnel-ocr-package";
    const std::string package = Package();
    ready_ = e2e::RunCommand(e2e::Python() + " " + Quote(Script()) + " make " + Quote(dir + "/scans") + " " +
                             Quote(QUARNEL_CORPUS_DIR))
                     .status == 0 &&
             e2e::RunCommand("XDG_DATA_HOME=" + Quote(dir + "/appdata") + " " + Quote(tool) + " install " +
                             Quote(package))
                     .status == 0;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    QUARNEL_REQUIRE_TOOL(Package(), "the OCR plug-in's package (built when Tesseract is installed)");
    ASSERT_TRUE(ready_) << "the scans could not be made or the plug-in not installed";
  }
  static std::string Package() { return std::string(QUARNEL_BIN_DIR) + "/../ocr/Glyphex.tar"; }
  static std::string Script() { return std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/ocr_scans.py"; }

  Judged Convert(const std::string& name) {
    const std::string dir = folder_->path().string();
    const std::string doc = dir + "/" + name + ".doc";
    const e2e::Result converted = e2e::RunCommand("OMP_THREAD_LIMIT=1 XDG_DATA_HOME=" + Quote(dir + "/appdata") + " " +
                                                  Quote(e2e::Converter()) + " " + Quote(dir + "/scans/" + name + ".pdf") +
                                                  " " + Quote(doc) + " </dev/null");
    EXPECT_EQ(converted.status, 0) << converted.output;
    std::filesystem::create_directories(folder_->path() / name);
    testsupport::ConvertWithLibreOffice(folder_->path() / name, doc, "pdf", folder_->path());
    const e2e::Result judged =
        e2e::RunCommand(e2e::Python() + " " + Quote(Script()) + " judge " + Quote(dir + "/scans") + " " + name + " " +
                        Quote(dir + "/" + name + ".pdf") + " " + Quote(QUARNEL_CORPUS_DIR));
    EXPECT_EQ(judged.status, 0) << judged.output;
    RecordProperty(name, judged.output);
    Judged j;
    j.recall = Field(judged.output, "recall");
    j.words = static_cast<int>(Field(judged.output, "words"));
    j.images = static_cast<int>(Field(judged.output, "images"));
    j.inkF1 = Field(judged.output, "ink_f1");
    j.portrait = Field(judged.output, "portrait") == 1;
    std::printf("%s: %s", name.c_str(), judged.output.c_str());
    return j;
  }

  static e2e::TempFolder* folder_;
  static bool ready_;
};

e2e::TempFolder* OcrScanTest::folder_ = nullptr;
bool OcrScanTest::ready_ = false;

TEST_F(OcrScanTest, ASkewedNoisyTextScanComesBackAsItsWords) {
  const Judged j = Convert("text");
  EXPECT_GE(j.recall, 0.85);
  // Specks are no words: not many more words than the page has.
  EXPECT_LE(j.words, 300);
}

// Orientation is told from the recognition: a page whose lines run down
// it (a quarter turn), or whose letters read with little confidence
// (upside down), is turned upright.
TEST_F(OcrScanTest, APageScannedAQuarterTurnedComesBackUpright) {
  const Judged j = Convert("turned");
  EXPECT_TRUE(j.portrait);
  EXPECT_GE(j.recall, 0.9);
}

TEST_F(OcrScanTest, APageScannedUpsideDownComesBackUpright) {
  const Judged j = Convert("upside");
  EXPECT_GE(j.recall, 0.9);
}

TEST_F(OcrScanTest, APhotographStaysThePictureItWasWithNoInventedWords) {
  const Judged j = Convert("photo");
  EXPECT_EQ(j.words, 0);
  EXPECT_GE(j.images, 1);
  EXPECT_GE(j.inkF1, 0.9);
}

TEST_F(OcrScanTest, APageMixingAPhotographWithTextKeepsBoth) {
  const Judged j = Convert("mixed");
  EXPECT_GE(j.recall, 0.6);
  EXPECT_GE(j.images, 1);
  EXPECT_GE(j.inkF1, 0.9);  // the photograph, at its place
}

}  // namespace
