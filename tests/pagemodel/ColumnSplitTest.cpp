// Splitting of blocks that are no single-column flow, and of drop capitals.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "pagemodel/ColumnDetection.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/SingleColumnFlow.h"
#include "tests/pagemodel/FlowLineSupport.h"

namespace {

// Null slots and children marked removed are passed over. The result keeps the page's child order,
// which the tests rely on when they index it: blocks that were there before come first, new ones
// after them.
std::vector<PDFObjectDomain*> LiveBlocks(const PDFObjectDomain& page) {
  std::vector<PDFObjectDomain*> out;
  for (const auto& child : page.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      out.push_back(static_cast<PDFObjectDomain*>(child.get()));
  return out;
}

// A page with the switches a split block must copy.
std::unique_ptr<PDFObjectDomain> MakePage() {
  // These values matter to ExpectSetUpUnder: plainLayout, chainShapes and scale must turn up again
  // in a split block, while pageLevel 1 must not, since a new block is expected at level 0.
  auto page = MakeFlowDomain();
  page->pageLevel = 1;
  page->plainLayout = 1;
  page->chainShapes = 1;
  page->scale = 1.5;
  return page;
}

// Unlike a finished block, this one has no fitted box yet. Callers add their lines afterwards and
// call FitToContent themselves where a test depends on the box.
PDFObjectDomain* AddEmptyBlock(PDFObjectDomain& page) {
  std::unique_ptr<PDFObjectDomain> block = MakeFlowDomain(page.pageHeight);
  block->root = &page;
  // The plain pointer is taken before AddObject, which is handed the owning pointer and may empty
  // it.
  PDFObjectDomain* raw = block.get();
  if (!page.AddObject(block)) throw std::runtime_error("no room");
  return raw;
}

// Corners run clockwise from the top left, so corner 0 gives left and top, corner 1 the right edge
// and corner 2 the bottom. This holds for upright boxes only.
IntRect Box(const PDFObject& o) { return {o.corners[0].x, o.corners[0].y, o.corners[1].x, o.corners[2].y}; }

// Checks a block made by a split: it hangs under the page as both root and parent, has the page's
// switches and size, and its objects point back to it. An object moved without a new parent would
// fail the last line.
void ExpectSetUpUnder(const PDFObjectDomain& block, PDFObjectDomain& page) {
  EXPECT_EQ(block.root, &page);
  EXPECT_EQ(block.parent, &page);
  EXPECT_EQ(block.plainLayout, 1);
  EXPECT_EQ(block.chainShapes, 1);
  EXPECT_EQ(block.continuousOrder, 0);
  EXPECT_EQ(block.pageLevel, 0);
  EXPECT_EQ(block.scale, 1.5);
  EXPECT_EQ(block.pageWidth, page.pageWidth);
  EXPECT_EQ(block.pageHeight, page.pageHeight);
  for (const auto& o : block.objects) EXPECT_EQ(o->parent, &block);
}

// Three rows of two unlinked pieces make six lines, so six new blocks plus the untouched flow give
// the seven expected below.
TEST(SplitMultiColumnDomains, TwoColumnsBecomeOneBlockPerLine) {
  MeasuringFont font;
  auto page = MakePage();
  PDFObjectDomain* columns = AddEmptyBlock(*page);
  // Two columns on shared rows, the right one of two words per line.
  for (int32_t b : {2000, 2240, 2480}) {
    // Ten characters of 100 twips end at 2000, far short of the right column at 6000 on the same
    // baseline. Two separate lines on one row are what keeps this block from being a single-column
    // flow.
    AddLine(*columns, font, LineSpec{1000, b, {10}, {}, 200});
    AddLine(*columns, font, LineSpec{6000, b, {4, 5}, {}, 200});
  }
  columns->FitToContent(false);
  PDFObjectDomain* flow = AddEmptyBlock(*page);
  AddLine(*flow, font, LineSpec{1000, 6000, {8}, {}, 200});

  page->SplitMultiColumnDomains();
  const std::vector<PDFObjectDomain*> blocks = LiveBlocks(*page);
  // The flow stays; the columns' block is gone, and each of its lines has
  // a block of its own, fitted to the line.
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_EQ(blocks[0], flow);
  // Starts at 1 because the flow holds index 0. The left edge tells which column a block came
  // from, so the order of the new blocks is left open.
  for (size_t i = 1; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const PDFObjectDomain& b = *blocks[i];
    ExpectSetUpUnder(b, *page);
    ASSERT_EQ(LineHeads(b).size(), 1u);
    EXPECT_TRUE(IsSingleColumnFlow(b, false));
    const PDFTextRun* head = LineHeads(b)[0];
    EXPECT_EQ(Box(b).left, head->originX);
    // A line keeps its runs: one word, or two words and a space.
    EXPECT_EQ(b.GetCount(), head->originX == 1000 ? 1 : 3);
  }
}

TEST(SplitMultiColumnDomains, ObjectsBesideTheLinesGetBlocksOfTheirOwn) {
  MeasuringFont font;
  auto page = MakePage();
  PDFObjectDomain* block = AddEmptyBlock(*page);
  AddLine(*block, font, LineSpec{1000, 2000, {10}, {}, 200});
  AddLine(*block, font, LineSpec{6000, 2000, {10}, {}, 200});
  auto rule = std::make_unique<PDFShape>();
  // AddObject takes the shape over, so this pointer is the only way to find it again after the
  // split.
  PDFShape* raw = rule.get();
  ASSERT_TRUE(block->AddObject(rule));
  page->SplitMultiColumnDomains();
  const std::vector<PDFObjectDomain*> blocks = LiveBlocks(*page);
  ASSERT_EQ(blocks.size(), 3u);
  // The two lines take the first two blocks, and the shape's block comes last.
  EXPECT_EQ(raw->parent, blocks[2]);
}

// The limit is strict: with text of 240 twips it lies at 720, so an initial of exactly 720 stays
// and one of 723 leaves.
TEST(SplitDropCaps, AnInitialLetterThreeTimesTheTextLeavesItsLine) {
  struct Case {
    const char* name;
    int32_t initialSize;  // twips
    bool split;
  } const cases[] = {
      {"60 pt before 12 pt", 1200, true},
      {"30 pt before 12 pt", 600, false},
      {"exactly three times", 720, false},
      {"a little over three times", 723, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto page = MakePage();
    PDFObjectDomain* block = AddEmptyBlock(*page);
    PDFTextRun* initial = AddLine(*block, font, LineSpec{1000, 2500, {1}, {}, c.initialSize});
    // The text starts where the letter ends, as a character is half its size wide: for 1200 twips
    // that is 1000 + 600 = 1600.
    PDFTextRun* rest = AddLine(*block, font, LineSpec{1000 + c.initialSize / 2, 2000, {6, 4}, {}, 240});
    // AddLine makes two separate lines here. Linking them by hand puts the letter and the text on
    // one line, which gives the letter a following text to be compared with.
    initial->next = rest;
    rest->prev = initial;
    // At 1700 this line starts to the right of the text after the letter in both split cases (1600
    // and 1361), so that text alone sets the left edge checked at the end.
    AddLine(*block, font, LineSpec{1700, 2288, {12}, {}, 240});
    block->FitToContent(false);

    page->SplitDropCaps();
    const std::vector<PDFObjectDomain*> blocks = LiveBlocks(*page);
    ASSERT_EQ(blocks.size(), c.split ? 2u : 1u);
    EXPECT_EQ(blocks[0], block);
    if (!c.split) {
      // Without a split the chain must still be whole.
      EXPECT_EQ(initial->next, rest);
      continue;
    }
    const PDFObjectDomain& own = *blocks[1];
    ExpectSetUpUnder(own, *page);
    EXPECT_EQ(own.noColumnMerge, 1);
    ASSERT_EQ(own.GetCount(), 1);
    EXPECT_EQ(own.GetObjectAt(0), initial);
    // The link has to be cut on both sides, or a walk along the line would cross from one block
    // into the other.
    EXPECT_EQ(initial->next, nullptr);
    EXPECT_EQ(rest->prev, nullptr);
    EXPECT_EQ(rest->parent, block);
    // Both blocks fitted to what they hold.
    EXPECT_EQ(Box(own).left, 1000);
    EXPECT_EQ(Box(*block).left, 1000 + c.initialSize / 2);
    // Column merging leaves the letter alone.
    const std::vector<tBlockEntry> list = page->BuildBlockList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].domain, block);
  }
}

TEST(SplitDropCaps, LinesOfOneSizeAndLoneLettersStay) {
  MeasuringFont font;
  auto page = MakePage();
  PDFObjectDomain* block = AddEmptyBlock(*page);
  // A large letter alone on its line has no text after it to compare with.
  AddLine(*block, font, LineSpec{1000, 2500, {1}, {}, 1200});
  // Here the one-letter word does have text after it, but of the same size, so it stays.
  AddLine(*block, font, LineSpec{1000, 4000, {1, 3, 4}, {}, 240});
  page->SplitDropCaps();
  EXPECT_EQ(LiveBlocks(*page).size(), 1u);
  // One run for the large letter, and five for the second line: three words and the two spaces
  // between them.
  EXPECT_EQ(block->GetCount(), 6);
}

}  // namespace
