/*
 * Checks how BuildLines chains text runs into lines and turns ruled lines into underline or strike
 * attributes, and how ConvertThinRects and RemoveEmptyPaths tidy up shapes. MakePage has already
 * mapped the objects to twips with y down, so the expected positions can be worked out from the
 * numbers in the fixtures. Results are read from the run attributes, the chains and the children
 * left on the page.
 */
#include <gtest/gtest.h>

#include "pagemodel/PDFShape.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

constexpr int kRed = 0x0000FF;

// "Hello" from x 2000 to 3000 on baseline 1840 (box 1660..1900), 240 twips.
json Word(int color = 0) { return TextRun("w", "Hello", 2000, 1840, 1000, 240, 50, color); }

// The cast is unchecked, so the id must name a shape.
PDFShape* ShapeOf(PageFixture& fx, const std::string& id) { return static_cast<PDFShape*>(fx.byId.at(id)); }

}  // namespace

TEST(LineBuilding, DecorationsFromLines) {
  struct Case {
    const char* name;
    double x1, x2, y;  // the line, twips
    int lineColor;
    bool underline;
    bool strike;
  } cases[] = {
      {"black line 30 under the baseline", 2000, 3000, 1870, 0, true, false},
      {"red line under black text stays", 2000, 3000, 1870, kRed, false, false},
      {"through the lower-case letters", 2000, 3000, 1780, 0, false, true},
      {"above three fifths of the height", 2000, 3000, 1680, 0, false, false},
      {"only half the word", 2000, 2500, 1870, 0, false, false},
  };
  // The baseline is 1840: a line at 1870 lies 30 below it and underlines, one at 1780 lies 60
  // above it and strikes, and one at 1680, 160 above, does neither. A line from 2000 to 2500
  // covers 500 of the word's 1000 twips, which is too little.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage({Word(), HLine("line", c.x1, c.x2, c.y, c.lineColor)});
    ShapeOf(fx, "line")->strokeWidth = 12700;  // 1 point
    // Taken before BuildLines, which may drop the line from the page; afterwards the pointer is
    // compared but not dereferenced.
    PDFShape* line = ShapeOf(fx, "line");
    fx.page->BuildLines();
    const PDFTextRun* w = RunOf(fx, "w");
    EXPECT_EQ(w->attributes.underline, c.underline ? 1 : 0);
    EXPECT_EQ(w->attributes.strike, c.strike ? 1 : 0);
    bool lineKept = false;
    for (int i = 0; i < fx.page->GetCount(); ++i) lineKept |= fx.page->GetObjectAt(i) == line;
    EXPECT_EQ(lineKept, !(c.underline || c.strike));
  }
}

TEST(LineBuilding, UnderlineInTwoPiecesIsJoinedWhenTheyAbut) {
  struct Case {
    double gap;
    bool underline;
  } cases[] = {{2, true}, {5, false}};
  // Either piece alone covers about half the word, too little for an underline, so the attribute
  // shows whether they were joined. A gap of 2 twips is bridged, one of 5 is not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    PageFixture fx = MakePage({Word(), HLine("p1", 2000, 2500, 1870), HLine("p2", 2500 + c.gap, 3000, 1870)});
    ShapeOf(fx, "p1")->strokeWidth = ShapeOf(fx, "p2")->strokeWidth = 12700;
    fx.page->BuildLines();
    EXPECT_EQ(RunOf(fx, "w")->attributes.underline, c.underline ? 1 : 0);
    EXPECT_EQ(fx.page->GetCount(), c.underline ? 1 : 3);  // both pieces go with the underline
  }
}

TEST(LineBuilding, UnderlineOverSeveralRunsOfALine) {
  PageFixture fx = MakePage({TextRun("a", "Hello", 2000, 1840, 1000), TextRun("b", "World", 3060, 1840, 1000),
                             HLine("line", 2000, 4060, 1870)});
  ShapeOf(fx, "line")->strokeWidth = 12700;
  fx.page->BuildLines();
  // Shown one after the other: chained in creation order, the gap kept as
  // character spacing.
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"Hello|World"}));
  // "Hello" ends at 2000 + 1000 = 3000 and "World" starts at 3060, which leaves 60.
  EXPECT_EQ(RunOf(fx, "a")->trailingSpacing, 60);
  EXPECT_EQ(RunOf(fx, "a")->attributes.underline, 1);
  EXPECT_EQ(RunOf(fx, "b")->attributes.underline, 1);
  // The rule is gone.
  for (int i = 0; i < fx.page->GetCount(); ++i) EXPECT_NE(fx.page->GetObjectAt(i)->GetType(), PDFOBJ_SHAPE);
}

TEST(LineBuilding, PlainLayoutLeavesDecorations) {
  PageFixture fx = MakePage({Word(), HLine("line", 2000, 3000, 1870)});
  ShapeOf(fx, "line")->strokeWidth = 12700;
  // Must be set before BuildLines. The geometry is that of the black underline case above, so the
  // flag alone accounts for the different result.
  fx.page->plainLayout = 1;
  fx.page->BuildLines();
  EXPECT_EQ(RunOf(fx, "w")->attributes.underline, 0);
  EXPECT_EQ(fx.page->GetCount(), 2);
}

TEST(LineBuilding, WordsChainIntoLinesInEveryDomain) {
  json inner = {{"type", "domain"}, {"pageWidth", 12240}, {"pageHeight", 15840},
                {"objects", {TextRun("c", "Inner", 2000, 5000, 1000), TextRun("d", "text", 3060, 5000, 800)}}};
  // Hello and World are not shown one after the other, so the word gap
  // becomes a space run; Inner and text are, so their gap stays character
  // spacing; per-character runs touch; the pieces further along the same
  // baseline join the line, each after a space run.
  PageFixture fx = MakePage({TextRun("a", "Hello", 2000, 1840, 1000), TextRun("x", "Below", 2000, 3000, 1000),
                             TextRun("b", "World", 3060, 1840, 1000), TextRun("h", "H", 6000, 1840, 150),
                             TextRun("i", "i", 6150, 1840, 60), TextRun("far", "far", 8000, 1840, 300), inner});
  // The inner domain's runs were not transformed with the page.
  auto* domain = static_cast<PDFObjectDomain*>(fx.page->GetObjectAt(6));
  const pdfl::ASFixedMatrix flip = FlipMatrix(kPageHeightPt);
  domain->TransformObjects(&flip);
  // One call on the page also builds the lines of the nested domain.
  fx.page->BuildLines();
  // A gap gives one space run whatever its width: 60 twips after "Hello", 1940 after "World". "H"
  // ends at 6150, exactly where "i" starts, so nothing goes between them.
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"Hello| |World| |H|i| |far", "Below"}));
  EXPECT_EQ(Chains(*domain), (std::vector<std::string>{"Inner|text"}));
  EXPECT_EQ(static_cast<PDFTextRun*>(domain->GetObjectAt(0))->trailingSpacing, 60);
}

TEST(LineBuilding, ThinFilledRectanglesBecomeLines) {
  PageFixture fx = MakePage({FilledRect("thin", 1000, 4000, 2000, 30), FilledRect("box", 1000, 6000, 2000, 200),
                             FilledRect("tall", 5000, 4000, 30, 2000)});
  fx.page->ConvertThinRects();
  PDFShape* thin = ShapeOf(fx, "thin");
  EXPECT_EQ(thin->paintOp, 1);
  // The rectangle's 30 twips of height become the stroke width, at 635 units to the twip: 30 * 635
  // = 19050. The line runs along the middle, at 4000 + 15 = 4015.
  EXPECT_EQ(thin->strokeWidth, 19050);
  EXPECT_TRUE(thin->synthetic);
  EXPECT_EQ(thin->graphicState.fillColor, -1);
  ASSERT_EQ(thin->SegmentCount(), 2);
  EXPECT_EQ(thin->GetSegment(0).type, kSegMoveTo);
  EXPECT_EQ(thin->GetSegment(1).type, kSegLineTo);
  EXPECT_EQ(thin->GetSegment(0).twipsPoints[0], (IntPoint{1000, 4015}));
  EXPECT_EQ(thin->GetSegment(1).twipsPoints[0], (IntPoint{3000, 4015}));
  EXPECT_EQ(ShapeOf(fx, "box")->paintOp, 2);
  PDFShape* tall = ShapeOf(fx, "tall");
  EXPECT_EQ(tall->paintOp, 1);
  // An upright rectangle is treated the same way across its width: x is 5000 + 15, and the line
  // runs from top to bottom.
  EXPECT_EQ(tall->GetSegment(0).twipsPoints[0], (IntPoint{5015, 4000}));
  EXPECT_EQ(tall->GetSegment(1).twipsPoints[0], (IntPoint{5015, 6000}));
}

TEST(LineBuilding, RemoveEmptyPathsKeepsDrawingShapes) {
  // A move followed by a close draws nothing, so this shape has to go even though it is set to be
  // stroked.
  json empty = {{"type", "shape"}, {"id", "e"}, {"paintOp", 1}, {"path", {{"m", 10, 10}, {"h"}}}};
  PageFixture fx = MakePage({empty, HLine("l", 100, 200, 300)});
  PDFObject* kept = fx.byId.at("l");
  fx.page->RemoveEmptyPaths();
  ASSERT_EQ(fx.page->GetCount(), 1);
  EXPECT_EQ(fx.page->GetObjectAt(0), kept);
}
