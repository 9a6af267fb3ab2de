// Column merging of blocks, the side-by-side flow test and the joining of
// line pieces on one baseline.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "pagemodel/ColumnDetection.h"
#include "pagemodel/SingleColumnFlow.h"
#include "tests/pagemodel/FlowLineSupport.h"

namespace {

// A block domain of the given lines, fitted to them.
PDFObjectDomain* AddBlock(PDFObjectDomain& page, const MeasuringFont& font, const std::vector<LineSpec>& lines) {
  std::unique_ptr<PDFObjectDomain> block = MakeFlowDomain(page.pageHeight);
  for (const LineSpec& l : lines) AddLine(*block, font, l);
  block->FitToContent(false);
  PDFObjectDomain* raw = block.get();
  if (!page.AddObject(block)) throw std::runtime_error("no room");
  return raw;
}

// Every run of the page gets a sequence id of its own, in page order.
void NumberRuns(PDFObjectDomain& page) {
  int32_t id = 0;
  for (auto& child : page.objects) {
    if (!child) continue;
    child->sequenceId = id++;
    if (child->GetType() != PDFOBJ_DOMAIN) continue;
    for (auto& run : static_cast<PDFObjectDomain&>(*child).objects) run->sequenceId = id++;
  }
}

std::vector<PDFTextRun*> AllHeads(const PDFObjectDomain& page) {
  std::vector<PDFTextRun*> heads;
  for (const auto& child : page.objects)
    if (child && child->GetType() == PDFOBJ_DOMAIN)
      for (PDFTextRun* h : LineHeads(static_cast<PDFObjectDomain&>(*child))) heads.push_back(h);
  return heads;
}

int LiveDomains(const PDFObjectDomain& page) {
  int n = 0;
  for (const auto& child : page.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN) ++n;
  return n;
}

// Lines of one word of n characters at x on the given baselines.
std::vector<LineSpec> Column(int32_t x, std::vector<int32_t> baselines, int chars = 10) {
  std::vector<LineSpec> lines;
  for (int32_t b : baselines) lines.push_back(LineSpec{x, b, {chars}, {}, 200});
  return lines;
}

// Lines of three words of eight characters at x on the given baselines.
std::vector<LineSpec> Prose(int32_t x, std::vector<int32_t> baselines) {
  std::vector<LineSpec> lines;
  for (int32_t b : baselines) lines.push_back(LineSpec{x, b, {8, 8, 8}, {}, 200});
  return lines;
}

// Lines of four one-letter words at x on the given baselines.
std::vector<LineSpec> Letters(int32_t x, std::vector<int32_t> baselines) {
  std::vector<LineSpec> lines;
  for (int32_t b : baselines) lines.push_back(LineSpec{x, b, {1, 1, 1, 1}, {}, 200});
  return lines;
}

TEST(DetectColumns, MergesBlocksIntoSingleColumnFlows) {
  struct Case {
    const char* name;
    std::vector<std::vector<LineSpec>> blocks;
    int domains;              // left after the pass
    std::vector<int> joined;  // line groups over the original heads
  } const cases[] = {
      // A's box ends 40 twips below its last baseline, B's starts 192 above
      // its first.
      {"stacked paragraphs 150 twips apart", {Column(1000, {2000, 2240}), Column(1000, {2622, 2862})}, 1, {1, 1, 1, 1}},
      {"stacked paragraphs 250 twips apart", {Column(1000, {2000, 2240}), Column(1000, {2722, 2962})}, 1, {1, 1, 1, 1}},
      {"columns on shared baselines", {Column(1000, {2000, 2240, 2480}), Column(4000, {2000, 2240, 2480})}, 1,
       {2, 2, 2}},
      // Lines of three words whose next line's first word would not fit:
      // running text, so the two columns stay apart.
      {"columns of wrapped text on shared baselines",
       {Prose(1000, {2000, 2240, 2480}), Prose(4000, {2000, 2240, 2480})},
       2,
       {1, 1, 1, 1, 1, 1}},
      // Rows of single letters, as a glyph chart sets them, are no running
      // text: side by side, the blocks are pieces of the chart's rows.
      {"glyph chart blocks of single letters on shared baselines",
       {Letters(1000, {2000, 2240, 2480}), Letters(4000, {2000, 2240, 2480})},
       1,
       {2, 2, 2}},
      {"wrapped text beside a column of single words",
       {Prose(1000, {2000, 2240, 2480}), Column(4000, {2000, 2240, 2480})},
       1,
       {2, 2, 2}},
      {"columns a quarter line apart", {Column(1000, {2000, 2240, 2480}), Column(4000, {2050, 2290, 2530})}, 2,
       {1, 1, 1, 1, 1, 1}},
      // The block between reaches into both and shares their rows.
      {"a block in the way",
       {Column(1000, {2000, 2240}, 20), Column(1000, {6000, 6240}, 20), Column(2900, {2050, 2290, 6050, 6290}, 20)},
       3,
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {"the same without the block", {Column(1000, {2000, 2240}, 20), Column(1000, {6000, 6240}, 20)}, 1,
       {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto page = MakeFlowDomain();
    page->pageLevel = 1;
    for (const auto& lines : c.blocks) AddBlock(*page, font, lines);
    NumberRuns(*page);
    const std::vector<PDFTextRun*> heads = AllHeads(*page);
    page->DetectColumns();
    EXPECT_EQ(LiveDomains(*page), c.domains);
    EXPECT_EQ(JoinedGroups(heads), c.joined);
    for (const auto& child : page->objects) {
      if (child && child->GetType() == PDFOBJ_DOMAIN) {
        EXPECT_TRUE(IsSingleColumnFlow(static_cast<PDFObjectDomain&>(*child), false));
      }
    }
  }
}

TEST(DetectColumns, EmptyPageEndsWithoutPurging) {
  MeasuringFont font;
  auto page = MakeFlowDomain();
  AddLine(*page, font, LineSpec{1000, 2000, {4}, {}, 200})->removed = 1;
  page->DetectColumns();
  EXPECT_EQ(page->GetCount(), 1);
}

TEST(DetectColumns, BlockListOrderAndCounts) {
  MeasuringFont font;
  auto page = MakeFlowDomain();
  AddBlock(*page, font, Column(1000, {6000}, 4));
  AddBlock(*page, font, Column(1000, {2000, 2240}, 4));
  AddBlock(*page, font, Column(5000, {2000}, 8));
  PDFObjectDomain* box = AddBlock(*page, font, Column(9000, {2000}, 30));
  box->isTextBox = 1;  // text boxes take no part
  const std::vector<tBlockEntry> list = page->BuildBlockList();
  ASSERT_EQ(list.size(), 3u);
  // By characters, then top, then left.
  EXPECT_EQ(list[0].charCount, 8);
  EXPECT_EQ(list[0].left, 1000);
  EXPECT_EQ(list[1].charCount, 8);
  EXPECT_EQ(list[1].left, 5000);
  EXPECT_EQ(list[2].charCount, 4);
  EXPECT_EQ(list[2].top, 6000 - 192);
  EXPECT_TRUE(list[0].isFlow);
  EXPECT_EQ(list[0].domain->GetLastLineSize(), 200);
  EXPECT_EQ(MakeFlowDomain()->GetLastLineSize(), 200);
}

TEST(CanJoinSideBySide, OnlyExactBaselinesShareARow) {
  struct Case {
    const char* name;
    int32_t offset;  // of the right column's baselines
    bool joins;
  } const cases[] = {
      {"on the same baselines", 0, true},
      {"a quarter line lower", 50, false},
      {"half way between the lines", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto a = MakeFlowDomain();
    auto b = MakeFlowDomain();
    // Lines 400 twips apart: 200 twips is beyond 7/10 of the size either way.
    for (const LineSpec& l : Column(1000, {2000, 2400})) AddLine(*a, font, l);
    for (const LineSpec& l : Column(4000, {2000 + c.offset, 2400 + c.offset})) AddLine(*b, font, l);
    std::vector<PDFObject*> ca;
    std::vector<PDFObject*> cb;
    for (auto& o : a->objects) ca.push_back(o.get());
    for (auto& o : b->objects) cb.push_back(o.get());
    EXPECT_EQ(CanJoinSideBySide(ca.data(), static_cast<int32_t>(ca.size()), cb.data(), static_cast<int32_t>(cb.size())),
              c.joins);
    EXPECT_FALSE(CanJoinSideBySide(ca.data(), static_cast<int32_t>(ca.size()), cb.data(), 0));
  }
}

TEST(JoinLinePieces, PiecesOnOneBaselineBecomeOneLine) {
  struct Case {
    const char* name;
    int32_t secondX;
    int32_t secondBaseline;
    bool firstEndsWithSpace;
    bool joined;
    int runs;  // in the domain afterwards
  } const cases[] = {
      {"far apart on one baseline", 3000, 2000, false, true, 3},
      {"baselines 10 twips apart", 3000, 2010, false, true, 3},
      {"baselines 20 twips apart", 3000, 2020, false, false, 2},
      {"less than half a space apart", 1540, 2000, false, false, 2},
      {"after a trailing space", 3000, 2000, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto d = MakeFlowDomain();
    // Five characters of 100 twips: the first piece ends at 1500.
    PDFTextRun* first = AddLine(*d, font, LineSpec{1000, 2000, {5}, {}, 200});
    if (c.firstEndsWithSpace) first->text = u"abcd ";
    PDFTextRun* second = AddLine(*d, font, LineSpec{c.secondX, c.secondBaseline, {5}, {}, 200});
    second->sequenceId = 1;
    d->JoinLinePieces();
    EXPECT_EQ(second->prev != nullptr, c.joined);
    EXPECT_EQ(d->GetCount(), c.runs);
    EXPECT_EQ(PDFTextRun::ChainTail(first) == second, c.joined);
    if (c.joined && c.firstEndsWithSpace) {
      EXPECT_EQ(first->trailingSpacing, 1500);
    }
  }
}

}  // namespace
