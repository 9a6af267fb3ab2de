// Optional content: the page reading and the page rasterisation leave out
// what the document's default configuration hides, word for word as
// pdftotext reads the page and pixel for pixel as pdftoppm draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/PDFDocument.h"
#include "platform/image/Image.h"
#include "tests/support/OptionalContentPdf.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::OptionalContentConfig;

// Each entry drives both tests, and its name goes into the failure trace, so a report tells which
// way of hiding went wrong.
struct ConfigCase {
  const char* name;
  OptionalContentConfig config;
};
const ConfigCase kConfigs[] = {
    {"OFF list", OptionalContentConfig::kOffList},
    {"BaseState OFF with an ON list", OptionalContentConfig::kBaseStateOff},
};

// Walks the tree depth first and appends to runs, without clearing it. The pointers are not owned:
// they are valid only while the domain keeps its objects.
void CollectRuns(const PDFObjectDomain& domain, std::vector<const PDFTextRun*>& runs) {
  for (const auto& child : domain.objects) {
    // A removed domain is skipped before the recursion, so everything below it is left out too.
    if (!child || child->removed) continue;
    if (child->GetType() == PDFOBJ_DOMAIN) CollectRuns(static_cast<const PDFObjectDomain&>(*child), runs);
    if (child->GetType() == PDFOBJ_TEXTRUN) runs.push_back(static_cast<const PDFTextRun*>(child.get()));
  }
}

// The page's characters in the order they were read, as UTF-8 (the fixture
// is ASCII).
std::string ReadText(PDFDocument& doc) {
  std::vector<const PDFTextRun*> runs;
  CollectRuns(doc.pageDomain, runs);
  // The walk yields tree order, which need not be the order of creation. The stable sort keeps
  // tree order between runs with equal ids.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const PDFTextRun* a, const PDFTextRun* b) { return a->creationId < b->creationId; });
  std::string text;
  // Runs are joined without a separator, so callers search this text for substrings instead of
  // splitting it into words. Other characters become '?' and cannot match a fixture word by
  // accident.
  for (const PDFTextRun* r : runs)
    for (char16_t c : r->text) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

// Splits at any whitespace, which includes the form feed that pdftotext puts after a page.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(OptionalContentTest, ReadingShowsWhatTheViewerShows) {
  testsupport::TempFolder tmp("quarnel-oc");
  for (const ConfigCase& c : kConfigs) {
    SCOPED_TRACE(c.name);
    const auto pdf = tmp / "oc.pdf";
    testsupport::WriteFile(pdf, testsupport::OptionalContentPdf(c.config));
    const std::vector<std::string> judged =
        Words(testsupport::RunCommand("pdftotext -q " + testsupport::ShellQuote(pdf.string()) + " - "));
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(doc.ReadPage(0, &w, &h));
    const std::string ours = ReadText(doc);
    // The fixture's own expectations, so that the judge and the reader
    // cannot agree on a wrong page.
    for (const std::string& word : testsupport::OptionalContentShownWords()) {
      // The judge must have the word as a whole, while ours may have it inside longer text, since
      // neighbouring runs are joined.
      EXPECT_NE(std::find(judged.begin(), judged.end(), word), judged.end()) << "pdftotext lacks " << word;
      EXPECT_NE(ours.find(word), std::string::npos) << word << " not read; read: " << ours;
    }
    // Here the substring search is the stricter one: a hidden word fails the test even when it is
    // glued to other text.
    for (const std::string& word : testsupport::OptionalContentHiddenWords()) {
      EXPECT_EQ(std::find(judged.begin(), judged.end(), word), judged.end()) << "pdftotext shows " << word;
      EXPECT_EQ(ours.find(word), std::string::npos) << word << " read; read: " << ours;
    }
    // This goes one way: everything pdftotext prints must have been read, but additional text of
    // ours is caught only by the hidden words above.
    for (const std::string& word : judged) EXPECT_NE(ours.find(word), std::string::npos) << word;
  }
}

TEST(OptionalContentTest, RasterisedPageHidesWhatTheViewerHides) {
  testsupport::TempFolder tmp("quarnel-oc");
  constexpr int kDpi = 36;
  for (const ConfigCase& c : kConfigs) {
    SCOPED_TRACE(c.name);
    const auto pdf = tmp / "oc.pdf";
    testsupport::WriteFile(pdf, testsupport::OptionalContentPdf(c.config));
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    // Whole, and stripped of its text as the rasterisation of crowded pages
    // draws it.
    std::optional<PDFDocument::StrippedPage> stripped = doc.CreateStrippedPageDocument(0, true, true, false, false);
    ASSERT_TRUE(stripped);
    // The null entry asks for the document's own page. The other points into the optional, which
    // has to outlive the loop.
    const PDFDocument::StrippedPage* pages[] = {nullptr, &*stripped};
    for (const PDFDocument::StrippedPage* page : pages) {
      SCOPED_TRACE(page ? "stripped" : "whole");
      auto image = imaging::Image::FromPackedDib(doc.DrawPageToMemory(page, 0, nullptr, kDpi, false, true, 0));
      ASSERT_TRUE(image);
      const int height = image->GetHeight();
      // Mean darkness (0 white .. 255 black) of an area given in points.
      auto darkness = [&](const testsupport::PdfArea& a) {
        // At 36 dpi k is 0.5. An area from 100 to 200 points gives pixels 51 to 98: the inset
        // leaves out the edges, which may be only partly covered.
        const double k = kDpi / 72.0;
        long sum = 0, n = 0;
        for (int y = static_cast<int>(a.bottom * k) + 1; y < static_cast<int>(a.top * k) - 1; ++y)
          for (int x = static_cast<int>(a.left * k) + 1; x < static_cast<int>(a.right * k) - 1; ++x, ++n)
            sum += 255 - image->GetPixelColor(x, y < height ? y : height - 1).red;  // rows bottom-up
        // An area with no pixel left after the inset counts as white, which also avoids a division
        // by zero.
        return n ? sum / n : 0;
      };
      // The limits leave a little room for rounding: hidden areas must be almost pure white, the
      // shown box almost pure black.
      EXPECT_LT(darkness(testsupport::kHiddenBarArea), 5);
      EXPECT_LT(darkness(testsupport::kHiddenImageArea), 5);
      EXPECT_GT(darkness(testsupport::kShownBoxArea), 250);
    }
    // pdftoppm draws the same page as the rasteriser does.
    const std::string ppm =
        testsupport::RunCommand("pdftoppm -q -hide-annotations -aa no -aaVector no -gray -r " + std::to_string(kDpi) + " " +
                                testsupport::ShellQuote(pdf.string()) + " | " + testsupport::Python() +
                                " -c \"import sys; d=sys.stdin.buffer.read(); print(sum(b < 128 for b in "
                                "d[d.index(b'255\\n') + 4:]))\"");
    auto ours = imaging::Image::FromPackedDib(doc.DrawPageToMemory(nullptr, 0, nullptr, kDpi, false, true, 0));
    ASSERT_TRUE(ours);
    // Counts with the threshold of the Python script, which skips the header through its 255 line
    // and then takes each byte as one gray pixel.
    long dark = 0;
    for (int y = 0; y < ours->GetHeight(); ++y)
      for (int x = 0; x < ours->GetWidth(); ++x) dark += ours->GetPixelColor(x, y).red < 128;
    // std::stol throws on an empty string, so a pipeline without output becomes -1, which no page
    // with more than 9 dark pixels matches.
    const long judged = std::stol(ppm.empty() ? "-1" : ppm);
    // The two rasterisers may differ by 5 percent plus 10 pixels: a count of 2000 allows 110
    // either way.
    EXPECT_NEAR(dark, judged, judged / 20 + 10);
  }
}

}  // namespace
