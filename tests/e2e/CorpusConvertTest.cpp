// Every PDF of the shared corpus converts into a .doc that independent
// readers accept: olefile in strict mode (streams and summary information)
// and LibreOffice. The conversions are the shared round trip of the
// end-to-end tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/Shortfalls.h"

namespace {

using namespace e2e;

// What a .doc that LibreOffice cannot lay out in time must hold: the
// original's words (as antiword reads them), a shape for most of the
// original's path and image drawing operators (the converter joins touching
// paths and turns rules into borders, so fewer shapes than operators is
// normal), and a picture for each image draw.
constexpr double kMinDocWords = 0.97;
constexpr double kMinDocDrawing = 0.8;
constexpr double kMinDocImages = 1.0;

// pdfinfo's page count, or -1 when pdfinfo fails or gives none.
int PageCount(const fs::path& pdf) {
  Result r = RunCommand("pdfinfo " + Quote(pdf.string()) + " 2>/dev/null | sed -n 's/^Pages: *//p'");
  return r.status == 0 && !r.output.empty() ? std::atoi(r.output.c_str()) : -1;
}

TEST(CorpusConvertTest, OlefileReadsStreamsAndSummaryInformation) {
  const auto trips = CorpusRoundTrips();
  ASSERT_EQ(trips.size(), CorpusFiles().size()) << "the corpus round trip did not run";
  for (const auto& [name, trip] : trips) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(trip.Converted()) << trip.convertMessage;
    if (!trip.Converted()) continue;
    Result r = RunCommand(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/check_doc.py " + Quote(trip.doc.string()) +
                          " " + Quote(trip.pdf.string()));
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

// LibreOffice must open every document and lay it out into at least as many
// pages as the original has. A page with thousands of drawing objects can
// take LibreOffice many minutes; at most kMaxUnrendered documents may be
// stopped at the round trip's time limit, and those are judged on the .doc
// below.
TEST(CorpusConvertTest, LibreOfficeOpensEveryDocument) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
  const auto trips = CorpusRoundTrips();
  ASSERT_EQ(trips.size(), CorpusFiles().size()) << "the corpus round trip did not run";
  int unrendered = 0;
  for (const auto& [name, trip] : trips) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(trip.Converted()) << trip.convertMessage;
    if (!trip.Converted()) continue;
    if (trip.libreOffice == "timeout") {
      std::printf("not laid out (LibreOffice still busy after %.0f s), judged on the .doc: %s\n",
                  trip.libreOfficeSeconds, name.c_str());
      ++unrendered;
      continue;
    }
    EXPECT_TRUE(trip.Rendered()) << "LibreOffice: " << trip.libreOffice;
    if (!trip.Rendered()) continue;
    const int source = PageCount(trip.pdf);
    const int pages = PageCount(trip.renderedPdf);
    ASSERT_GT(source, 0) << "pdfinfo fails on " << trip.pdf;
    EXPECT_GT(pages, 0) << "pdfinfo fails on " << trip.renderedPdf;
    // Every source page starts a page of its own.
    EXPECT_GE(pages, source);
  }
  EXPECT_LE(unrendered, kMaxUnrendered) << "too many documents LibreOffice cannot lay out in time";
}

// The documents LibreOffice could not lay out in time, judged on the .doc
// itself: its text through antiword and its drawing layer through olefile.
TEST(CorpusConvertTest, DocumentsNotLaidOutAreJudgedOnTheDoc) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/antiword", "antiword");
  const auto trips = CorpusRoundTrips();
  ASSERT_EQ(trips.size(), CorpusFiles().size()) << "the corpus round trip did not run";
  testsupport::ShortfallTable shortfalls({"doc-words", "doc-drawing", "doc-images"});
  struct Figure {
    const char* mode;
    double target;
  };
  const Figure figures[] = {{"doc-words", kMinDocWords}, {"doc-drawing", kMinDocDrawing}, {"doc-images", kMinDocImages}};
  for (const auto& [name, trip] : trips) {
    if (!trip.Converted() || trip.libreOffice != "timeout") continue;
    SCOPED_TRACE(name);
    int judged = 0;
    for (const Figure& f : figures) {
      const Judgement j = Judge(f.mode, trip.pdf, trip.doc);
      if (j.nothing) continue;
      EXPECT_TRUE(j.ok) << j.output;
      if (!j.ok) continue;
      shortfalls.Judge(name, f.mode, j.figure(), f.target, j.output);
      ++judged;
    }
    EXPECT_GT(judged, 0) << "nothing of the .doc could be judged";
  }
  shortfalls.ExpectEveryRowJudged();
}

}  // namespace
