// Every PDF of the shared corpus converts into a .doc whose text survives:
// LibreOffice turns the .doc back into a PDF with the same pages (count and
// sizes), and the words that pdftotext finds in it cover the words of the
// original, counted as a multiset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

// Conversions run side by side, a few at a time.
constexpr std::size_t kParallelConversions = 4;
// Share of the original's words the round trip must keep.
constexpr double kMinWordCoverage = 0.97;
// Page sizes may differ by rounding to twips and back.
constexpr double kPageSizeTolerance = 1.0;  // points
// The most the one LibreOffice run may take (seconds); the test's own
// limit is 600.
constexpr int kLibreOfficeSeconds = 420;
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
  std::istringstream in(SpellLigatures(r.output));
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

class TextCoverageTest : public ::testing::Test {
 protected:
  // Converts every corpus PDF into out/<stem>.doc; returns the PDF of each
  // .doc written.
  std::map<fs::path, fs::path> ConvertCorpus() {
    fs::create_directories(tmp_ / "out");
    std::vector<fs::path> pdfs = CorpusFiles();
    EXPECT_FALSE(pdfs.empty());
    std::map<fs::path, fs::path> docs;
    for (std::size_t first = 0; first < pdfs.size(); first += kParallelConversions) {
      std::vector<std::pair<fs::path, std::future<Result>>> running;
      for (std::size_t i = first; i < std::min(pdfs.size(), first + kParallelConversions); ++i) {
        fs::path doc = tmp_ / "out" / (pdfs[i].stem().string() + ".doc");
        std::string cmd = Converter() + " " + Quote(pdfs[i].string()) + " " + Quote(doc.string()) + " </dev/null";
        running.emplace_back(pdfs[i], std::async(std::launch::async, e2e::RunCommand, cmd));
      }
      for (auto& [pdf, future] : running) {
        Result r = future.get();
        fs::path doc = tmp_ / "out" / (pdf.stem().string() + ".doc");
        EXPECT_EQ(r.status, 0) << pdf.filename() << ": " << r.output;
        if (r.status == 0 && fs::exists(doc)) docs[doc] = pdf;
      }
    }
    return docs;
  }

  TempFolder tmp_;
};

TEST_F(TextCoverageTest, LibreOfficeRoundTripKeepsPagesAndWords) {
  if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  auto docs = ConvertCorpus();
  ASSERT_FALSE(docs.empty());
  // One soffice run for all files, with a private profile so that parallel
  // runs do not collide. Pages with many thousands of drawing objects take
  // LibreOffice minutes: the run is bounded, and the documents go smallest
  // first, so that a slow one costs only the ones after it.
  std::vector<std::pair<std::uintmax_t, fs::path>> bySize;
  for (const auto& [doc, pdf] : docs) bySize.emplace_back(fs::file_size(doc), doc);
  std::sort(bySize.begin(), bySize.end());
  std::string cmd = "cd " + Quote(tmp_.path().string()) + " && timeout " + std::to_string(kLibreOfficeSeconds) +
                    " soffice --headless -env:UserInstallation=file://" + (tmp_ / "profile").string() +
                    " --convert-to pdf --outdir " + Quote((tmp_ / "pdf").string());
  for (const auto& entry : bySize) cmd += " " + Quote(entry.second.string());
  Result r = RunCommand(cmd);
  EXPECT_EQ(r.status, 0) << r.output;

  for (const auto& [doc, pdf] : docs) {
    SCOPED_TRACE(pdf.filename().string());
    fs::path out = tmp_ / "pdf" / (doc.stem().string() + ".pdf");
    if (!fs::exists(out)) {
      ADD_FAILURE() << "LibreOffice wrote no PDF";
      std::printf("word coverage   (none: LibreOffice wrote no PDF in time): %s\n", pdf.filename().string().c_str());
      continue;
    }

    std::vector<PageSize> want = PageSizes(pdf);
    for (PageSize& w : want) {
      if (w.width <= kMaxPageSide && w.height <= kMaxPageSide) continue;
      const double fit = std::min(kMaxPageSide / w.width, kMaxPageSide / w.height);
      w.width *= fit;
      w.height *= fit;
    }
    const std::vector<PageSize> got = PageSizes(out);
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      EXPECT_NEAR(got[i].width, want[i].width, kPageSizeTolerance);
      EXPECT_NEAR(got[i].height, want[i].height, kPageSizeTolerance);
    }

    int total = 0;
    const double coverage = Coverage(Words(pdf), Words(out), &total);
    std::printf("word coverage %6.2f%% of %6d words, %3zu/%3zu pages: %s\n", coverage * 100.0, total, got.size(),
                want.size(), pdf.filename().string().c_str());
    EXPECT_GE(coverage, kMinWordCoverage);
  }
}

}  // namespace
