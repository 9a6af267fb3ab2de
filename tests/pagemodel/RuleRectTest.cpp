// Ruling rectangles: which shapes give records, the records' boxes, the
// merging of pieces drawn separately and the thin/low filter, on small
// domains built in twips.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/RuleRects.h"
#include "tests/pagemodel/PathTestShapes.h"

namespace {

using pathtest::El;
using pathtest::TwipsShape;

// A record as "x,y wxh" with " used" when used.
std::string Describe(const tRuleRect& r) {
  std::string s = std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                  std::to_string(r.height);
  // The suffix is part of the compared string, so an expected record without " used" also asserts
  // that the flag is clear.
  if (r.used) s += " used";
  return s;
}

// Follows the next links from head, so the expected lists check the order of the records as well
// as their boxes.
std::vector<std::string> Describe(const RuleRectList& list) {
  std::vector<std::string> out;
  for (const tRuleRect* r = list.head; r != nullptr; r = r->next) out.push_back(Describe(*r));
  return out;
}

using Rects = std::vector<std::string>;

// Fixture holding one domain and one record list that every Collect() of a test shares. The
// table-driven tests empty the domain between cases and expect just the current case's records, so
// they rely on CollectRuleRects starting the list afresh.
class RuleRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // US Letter in twips: 8.5 x 1440 = 12240 and 11 x 1440 = 15840.
    domain_.pageWidth = 12240;
    domain_.pageHeight = 15840;
  }

  // The raw pointer is taken before the domain gets the shape. It can be used to adjust the shape
  // afterwards, but only until DeleteChildren().
  PDFShape* Add(std::unique_ptr<PDFShape> shape) {
    shape->sequenceId = next_++;
    PDFShape* raw = shape.get();
    EXPECT_TRUE(domain_.AddObject(shape));
    return raw;
  }

  // A stroked path of one colour with the stroke width in twips.
  PDFShape* AddStroked(std::initializer_list<El> els, int32_t widthTwips = 20, int32_t color = 0) {
    auto s = TwipsShape(els, kPaintStroke);
    s->strokeColor = color;
    // Stroke widths are in EMU, 635 to the twip, while the path is given in twips: the default 20
    // twips become 12700.
    s->strokeWidth = widthTwips * 635;
    return Add(std::move(s));
  }

  // A filled rectangle segment (left, top, width, height).
  PDFShape* AddBox(int32_t l, int32_t t, int32_t w, int32_t h, int32_t color = 0) {
    // TwipsRect wants the right and bottom edges, not a size, hence the additions.
    auto s = pathtest::TwipsRect(l, t, l + w, t + h);
    s->fillColor = color;
    return Add(std::move(s));
  }

  Rects Collect(bool thinOnly = false, bool lowOnly = false) {
    domain_.CollectRuleRects(&list_, thinOnly, lowOnly, true);
    return Describe(list_);
  }

  PDFObjectDomain domain_;
  RuleRectList list_;
  // Not reset by DeleteChildren(), so ids keep rising over the cases of one test; a new test gets
  // a new fixture and starts at 0.
  int32_t next_ = 0;
};

TEST_F(RuleRectTest, StrokedLineBecomesARectangleAsWideAsItsStroke) {
  AddStroked({{kSegMoveTo, {{100, 500}}}, {kSegLineTo, {{900, 500}}}});
  AddStroked({{kSegMoveTo, {{300, 2000}}}, {kSegLineTo, {{300, 1000}}}}, 30);
  // The stroke is centred on its line: y 500 with width 20 gives 490 to 510, and x 300 with width
  // 30 starts at 285. The second line is drawn upwards, from 2000 to 1000, yet its box starts at
  // the smaller y.
  EXPECT_EQ(Collect(), (Rects{"100,490 800x20", "285,1000 30x1000"}));
  EXPECT_EQ(list_.head->index, 0);
  EXPECT_EQ(list_.tail->index, 1);
  EXPECT_EQ(list_.tail->sequenceId, 1);
  ASSERT_EQ(list_.head->segments.size(), 1u);
  // Segment 0 is the moveto; the record refers to the lineto that draws the rule.
  EXPECT_EQ(list_.head->segments[0].index, 1);
}

TEST_F(RuleRectTest, ShapesThatGiveNoRecords) {
  struct Case {
    const char* name;
    std::initializer_list<El> els;
    bool dashed;
  };
  // One unsuitable segment rejects the whole path: the diagonal cases begin with a horizontal line
  // that would give a record alone. In the third case the diagonal is the implied edge from
  // 900,900 back to 100,500. The curve is refused although all its points lie on y 500.
  const Case cases[] = {
      {"dashed line", {{kSegMoveTo, {{100, 500}}}, {kSegLineTo, {{900, 500}}}}, true},
      {"diagonal line in the path",
       {{kSegMoveTo, {{100, 500}}}, {kSegLineTo, {{900, 500}}}, {kSegLineTo, {{1000, 900}}}},
       false},
      {"diagonal closing edge",
       {{kSegMoveTo, {{100, 500}}}, {kSegLineTo, {{900, 500}}}, {kSegLineTo, {{900, 900}}}, {kSegClosePath, {}}},
       false},
      {"curve", {{kSegMoveTo, {{100, 500}}}, {kSegCurveTo, {{100, 500}, {200, 500}, {300, 500}, {400, 500}}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    domain_.DeleteChildren();
    PDFShape* s = AddStroked(c.els);
    // The dashed path is the plain line that gives a record in the first test, so only the dashes
    // can explain the empty result.
    if (c.dashed) {
      s->graphicState.dashCount = 2;
      s->graphicState.dashes[0] = 3 * pdfl::kFixedOne;
      s->graphicState.dashes[1] = 3 * pdfl::kFixedOne;
    }
    EXPECT_TRUE(Collect().empty());
  }
}

TEST_F(RuleRectTest, RectangleSegmentsByPaintAndLowOnly) {
  struct Case {
    const char* name;
    int32_t paint;
    bool lowOnly;
    size_t records;
  };
  // A stroked rectangle counts as four rules, one for each edge, while a filled one is a single
  // box. With lowOnly the stroked edges all drop out, but the filled box stays.
  const Case cases[] = {
      {"stroked", kPaintStroke, false, 4},
      {"stroked, low only", kPaintStroke, true, 0},
      {"filled", kPaintFillNonZero, false, 1},
      {"filled, low only", kPaintFillNonZero, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    domain_.DeleteChildren();
    // Low enough for the low filter: 100 twips high.
    auto s = pathtest::TwipsRect(1000, 1000, 3000, 1100, c.paint);
    s->strokeColor = 0;
    s->fillColor = 0;
    s->strokeWidth = 10 * 635;
    Add(std::move(s));
    EXPECT_EQ(Collect(false, c.lowOnly).size(), c.records);
  }
}

TEST_F(RuleRectTest, LowOnlyTakesOnlySingleSegmentLines) {
  AddStroked({{kSegMoveTo, {{100, 500}}}, {kSegLineTo, {{900, 500}}}});
  // The 10-twip second segment costs this path its 800-twip line too.
  AddStroked({{kSegMoveTo, {{100, 800}}}, {kSegLineTo, {{900, 800}}}, {kSegLineTo, {{900, 810}}}});
  EXPECT_EQ(Collect(true, true), (Rects{"100,490 800x20"}));
}

TEST_F(RuleRectTest, ThinFilterKeepsThickBoxesMarkedUsedWithoutSegments) {
  PDFShape* square = AddBox(1000, 1000, 400, 400);
  AddBox(3000, 1000, 400, 100);
  // The 400x400 box is too thick in both directions; 400x100 passes on its height. The rejected
  // box stays in the list, so callers have to check the used flag.
  EXPECT_EQ(Collect(true), (Rects{"1000,1000 400x400 used", "3000,1000 400x100"}));
  EXPECT_TRUE(list_.head->segments.empty());
  // Releasing the rejected record leaves its shape drawing.
  ReleaseUsedFrameNodes(list_);
  EXPECT_EQ(square->GetSegment(0).type, kSegRectangle);
}

TEST_F(RuleRectTest, PiecesDrawnSeparatelyMergeIntoOneRecord) {
  struct Piece {
    int32_t l, t, w, h, color;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    Rects expected;
  };
  // Touching is not enough to merge: bars 100 wide stay apart where bars 2000 wide join. Small
  // misfits are tolerated, as with the middle piece 201 high in a 200 opening, and the result is
  // the union: in the tall bar the pieces run from 1000 to 1001 + 303 = 1304, so the height is
  // 304. The 10-twip gap between 1500 and 1510 keeps all three pieces apart, even the two that
  // touch at 2310.
  const Case cases[] = {
      {"stacked halves of a wide bar", {{1000, 1000, 2000, 50, 0}, {1000, 1050, 2000, 50, 0}}, {"1000,1000 2000x100"}},
      {"stacked, lower one first", {{1000, 1050, 2000, 50, 0}, {1000, 1000, 2000, 50, 0}}, {"1000,1000 2000x100"}},
      {"stacked narrow bars stay apart",
       {{1000, 1000, 100, 50, 0}, {1000, 1050, 100, 50, 0}},
       {"1000,1000 100x50", "1000,1050 100x50"}},
      {"stacked in two colours stay apart",
       {{1000, 1000, 2000, 50, 0}, {1000, 1050, 2000, 50, 255}},
       {"1000,1000 2000x50", "1000,1050 2000x50"}},
      {"five pieces",
       {{1000, 1000, 3000, 40, 0},
        {1000, 1040, 500, 200, 0},
        {3500, 1040, 500, 200, 0},
        {1000, 1240, 3000, 40, 0},
        {1500, 1040, 2000, 201, 0}},
       {"1000,1000 3000x280"}},
      {"five pieces, middle first",
       {{1500, 1040, 2000, 200, 0},
        {1000, 1000, 3000, 40, 0},
        {1000, 1040, 500, 200, 0},
        {3500, 1040, 500, 200, 0},
        {1000, 1240, 3000, 40, 0}},
       {"1000,1000 3000x280"}},
      {"three pieces of a tall bar",
       {{1000, 1000, 500, 300, 0}, {1500, 1001, 800, 303, 0}, {2300, 1000, 400, 300, 0}},
       {"1000,1000 1700x304"}},
      {"three pieces with a gap",
       {{1000, 1000, 500, 300, 0}, {1510, 1000, 800, 300, 0}, {2310, 1000, 400, 300, 0}},
       {"1000,1000 500x300", "1510,1000 800x300", "2310,1000 400x300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    domain_.DeleteChildren();
    for (const Piece& p : c.pieces) AddBox(p.l, p.t, p.w, p.h, p.color);
    EXPECT_EQ(Collect(), c.expected);
    // Each piece is one rectangle segment, and the merged record must keep them all so that it
    // still refers to everything that draws it.
    if (c.expected.size() == 1) {
      EXPECT_EQ(list_.head->segments.size(), c.pieces.size());
    }
  }
}

TEST_F(RuleRectTest, FilledBoxWithItsFrameBecomesTheFramesCentreBox) {
  // A box filled out to the frame's outer edge, then the frame: a stroked
  // rectangle with a 20-twip line.
  AddBox(990, 990, 2020, 1020);
  auto frame = pathtest::TwipsRect(1000, 1000, 3000, 2000, kPaintStroke);
  frame->strokeColor = 0;
  frame->strokeWidth = 20 * 635;
  Add(std::move(frame));
  // The frame's outer edge is 10 twips outside its path, so the fill runs from 990 to 3010 and to
  // 2010. The record takes the path's own 1000 to 3000 and 1000 to 2000 instead.
  EXPECT_EQ(Collect(), (Rects{"1000,1000 2000x1000"}));
  // One segment from the filled box and four from the frame's edges.
  EXPECT_EQ(list_.head->segments.size(), 5u);
}

TEST_F(RuleRectTest, NotchedRectangleGivesThreeBoxes) {
  // Top edge from the right with a notch 200 deep between x 1500 and 2500.
  auto s = TwipsShape({{kSegMoveTo, {{3000, 1000}}},
                       {kSegLineTo, {{2500, 1000}}},
                       {kSegLineTo, {{2500, 1200}}},
                       {kSegLineTo, {{1500, 1200}}},
                       {kSegLineTo, {{1500, 1000}}},
                       {kSegLineTo, {{1000, 1000}}},
                       {kSegLineTo, {{1000, 1300}}},
                       {kSegLineTo, {{3000, 1300}}},
                       {kSegClosePath, {}}});
  s->fillColor = 0x00FF00;
  Add(std::move(s));
  // The full-height parts left and right of the notch come first, then the strip below its floor,
  // from 1200 to 1300.
  EXPECT_EQ(Collect(), (Rects{"1000,1000 500x300", "2500,1000 500x300", "1500,1200 1000x100"}));
  for (const tRuleRect* r = list_.head; r != nullptr; r = r->next) {
    EXPECT_EQ(r->color, 0x00FF00);
    // All three records list the whole path, the moveto, seven linetos and the close, because no
    // segment belongs to one box alone.
    EXPECT_EQ(r->segments.size(), 9u);
  }
}

TEST_F(RuleRectTest, FilledPolygonThatIsNoNotchGivesNothing) {
  // The same outline with the notch's floor below the bottom edge.
  Add(TwipsShape({{kSegMoveTo, {{3000, 1000}}},
                  {kSegLineTo, {{2500, 1000}}},
                  {kSegLineTo, {{2500, 1400}}},
                  {kSegLineTo, {{1500, 1400}}},
                  {kSegLineTo, {{1500, 1000}}},
                  {kSegLineTo, {{1000, 1000}}},
                  {kSegLineTo, {{1000, 1300}}},
                  {kSegLineTo, {{3000, 1300}}}}));
  EXPECT_TRUE(Collect().empty());
}

}  // namespace
