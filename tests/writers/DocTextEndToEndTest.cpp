// A document written through DocWriter with formatted text on two pages and
// two links, opened by LibreOffice and checked in its OpenDocument output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/OdfSupport.h"
#include "writers/DocWriter.h"
#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ConvertWithLibreOffice;
using testsupport::RunCommandMerged;

MSWordCharFormat Format(const char* face, int halfPoints, COLORREF color) {
  MSWordCharFormat f;
  // strncpy pads a short name with zeros but does not touch the array's last byte, so a name that
  // fills the array relies on the record's initial value there.
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  // Sizes are in half points: 28 becomes 14pt in the converted document.
  f.size = halfPoints;
  f.scale = 100;
  f.color = color;
  return f;
}

// The text properties of the automatic style that formats `text`: the style
// of the span holding exactly that text, or of the paragraph that ends with
// it. Attribute name -> value.
std::map<std::string, std::string> TextProperties(const std::string& xml, const std::string& text) {
  // An empty map means that the text, its style or the style's text properties were not found. The
  // text goes into the patterns unescaped, so it must hold no regex or XML special characters.
  std::map<std::string, std::string> props;
  std::smatch m;
  // Both patterns capture the style name as group 1, so the code below need not know which one
  // matched. The paragraph form allows tags, such as bookmarks, before the text.
  if (!std::regex_search(xml, m, std::regex("<text:span text:style-name=\"([^\"]+)\">" + text + "</text:span>")) &&
      !std::regex_search(xml, m, std::regex("<text:p text:style-name=\"([^\"]+)\">(?:<[^>]*>)*" + text + "</text:p>")))
    return props;
  const std::size_t at = xml.find("<style:style style:name=\"" + m[1].str() + "\"");
  if (at == std::string::npos) return props;
  // The end of this style bounds the search: a style without text properties would otherwise be
  // given those of a later style.
  const std::size_t end = xml.find("</style:style>", at);
  const std::size_t tp = xml.find("<style:text-properties", at);
  if (tp == std::string::npos || tp > end) return props;
  // The attributes are kept in a named string because the regex iterators below point into it.
  const std::string attrs = xml.substr(tp, xml.find("/>", tp) - tp);
  const std::regex attr("([a-z:-]+)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(attrs.begin(), attrs.end(), attr); it != std::sregex_iterator(); ++it)
    props[(*it)[1].str()] = (*it)[2].str();
  return props;
}

double ToPoints(const std::string& length) { return testsupport::OdfLengthToPoints(length); }

// The document is written and converted once for the suite, and the tests read the extracted XML
// from static members.
class DocTextEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaving early keeps dir_ and content_ empty. SetUp checks for the tool before it looks at
    // content_, and the teardown skips an empty dir_.
    if (access("/usr/bin/soffice", X_OK) != 0) return;
    dir_ = fs::temp_directory_path() / ("doctext-e2e-" + std::to_string(::getpid()));
    // A directory left behind by an earlier process with the same id would mix its files with the
    // new ones.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path doc = dir_ / "text.doc";
    // A failed ASSERT inside WriteDocument returns from that function only, so the conversion
    // still runs and the failure stays recorded.
    WriteDocument(doc);
    int rc = 0;
    // The converter's output is kept so that SetUp can print it when no content came out.
    log_ = ConvertWithLibreOffice(dir_, doc, "odt", dir_, &rc);
    const std::string odt = (dir_ / "text.odt").string();
    content_ = RunCommandMerged("unzip -p '" + odt + "' content.xml", &rc);
    styles_ = RunCommandMerged("unzip -p '" + odt + "' styles.xml", &rc);
    meta_ = RunCommandMerged("unzip -p '" + odt + "' meta.xml", &rc);
  }
  static void TearDownTestSuite() {
    // Setting KEEP in the environment leaves the files in place to be looked at.
    if (!dir_.empty() && !std::getenv("KEEP")) fs::remove_all(dir_);
  }
  void SetUp() override {
    QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
    ASSERT_FALSE(content_.empty()) << log_;
  }

  // The ASSERT macros need a function that returns void.
  static void WriteDocument(const fs::path& path) {
    DocWriter w;
    ASSERT_TRUE(w.Open(path.string()));
    MSWordParaFormat para;
    para.left = 1440;
    para.top = 1440;
    para.right = 10800;
    para.bottom = 2000;

    // Page 1: Letter, portrait.
    w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
    w.BeginFlowArea(1440, 1440, 10800, 14400);
    ASSERT_TRUE(w.BeginParagraph(&para));
    MSWordCharFormat bold = Format("Arial", 28, MakeColorRef(0xFF, 0, 0));
    bold.bold = 1;
    // A format holds for the text written after it until the next call, so it must be set before
    // each WriteText that should look different.
    w.SetCharFormat(&bold);
    w.WriteText(u"Bold Arial");
    MSWordCharFormat italic = Format("Times New Roman", 20, MakeColorRef(0, 0, 0xFF));
    italic.italic = 1;
    w.SetCharFormat(&italic);
    w.WriteText(u"Italic Times");
    w.EndParagraph(false);
    ASSERT_TRUE(w.BeginParagraph(&para));
    MSWordCharFormat web = Format("Arial", 24, 0);
    // The link is part of the character format: text written under this format becomes the link's
    // text.
    web.hyperlink = "http://example.com/docs";
    w.SetCharFormat(&web);
    w.WriteText(u"Example site");
    // A format without a hyperlink ends the link, which keeps " and " outside both links.
    MSWordCharFormat plain = Format("Arial", 24, 0);
    w.SetCharFormat(&plain);
    w.WriteText(u" and ");
    MSWordCharFormat jump = Format("Arial", 24, 0);
    // Page bookmarks count from zero, so bkmpage1 is the second page. That page has not begun yet,
    // so the link points forward.
    jump.hyperlink = "bkm://bkmpage1";
    w.SetCharFormat(&jump);
    w.WriteText(u"second page");
    w.EndParagraph(false);
    w.EndFlowArea();
    w.EndPage(false);

    // Page 2: A4, landscape.
    w.BeginPage(16838, 11906, 720, 720, 720, 720);
    w.BeginFlowArea(720, 720, 16000, 11000);
    ASSERT_TRUE(w.BeginParagraph(&para));
    MSWordCharFormat big = Format("Courier New", 36, MakeColorRef(0, 0x80, 0));
    w.SetCharFormat(&big);
    w.WriteText(u"Courier Green");
    w.EndParagraph(false);
    w.EndFlowArea();
    // The argument is true for the last page only; the first page passed false because another one
    // follows.
    w.EndPage(true);
    w.Close();
    // The result is asked for after Close, when the whole file has been written.
    ASSERT_TRUE(w.LastWriteSucceeded());
  }

  static inline fs::path dir_;
  static inline std::string log_, content_, styles_, meta_;
};

// One test, so that CTest runs LibreOffice once for all the checks.
TEST_F(DocTextEndToEnd, LibreOfficeShowsLinksRunFormatsAndSections) {
  // Both links: the URL and the jump to the page's bookmark.
  EXPECT_NE(content_.find("xlink:href=\"http://example.com/docs\""), std::string::npos) << content_;
  EXPECT_NE(content_.find("xlink:href=\"#bkmpage1\""), std::string::npos) << content_;
  EXPECT_NE(content_.find("text:name=\"bkmpage1\""), std::string::npos);
  // The first page gets a bookmark too, although no link points to it.
  EXPECT_NE(content_.find("text:name=\"bkmpage0\""), std::string::npos);
  // The instruction is not shown as text.
  EXPECT_EQ(content_.find("HYPERLINK"), std::string::npos);
  EXPECT_NE(content_.find("Example site"), std::string::npos);

  // Bold, italic, size and colour of the runs.
  struct Case {
    std::string text;
    std::map<std::string, std::string> expected;
  };
  // Only the listed attributes are compared. The sizes are half the values given to Format: 28, 20
  // and 36 become 14pt, 10pt and 18pt.
  const Case cases[] = {
      {"Bold Arial", {{"fo:font-weight", "bold"}, {"fo:font-size", "14pt"}, {"fo:color", "#ff0000"}, {"style:font-name", "Arial"}}},
      {"Italic Times", {{"fo:font-style", "italic"}, {"fo:font-size", "10pt"}, {"fo:color", "#0000ff"}, {"style:font-name", "Times New Roman"}}},
      {"Courier Green", {{"fo:font-size", "18pt"}, {"fo:color", "#008000"}, {"style:font-name", "Courier New"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto props = TextProperties(content_, c.text);
    ASSERT_FALSE(props.empty()) << content_;
    for (const auto& [name, value] : c.expected) {
      ASSERT_TRUE(props.count(name)) << name;
      EXPECT_EQ(props.at(name), value) << name;
    }
    // The first run's bold must not carry over into the runs after it.
    if (c.text != "Bold Arial") {
      EXPECT_EQ(props.count("fo:font-weight"), 0u);
    }
  }

  // Two pages, each section in its own paper size.
  std::smatch m;
  EXPECT_TRUE(std::regex_search(meta_, m, std::regex("meta:page-count=\"([0-9]+)\""))) << meta_;
  // The check above does not stop the test, so the match is tested before its group is read.
  if (!m.empty()) {
    EXPECT_EQ(m[1].str(), "2");
  }
  std::vector<std::pair<double, double>> sizes;
  // The pattern expects the height right after the width, as LibreOffice writes them.
  const std::regex layout("fo:page-width=\"([^\"]+)\" fo:page-height=\"([^\"]+)\"");
  // Page layouts are collected from both parts, so it does not matter which one holds a section's
  // layout.
  for (const std::string* xml : {&styles_, &content_})
    for (auto it = std::sregex_iterator(xml->begin(), xml->end(), layout); it != std::sregex_iterator(); ++it)
      sizes.emplace_back(ToPoints((*it)[1].str()), ToPoints((*it)[2].str()));
  // One point of tolerance on each side absorbs rounding when twips are converted to the units of
  // the output.
  auto has = [&](double w, double h) {
    for (auto [sw, sh] : sizes)
      if (std::abs(sw - w) <= 1 && std::abs(sh - h) <= 1) return true;
    return false;
  };
  // Twips divided by 20 give points: 12240 x 15840 is 612 x 792, and 16838 x 11906 is 841.9 x
  // 595.3.
  EXPECT_TRUE(has(612, 792)) << styles_;
  EXPECT_TRUE(has(841.9, 595.3)) << styles_;
}

}  // namespace
