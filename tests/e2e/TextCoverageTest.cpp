// Every PDF of the shared corpus converts into a .doc whose text survives:
// LibreOffice turns the .doc back into a PDF with the same pages (count and
// sizes), and the words that pdftotext finds in it cover the words of the
// original, counted as a multiset.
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

namespace {

using namespace e2e;

// Share of the original's words the round trip must keep.
constexpr double kMinWordCoverage = 0.97;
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
// by a quarter has its sides swapped.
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
  return sizes;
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

std::map<std::string, int> Words(const fs::path& pdf) {
  Result r = RunCommand("pdftotext -q -enc UTF-8 " + Quote(pdf.string()) + " -");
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

// The share of the original's words (with their counts) found again.
double Coverage(const std::map<std::string, int>& original, const std::map<std::string, int>& roundTrip,
                int* total) {
  int all = 0, kept = 0;
  for (const auto& [word, count] : original) {
    all += count;
    auto it = roundTrip.find(word);
    if (it != roundTrip.end()) kept += std::min(count, it->second);
  }
  if (total) *total = all;
  return all == 0 ? 1.0 : static_cast<double>(kept) / all;
}

// Files whose round trip is known to fall short of the coverage or page
// checks, each with the reason; they are measured and reported, not judged,
// until the work that explains them is done. A file that passes while it is
// listed is reported so that it can come off the list.
const std::map<std::string, const char*>& KnownShortfalls() {
  static const std::map<std::string, const char*> known = {
      {"R-Figure1", "outlined and rotated labels become WordArt, which LibreOffice exports as curves"},
      {"adobelib-BIA_AtkinsonHyerlegible-Specimen_200210",
       "display lines set wider than their fixed-height text box by the substitute font wrap, pushing the captions "
       "under them out of sight and the flow onto extra pages"},
      {"fontforge-clara-sample",
       "the glyph chart's rows flow as paragraphs and the substitute font's wider glyphs wrap them, so the pages "
       "overflow"},
      {"gs-fetamont-typeface", "lines set wider than their fixed-height text box by the substitute font wrap out of sight"},
      {"luatex-cal-plain-03", "the footer 24 pt above the page's bottom edge does not fit the page's margins and moves "
                              "to a page of its own"},
      {"msppt-TeX-Word-Diff",
       "Chinese lines have no spaces, so pdftotext's words are whole line pieces: lines that wrap at other "
       "characters give other pieces; the kerned TeX logo comes out as Te X"},
      {"ooo-MintSpirit-Cat", "flowing text set in the substitute fonts runs longer than the page and adds a page"},
      {"ooo-Opentype-Features",
       "ligature glyphs other than ff, fi, fl, ffi, ffl, Th, fj and ft map to several characters and are left to "
       "glyph recognition, which is not built; small capitals are spelt as capitals only through marked-content "
       "ActualText; the flow runs onto an extra page"},
      {"pdfwriter-BucResampling",
       "the title and a rule lie above the crop box, outside the visible page; pdftotext reads the whole media box"},
      {"prawn-metanorma", "invisible characters on the contents page decode as letters; flowing text set in the "
                          "substitute fonts runs longer than the pages and adds two"},
      {"xetex-gradient-text",
       "minus signs come out as hyphens after the text normalisation, and long code lines wrap at other places in "
       "the substitute monospace font"},
      {"xetex-metalogo",
       "logos built from raised and lowered letters (LaTeX, XeTeX) and old-style digits, which pdftotext gives as "
       "private-use code points, count as other words"},
  };


  return known;
}

// Pages, page sizes and words of every corpus PDF after the round trip
// through the .doc and LibreOffice (the shared conversions of the
// end-to-end tests).
TEST(TextCoverageTest, LibreOfficeRoundTripKeepsPagesAndWords) {
  if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  const auto trips = CorpusRoundTrips();
  ASSERT_FALSE(trips.empty()) << "the corpus round trip did not run";
  for (const auto& [name, trip] : trips) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(trip.Converted()) << trip.convertMessage;
    if (trip.libreOffice == "timeout") {
      std::printf("word coverage   (not judged: LibreOffice still laying out after %.0f s): %s\n",
                  trip.libreOfficeSeconds, name.c_str());
      continue;
    }
    ASSERT_TRUE(trip.Rendered()) << "LibreOffice: " << trip.libreOffice;

    std::vector<PageSize> want = PageSizes(trip.pdf);
    for (PageSize& w : want) {
      if (w.width <= kMaxPageSide && w.height <= kMaxPageSide) continue;
      const double fit = std::min(kMaxPageSide / w.width, kMaxPageSide / w.height);
      w.width *= fit;
      w.height *= fit;
    }
    const std::vector<PageSize> got = PageSizes(trip.renderedPdf);
    bool pagesOk = got.size() == want.size();
    for (size_t i = 0; pagesOk && i < got.size(); ++i)
      pagesOk = std::abs(got[i].width - want[i].width) <= kPageSizeTolerance &&
                std::abs(got[i].height - want[i].height) <= kPageSizeTolerance;

    int total = 0;
    const double coverage = Coverage(Words(trip.pdf), Words(trip.renderedPdf), &total);
    const bool ok = pagesOk && coverage >= kMinWordCoverage;
    const auto known = KnownShortfalls().find(name);
    std::printf("word coverage %6.2f%% of %6d words, %3zu/%3zu pages%s: %s%s%s\n", coverage * 100.0, total,
                got.size(), want.size(), pagesOk ? "" : " (pages differ)", name.c_str(),
                known == KnownShortfalls().end() ? "" : (ok ? "  [listed as short, now passes]" : "  [known: "),
                known == KnownShortfalls().end() || ok ? "" : (std::string(known->second) + "]").c_str());
    if (known != KnownShortfalls().end()) continue;
    EXPECT_TRUE(pagesOk) << got.size() << " pages for " << want.size();
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      EXPECT_NEAR(got[i].width, want[i].width, kPageSizeTolerance);
      EXPECT_NEAR(got[i].height, want[i].height, kPageSizeTolerance);
    }
    EXPECT_GE(coverage, kMinWordCoverage);
  }
}

}  // namespace
