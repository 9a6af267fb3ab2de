#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pagemodel/FlowingLineDesc.h"
#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// A domain filled by hand; every object gets a name for the checks.
class OrderPage {
 public:
  PDFObjectDomain& page() { return page_; }

  template <class T>
  T* Add(const std::string& name, int32_t sequenceId, PDFObjectDomain* into = nullptr) {
    auto object = std::make_unique<T>();
    T* raw = object.get();
    raw->sequenceId = sequenceId;
    names_[raw] = name;
    EXPECT_TRUE((into ? *into : page_).AddObject(object));
    return raw;
  }

  PDFTextRun* Run(const std::string& name, int32_t sequenceId, int32_t x, int32_t baseline, int32_t orientation = 0,
                  PDFObjectDomain* into = nullptr) {
    PDFTextRun* r = Add<PDFTextRun>(name, sequenceId, into);
    r->originX = x;
    r->baseline = baseline;
    r->orientation = orientation;
    r->text = u"x";
    return r;
  }

  // The names of the children in child order, space separated.
  std::string Order(const PDFObjectDomain& domain) const {
    std::string s;
    for (int32_t i = 0; i < domain.GetCount(); ++i) {
      const PDFObject* o = domain.GetObjectAt(i);
      if (!s.empty()) s += ' ';
      s += o ? names_.at(o) : std::string("<null>");
    }
    return s;
  }
  std::string Order() const { return Order(page_); }

 private:
  PDFObjectDomain page_;
  std::map<const PDFObject*, std::string> names_;
};

void GiveLineBox(PDFTextRun* run, int32_t left, int32_t top) {
  run->lineDesc = std::make_unique<FLOWING_LINE_DESC>();
  run->lineDesc->left = left;
  run->lineDesc->top = top;
  run->lineDesc->headRun = run;
}

void Link(PDFObject* a, PDFObject* b) {
  a->next = b;
  b->prev = a;
}

}  // namespace

TEST(ReadingOrder, ObjectClassesInNormalAndContinuousOrder) {
  struct Case {
    bool continuous;
    const char* order;
  } cases[] = {
      // Drawings (free-standing runs with them), then blocks with the flow
      // block first and tables among the blocks, then lines, then what is
      // drawn in front of the text.
      {false, "shape free image clip flow domain table line1 line2 front"},
      // Tables first; free-standing runs are lines; nothing is in front.
      {true, "table shape front image clip flow domain free line1 line2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.continuous);
    OrderPage p;
    p.page().continuousOrder = c.continuous ? 1 : 0;
    p.Run("line2", 0, 100, 2000);
    p.Add<PDFImage>("front", 1)->inFront = 1;
    // Plain domains need content, or the purge deletes them.
    p.Add<PDFObjectDomain>("domain", 2)->AddObject(std::make_unique<PDFShape>());
    p.Add<PDFTable>("table", 3);
    p.Run("line1", 4, 100, 1000);
    auto* flow = p.Add<PDFObjectDomain>("flow", 5);
    flow->flowBlock = 1;
    flow->AddObject(std::make_unique<PDFShape>());
    p.Run("free", 6, 100, 500)->attributes.freeStanding = 1;
    p.Add<PDFShape>("shape", -5);
    p.Add<PDFImage>("image", 8);
    p.Add<PDFClipContainer>("clip", 9);
    p.page().SortReadingOrder();
    EXPECT_EQ(p.Order(), c.order);
  }
}

TEST(ReadingOrder, LinesByOrientationThenPositionThenSequence) {
  OrderPage p;
  p.Run("vertical", 0, 0, 0, 1);
  p.Run("low100", 1, 100, 2000);
  p.Run("topRight", 2, 900, 1000);
  p.Run("topLeftLate", 9, 100, 1000);
  p.Run("topLeftEarly", 4, 100, 1000);
  p.Run("low50", 5, 50, 2000, 0);
  p.page().SortReadingOrder();
  EXPECT_EQ(p.Order(), "topLeftEarly topLeftLate topRight low50 low100 vertical");
}

TEST(ReadingOrder, LineBoxesOrderLinesOnlyWhenEveryLineHasOne) {
  // The line boxes say a, b, c; the baselines say c, b, a.
  struct Case {
    bool allBoxes;
    bool verticalWithoutBox;
    const char* order;
  } cases[] = {
      {true, false, "a b c"},
      {true, true, "a b c v"},  // vertical text has no line boxes; horizontal lines keep theirs
      {false, false, "c b a"},  // one line without a box: every line by its baseline
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    OrderPage p;
    PDFTextRun* a = p.Run("a", 0, 100, 3000);
    PDFTextRun* b = p.Run("b", 1, 100, 2000);
    PDFTextRun* cc = p.Run("c", 2, 100, 1000);
    GiveLineBox(a, 100, 100);
    GiveLineBox(b, 100, 200);
    if (c.allBoxes) GiveLineBox(cc, 100, 300);
    if (c.verticalWithoutBox) p.Run("v", 3, 0, 0, 1);
    p.page().SortReadingOrder();
    EXPECT_EQ(p.Order(), c.order);
  }
}

TEST(ReadingOrder, LineBoxesSameTopOrderedByLeft) {
  OrderPage p;
  GiveLineBox(p.Run("right", 0, 100, 1000), 5000, 400);
  GiveLineBox(p.Run("left", 1, 5000, 1000), 100, 400);
  p.page().SortReadingOrder();
  EXPECT_EQ(p.Order(), "left right");
}

TEST(ReadingOrder, ChainMembersFollowTheirHeadAndRemovedObjectsGo) {
  OrderPage p;
  // A chain whose members sort above their head on their own.
  PDFTextRun* head = p.Run("head", 0, 100, 2000);
  PDFTextRun* m1 = p.Run("m1", 1, 300, 500);
  PDFTextRun* m2 = p.Run("m2", 2, 600, 400);
  Link(head, m1);
  Link(m1, m2);
  p.Run("above", 3, 100, 1000);
  p.Run("gone", 4, 100, 1500)->Remove();
  // A chain of shapes keeps its order behind its head too.
  PDFShape* s1 = p.Add<PDFShape>("s1", 8);
  PDFShape* s2 = p.Add<PDFShape>("s2", 6);
  Link(s1, s2);
  p.page().SortReadingOrder();
  EXPECT_EQ(p.Order(), "s1 s2 above head m1 m2");
  for (int32_t i = 0; i < p.page().GetCount(); ++i) EXPECT_EQ(p.page().GetObjectAt(i)->parent, &p.page());
}

TEST(ReadingOrder, SortsChildDomainsWithTheirOwnSwitch) {
  OrderPage p;
  auto* block = p.Add<PDFObjectDomain>("block", 0);
  p.Run("late", 1, 100, 3000, 0, block);
  p.Run("early", 2, 100, 1000, 0, block);
  p.Add<PDFTable>("table", 3, block);
  block->continuousOrder = 1;  // the page stays in normal order
  p.Run("pageLine", 4, 100, 100);
  p.Add<PDFTable>("pageTable", 5);
  p.page().SortReadingOrder();
  EXPECT_EQ(p.Order(), "block pageTable pageLine");
  EXPECT_EQ(p.Order(*block), "table early late");
}

TEST(ReadingOrder, EmptySlotsAreDropped) {
  OrderPage p;
  p.Run("b", 0, 100, 2000);
  p.Run("a", 1, 100, 1000);
  std::unique_ptr<PDFObject> taken = p.page().DetachObjectAt(0);
  p.page().SortReadingOrder();
  EXPECT_EQ(p.Order(), "a");
}

TEST(ReadingOrder, ResultDoesNotDependOnTheChildOrder) {
  // A mix of lines with and without line boxes, equal positions, blocks and
  // drawings: whatever order the children arrive in, the sort must give the
  // same result (the order is fully determined by distinct sequence ids).
  std::mt19937 rng(11);
  OrderPage p;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "o" + std::to_string(i);
    switch (rng() % 6) {
      case 0:
        p.Add<PDFShape>(name, i)->inFront = static_cast<uint8_t>(rng() % 2);
        break;
      case 1: {
        auto* d = p.Add<PDFObjectDomain>(name, i);
        d->flowBlock = static_cast<uint8_t>(rng() % 2);
        d->AddObject(std::make_unique<PDFShape>());
        break;
      }
      default: {
        const int32_t y = static_cast<int32_t>(rng() % 5) * 100;
        PDFTextRun* r = p.Run(name, i, static_cast<int32_t>(rng() % 3) * 100, y, static_cast<int32_t>(rng() % 2));
        if (rng() % 2) GiveLineBox(r, static_cast<int32_t>(rng() % 3) * 100, 1000 - y);
        break;
      }
    }
  }
  p.page().SortReadingOrder();
  const std::string expected = p.Order();
  for (int round = 0; round < 5; ++round) {
    std::shuffle(p.page().objects.begin(), p.page().objects.end(), rng);
    p.page().SortReadingOrder();
    ASSERT_EQ(p.Order(), expected) << "round " << round;
  }
}
