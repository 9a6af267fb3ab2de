// Line building on the single-column sample PDFs: the lines the layout
// analysis leaves in the page domain against the lines pdftotext finds
// (same words, box within 2 pt), both ways: the share of our lines that
// match (precision) and the share of pdftotext's lines found (recall).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/LayoutLineDump.h"
#include "tests/e2e/SingleColumnCorpus.h"
#include "tests/support/Shortfalls.h"

namespace {

using namespace e2e;

// Shares of our lines and of pdftotext's lines that must match.
constexpr double kMinLinePrecision = 0.95;
constexpr double kMinLineRecall = 0.95;

TEST(LayoutLinesTest, LinesMatchPdftotextOnSingleColumnFiles) {
  TempFolder tmp;
  // QUARNEL_KEEP_DUMPS names a folder that keeps the line dumps for a look.
  const char* keep = std::getenv("QUARNEL_KEEP_DUMPS");
  if (keep != nullptr) fs::create_directories(keep);
  testsupport::ShortfallTable shortfalls({"line-precision", "line-recall"});
  for (const SingleColumnFile& file : SingleColumnFiles()) {
    SCOPED_TRACE(file.name);
    const fs::path pdf = fs::path(QUARNEL_CORPUS_DIR) / (std::string(file.name) + ".pdf");
    const fs::path dump = (keep ? fs::path(keep) : tmp.path()) / (std::string(file.name) + ".tsv");
    std::string error;
    ASSERT_TRUE(DumpLayoutLines(pdf, dump, &error)) << error;
    const Judgement j = Judge("lines", pdf, dump);
    ASSERT_TRUE(j.ok && j.figures.size() >= 2) << j.output;
    shortfalls.Judge(file.name, "line-precision", j.figure(0), kMinLinePrecision, j.output);
    shortfalls.Judge(file.name, "line-recall", j.figure(1), kMinLineRecall);
  }
  shortfalls.ExpectEveryRowJudged();
}

}  // namespace
