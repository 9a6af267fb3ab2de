// PDFDocument::ReadPage: page geometry, scale, the index checks, the
// auto-rotation rule, and the walk's counts on the sample PDFs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pdfreader/PDFDocument.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestPdf.h"

namespace {

// One-page PDFs with chosen page boxes are written to a temporary folder and read back to check
// the geometry that ReadPage returns and stores in the document. Page sizes come out at 20 units
// per point, reduced by doc.scale when a page is too large. Other tests cover rejected page
// indexes and the pure rotation rule. The last one walks sample files and compares the counters of
// each page with the rows printed by a separate script.
std::string WriteOnePage(const std::string& name, const std::string& pageExtra, const std::string& content = "") {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R " + pageExtra + " /Resources << >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  return testsupport::WriteTempFile("quarnel-readpage-tests", name, testsupport::BuildPdf(objs));
}

TEST(ReadPageTest, PageSizeScaleAndRotation) {
  struct Case {
    const char* name;
    std::string page;
    int32_t width, height;
    double scale;
  };
  // Letter is 612 * 20 = 12240 by 792 * 20 = 15840. The large page would be 24480 x 31680, so its
  // height is held to 23820 and its width shrinks by the same factor to 18406. Rotation swaps the
  // sides, and the crop box of 300 x 400 points gives 6000 x 8000.
  const Case cases[] = {
      {"letter", "/MediaBox [0 0 612 792]", 12240, 15840, 1.0},
      {"large", "/MediaBox [0 0 1224 1584]", 18406, 23820, 23820.0 / 31680.0},
      {"rotated", "/MediaBox [0 0 612 792] /Rotate 90", 15840, 12240, 1.0},
      {"cropped", "/MediaBox [0 0 612 792] /CropBox [100 100 400 500]", 6000, 8000, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(WriteOnePage(std::string(c.name) + ".pdf", c.page, "0 0 1 1 re f")));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(doc.ReadPage(0, &w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_DOUBLE_EQ(doc.scale, c.scale);
    EXPECT_EQ(doc.walkCounters.paths, 1);
    // The page box's top left corner maps to (0, 0) through docMatrix.
    pdfl::ASFixedPoint origin = pdfl::ASFixedMatrixTransform(doc.docMatrix, {doc.pageBox.left, doc.pageBox.top});
    // The cropped case is the telling one: its corner is at (100, 500) points, so the matrix must
    // take out that offset exactly.
    EXPECT_EQ(origin, (pdfl::ASFixedPoint{0, 0}));
  }
}

TEST(ReadPageTest, IndexOutsideTheDocumentFailsWithDefaultSize) {
  PDFDocument doc;
  // Zeros beforehand show that the failing call itself fills in the default size.
  int32_t w = 0, h = 0;
  EXPECT_FALSE(doc.ReadPage(0, &w, &h));  // no document
  EXPECT_EQ(w, 11520);
  EXPECT_EQ(h, 15840);
  ASSERT_TRUE(doc.Open(WriteOnePage("one.pdf", "/MediaBox [0 0 612 792]")));
  EXPECT_FALSE(doc.ReadPage(1, &w, &h));
  EXPECT_FALSE(doc.ReadPage(-1, &w, &h));
  // Bad indexes are turned away before a reading pass is counted, and the document stays usable
  // for the valid read below.
  EXPECT_EQ(doc.readPasses, 0);
  EXPECT_TRUE(doc.ReadPage(0, &w, &h));
}

TEST(ReadPageTest, AutoRotationRule) {
  struct Case {
    int32_t total, v1, v2, angle;
  };
  // Seven of ten is enough for a turn and six is not. A total of one gives no turn even when it is
  // unanimous, and a total of zero is accepted. With 3 and 3 of 4 both reach the share, and the
  // first one wins.
  const Case cases[] = {
      {10, 8, 0, 90}, {10, 7, 0, 90}, {10, 6, 4, 0}, {10, 0, 8, -90}, {10, 4, 4, 0}, {1, 1, 0, 0}, {0, 0, 0, 0},
      {4, 3, 3, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.v1) + " " + std::to_string(c.v2));
    EXPECT_EQ(AutoRotationAngle(c.total, c.v1, c.v2), c.angle);
  }
}

// Every sample opens, and every page's walk counts what the independent
// tokenizer counts; the tokenizer must give one row per page.
TEST(ReadPageTest, WalkCountsMatchIndependentCountOnSamples) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARNEL_CORPUS_DIR)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    ++files;
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(path));
    int status = -1;
    std::istringstream rows(testsupport::RunCommand(testsupport::Python() + std::string(" ") +
                                                        testsupport::ShellQuote(std::string(QUARNEL_SOURCE_DIR) +
                                                                                "/tests/pdfl/ContentOpCount.py") +
                                                        " " + testsupport::ShellQuote(path),
                                                    &status));
    ASSERT_EQ(status, 0) << "ContentOpCount.py fails";
    int pages = 0;
    // Each row holds four integers, and the loop ends at the first one that cannot be read in
    // full. A garbled row therefore shows up as a missing page in the comparison after the loop.
    for (int page, t, pa, im; rows >> page >> t >> pa >> im; ++pages) {
      SCOPED_TRACE(page);
      ASSERT_EQ(page, pages) << "rows out of page order";
      // One document serves all its pages, so the counters must start afresh with each read.
      ASSERT_TRUE(doc.ReadPage(page));
      EXPECT_EQ(doc.walkCounters.textRuns, t);
      EXPECT_EQ(doc.walkCounters.paths, pa);
      EXPECT_EQ(doc.walkCounters.images, im);
    }
    EXPECT_EQ(pages, doc.pageCount) << "the tokenizer counted another number of pages";
  }
  // Without this an empty sample folder would let the test pass with nothing checked.
  EXPECT_GT(files, 0);
}

}  // namespace
