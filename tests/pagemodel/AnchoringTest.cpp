// Anchoring of pictures, drawings and text boxes to the lines of the flow
// block, and the drawing-order repair.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pagemodel/FlowingLineDesc.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "tests/pagemodel/FlowLineSupport.h"

namespace {

// A page with a flow block of lines at the given baselines (size 200, two
// words each, from x = 1440); every line head has its record.
struct AnchorPage {
  MeasuringFont font;
  std::unique_ptr<PDFObjectDomain> page = MakeFlowDomain();
  PDFObjectDomain* flow = nullptr;
  std::vector<PDFTextRun*> lines;
  int32_t nextSequence = 1000;

  explicit AnchorPage(const std::vector<int32_t>& baselines) {
    auto block = std::make_unique<PDFObjectDomain>();
    block->flowBlock = 1;
    block->pageWidth = page->pageWidth;
    block->pageHeight = page->pageHeight;
    for (int32_t b : baselines) {
      PDFTextRun* head = AddLine(*block, font, LineSpec{1440, b, {4, 5}, {}, 200});
      auto d = std::make_unique<FLOWING_LINE_DESC>();
      d->left = 1440;
      d->top = b - 192;
      d->bottom = b + 40;
      d->right = 3440;
      d->textRight = 3440;
      d->pdfBaseline = b;
      d->headRun = head;
      head->lineDesc = std::move(d);
      lines.push_back(head);
    }
    flow = block.get();
    page->AddObject(block);
  }

  // A picture with the box (l, t, r, b), upright.
  PDFImage* AddPicture(int32_t l, int32_t t, int32_t r, int32_t b, int32_t sequence) {
    auto img = std::make_unique<PDFImage>();
    img->corners = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}};
    img->sequenceId = sequence;
    PDFImage* raw = img.get();
    page->AddObject(img);
    return raw;
  }

  // A filled rectangle shape.
  PDFShape* AddRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t sequence) {
    auto s = std::make_unique<PDFShape>();
    s->paintOp = kPaintFillNonZero;
    // Twips points, as the analysis makes them.
    for (const IntPoint& q : {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}, IntPoint{l, t}})
      s->AddLineTo(true, q.x, q.y);
    s->sequenceId = sequence;
    PDFShape* raw = s.get();
    page->AddObject(s);
    return raw;
  }

  // The anchored objects of the last run of the line's chain.
  const std::vector<PDFObject*>& AnchorsOfLine(size_t line) const {
    const PDFObject* r = lines[line];
    while (r->next) r = r->next;
    return static_cast<const PDFTextRun*>(r)->anchoredObjects;
  }
};

TEST(AnchoringTest, PictureAboveTheFirstLineStaysUnanchored) {
  AnchorPage p({2000, 2300});
  PDFImage* above = p.AddPicture(5000, 500, 6000, 1500, 1);
  p.page->AnchorObjectsToFlow();
  EXPECT_FALSE(above->anchored);
  EXPECT_TRUE(p.AnchorsOfLine(0).empty());
  EXPECT_TRUE(p.AnchorsOfLine(1).empty());
}

TEST(AnchoringTest, PicturesAtOneLineShareAnEmptyRunAtItsEndInSequenceOrder) {
  AnchorPage p({2000, 2300, 2600});
  // Added in the opposite of their drawing order, both starting at the
  // second line's height and not overlapping.
  PDFImage* later = p.AddPicture(7000, 2150, 8000, 2500, 6);
  PDFImage* earlier = p.AddPicture(5000, 2120, 6000, 2500, 5);
  p.page->AnchorObjectsToFlow();

  ASSERT_TRUE(later->anchored);
  ASSERT_TRUE(earlier->anchored);
  const std::vector<PDFObject*>& list = p.AnchorsOfLine(1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], earlier);
  EXPECT_EQ(list[1], later);
  // The holder is a new empty run at the line's end, part of its chain.
  const PDFObject* r = p.lines[1];
  while (r->next) r = r->next;
  const auto* holder = static_cast<const PDFTextRun*>(r);
  EXPECT_EQ(holder->Length(), 0u);
  EXPECT_EQ(holder->originX, 3440);
  EXPECT_EQ(holder->parent, p.flow);
  EXPECT_EQ(holder->lineDesc, nullptr);
}

TEST(AnchoringTest, OverlapWithALaterDrawnObjectOfAnEarlierLineMovesThePictureUp) {
  AnchorPage p({2000, 2300, 2600});
  // Drawn first, anchored to the third line; overlaps a picture drawn
  // later that is anchored to the first line.
  PDFImage* low = p.AddPicture(5000, 2450, 6000, 3000, 1);
  PDFImage* high = p.AddPicture(5500, 1850, 6500, 2600, 2);
  p.page->AnchorObjectsToFlow();

  const std::vector<PDFObject*>& first = p.AnchorsOfLine(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], low);  // sorted by drawing order
  EXPECT_EQ(first[1], high);
  EXPECT_TRUE(p.AnchorsOfLine(2).empty());
  EXPECT_TRUE(low->anchored);
}

TEST(AnchoringTest, OverlapWithALaterUnanchoredDrawingDropsTheAnchor) {
  AnchorPage p({2000, 2300});
  PDFImage* picture = p.AddPicture(5000, 2100, 6000, 2600, 1);
  // Drawn later, in front of the text, so it is not anchored.
  PDFShape* drawing = p.AddRect(5500, 2200, 6500, 2700, 2);
  drawing->inFront = 1;
  p.page->AnchorObjectsToFlow();

  EXPECT_FALSE(picture->anchored);
  EXPECT_FALSE(drawing->anchored);
}

TEST(AnchoringTest, ShapeChainIsCutBeforeEveryAnchoredMember) {
  AnchorPage p({2000, 2300, 2600});
  PDFShape* a = p.AddRect(5000, 500, 5200, 700, 1);  // above the flow: not anchored
  PDFShape* b = p.AddRect(8000, 2150, 8200, 2250, 2);
  PDFShape* c = p.AddRect(9000, 2460, 9200, 2560, 3);
  a->next = b;
  b->prev = a;
  b->next = c;
  c->prev = b;
  p.page->AnchorObjectsToFlow();

  EXPECT_FALSE(a->anchored);
  EXPECT_TRUE(b->anchored);
  EXPECT_TRUE(c->anchored);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(c->prev, nullptr);
}

TEST(AnchoringTest, NothingIsAnchoredWithoutACompleteFlowBlock) {
  AnchorPage p({2000, 2300});
  PDFImage* picture = p.AddPicture(5000, 2100, 6000, 2600, 1);
  p.lines[1]->lineDesc.reset();  // one line without its record
  p.page->AnchorObjectsToFlow();
  EXPECT_FALSE(picture->anchored);

  AnchorPage q({2000});
  q.flow->flowBlock = 0;
  PDFImage* other = q.AddPicture(5000, 2100, 6000, 2600, 1);
  q.page->AnchorObjectsToFlow();
  EXPECT_FALSE(other->anchored);
}

TEST(AnchoringTest, AnchorBoxesByKind) {
  AnchorPage p({2000});
  // A picture turned a quarter: its box is swapped around its centre.
  PDFImage* turned = p.AddPicture(1000, 1000, 3000, 2000, 1);
  turned->matrix = {0, pdfl::kFixedOne, -pdfl::kFixedOne, 0, 0, 0};
  turned->corners = {IntPoint{1000, 1000}, IntPoint{1000, 3000}, IntPoint{2000, 3000}, IntPoint{2000, 1000}};
  GetAnchorBox(p.page.get(), turned);
  // Width from the third to the fourth corner (2000), height from the first
  // to the fourth (1000), swapped.
  EXPECT_EQ(turned->anchorBox, (IntRect{1000, 1000, 2000, 3000}));

  // A shape that is neither filled nor stroked has no box.
  PDFShape* invisible = p.AddRect(0, 0, 100, 100, 2);
  invisible->paintOp = 0;
  GetAnchorBox(p.page.get(), invisible);
  EXPECT_TRUE(invisible->anchorBox.IsEmptyBox());

  // A text run that is not free-standing has none either.
  GetAnchorBox(p.page.get(), p.lines[0]);
  EXPECT_TRUE(p.lines[0]->anchorBox.IsEmptyBox());
}

}  // namespace
