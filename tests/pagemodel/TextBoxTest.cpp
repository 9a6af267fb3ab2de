// Text boxes: frames of four lines, framed text boxes and picture borders,
// and the inner margins of text boxes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pagemodel/LayoutPasses.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/RuleRects.h"
#include "pagemodel/TextBoxes.h"
#include "tests/pagemodel/FlowLineSupport.h"
#include "tests/pagemodel/LayoutTestPage.h"
#include "writers/MSWordWriter.h"

namespace {

// Red sits in the lowest byte, as in a COLORREF, so 0x0000FF is red and 0x00FFFF, red with green,
// is yellow.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kYellow = 0x00FFFF;

tRuleRect Rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t color = kRed) {
  tRuleRect r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.color = color;
  return r;
}

// The four lines a stroked rectangle through (l, t)-(r, b) gives, w thick:
// top, right, bottom, left.
std::vector<tRuleRect> StrokedLines(int32_t l, int32_t t, int32_t r, int32_t b, int32_t w) {
  // w / 2 rounds down, so a width of 15 puts the top line at 1993 and lets it end at 2008. The
  // horizontal lines run from l to r and the sides from t to b, which leaves the outer corner
  // squares uncovered; the frame's outer box has to be put together from all four lines.
  return {Rect(l, t - w / 2, r - l, w), Rect(r - w / 2, t, w, b - t), Rect(l, b - w / 2, r - l, w),
          Rect(l - w / 2, t, w, b - t)};
}

// The outer box reaches to the far edges of the lines and the centre box runs through their
// middles. For width 15 the left line starts at 993 and the right one ends at 4993 + 15 = 5008;
// adding the rounded half of 7 to the starts 993 and 4993 gives the centre 1000 to 5000.
TEST(MatchFrameLines, RecognisesFramesAndRejectsNearMisses) {
  struct Case {
    const char* name;
    std::vector<tRuleRect> rects;
    bool match;
    IntRect outer;
    IntRect centre;
    int32_t width;
  } cases[] = {
      {"stroked rectangle",
       StrokedLines(1000, 2000, 5000, 3000, 20),
       true,
       {990, 1990, 5010, 3010},
       {1000, 2000, 5000, 3000},
       20},
      {"odd width",
       StrokedLines(1000, 2000, 5000, 3000, 15),
       true,
       {993, 1993, 5008, 3008},
       {1000, 2000, 5000, 3000},
       15},
      {"any order",
       [] {
         auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
         return std::vector<tRuleRect>{v[3], v[1], v[0], v[2]};
       }(),
       true,
       {990, 1990, 5010, 3010},
       {1000, 2000, 5000, 3000},
       20},
      {"two colours",
       [] {
         auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
         v[2].color = kGrey;
         return v;
       }(),
       false,
       {},
       {},
       0},
      {"one line twice as thick",
       [] {
         auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
         // The right line now covers 4990 to 5030 while the others stay 20 thick, so no single
         // width describes the frame.
         v[1].width = 40;
         return v;
       }(),
       false,
       {},
       {},
       0},
      {"top line shifted past its tolerance",
       [] {
         auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
         // Top and bottom move together and still agree with each other, but they now run from
         // 1002 to 5002 while the middles of the sides stay at 1000 and 5000.
         v[0].x += 2;
         v[2].x += 2;
         return v;
       }(),
       false,
       {},
       {},
       0},
      {"sides of different heights",
       [] {
         auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
         v[3].height -= 10;
         return v;
       }(),
       false,
       {},
       {},
       0},
      // Four copies of one line: every role falls to the first record.
      {"one line four times",
       [] {
         auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
         return std::vector<tRuleRect>{v[0], v[0], v[0], v[0]};
       }(),
       false,
       {},
       {},
       0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No expected result holds -1, so a value of -1 after the call means that the output was not
    // written.
    IntRect outer{-1, -1, -1, -1}, centre{-1, -1, -1, -1};
    int32_t width = -1;
    const bool match =
        MatchFrameLines(&c.rects[0], &c.rects[1], &c.rects[2], &c.rects[3], &outer, &centre, &width);
    EXPECT_EQ(match, c.match);
    if (!c.match) {
      EXPECT_EQ(width, -1);  // outputs untouched
      continue;
    }
    EXPECT_EQ(outer, c.outer);
    EXPECT_EQ(centre, c.centre);
    EXPECT_EQ(width, c.width);
  }
  auto v = StrokedLines(1000, 2000, 5000, 3000, 20);
  // One missing line is enough for a refusal, and as the outputs are null too, nothing may be
  // written through them on this path.
  EXPECT_FALSE(MatchFrameLines(&v[0], nullptr, &v[2], &v[3], nullptr, nullptr, nullptr));
}

// A page with shapes, pictures and text drawn in the order they are added.
class FramedBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { data_.encoded = {1, 2, 3}; }

  template <class T>
  T* Add(std::unique_ptr<T> object) {
    // The id is the number of children so far, so objects added through here are numbered in the
    // order of the calls.
    object->sequenceId = page_->GetCount();
    // Taken before AddObject, which receives the owning pointer; the page keeps the object alive
    // and the test only borrows it.
    T* raw = object.get();
    EXPECT_TRUE(page_->AddObject(object));
    return raw;
  }

  // A rectangle through its lines' middles, stroked w twips thick.
  PDFShape* AddFrame(const IntRect& r, int32_t w, int32_t color = kRed) {
    auto s = std::make_unique<PDFShape>();
    s->paintOp = kPaintStroke;
    s->strokeColor = color;
    // Stroke widths count 635 units to the twip, so a 20-twip line is stored as 12700.
    s->strokeWidth = w * 635;
    s->AddSegment(
        tPathSegment::TwipsSegment(kSegRectangle, {IntPoint{r.left, r.top}, IntPoint{r.right, r.top},
                                                   IntPoint{r.right, r.bottom}, IntPoint{r.left, r.bottom}}),
        true);
    s->corners = {IntPoint{r.left, r.top}, IntPoint{r.right, r.top}, IntPoint{r.right, r.bottom},
                  IntPoint{r.left, r.bottom}};
    s->RecomputeBounds();
    return Add(std::move(s));
  }

  PDFShape* AddFilled(const IntRect& r, int32_t color) {
    auto s = std::make_unique<PDFShape>();
    s->paintOp = kPaintFillNonZero;
    s->fillColor = color;
    s->AddSegment(
        tPathSegment::TwipsSegment(kSegRectangle, {IntPoint{r.left, r.top}, IntPoint{r.right, r.top},
                                                   IntPoint{r.right, r.bottom}, IntPoint{r.left, r.bottom}}),
        true);
    s->corners = {IntPoint{r.left, r.top}, IntPoint{r.right, r.top}, IntPoint{r.right, r.bottom},
                  IntPoint{r.left, r.bottom}};
    s->RecomputeBounds();
    return Add(std::move(s));
  }

  PDFImage* AddPicture(const IntRect& r) {
    auto img = std::make_unique<PDFImage>();
    img->SetData(&data_);
    img->corners = {IntPoint{r.left, r.top}, IntPoint{r.right, r.top}, IntPoint{r.right, r.bottom},
                    IntPoint{r.left, r.bottom}};
    img->RecomputeBounds();
    return Add(std::move(img));
  }

  // words holds the length of each word, with a space between them: {5, 3} makes nine characters.
  PDFTextRun* AddText(int32_t x, int32_t baseline, std::vector<int> words) {
    return AddLine(*page_, font_, LineSpec{x, baseline, std::move(words), {}, 200});
  }

  // Covers the page's direct children in their stored order, which the tests rely on when they
  // tell boxes apart by index. Removed children are not left out here, unlike in Count.
  std::vector<PDFObjectDomain*> TextBoxes() const {
    std::vector<PDFObjectDomain*> out;
    for (const auto& child : page_->objects)
      if (child && child->GetType() == PDFOBJ_DOMAIN && static_cast<PDFObjectDomain&>(*child).isTextBox)
        out.push_back(static_cast<PDFObjectDomain*>(child.get()));
    return out;
  }

  int Count(PDFObjectType type) const {
    int n = 0;
    for (const auto& child : page_->objects)
      if (child && !child->removed && child->GetType() == type) ++n;
    return n;
  }

  // data_ and font_ are declared before page_ and so destroyed after it; they stay alive as long
  // as the page whose pictures and text are built with them.
  PDF_IMAGE_DATA data_;
  MeasuringFont font_;
  std::unique_ptr<PDFObjectDomain> page_ = MakeFlowDomain();
};

// With true, DetectFramedBoxes looks for frames around pictures and passes the lines' colour and
// width on to the picture; the return value is the number of frames taken.
TEST_F(FramedBoxTest, FrameAroundPictureBecomesItsBorder) {
  PDFShape* frame = AddFrame({1000, 1000, 4000, 3000}, 20);
  PDFImage* picture = AddPicture({1000, 1000, 4000, 3000});  // 10 inside the outer box
  EXPECT_EQ(page_->DetectFramedBoxes(true), 1);
  EXPECT_EQ(picture->strokeColor, kRed);
  EXPECT_EQ(picture->strokeWidth, 12700);
  // The picture shrinks to the inner edge of the lines: the outer box starts at 990 and ends at
  // 4010, and 20 twips of line on each side leave 1010 to 3990.
  EXPECT_EQ(picture->corners[0], (IntPoint{1010, 1010}));
  EXPECT_EQ(picture->corners[2], (IntPoint{3990, 2990}));
  EXPECT_EQ(picture->parent, page_.get());
  // The frame's shape draws nothing any more and is gone.
  EXPECT_EQ(Count(PDFOBJ_SHAPE), 0);
  EXPECT_EQ(Count(PDFOBJ_IMAGE), 1);
  EXPECT_TRUE(TextBoxes().empty());
  (void)frame;
}

// The first frame's lines add 20 to the 130 between their middles, which gives the 150 of its
// name. In the second case the picture begins 110 inside the outer box at 990, against 10 in the
// test above.
TEST_F(FramedBoxTest, FramesThatAreNoPictureBorders) {
  struct Case {
    const char* name;
    IntRect frame;
    IntRect picture;
  } const cases[] = {
      {"frame 150 twips high", {1000, 1000, 4000, 1130}, {1000, 1000, 4000, 1130}},
      {"picture far inside the frame", {1000, 1000, 4000, 3000}, {1100, 1100, 3900, 2900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = MakeFlowDomain();
    AddFrame(c.frame, 20);
    PDFImage* picture = AddPicture(c.picture);
    EXPECT_EQ(page_->DetectFramedBoxes(true), 0);
    EXPECT_EQ(picture->strokeColor, kNoColorValue);
    EXPECT_EQ(picture->parent, page_.get());
    EXPECT_EQ(Count(PDFOBJ_SHAPE), 1);
    ASSERT_EQ(page_->GetCount(), 2);
    EXPECT_EQ(page_->GetObjectAt(0)->GetType(), PDFOBJ_SHAPE);  // drawing order kept
  }
}

TEST_F(FramedBoxTest, FrameAroundTextBecomesBorderedTextBox) {
  AddText(500, 500, {4});  // outside the frame
  AddFrame({1000, 1000, 6000, 3000}, 30, kRed);
  AddText(1200, 1500, {5, 3});
  AddText(1200, 1800, {6});

  // The first run of the sequence takes picture frames only.
  EXPECT_EQ(page_->DetectFramedBoxes(true), 0);
  EXPECT_TRUE(TextBoxes().empty());

  EXPECT_EQ(page_->DetectFramedBoxes(false), 1);
  const std::vector<PDFObjectDomain*> boxes = TextBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  PDFObjectDomain& box = *boxes[0];
  EXPECT_TRUE(box.hasBorder);
  EXPECT_EQ(box.borderColor, kRed);
  EXPECT_EQ(box.borderWidth, 30);
  EXPECT_FALSE(box.hasFill);
  EXPECT_FALSE(box.hasShadow);
  EXPECT_EQ(box.margins, IntRect{});
  // The outer box (985, 985)-(6015, 3015) inset by half the line width.
  EXPECT_EQ(box.corners[0], (IntPoint{1000, 1000}));
  EXPECT_EQ(box.corners[2], (IntPoint{6000, 3000}));
  // The box takes the frame's place in the drawing order, after the outside line.
  EXPECT_EQ(box.sequenceId, 1);
  EXPECT_EQ(box.parent, page_.get());
  EXPECT_EQ(box.root, page_->root);
  EXPECT_EQ(box.CountChainChars(), 15);  // the space counts
  // The frame is drawn by the text box now; the outside line stays.
  EXPECT_EQ(Count(PDFOBJ_SHAPE), 0);
  // The page's own count does not reach into the text box, so just the four characters outside
  // remain.
  EXPECT_EQ(page_->CountChainChars(), 4);
  EXPECT_EQ(page_->CountTextBoxes(), 1);
}

TEST_F(FramedBoxTest, EveryFrameOfThePageIsOffered) {
  // A picture frame between two text frames: the picture run takes only the
  // picture's, the text run both others, one sweep each.
  AddFrame({1000, 1000, 6000, 3000}, 20, kRed);
  AddText(1200, 1500, {5});
  AddFrame({1000, 4000, 4000, 6000}, 20, kGrey);
  PDFImage* picture = AddPicture({1000, 4000, 4000, 6000});
  AddFrame({1000, 7000, 6000, 9000}, 20, kYellow);
  AddText(1200, 7500, {4});

  EXPECT_EQ(page_->DetectFramedBoxes(true), 1);
  EXPECT_EQ(picture->strokeColor, kGrey);
  EXPECT_EQ(page_->DetectFramedBoxes(false), 2);
  const std::vector<PDFObjectDomain*> boxes = TextBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // Back in drawing order.
  EXPECT_EQ(boxes[0]->borderColor, kRed);
  EXPECT_EQ(boxes[1]->borderColor, kYellow);
  EXPECT_EQ(Count(PDFOBJ_SHAPE), 0);
  // The lines already went into the boxes, so another run finds no frame and makes no second box.
  EXPECT_EQ(page_->DetectFramedBoxes(false), 0);
}

TEST_F(FramedBoxTest, FilledFrameWithShadow) {
  // A grey shadow as large as the outer box, 60 twips to the right and
  // down; the yellow background through the lines' middles; then the frame.
  AddFilled({1050, 1050, 6070, 3070}, kGrey);
  AddFilled({1000, 1000, 6000, 3000}, kYellow);
  AddFrame({1000, 1000, 6000, 3000}, 20, kRed);
  AddText(1200, 1500, {5});

  EXPECT_EQ(page_->DetectFramedBoxes(false), 1);
  const std::vector<PDFObjectDomain*> boxes = TextBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const PDFObjectDomain& box = *boxes[0];
  EXPECT_TRUE(box.hasFill);
  EXPECT_EQ(box.boxFillColor, kYellow);
  EXPECT_TRUE(box.hasShadow);
  EXPECT_EQ(box.shadowColor, kGrey);
  // The offset is measured from the outer box at 990, not from the line middles at 1000, because
  // the shadow is as large as the outer box: 6070 - 1050 = 6010 - 990 = 5020.
  EXPECT_EQ(box.shadowDx, 1050 - 990);
  EXPECT_EQ(box.shadowDy, 1050 - 990);
  EXPECT_EQ(box.sequenceId, 1);  // the background's
  // Background and shadow are the text box's now.
  EXPECT_EQ(Count(PDFOBJ_SHAPE), 0);
}

// A refusal must undo or avoid every change: same children, same text, same parents, shapes that
// still draw. Otherwise content of the page would be lost or drawn wrongly although no box took it
// over.
TEST_F(FramedBoxTest, RefusedFramesLeaveEverythingInPlace) {
  struct Case {
    const char* name;
    bool filled;
    bool picture;
    bool twoColumns;
    bool text;
  } const cases[] = {
      {"filled frame holding a picture", true, true, false, true},
      {"frame around two side-by-side columns", false, false, true, true},
      {"empty frame", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = MakeFlowDomain();
    if (c.filled) {
      AddFilled({1050, 1050, 6070, 3070}, kGrey);
      AddFilled({1000, 1000, 6000, 3000}, kYellow);
    }
    AddFrame({1000, 1000, 6000, 3000}, 20, kRed);
    if (c.picture) AddPicture({1200, 2000, 2000, 2800});
    if (c.text) {
      AddText(1200, 1400, {5});
      AddText(1200, 1700, {5});
    }
    if (c.twoColumns) {
      // Lines of the second column sit between those of the first: rows
      // overlap, so the text is no single column. (Pieces on one baseline
      // would be joined into one line by the line building.)
      AddText(4000, 1500, {5});
      AddText(4000, 1800, {5});
    }
    const int32_t before = page_->GetCount();
    const int32_t chars = page_->CountChainChars();

    EXPECT_EQ(page_->DetectFramedBoxes(false), 0);
    EXPECT_TRUE(TextBoxes().empty());
    EXPECT_EQ(page_->GetCount(), before);
    EXPECT_EQ(page_->CountChainChars(), chars);
    for (const auto& child : page_->objects) EXPECT_EQ(child->parent, page_.get());
    // Every shape still draws.
    for (const auto& child : page_->objects) {
      if (child->GetType() != PDFOBJ_SHAPE) continue;
      EXPECT_EQ(static_cast<PDFShape&>(*child).Segments()[0].type, kSegRectangle);
    }
  }
}

// MakeFramedTextBox is called directly on a collected list; from its head it must take in both
// frames, the red lines as the border and the grey ones as the shadow.
TEST_F(FramedBoxTest, OffsetCopyOfAFrameIsItsShadow) {
  // The shadow frame is drawn first, 40 twips right and down of the frame.
  AddFrame({1040, 1040, 6040, 3040}, 20, kGrey);
  AddFrame({1000, 1000, 6000, 3000}, 20, kRed);
  AddText(1200, 1500, {5});
  RuleRectList rects;
  page_->CollectRuleRects(&rects, false, false, true);
  ASSERT_NE(rects.head, nullptr);

  ASSERT_TRUE(page_->MakeFramedTextBox(rects.head, false));
  const std::vector<PDFObjectDomain*> boxes = TextBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->borderColor, kRed);
  EXPECT_TRUE(boxes[0]->hasShadow);
  EXPECT_EQ(boxes[0]->shadowColor, kGrey);
  // Both frames are 20 thick, so outer boxes and middles give the same offset: 1030 - 990 = 1040 -
  // 1000 = 40.
  EXPECT_EQ(boxes[0]->shadowDx, 40);
  EXPECT_EQ(boxes[0]->shadowDy, 40);
  EXPECT_EQ(boxes[0]->corners[0], (IntPoint{1000, 1000}));
  int used = 0;
  for (const tRuleRect* r = rects.head; r != nullptr; r = r->next) used += r->used ? 1 : 0;
  // Four lines of each frame; the used marks keep a later call from building a box from them
  // again.
  EXPECT_EQ(used, 8);
}

TEST_F(FramedBoxTest, UsedOrMissingRectanglesAreNoFrame) {
  AddFrame({1000, 1000, 6000, 3000}, 20, kRed);
  AddText(1200, 1500, {5});
  RuleRectList rects;
  page_->CollectRuleRects(&rects, false, false, true);
  ASSERT_NE(rects.head, nullptr);
  // The search runs forward from the given record, so starting at the second one leaves the first
  // line out.
  EXPECT_FALSE(page_->MakeFramedTextBox(rects.head->next, false));  // only three left
  // Set only after the call above, since the mark stays in the list and would refuse that call as
  // well.
  rects.head->next->used = true;
  EXPECT_FALSE(page_->MakeFramedTextBox(rects.head, false));
  EXPECT_FALSE(page_->MakeFramedTextBox(nullptr, false));
  EXPECT_TRUE(TextBoxes().empty());
}

// Each margin is the gap between box edge and line box, less half the border, held between 0 and
// the cap: 144 at the sides, 72 above and below. With x 1050 and baseline 2010 the left gap is 50
// and the top gap 2010 - 192 - 1808 = 10; a border of 20 takes 10 off each, leaving 40 and 0. At x
// 900 the gap is -100 and becomes 0.
TEST(TextBoxMargins, FromTheDistanceToTheLines) {
  struct Case {
    const char* name;
    int32_t lineX;
    int32_t baseline;
    int32_t borderWidth;
    IntRect margins;
  } const cases[] = {
      // Line box (x, baseline - 192)-(x + 1005, baseline + 40) in the box
      // (1000, 1808)-(6000, 3000).
      {"capped at 144 and 72", 1300, 2100, 0, {144, 72, 144, 72}},
      {"close to the edges", 1050, 2010, 0, {50, 10, 144, 72}},
      {"the border narrows the text box", 1050, 2010, 20, {40, 0, 144, 72}},
      {"content past the edge", 900, 1700, 0, {0, 0, 144, 72}},
  };
  MeasuringFont font;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = MakeFlowDomain();
    auto box = MakeFlowDomain();
    box->SetTextBox(c.borderWidth > 0, kRed, c.borderWidth, false, kNoColorValue, false, kNoColorValue, 0, 0);
    box->corners = {IntPoint{1000, 1808}, IntPoint{6000, 1808}, IntPoint{6000, 3000}, IntPoint{1000, 3000}};
    AddLine(*box, font, LineSpec{c.lineX, c.baseline, {10}, {}, 200});
    PDFObjectDomain* raw = box.get();
    ASSERT_TRUE(page->AddObject(box));
    // Called on the page, it has to reach the text box among the children and pass over the page
    // itself.
    page->ComputeTextBoxMargins();
    EXPECT_EQ(raw->margins, c.margins);
    EXPECT_EQ(page->margins, IntRect{});  // not a text box
  }
}

// Without a line there is no distance to measure, so the margins set by hand stay.
TEST(TextBoxMargins, EmptyTextBoxKeepsItsMargins) {
  auto box = MakeFlowDomain();
  box->SetTextBox(false, kNoColorValue, 0, false, kNoColorValue, false, kNoColorValue, 0, 0);
  box->corners = {IntPoint{1000, 1000}, IntPoint{6000, 1000}, IntPoint{6000, 3000}, IntPoint{1000, 3000}};
  // Must come after SetTextBox, which zeroes the margins.
  box->margins = {7, 8, 9, 10};
  box->ComputeTextBoxMargins();
  EXPECT_EQ(box->margins, (IntRect{7, 8, 9, 10}));
}

TEST(TextBoxCounts, CountOnlyLiveChildrenOfTheirKind) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  PDFTextRun* head = AddLine(*d, font, LineSpec{1000, 1000, {3, 2}, {}, 200});
  head->attributes.freeStanding = 1;
  auto box = MakeFlowDomain();
  box->SetTextBox(false, kNoColorValue, 0, false, kNoColorValue, false, kNoColorValue, 0, 0);
  ASSERT_TRUE(d->AddObject(box));
  auto gone = MakeFlowDomain();
  gone->SetTextBox(false, kNoColorValue, 0, false, kNoColorValue, false, kNoColorValue, 0, 0);
  // The object stays in the child list when it is marked, so the counters have to look at the
  // mark.
  gone->removed = 1;
  ASSERT_TRUE(d->AddObject(gone));
  ASSERT_TRUE(d->AddObject(MakeFlowDomain()));  // a plain domain
  EXPECT_EQ(d->CountTextBoxes(), 1);
  EXPECT_EQ(d->CountFreeStandingRuns(), 1);
  EXPECT_EQ(d->CountTables(), 0);
}

TEST(TextBoxFrame, SetTextBoxZeroesMargins) {
  auto d = MakeFlowDomain();
  d->margins = {1, 2, 3, 4};
  // The arguments run border, fill, shadow, each with a flag and a colour; the border's width
  // follows its colour and the shadow's offsets come last.
  d->SetTextBox(true, kRed, 20, true, kYellow, true, kGrey, 30, 40);
  EXPECT_TRUE(d->isTextBox);
  EXPECT_EQ(d->margins, IntRect{});
  MSWordTextBox info;
  d->GetTextBoxInfo(&info);
  EXPECT_EQ(info.lineOn, 1);
  EXPECT_EQ(info.lineColor, static_cast<COLORREF>(kRed));
  EXPECT_EQ(info.lineWidth, 20);
  EXPECT_EQ(info.fillOn, 1);
  EXPECT_EQ(info.fillColor, static_cast<COLORREF>(kYellow));
  EXPECT_EQ(info.shadowOn, 1);
  EXPECT_EQ(info.shadowColor, static_cast<COLORREF>(kGrey));
  EXPECT_EQ(info.shadowDx, 30);
  EXPECT_EQ(info.shadowDy, 40);
}

// The text boxes anywhere in the tree below domain.
void CollectTextBoxes(const PDFObjectDomain& domain, std::vector<const PDFObjectDomain*>* out) {
  for (const auto& child : domain.objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_DOMAIN) continue;
    const auto& d = static_cast<const PDFObjectDomain&>(*child);
    if (d.isTextBox) out->push_back(&d);
    // Goes into text boxes as well, so a nested one is listed after the box that holds it.
    CollectTextBoxes(d, out);
  }
}

TEST(FramedBoxSequence, FrameAroundTextSurvivesThePassSequenceAsATextBox) {
  using namespace layouttest;
  // A heading, then a box stroked through (2000, 3000)-(8000, 5000) with two
  // lines of text in it, drawn in page space.
  nlohmann::json frame = {
      {"type", "shape"},
      {"id", "frame"},
      {"paintOp", 1},
      {"stroke", kRed},
      {"path",
       {{"re", Xpt(2000), Ypt(3000), Xpt(8000), Ypt(3000), Xpt(8000), Ypt(5000), Xpt(2000), Ypt(5000)}}}};
  nlohmann::json d = {
      {"fonts", {{"F1", {{"face", "Arial"}, {"ascent", 0.9}, {"descent", -0.2}, {"spaceWidth", 278}}}}},
      {"page",
       {{"pageWidth", 12240},
        {"pageHeight", 15840},
        {"objects",
         {TextRun("h", "Heading", 1440, 1800, 1400), frame, TextRun("a", "Inside", 2400, 3600, 1200),
          TextRun("b", "Below", 2400, 3900, 1000)}}}}};
  PageFixture fx = LoadPageFixture(d);
  // Set after loading and before the passes, which turn the width into borderWidth 30 on the text
  // box.
  fx.byId.at("frame")->strokeWidth = 30 * 635;  // 1.5 pt
  PDFObjectDomain clip;
  LayoutOptions options;
  LayoutPage page;
  page.width = 12240;
  page.height = 15840;
  // page keeps a pointer to margins, so margins has to outlive the run of the passes.
  IntRect margins{};
  page.pageMargins = &margins;
  LayoutReaderSteps steps;
  PageClassCounters counters;
  RunLayoutPasses(*fx.page, clip, FlipMatrix(kPageHeightPt), options, page, steps, counters);

  std::vector<const PDFObjectDomain*> boxes;
  CollectTextBoxes(*fx.page, &boxes);
  const PDFObjectDomain* framed = nullptr;
  for (const PDFObjectDomain* b : boxes)
    if (b->hasBorder) framed = b;
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(framed->borderColor, kRed);
  // 6 + 1 + 5: the space between the two lines is counted too.
  EXPECT_EQ(framed->CountChainChars(), 12);  // "Inside Below"
  EXPECT_EQ(framed->borderWidth, 30);
  // The outer box starts at 2000 - 15 = 1985, and insetting it by half the 30-twip line leads back
  // to the line's middle at 2000.
  EXPECT_EQ(framed->corners[0], (IntPoint{2000, 3000}));
  EXPECT_EQ(framed->corners[2], (IntPoint{8000, 5000}));
  // The text ends far from the right and bottom edges: those margins
  // reach their caps once the sequence has laid the box out.
  EXPECT_EQ(framed->margins.right, 144);
  EXPECT_EQ(framed->margins.bottom, 72);
  // The frame is drawn by the text box, not by a shape any more.
  for (const auto& child : fx.page->objects) EXPECT_NE(child->GetType(), PDFOBJ_SHAPE);
}

}  // namespace
