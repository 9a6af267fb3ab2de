// The single-column flow test over chain heads.
#include <gtest/gtest.h>

#include "pagemodel/SingleColumnFlow.h"
#include "tests/pagemodel/FlowLineSupport.h"

namespace {

// The second line's x, the gap between the baselines and the expected answer vary. With size 200,
// a gap of 50 still counts as one row and a gap of 200 as two, even when the lines start 5000
// twips apart.
TEST(SingleColumnFlow, TwoLinesByVerticalOffset) {
  struct Case {
    const char* name;
    int32_t secondX;
    int32_t offset;  // of the second baseline
    bool flow;
  } const cases[] = {
      {"side by side on one baseline", 6000, 0, false},
      {"offset by a quarter of the size", 6000, 50, false},
      {"offset by the full size", 6000, 200, true},
      {"stacked lines", 1000, 240, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto d = MakeFlowDomain();
    AddLine(*d, font, LineSpec{1000, 2000, {10}, {}, 200});
    AddLine(*d, font, LineSpec{c.secondX, 2000 + c.offset, {10}, {}, 200});
    EXPECT_EQ(IsSingleColumnFlow(*d, false), c.flow);
  }
}

// A null list with a count of zero passes because there is nothing to object to. In the loop the
// page holds one line, so a single refused head is enough to fail it.
TEST(SingleColumnFlow, RefusedHeadsAndEmptyLists) {
  EXPECT_TRUE(IsSingleColumnFlow(nullptr, 0, false));
  MeasuringFont font;
  struct Case {
    const char* name;
    void (*change)(PDFTextRun&);
  } const cases[] = {
      {"free-standing", [](PDFTextRun& r) { r.attributes.freeStanding = 1; }},
      {"vertical", [](PDFTextRun& r) { r.orientation = kTextVertical1; }},
      {"no font", [](PDFTextRun& r) { r.font = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeFlowDomain();
    // AddLine returns the run that the domain holds, so the change made here is what the check
    // sees.
    c.change(*AddLine(*d, font, LineSpec{1000, 2000, {10}, {}, 200}));
    EXPECT_FALSE(IsSingleColumnFlow(*d, false));
  }
}

TEST(SingleColumnFlow, LineRecordsDecideByTheirBoxes) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  // 100 twips apart: the baseline rule calls it one row, the records do not.
  PDFTextRun* a = AddLine(*d, font, LineSpec{1000, 2000, {10}, {}, 200});
  PDFTextRun* b = AddLine(*d, font, LineSpec{1000, 2100, {10}, {}, 200});
  EXPECT_FALSE(IsSingleColumnFlow(*d, false));
  // The records must exist before their boxes are edited below. Setting one bottom and the other
  // top to 2050 makes the boxes touch without overlapping, which counts as stacked.
  PDFTextRun::BuildLineDesc(a);
  PDFTextRun::BuildLineDesc(b);
  a->lineDesc->bottom = 2050;
  b->lineDesc->top = 2050;
  EXPECT_TRUE(IsSingleColumnFlow(*d, false));
  // With content required an empty filler line does not count.
  auto filler = MakeFlowDomain();
  AddLine(*filler, font, LineSpec{1000, 2000, {10}, {}, 200});
  PDFTextRun* empty = AddLine(*filler, font, LineSpec{6000, 2000, {1}, {}, 200});
  // Clearing the text after AddLine leaves the run in place as a chain head, so only its lack of
  // content can make the second call skip it.
  empty->text.clear();
  EXPECT_FALSE(IsSingleColumnFlow(*filler, false));
  EXPECT_TRUE(IsSingleColumnFlow(*filler, true));
}

}  // namespace
