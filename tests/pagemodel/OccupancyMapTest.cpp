// The occupancy map: painting, region growth and the text blocks made from
// the regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pagemodel/OccupancyMap.h"
#include "tests/pagemodel/FlowLineSupport.h"
#include "tests/pagemodel/LayoutTestPage.h"

namespace {

using layouttest::Chains;
using layouttest::FilledRect;
using layouttest::MakePage;
using layouttest::TextRun;
using Region = PDFMap::Region;

// A map of the grid's size, '1' a text cell, '2' a ruling strip, anything
// else free.
PDFMap MapOf(const std::vector<std::string>& grid) {
  // The grid strings are rows from top to bottom and must all be as long as the first, since the
  // column count comes from row 0 and the loop below reads that many characters from each. An
  // empty grid makes at(0) throw.
  PDFMap map;
  const int32_t columns = static_cast<int32_t>(grid.at(0).size());
  const int32_t rows = static_cast<int32_t>(grid.size());
  // Init takes twips, so the counts are multiplied by the cell size: a grid of 6 x 3 characters
  // gives exactly 6 x 3 cells, with no rounding. EXPECT is used because a fatal ASSERT cannot
  // stand in a function that returns a value.
  EXPECT_TRUE(map.Init(columns * PDFMap::kCellSize, rows * PDFMap::kCellSize));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      const char v = grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
      // Cells are stored row by row: in a grid 6 columns wide, row 2, column 1 is cell 2 * 6 + 1 =
      // 13.
      map.cells[static_cast<size_t>(r * columns + c)] =
          v == '1' ? PDFMap::kText : (v == '2' ? PDFMap::kRuleStrip : PDFMap::kFree);
    }
  return map;
}

TEST(OccupancyMap, InitSizesTheGridInPoints) {
  PDFMap map;
  EXPECT_TRUE(map.Init(11906, 16838));  // A4
  // A cell is 20 twips wide and a part cell counts as a whole one: 11906 / 20 = 595.3 gives 596
  // columns, and 16838 / 20 = 841.9 gives 842 rows.
  EXPECT_EQ(map.columns, 596);
  EXPECT_EQ(map.rows, 842);
  EXPECT_EQ(map.cells.size(), 596u * 842u);
  EXPECT_EQ(map.closeDistance, PDFMap::kDefaultCloseDistance);
  // A page with no width is refused, and the cells of the earlier successful Init are dropped too,
  // so a failed map does not keep a stale grid.
  EXPECT_FALSE(map.Init(0, 100));
  EXPECT_TRUE(map.cells.empty());
}

TEST(OccupancyMap, RegionsGrowAcrossSmallGaps) {
  // Regions are left, top, right, bottom in cells, both ends included. In "11....11" the text
  // cells at columns 1 and 6 are five apart: a closing distance of 6 joins them, 3 leaves two
  // regions. A rule strip stops the growth even within the distance. A map that is itself one cell
  // high or wide yields no region, yet a one-row region inside a larger map is kept, as {0, 0, 5,
  // 0} shows.
  struct Case {
    const char* name;
    std::vector<std::string> grid;
    int32_t closeDistance;
    std::vector<Region> regions;
  } const cases[] = {
      {"one empty row between paragraphs", {"111111", "......", "111111"}, 6, {{0, 0, 5, 2}}},
      {"two empty rows between paragraphs", {"111111", "......", "......", "111111"}, 6, {{0, 0, 5, 0}, {0, 3, 5, 3}}},
      {"four empty columns, closing distance 6", {"11....11", "11....11"}, 6, {{0, 0, 7, 1}}},
      {"four empty columns, closing distance 3", {"11....11", "11....11"}, 3, {{0, 0, 1, 1}, {6, 0, 7, 1}}},
      {"a rule strip between two columns", {"11.2.11", "11.2.11"}, 6, {{0, 0, 1, 1}, {5, 0, 6, 1}}},
      {"a single row of cells", {"111111"}, 6, {}},
      {"a single column of cells", {"1", "1", "1"}, 6, {}},
      {"text beyond an empty row pulls the region down", {"11..", "11..", "....", "1111"}, 6, {{0, 0, 3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFMap map = MapOf(c.grid);
    map.closeDistance = c.closeDistance;  // no text painted: kept as set
    map.FindRegions();
    // The vectors are compared in order, so the order in which FindRegions reports regions counts
    // as well as their extent.
    EXPECT_EQ(map.regions, c.regions);
  }
}

TEST(OccupancyMap, TrimMarginsMarksEverythingBeyondTheOccupiedBox) {
  // 'x' in the expected grid: outside; the rest as painted.
  struct Case {
    const char* name;
    std::vector<std::string> grid;
    std::vector<std::string> trimmed;
    // With nothing painted the limits stay inverted, first at the column or row count and last at
    // -1, and no cell is marked outside. Code that loops from first to last then does nothing.
    int32_t firstColumn, lastColumn, firstRow, lastRow;
  } const cases[] = {
      {"nothing painted", {"....", "...."}, {"....", "...."}, 4, -1, 2, -1},
      {"one cell", {"....", "..1.", "...."}, {"xxxx", "xx1x", "xxxx"}, 2, 2, 1, 1},
      {"box from text and a strip on different rows",
       {".....", ".1...", ".....", "...2.", "....."},
       {"xxxxx", "x1..x", "x...x", "x..2x", "xxxxx"}, 1, 3, 1, 3},
      {"touching every edge", {"1..", "..2"}, {"1..", "..2"}, 0, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFMap map = MapOf(c.grid);
    // Text and strips both count as occupied. Text at row 1, column 1 and a strip at row 3, column
    // 3 give the box 1..3 by 1..3; free cells inside the box stay free, and those around it become
    // kOutside.
    map.TrimMargins();
    EXPECT_EQ(map.firstColumn, c.firstColumn);
    EXPECT_EQ(map.lastColumn, c.lastColumn);
    EXPECT_EQ(map.firstRow, c.firstRow);
    EXPECT_EQ(map.lastRow, c.lastRow);
    for (int32_t r = 0; r < map.rows; ++r)
      for (int32_t col = 0; col < map.columns; ++col) {
        const char want = c.trimmed[static_cast<size_t>(r)][static_cast<size_t>(col)];
        const uint8_t cell = want == 'x' ? PDFMap::kOutside
                             : want == '1' ? PDFMap::kText
                             : want == '2' ? PDFMap::kRuleStrip
                                           : PDFMap::kFree;
        EXPECT_EQ(map.At(r, col), cell) << "row " << r << " column " << col;
      }
  }
}

TEST(OccupancyMap, ClosingDistanceFollowsTheAverageSize) {
  // The rows for 240 and 120 fit one cell per 40 twips of type size: 6 and 3. By the same measure
  // 20 would give 0 and 1000 would give 25, but they come out as 2 and 12, so the distance has a
  // floor and a ceiling.
  struct Case {
    int32_t size;  // twips
    int32_t closeDistance;
  } const cases[] = {{240, 6}, {120, 3}, {20, 2}, {1000, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    MeasuringFont font;
    auto d = MakeFlowDomain();
    PDFTextRun* run = AddLine(*d, font, LineSpec{1000, 2000, {4}, {}, c.size});
    PDFMap map;
    ASSERT_TRUE(map.Init(d->pageWidth, d->pageHeight));
    map.PaintText(run);
    EXPECT_EQ(map.charCount, 4);
    // The size is added once per character, so the average is weighted by text length: four
    // characters of size 240 add 960, and 960 / 4 is 240 again.
    EXPECT_EQ(map.sizeSum, 4 * c.size);
    map.FindRegions();
    EXPECT_EQ(map.closeDistance, c.closeDistance);
  }
}

TEST(OccupancyMap, OnlyTextThatShowsIsPainted) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  // Corners 1000..1200 x 1808..2040: columns 50..60, rows 90..102.
  PDFTextRun* word = AddLine(*d, font, LineSpec{1000, 2000, {2}, {}, 200});
  // The blank and the free-standing run get places of their own on the same baseline, away from
  // the word, so a cell painted by mistake can be traced to one run.
  PDFTextRun* blank = AddLine(*d, font, LineSpec{3000, 2000, {1}, {}, 200});
  blank->text.assign(1, u' ');
  PDFTextRun* loose = AddLine(*d, font, LineSpec{5000, 2000, {1}, {}, 200});
  loose->attributes.freeStanding = 1;
  PDFMap map;
  ASSERT_TRUE(map.Init(d->pageWidth, d->pageHeight));
  for (PDFTextRun* r : {word, blank, loose}) map.PaintText(r);
  // The top 1808 / 20 = 90.4 falls in row 90. The right edge 1200 and the bottom 2040 lie exactly
  // on cell borders, and the cells that start there, column 60 and row 102, are still painted; the
  // next ones are not.
  EXPECT_EQ(map.At(90, 50), PDFMap::kText);
  EXPECT_EQ(map.At(102, 60), PDFMap::kText);
  EXPECT_EQ(map.At(102, 61), PDFMap::kFree);
  EXPECT_EQ(map.At(103, 50), PDFMap::kFree);
  // Row 95 starts at 1900 twips, within the height of the line, and columns 150 and 250 are where
  // the two runs start: 3000 / 20 and 5000 / 20.
  EXPECT_EQ(map.At(95, 150), PDFMap::kFree);  // the blank run
  EXPECT_EQ(map.At(95, 250), PDFMap::kFree);  // the free-standing run
  // Runs that are not painted must not count either, or they would shift the average size that
  // sets the closing distance.
  EXPECT_EQ(map.charCount, 2);
}

TEST(OccupancyMap, OnlyStripsOnFreeCellsArePainted) {
  struct Case {
    const char* name;
    // Position and size are in twips. Both the shape and the cells below decide: the square box
    // and the 60 twips thick bar are turned down for their shape and do not count as blocked,
    // while the thin rule at x = 80 falls on the text cell and does.
    int32_t x, y, w, h;
    bool painted;
    int32_t blocked;
  } const cases[] = {
      {"a thin vertical rule", 400, 0, 20, 400, true, 0},
      {"a thin horizontal rule", 0, 400, 400, 20, true, 0},
      {"a filled 100 x 100 box", 400, 400, 100, 100, false, 0},
      {"a long bar thicker than 40 twips", 400, 0, 60, 400, false, 0},
      {"a rule that touches text", 80, 0, 20, 400, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFMap map;
    ASSERT_TRUE(map.Init(600, 600));
    // Column 4 spans 80 to 100 twips. The rule at x = 80 starts on this cell, and one occupied
    // cell is enough to refuse the strip and leave the text cell as it was.
    map.cells[4] = PDFMap::kText;  // row 0, column 4
    map.PaintRuleStrip(c.x, c.y, c.w, c.h);
    EXPECT_EQ(map.At(c.y / 20, c.x / 20) == PDFMap::kRuleStrip, c.painted);
    EXPECT_EQ(map.blockedStrips, c.blocked);
  }
}

// Two columns of 12 pt words 100 twips apart (five cells at a closing
// distance of six), optionally with a rule of the given colour between.
PageFixture TwoColumnPage(int ruleColor, bool withRule) {
  nlohmann::json objects = nlohmann::json::array();
  const char* const leftIds[] = {"l0", "l1", "l2"};
  const char* const rightIds[] = {"r0", "r1", "r2"};
  for (int i = 0; i < 3; ++i) {
    // Baselines are 2000, 2280 and 2560, close enough for the lines of a column to grow into one
    // region. The left words span 1000..2000 and the right ones 2100..3100.
    const double baseline = 2000 + 280 * i;
    objects.push_back(TextRun(leftIds[i], "left", 1000, baseline, 1000));
    objects.push_back(TextRun(rightIds[i], "right", 2100, baseline, 1000));
  }
  // The rule covers 2040..2060, which is cell column 102 between the text edges in columns 100 and
  // 105. It runs from 1700 to 2700, past all three baselines, so the columns cannot join above or
  // below it.
  if (withRule) objects.push_back(FilledRect("rule", 2040, 1700, 20, 1000, ruleColor));
  PageFixture fx = MakePage(objects);
  // MarkOccupiedRegions acts on a page-level domain; with pageLevel 0 it leaves the objects alone.
  fx.page->pageLevel = 1;
  return fx;
}

// The object count of each block in page order. Entries of the page can be null, and objects that
// lie outside any block are skipped.
std::vector<int> BlockSizes(const PDFObjectDomain& page) {
  std::vector<int> sizes;
  for (const auto& child : page.objects)
    if (child && child->GetType() == PDFOBJ_DOMAIN) sizes.push_back(static_cast<PDFObjectDomain&>(*child).GetCount());
  return sizes;
}

TEST(MarkOccupiedRegions, RulesKeepBlocksApart) {
  // The two columns hold three words each, so one block has six objects and a split gives three
  // and three. The white rule would split them by its position; its colour alone keeps it off the
  // map.
  struct Case {
    const char* name;
    bool withRule;
    int color;
    std::vector<int> blocks;
  } const cases[] = {
      {"no rule: one block", false, 0, {6}},
      {"a black rule: two blocks", true, 0, {3, 3}},
      {"a white rule is ignored", true, 0xFFFFFF, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = TwoColumnPage(c.color, c.withRule);
    fx.page->MarkOccupiedRegions(fx.page->pageWidth, fx.page->pageHeight);
    EXPECT_EQ(BlockSizes(*fx.page), c.blocks);
    for (const auto& child : fx.page->objects) {
      if (!child || child->GetType() != PDFOBJ_DOMAIN) continue;
      const auto& block = static_cast<PDFObjectDomain&>(*child);
      // The new blocks are owned by the page but are not pages themselves: with pageLevel 0,
      // marking regions on a block would do nothing. They do take over the page width.
      EXPECT_EQ(block.parent, fx.page.get());
      EXPECT_EQ(block.pageLevel, 0);
      EXPECT_EQ(block.pageWidth, fx.page->pageWidth);
    }
  }
}

TEST(MarkOccupiedRegions, BlanksOutsideBlocksGoAndPageLevelIsRequired) {
  // The two words lie on neighbouring lines and form one block. The blank run sits far away at
  // 8000, 9000, outside any block.
  nlohmann::json objects = {TextRun("a", "para", 1000, 2000, 1000), TextRun("b", "graph", 1000, 2280, 1000),
                            TextRun("sp", " ", 8000, 9000, 100)};
  PageFixture fx = MakePage(objects);
  // Not the page: nothing happens.
  fx.page->pageLevel = 0;
  fx.page->MarkOccupiedRegions(fx.page->pageWidth, fx.page->pageHeight);
  EXPECT_EQ(fx.page->GetCount(), 3);

  fx.page->pageLevel = 1;
  fx.page->MarkOccupiedRegions(fx.page->pageWidth, fx.page->pageHeight);
  // One object is left: the block. The two words now live inside it, and the blank run has been
  // removed rather than left loose on the page.
  ASSERT_EQ(fx.page->GetCount(), 1);
  const auto& block = static_cast<const PDFObjectDomain&>(*fx.page->GetObjectAt(0));
  EXPECT_EQ(Chains(block), (std::vector<std::string>{"para", "graph"}));
}

TEST(MoveObjectsInBox, TakesWhatLiesInTheBox) {
  struct Case {
    const char* name;
    // The options are, in order: text only, a pointer that is null throughout here, the sequence
    // id an object must exceed (-1 sets no bound), dry run, and whole objects only. "half" spans
    // 2600..3200, so 400 of its 600 twips are inside and it goes; "out" spans 2900..3500 with 100
    // inside and stays. Whole objects only leaves "half" behind too.
    MoveInBoxOptions options;
    std::vector<std::string> moved;
  } const cases[] = {
      {"text only: runs half inside", {true, nullptr, -1, false, false}, {"in", "half"}},
      {"everything, shapes wholly inside", {false, nullptr, -1, false, false}, {"in", "half", "box"}},
      {"whole objects only", {false, nullptr, -1, false, true}, {"in", "box"}},
      {"above a sequence id", {false, nullptr, 1, false, false}, {"box"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The box is 1000..3000 x 1000..3000.
    nlohmann::json objects = {TextRun("in", "in", 1200, 2000, 400), TextRun("half", "half", 2600, 2000, 600),
                              TextRun("out", "out", 2900, 2500, 600), FilledRect("box", 1500, 2600, 200, 200)};
    PageFixture fx = MakePage(objects);
    PDFObjectDomain target;
    // Starting at -1 makes a count that the call never writes show up as a failure.
    int32_t taken = -1;
    const bool any = PDFObjectDomain::MoveObjectsInBox(*fx.page, target, c.options, IntRect{1000, 1000, 3000, 3000}, &taken);
    EXPECT_EQ(any, !c.moved.empty());
    EXPECT_EQ(taken, static_cast<int32_t>(c.moved.size()));
    std::vector<std::string> moved;
    // An object's parent pointer tells where it ended up, and byId finds it by id wherever it is.
    // The ids arrive in the order of byId, so the expected list is sorted before the comparison.
    for (const auto& [id, object] : fx.byId)
      if (object->parent == &target) moved.push_back(id);
    std::vector<std::string> expected = c.moved;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(target.pageWidth, fx.page->pageWidth);
  }
  // A dry run counts and moves nothing.
  PageFixture fx = MakePage({TextRun("in", "in", 1200, 2000, 400)});
  PDFObjectDomain target;
  int32_t taken = 0;
  EXPECT_TRUE(PDFObjectDomain::MoveObjectsInBox(*fx.page, target, {true, nullptr, -1, true, false},
                                                IntRect{1000, 1000, 3000, 3000}, &taken));
  // The dry run reports the same result and count as a real move would, while the target stays
  // empty and the run keeps the page as its parent.
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(target.GetCount(), 0);
  EXPECT_EQ(fx.byId.at("in")->parent, fx.page.get());
}

}  // namespace
