#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <tuple>

#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

std::string Ids(const std::vector<PDFTextRun*>& view) {
  std::string s;
  for (const PDFTextRun* r : view) s += std::string(r->text.begin(), r->text.end());
  return s;
}

}  // namespace

TEST(SortedView, ModesTakeAndOrderRuns) {
  // Runs named by a letter; created in the order a..f.
  json objects = {TextRun("a", "a", 500, 1000, 100), TextRun("b", "b", 100, 2000, 100), TextRun("c", "c", 100, 1000, 100),
                  TextRun("d", "d", 300, 1000, 100), TextRun("e", "e", 300, 500, 100), TextRun("f", "f", 300, 500, 100)};
  objects[5]["orientation"] = 1;
  PageFixture fx = MakePage(objects);
  struct Case {
    int mode;
    const char* order;
  } cases[] = {
      {0, "ecdab"},  // baseline, then x
      {1, "cbeda"},  // x, then baseline
      {2, "f"},      // orientation 1 only
      {6, "abcdef"}, // by text
      {7, "abcdef"}, // creation order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Ids(fx.page->GetSortedObjects(c.mode)), c.order);
  }
}

TEST(SortedView, FreeStandingRunsOnlyInTextModeAndTiesBySequenceDescending) {
  PageFixture fx = MakePage({TextRun("a", "x", 100, 1000, 100), TextRun("b", "y", 100, 1000, 100), TextRun("c", "z", 200, 1000, 100)});
  RunOf(fx, "c")->attributes.freeStanding = 1;
  EXPECT_EQ(Ids(fx.page->GetSortedObjects(0)), "yx");  // same position: the later run first
  EXPECT_EQ(Ids(fx.page->GetSortedObjects(6)), "xyz");
  RunOf(fx, "b")->text = u"xa";  // a longer text with the other as prefix sorts after it
  EXPECT_EQ(Ids(fx.page->GetSortedObjects(6)), "xxaz");
}

TEST(SortedView, ManyRunsWithEqualKeysComeOutSortedAndStable) {
  // Equal keys everywhere (same position and sequence id): the sort must
  // still be well defined and keep child order.
  json objects = json::array();
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i)
    objects.push_back(TextRun("r" + std::to_string(i), std::string(1, static_cast<char>('a' + i % 26)),
                          100 * static_cast<double>(rng() % 3), 1000 + 200 * static_cast<double>(rng() % 3), 100));
  PageFixture fx = MakePage(objects);
  for (int i = 0; i < fx.page->GetCount(); ++i) fx.page->GetObjectAt(i)->sequenceId = 5;
  const std::vector<PDFTextRun*> view = fx.page->GetSortedObjects(0);
  ASSERT_EQ(view.size(), 300u);
  for (size_t i = 1; i < view.size(); ++i) {
    const PDFTextRun* a = view[i - 1];
    const PDFTextRun* b = view[i];
    ASSERT_TRUE(a->baseline < b->baseline || (a->baseline == b->baseline && a->originX <= b->originX));
  }
  // Stable: among equal runs the child order stays.
  std::vector<int> indexOf;
  for (const PDFTextRun* r : view)
    for (int k = 0; k < fx.page->GetCount(); ++k)
      if (fx.page->GetObjectAt(k) == r) indexOf.push_back(k);
  for (size_t i = 1; i < view.size(); ++i)
    if (view[i - 1]->baseline == view[i]->baseline && view[i - 1]->originX == view[i]->originX) {
      EXPECT_LT(indexOf[i - 1], indexOf[i]);
    }
}

TEST(SortBySequence, RestoresCreationOrderAndGroupsChains) {
  PageFixture fx = MakePage({TextRun("a", "a", 100, 1000, 100), TextRun("b", "b", 200, 1000, 100), TextRun("c", "c", 300, 1000, 100),
                             TextRun("d", "d", 400, 1000, 100)},
                            json::array({json::array({"d", "a"})}));
  // Shuffle sequence ids: d, b, a, c.
  RunOf(fx, "d")->sequenceId = 0;
  RunOf(fx, "b")->sequenceId = 1;
  RunOf(fx, "a")->sequenceId = 2;
  RunOf(fx, "c")->sequenceId = 3;
  fx.page->SortBySequence();
  std::string order;
  for (int i = 0; i < fx.page->GetCount(); ++i) order += static_cast<char>(static_cast<PDFTextRun*>(fx.page->GetObjectAt(i))->text[0]);
  EXPECT_EQ(order, "dabc");  // a follows its chain head d
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"d|a", "b", "c"}));
}

TEST(SortedView, PositionModesOrderFullRangeCoordinatesAsDocumented) {
  // Coordinates across the whole int32 range (negative ones included) and
  // few distinct values, so that every key ties somewhere; sequence ids
  // repeat so that the child order must decide too.
  const int32_t values[] = {INT32_MIN, -70000, -1, 0, 1, 70000, INT32_MAX};
  json objects = json::array();
  for (int i = 0; i < 400; ++i) objects.push_back(TextRun("r" + std::to_string(i), "x", 100, 1000, 100));
  PageFixture fx = MakePage(objects);
  std::mt19937 rng(11);
  for (int i = 0; i < fx.page->GetCount(); ++i) {
    auto* run = static_cast<PDFTextRun*>(fx.page->GetObjectAt(i));
    run->originX = values[rng() % 7];
    run->baseline = values[rng() % 7];
    run->sequenceId = values[rng() % 7];
    run->orientation = static_cast<int32_t>(rng() % 3);
  }
  // Each mode's keys as the header states them: ascending unless marked
  // descending, ties by sequence id descending (mode 7: sequence id only).
  struct Case {
    int mode;
    int orientation;  // -1: every orientation
    std::function<std::tuple<int64_t, int64_t, int64_t>(const PDFTextRun&)> key;
  } cases[] = {
      {0, 0, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{r.baseline, r.originX, -int64_t{r.sequenceId}}; }},
      {1, 0, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{r.originX, r.baseline, -int64_t{r.sequenceId}}; }},
      {2, 1, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{r.originX, r.baseline, -int64_t{r.sequenceId}}; }},
      {3, 1, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{r.baseline, r.originX, -int64_t{r.sequenceId}}; }},
      {4, 2, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{r.originX, -int64_t{r.baseline}, -int64_t{r.sequenceId}}; }},
      {5, 2, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{-int64_t{r.baseline}, r.originX, -int64_t{r.sequenceId}}; }},
      {7, -1, [](const PDFTextRun& r) { return std::tuple<int64_t, int64_t, int64_t>{r.sequenceId, 0, 0}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<PDFTextRun*> expected;
    for (int i = 0; i < fx.page->GetCount(); ++i) {
      auto* run = static_cast<PDFTextRun*>(fx.page->GetObjectAt(i));
      if (c.orientation < 0 || run->orientation == c.orientation) expected.push_back(run);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const PDFTextRun* a, const PDFTextRun* b) { return c.key(*a) < c.key(*b); });
    EXPECT_EQ(fx.page->GetSortedObjects(c.mode), expected);
  }
}
