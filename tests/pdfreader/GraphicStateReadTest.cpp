// The graphic state of page objects as the reader takes it from the
// content: elements and text runs that share one state record and those that
// do not must come out with the colours and lines of their own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/PDFDocument.h"
#include "tests/pdfl/ContentTestPdf.h"

namespace {

// COLORREF is 0x00BBGGRR.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;

struct Read {
  std::vector<int32_t> shapeFills;   // by the shapes' left edge
  std::vector<pdfl::ASFixed> shapeWidths;  // line widths, same order
  std::vector<int32_t> runFills;     // by the runs' reading order
};

Read ReadOnePage(const std::string& name, const std::string& content) {
  const std::string path = contenttest::OnePagePdf(
      name + ".pdf", content, "<< /Font << /F1 5 0 R >> >>",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  PDFDocument doc;
  Read out;
  EXPECT_TRUE(doc.Open(path)) << path;
  int32_t width = 0, height = 0;
  pdfl::ASFixedMatrix rotation;
  EXPECT_TRUE(doc.ReadPageContent(0, &width, &height, &rotation));
  std::vector<std::pair<pdfl::ASFixed, const PDFShape*>> shapes;
  std::vector<const PDFTextRun*> runs;
  for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) {
    const PDFObject* o = doc.pageDomain.GetObjectAt(i);
    if (o && o->GetType() == PDFOBJ_SHAPE) {
      const auto* s = static_cast<const PDFShape*>(o);
      if (s->SegmentCount() > 0) shapes.emplace_back(s->Segments().front().fixedPoints[0].h, s);
    } else if (o && o->GetType() == PDFOBJ_TEXTRUN) {
      runs.push_back(static_cast<const PDFTextRun*>(o));
    }
  }
  std::sort(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [x, s] : shapes) {
    out.shapeFills.push_back(s->fillColor);
    out.shapeWidths.push_back(s->graphicState.lineWidth);
  }
  std::sort(runs.begin(), runs.end(), [](const PDFTextRun* a, const PDFTextRun* b) { return a->creationId < b->creationId; });
  for (const PDFTextRun* r : runs) out.runFills.push_back(r->fillColor);
  doc.ReleasePage();
  return out;
}

TEST(GraphicStateReadTest, EveryElementGetsTheColourOfItsOwnState) {
  // Runs of one text object: two under one state, then a new colour, then
  // the first colour again in a new state.
  const Read text = ReadOnePage(
      "gstate-text", "BT /F1 12 Tf 72 700 Td 0 0 1 rg (A) Tj (B) Tj 1 0 0 rg (C) Tj 0 0 1 rg (D) Tj (E) Tj ET");
  EXPECT_EQ(text.runFills, (std::vector<int32_t>{kBlue, kBlue, kRed, kBlue, kBlue}));

  // Paths: two under one state, then a change of colour, of width, and back.
  const Read paths = ReadOnePage("gstate-paths",
                                 "1 0 0 rg 0 1 0 RG 10 10 20 20 re B 50 10 20 20 re B 0 1 0 rg 90 10 20 20 re B "
                                 "3 w 130 10 20 20 re B 1 0 0 rg 1 w 170 10 20 20 re B");
  EXPECT_EQ(paths.shapeFills, (std::vector<int32_t>{kRed, kRed, kGreen, kGreen, kRed}));
  const pdfl::ASFixed one = pdfl::kFixedOne;
  EXPECT_EQ(paths.shapeWidths, (std::vector<pdfl::ASFixed>{one, one, one, 3 * one, one}));
}

}  // namespace
