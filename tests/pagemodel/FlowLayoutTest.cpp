// Flowing-line layout: line records fitted into the box, overlaps shared
// out, empty filler lines for vertical gaps.
#include <gtest/gtest.h>

#include "pagemodel/FlowingLines.h"
#include "tests/pagemodel/FlowLineSupport.h"

namespace {

std::vector<PDFTextRun*> EmptyLines(const PDFObjectDomain& d) {
  std::vector<PDFTextRun*> out;
  for (PDFTextRun* h : LineHeads(d))
    if (h->Length() == 0) out.push_back(h);
  return out;
}

TEST(FlowLayout, FillerLinesAboveTheFirstLineAndInGaps) {
  struct Case {
    const char* name;
    int32_t size;
    int32_t firstTop;   // below the box top
    size_t fillersAbove;
    int32_t firstFillerTop;  // below the box top
    int32_t fillerHeight;
    int32_t fillerSize;
  } const cases[] = {
      {"10 pt lines", 200, 1000, 4, 40, 240, 200},
      // 6 pt text gets 10 pt fillers on a 12 pt pitch.
      {"6 pt lines", 120, 1000, 4, 39, 240, 200},  // its line box starts at 999
      {"less than a line", 200, 200, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto d = MakeFlowDomain();
    const IntRect box{1000, 1000, 9000, 14000};
    const int32_t baseline = box.top + c.firstTop + c.size * 96 / 100;
    AddLine(*d, font, LineSpec{1000, baseline, {10}, {}, c.size});
    d->LayoutFlowingLines(box);
    const auto fillers = EmptyLines(*d);
    ASSERT_EQ(fillers.size(), c.fillersAbove);
    if (fillers.empty()) continue;
    const FLOWING_LINE_DESC* f = fillers.front()->lineDesc.get();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->top, box.top + c.firstFillerTop);
    EXPECT_EQ(f->lineSpacing, c.fillerHeight);
    EXPECT_EQ(fillers.front()->size, c.fillerSize);
  }
}

TEST(FlowLayout, GapsBetweenLinesKeepTheirRemainderAsSpaceAfter) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  const IntRect box{1000, 1000, 9000, 14000};
  PDFTextRun* a = AddLine(*d, font, LineSpec{1000, 1192, {10}, {}, 200});
  // 600 twips between the lines: two fillers and 120 left over.
  AddLine(*d, font, LineSpec{1000, 1192 + 240 + 600, {10}, {}, 200});
  d->LayoutFlowingLines(box);
  EXPECT_EQ(EmptyLines(*d).size(), 2u);
  EXPECT_EQ(a->lineDesc->spaceAfter, 120);
  // Laid out again, the old fillers go first.
  d->LayoutFlowingLines(box);
  EXPECT_EQ(EmptyLines(*d).size(), 2u);
  EXPECT_EQ(d->GetCount(), 4);
}

TEST(FlowLayout, OverlapIsSharedByLineSize) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  // Line boxes 808..1048 and 1018..1138 overlap by 30; their glyphs allow
  // the lines to shrink.
  LineSpec upper{1000, 1000, {10}, {}, 200, 150, 10};
  LineSpec lower{1000, 1114, {10}, {}, 100, 64, 0};
  PDFTextRun* u = AddLine(*d, font, upper);
  PDFTextRun* l = AddLine(*d, font, lower);
  d->LayoutFlowingLines(IntRect{1000, 808, 9000, 14000});
  EXPECT_EQ(u->lineDesc->bottom, 1048 - 20);
  EXPECT_EQ(l->lineDesc->top, 1018 + 10);
  EXPECT_TRUE(u->lineDesc->adjusted);
  EXPECT_TRUE(l->lineDesc->lastInFlow);
}

TEST(FlowLayout, LinesAreClampedIntoTheBox) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  PDFTextRun* h = AddLine(*d, font, LineSpec{500, 1100, {80}, {}, 200});
  d->LayoutFlowingLines(IntRect{1000, 1000, 4000, 1120});
  const FLOWING_LINE_DESC& r = *h->lineDesc;
  EXPECT_EQ(r.top, 1000);
  EXPECT_EQ(r.bottom, 1119);
  EXPECT_LE(r.innerBottom, r.bottom);
  EXPECT_EQ(r.right, 3999);
  EXPECT_LE(r.textRight, r.right);
}

TEST(FlowLayout, ATextBoxWithRecordsIsNotLaidOutAgain) {
  MeasuringFont font;
  auto page = MakeFlowDomain();
  auto box = MakeFlowDomain();
  box->isTextBox = 1;
  box->corners = {IntPoint{1000, 1000}, IntPoint{5000, 1000}, IntPoint{5000, 3000}, IntPoint{1000, 3000}};
  PDFTextRun* h = AddLine(*box, font, LineSpec{1000, 2500, {10}, {}, 200});
  PDFObjectDomain* raw = box.get();
  page->AddObject(box);
  page->LayoutFlows(IntRect{0, 0, 12240, 15840});
  ASSERT_NE(h->lineDesc, nullptr);
  const size_t fillers = EmptyLines(*raw).size();
  EXPECT_GT(fillers, 0u);
  h->lineDesc->spaceAfter = 12345;  // a mark the second layout would undo
  page->LayoutFlows(IntRect{0, 0, 12240, 15840});
  EXPECT_EQ(h->lineDesc->spaceAfter, 12345);
  EXPECT_EQ(EmptyLines(*raw).size(), fillers);
}

TEST(FlowLayout, EmptyLineRunCarriesItsBox) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  PDFTextRun* t = AddLine(*d, font, LineSpec{1000, 2000, {5}, {}, 240});
  auto e = MakeEmptyLineRun(*t, 6000, 3000, 1000, 3240, 3192, 200);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Length(), 0u);
  EXPECT_EQ(e->size, 200);
  ASSERT_NE(e->lineDesc, nullptr);
  const FLOWING_LINE_DESC& r = *e->lineDesc;
  EXPECT_EQ((IntRect{r.left, r.top, r.right, r.bottom}), (IntRect{1000, 3000, 6000, 3240}));
  EXPECT_EQ(r.lineSpacing, 240);
  EXPECT_EQ(r.lineBaseline, 3192);
  EXPECT_EQ(r.innerTop, 3000);
}

}  // namespace

TEST(FlowLayout, FillerLinesStandInTheirPlacesAmongTheLines) {
  // Three lines of three words: 1000 twips below the box top, then gaps of
  // 600 and 0 twips. The emission writes the children in order, so the
  // fillers must come out top to bottom between the lines, not after them.
  MeasuringFont font;
  auto d = MakeFlowDomain();
  const IntRect box{1000, 1000, 9000, 14000};
  const int32_t first = box.top + 1000 + 192;
  AddLine(*d, font, LineSpec{1000, first, {4, 3, 5}, {}, 200});
  PDFTextRun* b = AddLine(*d, font, LineSpec{1000, first + 240 + 600, {2, 6}, {}, 200});
  PDFTextRun* c = AddLine(*d, font, LineSpec{1000, first + 2 * 240 + 600, {3}, {}, 200});
  // A member of the first chain at the end of the list, as a space run
  // made by the chaining is.
  int32_t firstTail = -1;
  for (int32_t i = 0; i < d->GetCount(); ++i)
    if (d->GetObjectAt(i)->next == nullptr && firstTail < 0) firstTail = i;
  ASSERT_GT(firstTail, 0);
  d->AddObject(d->DetachObjectAt(firstTail));
  d->Purge();
  d->LayoutFlowingLines(box);

  std::vector<std::string> order;  // "L" for a line, "." for a filler
  int32_t lastTop = box.top - 1;
  for (PDFTextRun* h : LineHeads(*d)) {
    order.push_back(h->Length() == 0 ? "." : "L");
    ASSERT_NE(h->lineDesc, nullptr);
    EXPECT_GE(h->lineDesc->top, lastTop);
    lastTop = h->lineDesc->top;
  }
  EXPECT_EQ(order, (std::vector<std::string>{".", ".", ".", ".", "L", ".", ".", "L", "L"}));

  // Every chain that followed its head still does, without a filler inside.
  for (PDFTextRun* head : {b, c}) {
    int32_t at = -1;
    for (int32_t i = 0; i < d->GetCount(); ++i)
      if (d->GetObjectAt(i) == head) at = i;
    ASSERT_GE(at, 0);
    for (const PDFObject* m = head->next; m != nullptr; m = m->next) EXPECT_EQ(d->GetObjectAt(++at), m);
  }
}
