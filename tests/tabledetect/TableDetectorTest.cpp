// The whole detection on hand-made pages of ruling lines (twips).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "TableDetectSupport.h"
#include "tabledetect/TableDetector.h"

namespace {

// A twip is 1/1440 inch, so 12240 x 15840 is a page of 8.5 x 11 inches.
constexpr std::int32_t kPageWidth = 12240;
constexpr std::int32_t kPageHeight = 15840;

// Four positions each way bound a 3 x 3 grid. GridLines puts the H rules first: references 1 to 4
// run down kYs and 5 to 8 run across kXs, and the tests below index and compare by that order.
const std::vector<std::int32_t> kXs{1000, 3000, 5000, 7000};
const std::vector<std::int32_t> kYs{1000, 1500, 2000, 2500};

std::vector<tTableDesc> Detect(TableDetector& d, const std::vector<tRulingLine>& lines) {
  d.Detect(kPageWidth, kPageHeight, lines, 1.0);
  return d.GetTables();
}

std::vector<tRulingLine> PlainGrid() { return GridLines(kXs, kYs); }

std::vector<tRulingLine> MergedTopRow() {
  auto lines = GridLines(kXs, kYs);
  // Entries 0 to 3 are the H rules and 4 to 7 the V rules, so 5 and 6 stand at x = 3000 and 5000.
  // Without them the first row is a single cell from 1000 to 7000.
  lines[5].top = 1500;  // the two inner V rules start at the second H rule
  lines[6].top = 1500;
  return lines;
}

std::vector<tRulingLine> FramedGrid() {
  auto lines = GridLines({2000, 4000, 6000}, {2000, 2500, 3000});
  lines.push_back(HLine(1500, 1500, 6510, 100));
  lines.push_back(HLine(3500, 1500, 6510, 101));
  lines.push_back(VLine(1500, 1500, 3510, 102));
  lines.push_back(VLine(6500, 1500, 3510, 103));
  return lines;
}

// Every rule in pieces: H rules broken at 30-twip gaps, V rules drawn a few
// twips off their column and split in two.
std::vector<tRulingLine> BrokenGrid() {
  std::vector<tRulingLine> lines;
  std::int32_t ref = 1;
  for (std::int32_t y : kYs) {
    lines.push_back(HLine(y, 1000, 3990, ref++));
    lines.push_back(HLine(y, 4020, 7010, ref++));
  }
  std::int32_t shift = 0;
  for (std::int32_t x : kXs) {
    lines.push_back(VLine(x + shift, 1000, 1760, ref++));
    lines.push_back(VLine(x - shift, 1780, 2510, ref++));
    // The shift runs 0, 12, 0, 12. The columns at 1000 and 5000 stay straight, while the one at
    // 3000 has its upper piece at 3012 and its lower at 2988, 24 twips apart.
    shift = 12 - shift;
  }
  return lines;
}

// The right-hand rule drawn as 10 x 10 dots end to end.
std::vector<tRulingLine> DottedRightRule() {
  auto lines = GridLines(kXs, kYs);
  lines.pop_back();
  // y runs from 1000 to 2500, which makes 151 dots with references 200 to 350. A dot is as wide as
  // it is high, so its own shape does not tell which way the rule runs.
  for (std::int32_t y = 1000, ref = 200; y < 2510; y += 10) lines.push_back(Line(y, 7000, 7010, y + 10, ref++));
  return lines;
}

std::vector<tRulingLine> DrawnTwice() {
  auto lines = GridLines(kXs, kYs);
  auto again = GridLines(kXs, kYs, 100);
  lines.insert(lines.end(), again.begin(), again.end());
  return lines;
}

// Black rules with red underlines 15 twips below the H rules.
std::vector<tRulingLine> RedShadows() {
  auto lines = GridLines(kXs, kYs);
  for (std::size_t i = 0; i < kYs.size(); ++i) {
    // A black rule 10 twips thick ends at y + 10, so a red one starting at y + 25 leaves the gap
    // of 15.
    lines.push_back(HLine(kYs[i] + 25, 1000, 7010, 300 + static_cast<std::int32_t>(i), 10, kRed));
  }
  return lines;
}

std::vector<tRulingLine> NoGrid() {
  // The rules meet in places but do not share full rows and columns: the top one ends at x = 3010,
  // short of the V rule at x = 4000 that starts at the same height. Cells are still expected here,
  // two rows of one, under the type TD_NOT_GRID.
  return {Line(1000, 1000, 3010, 1010, 1), Line(2000, 1000, 4010, 2010, 2), Line(3000, 2000, 4010, 3010, 3),
          Line(4000, 1000, 2010, 4010, 4), Line(2000, 1000, 1010, 4010, 5), Line(1000, 2000, 2010, 3010, 6),
          Line(1000, 4000, 4010, 2010, 7)};
}

// A framed line of text: rules 120 twips apart.
std::vector<tRulingLine> LoneBox() {
  return {HLine(1000, 1000, 5010, 1), HLine(1120, 1000, 5010, 2), VLine(1000, 1000, 1130, 3),
          VLine(5000, 1000, 1130, 4)};
}

std::vector<tRulingLine> Scattered() {
  std::vector<tRulingLine> lines;
  for (std::int32_t i = 0; i < 12; ++i) {
    const std::int32_t x = 800 + 900 * (i % 4);
    const std::int32_t y = 1000 + 1300 * i;
    lines.push_back(i % 2 ? HLine(y, x, x + 600, i) : VLine(x, y, y + 600, i));
  }
  return lines;
}

struct Case {
  const char* name;
  std::vector<tRulingLine> (*lines)();
  std::size_t records;
  std::int32_t type;                   // of the first record
  // A merged cell counts once here, while the span matrix keeps every grid position, so the merged
  // top row gives {1, 3, 3} here against {3, 3, 3} in spanRows.
  std::vector<std::size_t> rowSizes;   // of the first record's matrix
  bool merged;
  std::vector<std::size_t> spanRows;   // of its span matrix, when merged
  // "0,0:1x3" reads as the cell at row 0, column 0 spanning one row and three columns.
  const char* spans;                   // span summary of that matrix
};

const Case kCases[] = {
    {"plain 3x3 grid", PlainGrid, 1, TD_GRID, {3, 3, 3}, false, {}, ""},
    {"merged top row", MergedTopRow, 1, TD_GRID, {1, 3, 3}, true, {3, 3, 3}, "0,0:1x3"},
    {"enclosing frame", FramedGrid, 1, TD_GRID, {2, 2}, false, {}, ""},
    {"broken and misaligned rules", BrokenGrid, 1, TD_GRID, {3, 3, 3}, false, {}, ""},
    {"dotted right rule", DottedRightRule, 1, TD_GRID, {3, 3, 3}, false, {}, ""},
    {"every rule drawn twice", DrawnTwice, 1, TD_GRID, {3, 3, 3}, false, {}, ""},
    {"red lines against black rules", RedShadows, 1, TD_GRID, {3, 3, 3}, false, {}, ""},
    {"cells forming no grid", NoGrid, 1, TD_NOT_GRID, {1, 1}, false, {}, ""},
    {"lone box", LoneBox, 1, TD_BOX, {}, false, {}, ""},
};

TEST(TableDetectorTest, ScatteredLinesMakeNoTable) {
  TableDetector d;
  const auto tables = Detect(d, Scattered());
  // Runs before the count is asserted, because a failed ASSERT leaves the test and would hide a
  // wrongly found grid.
  for (const tTableDesc& t : tables) EXPECT_NE(t.type, TD_GRID);
  // The short rules are too short for the spacing of the others: a box.
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].type, TD_BOX);
}

TEST(TableDetectorTest, DetectsHandMadePages) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TableDetector d;
    const auto tables = Detect(d, c.lines());
    // Keeps tables[0] below inside the vector. A failure returns from the whole test, so the cases
    // after it do not run.
    ASSERT_EQ(tables.size(), c.records);
    if (c.records == 0) continue;
    const tTableDesc& t = tables[0];
    EXPECT_EQ(t.type, c.type);
    EXPECT_EQ(t.hasMergedCells, c.merged);
    if (c.type == TD_BOX) {
      EXPECT_EQ(t.matrix, nullptr);
      EXPECT_EQ(t.spanMatrix, nullptr);
      EXPECT_TRUE(t.borderRefs.empty() && t.droppedRefs.empty() && t.protrudingRefs.empty());
      continue;
    }
    ASSERT_NE(t.matrix, nullptr);
    EXPECT_EQ(RowSizes(*t.matrix), c.rowSizes);
    if (c.merged) {
      ASSERT_NE(t.spanMatrix, nullptr);
      EXPECT_EQ(RowSizes(*t.spanMatrix), c.spanRows);
      EXPECT_EQ(SpanSummary(*t.spanMatrix), c.spans);
    } else {
      EXPECT_EQ(t.spanMatrix, nullptr);
    }
  }
}

TEST(TableDetectorTest, PlainGridCellsCarryTheirBorders) {
  TableDetector d;
  const auto tables = Detect(d, PlainGrid());
  ASSERT_EQ(tables.size(), 1u);
  const tTableDesc& t = tables[0];
  EXPECT_EQ(t.borderRefs, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(t.droppedRefs.empty());
  EXPECT_TRUE(t.protrudingRefs.empty());
  // Row 1, column 2: between V rules 3 and 4 (refs 7, 8) and H rules 2 and 3.
  const tGridCell& cell = *t.matrix->rows[1]->cells[2];
  EXPECT_EQ(cell.row, 1);
  EXPECT_EQ(cell.column, 2);
  EXPECT_EQ(cell.leftBorder.indices, std::vector<std::int32_t>{7});
  EXPECT_EQ(cell.rightBorder.indices, std::vector<std::int32_t>{8});
  EXPECT_EQ(cell.topBorder.indices, std::vector<std::int32_t>{2});
  EXPECT_EQ(cell.bottomBorder.indices, std::vector<std::int32_t>{3});
  // Borders run between the middles of the rules: one drawn at 5000 and 10 twips thick has its
  // middle at 5005.
  EXPECT_EQ(cell.topBorder.left, 5005);
  EXPECT_EQ(cell.topBorder.right, 7005);
  EXPECT_EQ(cell.leftBorder.top, 1505);
  EXPECT_EQ(cell.leftBorder.bottom, 2005);
}

TEST(TableDetectorTest, EnclosingFrameIsSetAside) {
  TableDetector d;
  const auto tables = Detect(d, FramedGrid());
  ASSERT_EQ(tables.size(), 1u);
  // The order is checked too: left, top, right and bottom side of the frame.
  EXPECT_EQ(tables[0].droppedRefs, (std::vector<std::int32_t>{102, 100, 103, 101}));
  for (std::int32_t frame : {100, 101, 102, 103}) {
    EXPECT_EQ(std::count(tables[0].borderRefs.begin(), tables[0].borderRefs.end(), frame), 0);
  }
}

TEST(TableDetectorTest, JoinedPiecesAndDuplicatesKeepAllReferences) {
  struct RefCase {
    const char* name;
    std::vector<tRulingLine> (*lines)();
    // For the broken rules, 1 and 2 are the halves of the top rule and 15 and 16 those of the last
    // column. For the doubled ones, 1 and 100 are the same rule, as are 8 and 107.
    std::vector<std::int32_t> mustHold;
    std::vector<std::int32_t> mustLack;
  };
  const RefCase cases[] = {
      {"broken rules", BrokenGrid, {1, 2, 7, 8, 9, 10, 15, 16}, {}},
      {"drawn twice", DrawnTwice, {1, 8, 100, 107}, {}},
      {"dots of a dotted rule", DottedRightRule, {200, 250, 350}, {}},
      {"pruned red lines", RedShadows, {1, 8}, {300, 301, 302, 303}},
  };
  for (const RefCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableDetector d;
    const auto tables = Detect(d, c.lines());
    ASSERT_EQ(tables.size(), 1u);
    const auto& refs = tables[0].borderRefs;
    for (std::int32_t r : c.mustHold) EXPECT_NE(std::find(refs.begin(), refs.end(), r), refs.end()) << r;
    for (std::int32_t r : c.mustLack) EXPECT_EQ(std::find(refs.begin(), refs.end(), r), refs.end()) << r;
  }
}

TEST(TableDetectorTest, OverhangingRuleIsReportedBeyond150Twips) {
  const struct {
    std::int32_t overhang;
    bool protrudes;
  } cases[] = {{0, false}, {150, false}, {151, true}, {600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overhang);
    // One column of three rows: with two V rules no frame is closed.
    auto lines = GridLines({1000, 5000}, kYs);
    // With an overhang of 150 the rule starts at 850 and is not reported; with 151 it starts at
    // 849 and is. Index 1 carries reference 2, the one looked for below.
    lines[1].left -= c.overhang;  // the second rule reaches out to the left
    TableDetector d;
    const auto tables = Detect(d, lines);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].type, TD_GRID);
    const auto& refs = tables[0].protrudingRefs;
    EXPECT_EQ(std::find(refs.begin(), refs.end(), 2) != refs.end(), c.protrudes);
    EXPECT_EQ(refs.size(), c.protrudes ? 1u : 0u);
  }
}

TEST(TableDetectorTest, ProtrudingReferencesAccumulateOverTables) {
  // Two grids stacked with empty space between them, each with a long rule.
  auto lines = GridLines({1000, 5000}, {1000, 1500, 2000});
  auto lower = GridLines({1000, 5000}, {5000, 5500, 6000}, 20);
  lines[1].right += 1000;
  lower[1].right += 1000;
  lines.insert(lines.end(), lower.begin(), lower.end());
  TableDetector d;
  const auto tables = Detect(d, lines);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].protrudingRefs, std::vector<std::int32_t>{2});
  // The second record repeats the first table's 2 before its own 21 (index 1 of a grid numbered
  // from 20), so a record's list also covers the tables before it.
  EXPECT_EQ(tables[1].protrudingRefs, (std::vector<std::int32_t>{2, 21}));
}

TEST(TableDetectorTest, ColourGateStopsAtNineColours) {
  for (int colours : {8, 9}) {
    SCOPED_TRACE(colours);
    auto lines = PlainGrid();
    // The grid's black is the first colour, so one fewer is added: small squares far below the
    // grid, with red values 1, 11, 21 and so on. At nine colours even the intact grid gives no
    // record.
    for (int i = 0; i < colours - 1; ++i) {
      lines.push_back(Line(9000 + 400 * i, 9000, 9050, 9050 + 400 * i, 50 + i, Rgb{10 * i + 1, 0, 0}));
    }
    TableDetector d;
    EXPECT_EQ(Detect(d, lines).size(), colours == 8 ? 1u : 0u);
  }
}

TEST(TableDetectorTest, GatesLeaveNoRecords) {
  const struct {
    const char* name;
    std::vector<tRulingLine> lines;
    std::int32_t status;
  } cases[] = {
      {"no lines", {}, TD_NONE},
      {"only white rules", [] {
         auto l = PlainGrid();
         for (auto& x : l) x.r = x.g = x.b = 255;
         return l;
       }(), TD_NONE},
      {"only horizontal rules", {HLine(1000, 0, 5000, 1), HLine(2000, 0, 5000, 2), HLine(3000, 0, 5000, 3)}, TD_NONE},
      {"one H rule", {HLine(1000, 0, 5000, 1), VLine(1000, 500, 3000, 2), VLine(3000, 500, 3000, 3)}, TD_TOO_FEW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableDetector d;
    // Must come before the status check, since the status is that of the detection just run.
    EXPECT_TRUE(Detect(d, c.lines).empty());
    EXPECT_EQ(d.Status(), c.status);
  }
}

TEST(TableDetectorTest, SideBySideTablesInOneRegionGiveTwoRecords) {
  // A long rule over both tables keeps them in one region; the empty strip
  // between them splits the cells into two groups.
  auto lines = GridLines({1000, 2000}, {1000, 1500, 2000});
  auto right = GridLines({2500, 3500}, {1000, 1500, 2000}, 10);
  lines.insert(lines.end(), right.begin(), right.end());
  // The rule lies 100 twips above both grids and touches neither. It holds the region together,
  // yet its reference 50 must appear in neither list of borders below.
  lines.push_back(HLine(900, 500, 4000, 50));
  TableDetector d;
  const auto tables = Detect(d, lines);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].borderRefs, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(tables[1].borderRefs, (std::vector<std::int32_t>{10, 11, 12, 13, 14}));
  EXPECT_NE(tables[0].matrix, tables[1].matrix);
}

}  // namespace
