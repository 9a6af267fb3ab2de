// Line building on the single-column sample PDFs: the lines the layout
// analysis leaves in the page domain match the lines pdftotext finds (same
// words, box within 2 pt).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/LayoutLineDump.h"
#include "tests/e2e/SingleColumnCorpus.h"

namespace {

using namespace e2e;

// Share of the analysis's lines that must match a line of pdftotext.
constexpr double kMinLineMatch = 0.95;

TEST(LayoutLinesTest, LinesMatchPdftotextOnSingleColumnFiles) {
  TempFolder tmp;
  // QUARNEL_KEEP_DUMPS names a folder that keeps the line dumps for a look.
  const char* keep = std::getenv("QUARNEL_KEEP_DUMPS");
  if (keep != nullptr) fs::create_directories(keep);
  for (const SingleColumnFile& file : SingleColumnFiles()) {
    SCOPED_TRACE(file.name);
    const fs::path pdf = fs::path(QUARNEL_CORPUS_DIR) / file.name;
    const fs::path dump = (keep ? fs::path(keep) : tmp.path()) / (pdf.stem().string() + ".tsv");
    std::string error;
    ASSERT_TRUE(DumpLayoutLines(pdf, dump, &error)) << error;
    Result r = RunCommand(Python() + " " + Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/layout_judge.py") +
                          " lines " + Quote(pdf.string()) + " " + Quote(dump.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const double share = std::strtod(r.output.c_str(), nullptr);
    std::printf("line match %6.2f%% %s: %s", share * 100.0, file.name, r.output.c_str());
    if (file.lineException != nullptr) {
      std::printf("  explained exception: %s\n", file.lineException);
      continue;
    }
    EXPECT_GE(share, kMinLineMatch) << r.output;
  }
}

}  // namespace
