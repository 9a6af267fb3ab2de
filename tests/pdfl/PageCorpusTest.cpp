// Every page of the shared sample PDFs: boxes and rotation against pdfinfo,
// and the operators the interpreter turns into elements against an
// independent count (qpdf decodes, a small Python tokenizer counts).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Page.h"
#include "tests/pdfl/ContentTestPdf.h"
#include "tests/support/TestCommand.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

// Directory iteration has no defined order, so sorting keeps the order of the test instances
// stable between runs.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(QUARNEL_CORPUS_DIR))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Boxes hold left, bottom, right and top, the order in which ExpectBox compares them.
struct PdfInfoPage {
  std::array<double, 4> media{}, crop{};
  int rot = 0;
};

// Maps one-based page numbers to what pdfinfo reports. Each page mentioned gets an entry, so the
// map's size serves as the page count.
std::map<int, PdfInfoPage> PdfInfo(const std::string& path) {
  std::map<int, PdfInfoPage> pages;
  // Without a page range pdfinfo describes only the first page; the high last page asks for all of
  // them without knowing the count.
  std::istringstream in(RunCommand("pdfinfo -box -f 1 -l 100000 " + ShellQuote(path) + " 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    int page;
    char what[32];
    double a, b, c, d;
    // A box line yields all six values. A line such as "Page 1 rot: 90" stops after three, because
    // no numbers follow the 90, and falls through to the second pattern. The width 31 leaves room
    // for the terminator in what.
    if (std::sscanf(line.c_str(), "Page %d %31s %lf %lf %lf %lf", &page, what, &a, &b, &c, &d) == 6) {
      if (std::string(what) == "MediaBox:") pages[page].media = {a, b, c, d};
      if (std::string(what) == "CropBox:") pages[page].crop = {a, b, c, d};
    } else if (std::sscanf(line.c_str(), "Page %d rot: %lf", &page, &a) == 2) {
      pages[page].rot = static_cast<int>(a);
    }
  }
  return pages;
}

void ExpectBox(const pdfl::ASFixedRect& box, const std::array<double, 4>& expected) {
  // pdfinfo prints two decimals.
  EXPECT_NEAR(pdfl::FixedToFloat(box.left), expected[0], 0.006);
  // Rounding to two decimals can be off by 0.005; the rest of the tolerance leaves room for the
  // fixed-point conversion.
  EXPECT_NEAR(pdfl::FixedToFloat(box.bottom), expected[1], 0.006);
  EXPECT_NEAR(pdfl::FixedToFloat(box.right), expected[2], 0.006);
  EXPECT_NEAR(pdfl::FixedToFloat(box.top), expected[3], 0.006);
}

class PageCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PageCorpusTest, BoxesRotationAndOperatorCountsMatchIndependentTools) {
  const std::string path = GetParam();
  std::unique_ptr<pdfl::Document> doc;
  try {
    doc = pdfl::Document::Open(path);
  } catch (const pdfl::Error& e) {
    FAIL() << "cannot open: " << e.what();
  }
  auto info = PdfInfo(path);
  // Checked before the page loop because indexing the map with an absent page would quietly create
  // an entry of zeros.
  ASSERT_EQ(static_cast<int>(info.size()), doc->PageCount());

  std::map<int, contenttest::Counts> expected;
  {
    // The script prints four numbers for a page: its index, then the text, path and image counts.
    // Its index is looked up zero-based below, unlike pdfinfo's.
    std::istringstream in(RunCommand(
        "python3 " + ShellQuote(std::string(QUARNEL_SOURCE_DIR) + "/tests/pdfl/ContentOpCount.py") + " " +
        ShellQuote(path)));
    int page, t, p, i;
    while (in >> page >> t >> p >> i) expected[page] = contenttest::Counts{t, p, i};
  }
  // Also stops the test when the script failed and printed nothing for a document that has pages.
  ASSERT_EQ(static_cast<int>(expected.size()), doc->PageCount());

  for (int32_t n = 0; n < doc->PageCount(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    auto page = pdfl::Page::Acquire(*doc, n);
    ExpectBox(page->MediaBox(), info[n + 1].media);
    ExpectBox(page->CropBox(), info[n + 1].crop);
    EXPECT_EQ(page->Rotate(), info[n + 1].rot);

    auto content = page->AcquireContent();
    contenttest::Counts got;
    contenttest::CountContent(*content, got);
    EXPECT_EQ(got.text, expected[n].text);
    EXPECT_EQ(got.paths, expected[n].paths);
    EXPECT_EQ(got.images, expected[n].images);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PageCorpusTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "pdftex-enumerate" becomes "pdftex_enumerate". Names must
                           // stay unique: two files that differ only in punctuation would collide.
                           std::string name = std::filesystem::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
