// Every PDF of the shared corpus converts into a .doc whose content survives:
// LibreOffice turns the .doc back into a PDF with the same pages (count and
// sizes), whose words (pdftotext) cover the words of the original, counted
// as a multiset, which draws the original's images, and in which scans keep
// the text Tesseract reads in them. Files that fall short are listed with
// their figures in tests/corpus_shortfalls.tsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/Shortfalls.h"

namespace {

using namespace e2e;

// Share of the original's words the round trip must keep.
constexpr double kMinWordCoverage = 0.97;
// Share of the pages that must come out in the original's count and sizes.
constexpr double kMinPageAgreement = 1.0;
// Share of the original's image draws the converted PDF must draw.
constexpr double kMinImagesKept = 1.0;
// Share of the words Tesseract reads in a scan that the converted text must
// hold: both sides are recognised text, so some words differ.
constexpr double kMinRecognisedWords = 0.9;
// Page sizes may differ by rounding to twips and back.
constexpr double kPageSizeTolerance = 1.0;  // points
// Word's largest page side (23820 twips): larger pages are scaled down to
// fit, keeping their proportions.
constexpr double kMaxPageSide = 1191.0;  // points

struct PageSize {
  double width = 0;
  double height = 0;
};

// The page sizes pdfinfo reports for every page, as shown: a page turned
// by a quarter has its sides swapped. Empty, with a failure, when pdfinfo
// fails or reports no page.
std::vector<PageSize> PageSizes(const fs::path& pdf) {
  Result r = RunCommand("pdfinfo -f 1 -l 100000 " + Quote(pdf.string()));
  std::vector<PageSize> sizes;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    int page = 0, rotation = 0;
    PageSize s;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &s.width, &s.height) == 3) {
      sizes.push_back(s);
    } else if (std::sscanf(line.c_str(), "Page %d rot: %d", &page, &rotation) == 2 && !sizes.empty() &&
               (rotation % 180) != 0) {
      std::swap(sizes.back().width, sizes.back().height);
    }
  }
  EXPECT_EQ(r.status, 0) << "pdfinfo " << pdf << ": " << r.output;
  EXPECT_FALSE(sizes.empty()) << "pdfinfo reports no page of " << pdf;
  return r.status == 0 ? sizes : std::vector<PageSize>();
}

// Ligature characters spelt out, so that a ligature glyph and its letters
// count as the same word.
std::string SpellLigatures(std::string text) {
  static const std::pair<const char*, const char*> kLigatures[] = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
      {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"}, {"\xEF\xAC\x86", "st"},
  };
  for (const auto& [from, to] : kLigatures) {
    const std::string f(from);
    for (size_t pos = text.find(f); pos != std::string::npos; pos = text.find(f, pos)) {
      text.replace(pos, f.size(), to);
      pos += std::string(to).size();
    }
  }
  return text;
}

// The words pdftotext finds, with their counts; a failure of pdftotext
// fails the calling test.
std::map<std::string, int> Words(const fs::path& pdf) {
  Result r = RunCommand("pdftotext -q -enc UTF-8 " + Quote(pdf.string()) + " - 2>/dev/null");
  EXPECT_EQ(r.status, 0) << "pdftotext fails on " << pdf;
  std::map<std::string, int> words;
  // A no-break space separates words like any other space.
  std::string text = SpellLigatures(r.output);
  for (size_t pos = text.find("\xC2\xA0"); pos != std::string::npos; pos = text.find("\xC2\xA0", pos))
    text.replace(pos, 2, " ");
  std::istringstream in(text);
  std::string word;
  while (in >> word) ++words[word];
  return words;
}

// The share of the original's words (with their counts) found again; total
// receives the original's count.
double Coverage(const std::map<std::string, int>& original, const std::map<std::string, int>& roundTrip,
                int* total) {
  int all = 0, kept = 0;
  for (const auto& [word, count] : original) {
    all += count;
    auto it = roundTrip.find(word);
    if (it != roundTrip.end()) kept += std::min(count, it->second);
  }
  *total = all;
  return all == 0 ? 0.0 : static_cast<double>(kept) / all;
}

// The share of the original's pages that come out in their place with their
// size (scaled to Word's largest page where they are larger), against the
// larger of the two page counts, so that added pages count as well as lost
// ones. detail receives the pages that differ.
double PageAgreement(std::vector<PageSize> want, const std::vector<PageSize>& got, std::string* detail) {
  for (PageSize& w : want) {
    if (w.width <= kMaxPageSide && w.height <= kMaxPageSide) continue;
    const double fit = std::min(kMaxPageSide / w.width, kMaxPageSide / w.height);
    w.width *= fit;
    w.height *= fit;
  }
  size_t same = 0;
  std::string differ;
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (std::abs(got[i].width - want[i].width) <= kPageSizeTolerance &&
        std::abs(got[i].height - want[i].height) <= kPageSizeTolerance) {
      ++same;
    } else if (differ.size() < 200) {
      char page[96];
      std::snprintf(page, sizeof page, " p%zu %.1fx%.1f for %.1fx%.1f", i + 1, got[i].width, got[i].height,
                    want[i].width, want[i].height);
      differ += page;
    }
  }
  *detail = std::to_string(got.size()) + "/" + std::to_string(want.size()) + " pages" +
            (differ.empty() ? "" : ", sizes differ:" + differ);
  const size_t pages = std::max(got.size(), want.size());
  return pages == 0 ? 0.0 : static_cast<double>(same) / pages;
}

// The round trips LibreOffice laid out; files it could not lay out in time
// are judged on the .doc by CorpusConvertTest, and a failed conversion or
// LibreOffice run fails the calling test.
std::vector<std::pair<std::string, RoundTrip>> RenderedTrips() {
  const auto trips = CorpusRoundTrips();
  EXPECT_EQ(trips.size(), CorpusFiles().size()) << "the corpus round trip did not run";
  std::vector<std::pair<std::string, RoundTrip>> rendered;
  for (const auto& [name, trip] : trips) {
    EXPECT_TRUE(trip.Converted()) << name << ": " << trip.convertMessage;
    if (!trip.Converted() || trip.libreOffice == "timeout") continue;
    EXPECT_TRUE(trip.Rendered()) << name << ": LibreOffice " << trip.libreOffice;
    if (trip.Rendered()) rendered.emplace_back(name, trip);
  }
  return rendered;
}

// Pages, page sizes and words of every corpus PDF after the round trip
// through the .doc and LibreOffice (the shared conversions of the
// end-to-end tests). Files without words are judged by their look
// (ReadingOrderLookTest) and, for scans, by their recognised text below.
TEST(TextCoverageTest, LibreOfficeRoundTripKeepsPagesAndWords) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
  testsupport::ShortfallTable shortfalls({"pages", "words"});
  for (const auto& [name, trip] : RenderedTrips()) {
    SCOPED_TRACE(name);
    std::string pages;
    shortfalls.Judge(name, "pages", PageAgreement(PageSizes(trip.pdf), PageSizes(trip.renderedPdf), &pages),
                     kMinPageAgreement, pages);
    int total = 0;
    const double coverage = Coverage(Words(trip.pdf), Words(trip.renderedPdf), &total);
    if (total == 0) {
      std::printf("%-16s no words in the original: %s\n", "words", name.c_str());
      continue;
    }
    shortfalls.Judge(name, "words", coverage, kMinWordCoverage, std::to_string(total) + " words");
  }
  shortfalls.ExpectEveryRowJudged();
}

// The images the original draws, drawn again in LibreOffice's PDF of the
// .doc (both counted by pdfimages).
TEST(TextCoverageTest, LibreOfficeRoundTripKeepsTheImages) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
  testsupport::ShortfallTable shortfalls({"images"});
  int judged = 0;
  for (const auto& [name, trip] : RenderedTrips()) {
    SCOPED_TRACE(name);
    const Judgement j = Judge("images", trip.pdf, trip.renderedPdf);
    if (j.nothing) continue;
    ++judged;
    EXPECT_TRUE(j.ok) << j.output;
    if (j.ok) shortfalls.Judge(name, "images", j.figure(), kMinImagesKept, j.output);
  }
  EXPECT_GT(judged, 0);
  shortfalls.ExpectEveryRowJudged();
}

// Scans, files without words that draw images, go through OCR: the words
// Tesseract reads in the original's pages must be found in the converted
// text. Pictures in which Tesseract reads nothing are judged by their look.
TEST(TextCoverageTest, ScansKeepTheTextTesseractReads) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
  QUARNEL_REQUIRE_TOOL("/usr/bin/tesseract", "Tesseract");
  testsupport::ShortfallTable shortfalls({"ocr"});
  int scans = 0;
  for (const auto& [name, trip] : RenderedTrips()) {
    SCOPED_TRACE(name);
    int total = 0;
    Coverage(Words(trip.pdf), {}, &total);
    if (total > 0) continue;
    const Judgement images = Judge("images", trip.pdf, trip.renderedPdf);
    if (images.nothing) continue;
    ++scans;
    const Judgement j = Judge("ocr", trip.pdf, trip.renderedPdf);
    if (j.nothing) {
      std::printf("%-16s nothing Tesseract reads: %s\n", "ocr", name.c_str());
      continue;
    }
    EXPECT_TRUE(j.ok) << j.output;
    if (j.ok) shortfalls.Judge(name, "ocr", j.figure(), kMinRecognisedWords, j.output);
  }
  EXPECT_GT(scans, 0);
  shortfalls.ExpectEveryRowJudged();
}

}  // namespace
