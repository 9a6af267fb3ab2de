// Small PDFs written here that each show one way in which a page can be
// misread, converted with quarnel-convert and judged through LibreOffice's
// view of the .doc (its PDF and ODT exports) with pdftotext, pdfinfo and the
// pixel comparison of layout_judge.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/OdfSupport.h"
#include "tests/support/OptionalContentPdf.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestText.h"
#include "tests/support/VerticalTextPdf.h"

namespace {

using namespace e2e;

// Ink F1 the worst page must reach against the original; the corpus look
// check explains the figure.
constexpr double kMinInkF1 = 0.90;

class FixtureRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  }

  // Converts pdf into a .doc; its path, empty when the conversion failed
  // (the failure is reported).
  fs::path Convert(const fs::path& pdf) {
    const fs::path doc = tmp_ / (pdf.stem().string() + ".doc");
    Result convert = RunCommand(Converter() + " " + Quote(pdf.string()) + " " + Quote(doc.string()) + " </dev/null");
    EXPECT_EQ(convert.status, 0) << convert.output;
    return convert.status == 0 ? doc : fs::path();
  }

  // LibreOffice's export of input into `format`; empty when it failed.
  fs::path LibreOffice(const fs::path& input, const std::string& format) {
    if (input.empty()) return {};
    const fs::path out = tmp_ / ("lo-" + format);
    const std::string messages = testsupport::ConvertWithLibreOffice(tmp_.path(), input, format, out);
    const fs::path result = out / (input.stem().string() + "." + format);
    EXPECT_TRUE(fs::exists(result)) << messages;
    return fs::exists(result) ? result : fs::path();
  }

  // The .doc of pdf rendered by LibreOffice as PDF.
  fs::path RoundTrip(const fs::path& pdf) { return LibreOffice(Convert(pdf), "pdf"); }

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

  // The converted pages look like the original's: layout_judge.py's ink F1
  // of the worst page, printed with its details.
  static void ExpectSameLook(const std::string& what, const fs::path& original, const fs::path& converted) {
    const Judgement j = Judge("look", original, converted);
    ASSERT_TRUE(j.ok) << j.output;
    std::printf("%s: ink F1 %.3f: %s\n", what.c_str(), j.figure(), j.output.c_str());
    EXPECT_GE(j.figure(), kMinInkF1) << j.output;
  }

  TempFolder tmp_;
};

// The paragraphs of every frame whose text runs top to bottom (writing
// mode tb-rl) in an ODT's content, in document order, tags stripped.
std::vector<std::string> VerticalFrameParagraphs(const fs::path& odt) {
  const std::string xml = RunCommand("unzip -p " + Quote(odt.string()) + " content.xml").output;
  std::vector<std::string> verticalStyles;
  for (size_t at = xml.find("<style:style "); at != std::string::npos; at = xml.find("<style:style ", at + 1)) {
    const std::string style = xml.substr(at, xml.find("</style:style>", at) - at);
    const size_t name = style.find("style:name=\"");
    if (name == std::string::npos || style.find("writing-mode=\"tb-rl\"") == std::string::npos) continue;
    verticalStyles.push_back(style.substr(name + 12, style.find('"', name + 12) - name - 12));
  }
  std::vector<std::string> paragraphs;
  for (size_t at = xml.find("<draw:frame "); at != std::string::npos; at = xml.find("<draw:frame ", at + 1)) {
    const std::string frame = xml.substr(at, xml.find("</draw:frame>", at) - at);
    const size_t name = frame.find("draw:style-name=\"");
    if (name == std::string::npos) continue;
    const std::string style = frame.substr(name + 17, frame.find('"', name + 17) - name - 17);
    if (std::find(verticalStyles.begin(), verticalStyles.end(), style) == verticalStyles.end()) continue;
    for (size_t p = frame.find("<text:p"); p != std::string::npos; p = frame.find("<text:p", p + 1)) {
      const size_t end = frame.find("</text:p>", p);
      std::string text;
      bool inTag = false;
      for (size_t i = frame.find('>', p) + 1; i < end && i < frame.size(); ++i) {
        if (frame[i] == '<') inTag = true;
        if (!inTag) text += frame[i];
        if (frame[i] == '>') inTag = false;
      }
      if (!text.empty()) paragraphs.push_back(text);
    }
  }
  return paragraphs;
}

// A length attribute of an ODF element's text, in points; 0 when absent.
double OdfLength(const std::string& element, const std::string& name) {
  const size_t at = element.find(name + "=\"");
  if (at == std::string::npos) return 0;
  const size_t start = at + name.size() + 2;
  return testsupport::OdfLengthToPoints(element.substr(start, element.find('"', start) - start));
}

// The page-layout properties of an ODT's styles, one element's text each.
std::vector<std::string> PageLayouts(const fs::path& odt) {
  const std::string styles = RunCommand("unzip -p " + Quote(odt.string()) + " styles.xml").output;
  const std::string tag = "<style:page-layout-properties fo:page-width=";
  std::vector<std::string> layouts;
  for (size_t at = styles.find(tag); at != std::string::npos; at = styles.find(tag, at + 1))
    layouts.push_back(styles.substr(at, styles.find('>', at) - at));
  return layouts;
}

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
  ExpectSameLook("optional content", pdf, converted);
}

TEST_F(FixtureRoundTripTest, VerticalWritingStaysInColumnsWhereItWas) {
  // LibreOffice writes its own page of vertical writing: upright glyphs of
  // a horizontal font, placed one under another.
  const fs::path fodt = tmp_ / "libreoffice-vertical.fodt";
  testsupport::WriteFile(fodt, testsupport::VerticalWritingFodt());
  const fs::path written = LibreOffice(fodt, "pdf");
  ASSERT_FALSE(written.empty());
  const fs::path libreOffice = tmp_ / "libreoffice-vertical.pdf";
  fs::rename(written, libreOffice);

  struct Case {
    const char* name;
    fs::path pdf;
    std::vector<std::u16string> columns;
  };
  std::vector<Case> cases = {
      {"Identity-V", tmp_ / "identity-v.pdf", testsupport::VerticalWritingColumns()},
      {"UniJIS-UTF16-V", tmp_ / "unijis-v.pdf", testsupport::VerticalWritingColumns()},
      {"LibreOffice", libreOffice, testsupport::VerticalWritingFodtColumns()},
  };
  testsupport::WriteFile(cases[0].pdf, testsupport::VerticalWritingPdf(testsupport::VerticalCMap::kIdentityV));
  testsupport::WriteFile(cases[1].pdf, testsupport::VerticalWritingPdf(testsupport::VerticalCMap::kUniJisUtf16V));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path doc = Convert(c.pdf);
    const fs::path converted = LibreOffice(doc, "pdf");
    const fs::path odt = LibreOffice(doc, "odt");
    ASSERT_FALSE(converted.empty());
    ASSERT_FALSE(odt.empty());
    EXPECT_EQ(Pages(converted), 1);
    // The columns are frames of top-to-bottom text, right to left.
    std::vector<std::string> expected;
    for (const std::u16string& column : c.columns) expected.push_back(testsupport::ToUtf8(column));
    EXPECT_EQ(VerticalFrameParagraphs(odt), expected);
    // And they stand where they stood.
    ExpectSameLook(c.name, c.pdf, converted);
  }
}

// Labels of 40 x 15 points, smaller than any default margins: one with a
// line of text, one whose text is larger than what the page leaves between
// its margins, one that holds nothing, one whose content cannot be read.
std::string LabelsPdf() {
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 15] /Resources << /Font << /F1 3 0 R >> >>";
  return testsupport::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 9 0 R] /Count 4 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      page + " /Contents 5 0 R >>",
      stream("0 0 0.6 rg 0 0 40 3 re f BT /F1 7 Tf 0 g 2 6 Td (BADGE) Tj ET"),
      page + " /Contents 7 0 R >>",
      stream("BT /F1 13 Tf 0 g 1 3 Td (Big) Tj ET"),
      page + " >>",
      page + " /Contents 10 0 R >>",
      "<< /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream",
  });
}

TEST_F(FixtureRoundTripTest, PagesSmallerThanTheMarginsStayOnePage) {
  const fs::path pdf = tmp_ / "labels.pdf";
  testsupport::WriteFile(pdf, LabelsPdf());
  const fs::path doc = Convert(pdf);
  const fs::path converted = LibreOffice(doc, "pdf");
  const fs::path odt = LibreOffice(doc, "odt");
  ASSERT_FALSE(converted.empty());
  ASSERT_FALSE(odt.empty());
  EXPECT_EQ(Pages(converted), 4);
  const std::string info = RunCommand("pdfinfo -f 1 -l 4 " + Quote(converted.string())).output;
  size_t sizes = 0;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    int page = 0;
    double w = 0, h = 0;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) != 3) continue;
    EXPECT_NEAR(w, 40, 0.5) << line;
    EXPECT_NEAR(h, 15, 0.5) << line;
    ++sizes;
  }
  EXPECT_EQ(sizes, 4u);
  const std::vector<std::string> words = Words(converted);
  EXPECT_TRUE(Contains(words, "BADGE"));
  EXPECT_TRUE(Contains(words, "Big"));
  // Every page style LibreOffice made of the sections leaves room between
  // its margins.
  const std::vector<std::string> layouts = PageLayouts(odt);
  EXPECT_GE(layouts.size(), 1u);
  for (const std::string& props : layouts) {
    SCOPED_TRACE(props);
    EXPECT_LT(OdfLength(props, "fo:margin-left") + OdfLength(props, "fo:margin-right"),
              OdfLength(props, "fo:page-width") / 2 + 0.1);
    EXPECT_LT(OdfLength(props, "fo:margin-top") + OdfLength(props, "fo:margin-bottom"),
              OdfLength(props, "fo:page-height") / 2 + 0.1);
  }
  ExpectSameLook("labels", pdf, converted);
}

// A scanned card of 144 x 36 points: the picture of a typed one, drawn by
// pdftoppm at 300 dpi; empty when pdftoppm fails.
std::string ScannedCardPdf(const fs::path& folder) {
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const fs::path typed = folder / "typed-card.pdf";
  testsupport::WriteFile(typed, testsupport::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 36] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      stream("", "BT /F1 20 Tf 0 g 10 10 Td (BADGE 42) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  // A binary greymap: "P5", width, height, 255, then the rows from the top.
  const std::string pgm = RunCommand("pdftoppm -q -r 300 -gray " + Quote(typed.string()) + " 2>/dev/null").output;
  std::istringstream header(pgm);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  header >> magic >> width >> height >> maxValue;
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  if (magic != "P5" || width <= 0 || height <= 0 || pgm.size() < start + size_t(width) * size_t(height)) return {};
  const std::string pixels = pgm.substr(start, size_t(width) * size_t(height));
  return testsupport::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 36] /Resources << /XObject << /Im1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      stream("", "q 144 0 0 36 0 0 cm /Im1 Do Q"),
      stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
                 " /ColorSpace /DeviceGray /BitsPerComponent 8",
             pixels)});
}

TEST_F(FixtureRoundTripTest, ScannedCardComesBackAsTextBetweenMarginsItCanHold) {
  if (!fs::exists(std::string(QUARNEL_BIN_DIR) + "/libquarnelocr.so")) GTEST_SKIP() << "the OCR plug-in is not built";
  const std::string scanned = ScannedCardPdf(tmp_.path());
  ASSERT_FALSE(scanned.empty());
  const fs::path pdf = tmp_ / "scanned-card.pdf";
  testsupport::WriteFile(pdf, scanned);
  const fs::path doc = Convert(pdf);
  const fs::path converted = LibreOffice(doc, "pdf");
  const fs::path odt = LibreOffice(doc, "odt");
  ASSERT_FALSE(converted.empty());
  ASSERT_FALSE(odt.empty());
  EXPECT_EQ(Pages(converted), 1);
  EXPECT_TRUE(Contains(Words(converted), "BADGE"));
  const std::vector<std::string> layouts = PageLayouts(odt);
  ASSERT_EQ(layouts.size(), 1u);
  const std::string& props = layouts.front();
  auto length = [&](const std::string& name) { return OdfLength(props, name); };
  EXPECT_NEAR(length("fo:page-height"), 36, 0.5) << props;
  EXPECT_LE(length("fo:margin-top") + length("fo:margin-bottom"), 18.1) << props;
  EXPECT_LE(length("fo:margin-left") + length("fo:margin-right"), 72.1) << props;
}

}  // namespace
