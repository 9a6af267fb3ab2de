// Small PDFs written here that each show one way in which a page can be
// misread, converted with quarnel-convert and judged through LibreOffice's
// view of the .doc (its PDF and ODT exports) with pdftotext, pdfinfo and the
// pixel comparison of layout_judge.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/OptionalContentPdf.h"
#include "tests/support/TestCommand.h"

namespace {

using namespace e2e;

// Largest share of a page's pixels (50 dpi, 2-pixel tolerance) that may
// differ between the original and LibreOffice's rendering of the .doc; the
// corpus look check explains the figure.
constexpr double kMaxPixelDifference = 0.01;

class FixtureRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  }

  // Converts pdf into a .doc and that into `format` with LibreOffice; the
  // path of LibreOffice's file, empty when a step failed (the failure is
  // reported).
  fs::path RoundTrip(const fs::path& pdf, const std::string& format = "pdf") {
    const fs::path doc = tmp_ / (pdf.stem().string() + ".doc");
    Result convert = RunCommand(Converter() + " " + Quote(pdf.string()) + " " + Quote(doc.string()) + " </dev/null");
    EXPECT_EQ(convert.status, 0) << convert.output;
    if (convert.status != 0) return {};
    const fs::path out = tmp_ / "lo";
    int status = 0;
    const std::string messages = testsupport::ConvertWithLibreOffice(tmp_.path(), doc, format, out, &status);
    const fs::path result = out / (pdf.stem().string() + "." + format);
    EXPECT_TRUE(fs::exists(result)) << messages;
    return fs::exists(result) ? result : fs::path();
  }

  static std::vector<std::string> Words(const fs::path& pdf) {
    std::istringstream in(RunCommand("pdftotext -q -enc UTF-8 " + Quote(pdf.string()) + " -").output);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }

  static int Pages(const fs::path& pdf) {
    const std::string info = RunCommand("pdfinfo " + Quote(pdf.string())).output;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }

  // layout_judge.py's worst page difference, -1 when it fails.
  static double Look(const fs::path& original, const fs::path& converted, std::string* detail) {
    Result r = RunCommand(Python() + " " + Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/layout_judge.py") +
                          " look " + Quote(original.string()) + " " + Quote(converted.string()));
    *detail = r.output;
    return r.status == 0 ? std::strtod(r.output.c_str(), nullptr) : -1;
  }

  TempFolder tmp_;
};

bool Contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST_F(FixtureRoundTripTest, HiddenOptionalContentStaysHidden) {
  const fs::path pdf = tmp_ / "optional.pdf";
  testsupport::WriteFile(pdf, testsupport::OptionalContentPdf(testsupport::OptionalContentConfig::kOffList));
  const fs::path converted = RoundTrip(pdf);
  ASSERT_FALSE(converted.empty());
  EXPECT_EQ(Pages(converted), 1);
  const std::vector<std::string> words = Words(converted);
  for (const std::string& w : testsupport::OptionalContentShownWords()) EXPECT_TRUE(Contains(words, w)) << w;
  for (const std::string& w : testsupport::OptionalContentHiddenWords()) EXPECT_FALSE(Contains(words, w)) << w;
  std::string detail;
  const double difference = Look(pdf, converted, &detail);
  ASSERT_GE(difference, 0) << detail;
  std::printf("pixel difference %.2f%%: %s", difference * 100, detail.c_str());
  EXPECT_LE(difference, kMaxPixelDifference) << detail;
}

}  // namespace
