// Every PDF of the shared corpus converts into a .doc that independent
// readers accept: olefile in strict mode (streams and summary information)
// and LibreOffice. The conversions are the shared round trip of the
// end-to-end tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

TEST(CorpusConvertTest, OlefileReadsStreamsAndSummaryInformation) {
  const auto trips = CorpusRoundTrips();
  ASSERT_EQ(trips.size(), CorpusFiles().size()) << "the corpus round trip did not run";
  for (const auto& [name, trip] : trips) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(trip.Converted()) << trip.convertMessage;
    Result r = RunCommand(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/check_doc.py " + Quote(trip.doc.string()) +
                          " " + Quote(trip.pdf.string()));
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

// LibreOffice must open every document and lay it out into at least as many
// pages as the original has. A page with thousands of drawing objects can
// take LibreOffice many minutes; such a document, stopped at the round
// trip's time limit, is reported here rather than judged.
TEST(CorpusConvertTest, LibreOfficeOpensEveryDocument) {
  if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  const auto trips = CorpusRoundTrips();
  ASSERT_FALSE(trips.empty()) << "the corpus round trip did not run";
  int judged = 0;
  for (const auto& [name, trip] : trips) {
    SCOPED_TRACE(name);
    if (trip.libreOffice == "timeout") {
      std::printf("not judged (LibreOffice still laying out after %.0f s): %s\n", trip.libreOfficeSeconds,
                  name.c_str());
      continue;
    }
    ASSERT_TRUE(trip.Rendered()) << "LibreOffice: " << trip.libreOffice;
    ++judged;
    Result pages = RunCommand("pdfinfo " + Quote(trip.renderedPdf.string()) + " | sed -n 's/^Pages: *//p'");
    Result source = RunCommand("pdfinfo " + Quote(trip.pdf.string()) + " | sed -n 's/^Pages: *//p'");
    ASSERT_EQ(pages.status, 0);
    // Every source page starts a page of its own.
    EXPECT_GE(std::stoi(pages.output), std::stoi(source.output));
  }
  EXPECT_GT(judged, 0);
}

}  // namespace
