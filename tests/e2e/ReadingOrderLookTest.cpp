// Reading order and look after the round trip: the .doc the converter
// writes goes through LibreOffice back into a PDF. On the single-column
// sample PDFs its text keeps the original's word order (word bigrams); on
// every sample its pages, rendered at 40 dpi, hold the original's ink (F1 of
// ink pixels matched within one pixel), so that a blank, shifted or lost
// page fails whether or not the file has words.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SingleColumnCorpus.h"
#include "tests/support/Shortfalls.h"

namespace {

using namespace e2e;

// Share of the original's word bigrams the converted text must keep.
constexpr double kMinBigramRecall = 0.95;
// Ink F1 the worst page must reach. On this corpus pages that convert well
// score 0.91 to 1 (anti-aliasing and the glyph shapes of substituted
// fonts), a blank page scores 0, and a text page moved by two pixels (1.3 mm)
// scores 0.56 to 0.77.
constexpr double kMinInkF1 = 0.90;

class ReadingOrderLookTest : public ::testing::Test {
 protected:
  // The files come from the shared round trip of the end-to-end tests.
  static void SetUpTestSuite() { *trips_ = CorpusRoundTrips(); }
  void SetUp() override {
    QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
    ASSERT_EQ(trips_->size(), CorpusFiles().size()) << "the corpus round trip did not run";
  }

  static std::map<std::string, RoundTrip>* trips_;
};

std::map<std::string, RoundTrip>* ReadingOrderLookTest::trips_ = new std::map<std::string, RoundTrip>;

TEST_F(ReadingOrderLookTest, ConvertedTextKeepsTheWordOrder) {
  testsupport::ShortfallTable shortfalls({"order"});
  for (const SingleColumnFile& file : SingleColumnFiles()) {
    SCOPED_TRACE(file.name);
    const auto trip = trips_->find(file.name);
    ASSERT_NE(trip, trips_->end()) << "not in the round trip";
    ASSERT_TRUE(trip->second.Rendered()) << "convert " << trip->second.convertStatus << ", LibreOffice "
                                         << trip->second.libreOffice;
    const Judgement j = Judge("order", trip->second.pdf, trip->second.renderedPdf);
    ASSERT_TRUE(j.ok) << j.output;
    shortfalls.Judge(file.name, "order", j.figure(), kMinBigramRecall, j.output);
  }
  shortfalls.ExpectEveryRowJudged();
}

TEST_F(ReadingOrderLookTest, ConvertedPagesLookLikeTheOriginal) {
  testsupport::ShortfallTable shortfalls({"look"});
  for (const auto& [name, trip] : *trips_) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(trip.Converted()) << trip.convertMessage;
    // Documents LibreOffice cannot lay out in time are judged on the .doc
    // (CorpusConvertTest).
    if (!trip.Converted() || trip.libreOffice == "timeout") continue;
    EXPECT_TRUE(trip.Rendered()) << "LibreOffice " << trip.libreOffice;
    if (!trip.Rendered()) continue;
    const Judgement j = Judge("look", trip.pdf, trip.renderedPdf);
    EXPECT_TRUE(j.ok) << j.output;
    if (j.ok) shortfalls.Judge(name, "look", j.figure(), kMinInkF1, j.output);
  }
  shortfalls.ExpectEveryRowJudged();
}

}  // namespace
