// Vertical writing read from a CID font in a vertical CMap: the characters
// stand upright, the page is not turned, and the columns come out as text
// boxes of vertical writing in the order pdftotext reads them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/PDFDocument.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestText.h"
#include "tests/support/VerticalTextPdf.h"

namespace {

using testsupport::VerticalCMap;

TEST(VerticalWritingTest, ColumnsOfAVerticalCMapBecomeVerticalTextBoxes) {
  const struct {
    const char* name;
    VerticalCMap cmap;
  } cases[] = {{"Identity-V", VerticalCMap::kIdentityV}, {"UniJIS-UTF16-V", VerticalCMap::kUniJisUtf16V}};
  testsupport::TempFolder tmp("quarnel-vertical");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdf = tmp / "vertical.pdf";
    testsupport::WriteFile(pdf, testsupport::VerticalWritingPdf(c.cmap));
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    doc.autoRotate = true;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(doc.ReadPage(0, &w, &h));
    EXPECT_EQ(doc.readPasses, 1);  // upright columns do not turn the page

    std::vector<std::string> columns;
    int boxes = 0;
    for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) {
      auto* o = doc.pageDomain.GetObjectAt(i);
      if (!o || o->removed || o->GetType() != PDFOBJ_DOMAIN || !static_cast<PDFObjectDomain*>(o)->verticalText)
        continue;
      ++boxes;
      for (const auto& column : static_cast<PDFObjectDomain*>(o)->GetVerticalColumns()) {
        std::u16string text;
        for (const PDFTextRun* r : column) {
          text += r->text;
          EXPECT_EQ(r->orientation, kTextVertical1);
          EXPECT_EQ(r->rotation, 0);  // upright
        }
        columns.push_back(testsupport::ToUtf8(text));
      }
    }
    EXPECT_EQ(boxes, 2);  // the poem and the label
    std::vector<std::string> expected;
    for (const std::u16string& column : testsupport::VerticalWritingColumns())
      expected.push_back(testsupport::ToUtf8(column));
    EXPECT_EQ(columns, expected);

    // pdftotext reads the same columns in the same order.
    std::istringstream judged(
        testsupport::RunCommand("pdftotext -q -enc UTF-8 " + testsupport::ShellQuote(pdf.string()) + " -"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(judged, line);)
      if (!line.empty() && line.find("Vertical") == std::string::npos && line != "\f") lines.push_back(line);
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
