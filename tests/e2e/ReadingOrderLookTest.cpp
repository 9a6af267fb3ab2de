// Reading order and look of the single-column sample PDFs after the round
// trip: the .doc the converter writes goes through LibreOffice back into a
// PDF, whose text keeps the original's word order (word bigrams) and whose
// pages, rendered at 50 dpi, look like the original's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SingleColumnCorpus.h"

namespace {

using namespace e2e;

// Share of the original's word bigrams the converted text must keep.
constexpr double kMinBigramRecall = 0.95;
// Largest share of a page's pixels (50 dpi, after a 2-pixel tolerance) that
// may differ. On this corpus the pages that convert well differ in at most
// 0.9 % of their pixels (mostly anti-aliasing and glyph-shape differences
// of substituted fonts), while a text page compared with an empty page
// differs in 2 to 4.5 %, and the same page moved down by 6 pixels (3 mm)
// in 0.7 to 3.8 %: 1 % separates a faithful page from lost or displaced
// text.
constexpr double kMaxPixelDifference = 0.01;

class ReadingOrderLookTest : public ::testing::Test {
 protected:
  // The files come from the shared round trip of the end-to-end tests.
  static void SetUpTestSuite() { *trips_ = CorpusRoundTrips(); }
  void SetUp() override {
    if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  }

  static const RoundTrip* Trip(const SingleColumnFile& file) {
    auto it = trips_->find(fs::path(file.name).stem().string());
    return it == trips_->end() ? nullptr : &it->second;
  }
  static fs::path Converted(const SingleColumnFile& file) {
    const RoundTrip* trip = Trip(file);
    return trip ? trip->renderedPdf : fs::path();
  }
  static std::string Outcome(const SingleColumnFile& file) {
    const RoundTrip* trip = Trip(file);
    return trip ? "convert " + std::to_string(trip->convertStatus) + ", LibreOffice " + trip->libreOffice
                : "not in the round trip";
  }

  // The judge's figure for one file, printed with its details.
  static double Judge(const char* what, const SingleColumnFile& file, std::string* detail) {
    const fs::path pdf = fs::path(QUARNEL_CORPUS_DIR) / file.name;
    Result r = RunCommand(Python() + " " + Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/layout_judge.py") +
                          " " + what + " " + Quote(pdf.string()) + " " + Quote(Converted(file).string()));
    *detail = r.output;
    if (r.status != 0) return -1;
    return std::strtod(r.output.c_str(), nullptr);
  }

  static std::map<std::string, RoundTrip>* trips_;
};

std::map<std::string, RoundTrip>* ReadingOrderLookTest::trips_ = new std::map<std::string, RoundTrip>;

TEST_F(ReadingOrderLookTest, ConvertedTextKeepsTheWordOrder) {
  for (const SingleColumnFile& file : SingleColumnFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(fs::exists(Converted(file))) << Outcome(file);
    std::string detail;
    const double share = Judge("order", file, &detail);
    ASSERT_GE(share, 0) << detail;
    std::printf("bigram recall %6.2f%% %s: %s", share * 100.0, file.name, detail.c_str());
    if (file.orderException != nullptr) {
      std::printf("  explained exception: %s\n", file.orderException);
      continue;
    }
    EXPECT_GE(share, kMinBigramRecall) << detail;
  }
}

TEST_F(ReadingOrderLookTest, ConvertedPagesLookLikeTheOriginal) {
  for (const SingleColumnFile& file : SingleColumnFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(fs::exists(Converted(file))) << Outcome(file);
    std::string detail;
    const double share = Judge("look", file, &detail);
    ASSERT_GE(share, 0) << detail;
    std::printf("pixel difference %6.2f%% (worst page) %s: %s", share * 100.0, file.name, detail.c_str());
    if (file.lookException != nullptr) {
      std::printf("  explained exception: %s\n", file.lookException);
      continue;
    }
    EXPECT_LE(share, kMaxPixelDifference) << detail;
  }
}

}  // namespace
