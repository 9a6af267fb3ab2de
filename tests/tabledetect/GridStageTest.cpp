// Candidate cells, grid placement, spans and the regular span matrix.
#include <gtest/gtest.h>

#include "TableDetectSupport.h"
#include "tabledetect/GridBuilder.h"
#include "tabledetect/TableDetector.h"
#include "tabledetect/TuningLengths.h"

namespace {

// The references derive from the edge positions, so neighbours name a shared edge alike: a right
// side at 2000 and a left side at 2000 both get 7000.
tCellDesc Cell(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  tCellDesc c;
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  c.topBorder = HLine(top, left, right, 1000 + top);
  c.bottomBorder = HLine(bottom, left, right, 1000 + bottom);
  c.leftBorder = VLine(left, top, bottom, 5000 + left);
  c.rightBorder = VLine(right, top, bottom, 5000 + right);
  return c;
}

// Cells of a grid given by its column and row edges.
std::vector<tCellDesc> GridCells(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys) {
  std::vector<tCellDesc> cells;
  // Cells come row by row, left to right. Writing i + 1 < size() instead of i < size() - 1 keeps
  // an empty edge list from wrapping around to a huge unsigned bound.
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    for (std::size_t j = 0; j + 1 < xs.size(); ++j) cells.push_back(Cell(xs[j], ys[i], xs[j + 1], ys[i + 1]));
  }
  return cells;
}

class GridStageTest : public ::testing::Test {
 protected:
  // The tuning lengths are set outside the detector, and the stages are called here without
  // Detect, so each test sets them first.
  void SetUp() override { SetTuningLengths(1.0); }
  TableDetector d;
};

TEST_F(GridStageTest, BuildsCellsFromCrossings) {
  const struct {
    const char* name;
    std::vector<std::int32_t> ys;
    std::size_t cells;
    std::int32_t firstBottom;
  } cases[] = {
      {"rows 200 apart", {1000, 1200, 1400}, 4, 1205},
      // The first row's cells reach down to the third rule; the second row's
      // own cells lie inside them (table assembly keeps the outer ones).
      {"a row of 150 merges into the next", {1000, 1150, 1400}, 4, 1405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = GridLines({1000, 1300, 1600}, c.ys);
    // Relies on GridLines putting the H rules first and on each case having exactly three of them.
    RulingLines h(lines.begin(), lines.begin() + 3), v(lines.begin() + 3, lines.end());
    d.BuildCells(d.Cells(), h, v);
    ASSERT_EQ(d.Cells().size(), c.cells);
    // The expected bottom is the middle of the closing rule: top 1200 and thickness 10 give 1205.
    // When the 150 row is passed over, the rule at 1400 closes the cell at 1405.
    EXPECT_EQ(d.Cells()[0].bottom, c.firstBottom);
  }
}

// Distances run from edge to edge. The H rule ends at 1010, so a V rule starting at 1040 is 30
// below it; a V rule at 910 ends at 920, 80 short of the H rule's left end at 1000. One twip more
// in either direction breaks the crossing, and no cell can close.
TEST_F(GridStageTest, CrossingReachAndRise) {
  const struct {
    const char* name;
    tRulingLine v;
    bool crosses;
  } cases[] = {
      {"starts 30 below", VLine(1500, 1040, 3000, 2), true},
      {"starts 31 below", VLine(1500, 1041, 3000, 2), false},
      {"ends 80 left of the rule", VLine(910, 1000, 3000, 2), true},
      {"ends 81 left of the rule", VLine(909, 1000, 3000, 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rule under test, a second H rule and a second V rule to close a cell.
    RulingLines h{HLine(1000, 1000, 4000, 1), HLine(2000, 800, 4000, 3)};
    RulingLines v{c.v, VLine(3000, 900, 3000, 4)};
    // The second H rule starts at 800, left of each V rule tried, which leaves the crossing with
    // the first H rule as the one in question.
    d.BuildCells(d.Cells(), h, v);
    EXPECT_EQ(d.Cells().size(), c.crosses ? 1u : 0u);
  }
}

TEST_F(GridStageTest, OpenFrameIsClosedWithAWhiteLine) {
  // The right-hand frame rule is missing; H rules reach 400 past the last V.
  RulingLines h, v;
  for (std::int32_t y : {1000, 1500, 2000}) h.push_back(HLine(y, 1000, 3400, y));
  for (std::int32_t x : {1000, 2000, 3000}) v.push_back(VLine(x, 1000, 2010, x));
  // BuildCells extends the caller's V list. With the fourth line there are three columns by two
  // rows, hence 6 cells; the three drawn V rules alone would bound only 4.
  d.BuildCells(d.Cells(), h, v);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v.back().r, 255);
  // The added line has no reference, as no drawn rule stands behind it.
  EXPECT_TRUE(v.back().indices.empty());
  EXPECT_EQ(d.Cells().size(), 6u);
}

TEST_F(GridStageTest, PlacesARegularGrid) {
  GridBuilder b(1.0);
  // Five column edges and four row edges make 4 x 3 cells. Their sides meet exactly, so each cell
  // must report an exact fit and a span of one.
  EXPECT_TRUE(b.Build(GridCells({1000, 2000, 3000, 4000, 5000}, {1000, 1500, 2000, 2500})));
  EXPECT_EQ(b.Status(), TD_GRID);
  EXPECT_EQ(RowSizes(b.Matrix()), (std::vector<std::size_t>{4, 4, 4}));
  EXPECT_EQ(b.ColumnBands().size(), 4u);
  EXPECT_EQ(b.RowBands().size(), 3u);
  for (const auto& row : b.Matrix().rows) {
    for (const auto& c : row->cells) {
      EXPECT_TRUE(c->exactColumnFit && c->exactRowFit);
      EXPECT_EQ(c->colSpan, 1);
      EXPECT_EQ(c->rowSpan, 1);
    }
  }
}

TEST_F(GridStageTest, RowToleranceAndColumnSnapping) {
  // Tops up to 104 apart share a row; at 105 the second cell opens a row of its own.
  for (const auto& [dy, rows] : {std::pair{104, 1u}, std::pair{105, 2u}}) {
    SCOPED_TRACE(dy);
    GridBuilder b(1.0);
    b.Build({Cell(1000, 1000, 2000, 2000), Cell(2000, 1000 + dy, 3000, 2000)});
    EXPECT_EQ(b.Matrix().rows.size(), rows);
  }
  GridBuilder b(1.0);
  b.Build({Cell(1000, 1000, 1050, 2000), Cell(1050, 3000, 1100, 4000), Cell(1100, 5000, 2000, 6000)});
  // The lefts 1000, 1050 and 1100 form a chain of 50 twip steps. The last one snaps to its
  // neighbour at 1050 and is not pulled along the chain to 1000.
  EXPECT_EQ(b.Matrix().rows[2]->cells[0]->left, 1050);
}

// The wide cell from 1000 to 4000 lies under three columns, giving 1x3 at row 1, column 0. The
// staircase cells touch only at the corner (2000, 2000), which leaves half of a 2 x 2 layout
// empty, so it is no grid.
TEST_F(GridStageTest, SpansOfMergedCells) {
  const struct {
    const char* name;
    std::vector<tCellDesc> cells;
    std::int32_t status;
    const char* spans;
  } cases[] = {
      {"second row one wide cell",
       {Cell(1000, 1000, 2000, 2000), Cell(2000, 1000, 3000, 2000), Cell(3000, 1000, 4000, 2000),
        Cell(1000, 2000, 4000, 3000)},
       TD_GRID, "1,0:1x3"},
      {"cell over two rows",
       {Cell(1000, 1000, 2000, 3000), Cell(2000, 1000, 3000, 2000), Cell(2000, 2000, 3000, 3000)},
       TD_GRID, "0,0:2x1"},
      {"staircase", {Cell(1000, 1000, 2000, 2000), Cell(2000, 2000, 3000, 3000)}, TD_NOT_GRID, ""},
      {"second row starts further left",
       {Cell(2000, 1000, 3000, 2000), Cell(3000, 1000, 4000, 2000), Cell(1000, 2000, 3000, 3000),
        Cell(3000, 2000, 4000, 3000)},
       TD_NOT_GRID, "0,1:1x1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GridBuilder b(1.0);
    b.Build(c.cells);
    EXPECT_EQ(b.Status(), c.status);
    // Spans are compared for grids alone; other layouts are judged by their status.
    if (c.status == TD_GRID) {
      EXPECT_EQ(SpanSummary(b.Matrix()), c.spans);
    }
  }
}

TEST_F(GridStageTest, RegularSpanMatrix) {
  GridBuilder b(1.0);
  // The top cell covers both columns, so the placed rows hold one and two cells. The span matrix
  // fills the first row up to two, and the covered place keeps a span of 1, so that only the owner
  // shows up in the summary.
  b.Build({Cell(1000, 1000, 3000, 2000), Cell(1000, 2000, 2000, 3000), Cell(2000, 2000, 3000, 3000)});
  ASSERT_EQ(b.Status(), TD_GRID);
  ASSERT_TRUE(TableDetector::HasMergedCells(&b.Matrix()));
  tSpanMatrix s;
  BuildSpanMatrix(s, b.Matrix());
  EXPECT_EQ(RowSizes(s), (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(SpanSummary(s), "0,0:1x2");
  EXPECT_EQ(s.rows[0]->cells[1]->colSpan, 1);  // covered

  tSpanMatrix empty;
  GridBuilder one(1.0);
  // Both cells have zero height, with top and bottom at 1000. That leaves no second row edge, and
  // the span matrix stays empty.
  one.Build({Cell(1000, 1000, 2000, 1000), Cell(2000, 1000, 3000, 1000)});  // one distinct top
  BuildSpanMatrix(empty, one.Matrix());
  EXPECT_TRUE(empty.rows.empty());
}

TEST_F(GridStageTest, KeepsOutermostCellsAndGroupsThem) {
  std::vector<tCellDesc> cells{Cell(0, 0, 1000, 1000), Cell(100, 100, 500, 500), Cell(2000, 0, 3000, 1000),
                               Cell(2000, 0, 3000, 1000)};
  // Containment includes equality, so each twin lies inside the other and neither survives.
  d.KeepOutermostCells(cells);
  ASSERT_EQ(cells.size(), 1u);  // the nested one and the two twins go
  EXPECT_EQ(cells[0].right, 1000);

  std::vector<std::vector<tCellDesc>> groups;
  // Cells that touch, with no gap to split at, give no group at all instead of a single one.
  d.GroupCells(groups, GridCells({1000, 2000, 3000}, {1000, 2000}));
  EXPECT_TRUE(groups.empty());
  // The gap from 2000 to 2200 splits the cells into two columns. They are passed in alternating
  // left and right order, so the groups must come from position and not from sequence.
  d.GroupCells(groups, {Cell(1000, 1000, 2000, 2000), Cell(2200, 1000, 3000, 2000), Cell(1000, 2000, 2000, 3000),
                        Cell(2200, 2000, 3000, 3000)});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size(), 2u);
  EXPECT_EQ(groups[1][0].left, 2200);
}

TEST_F(GridStageTest, RegionsAlongGutters) {
  // Two tables stacked with nothing crossing the space between: two bands.
  auto lines = GridLines({1000, 5000}, {1000, 1500, 2000});
  auto lower = GridLines({1000, 5000}, {5000, 5500, 6000}, 20);
  lines.insert(lines.end(), lower.begin(), lower.end());
  // The lists are filled by hand here, so the test also has to sort the rules and put them into
  // the right list before it searches for regions.
  for (const auto& l : lines) (l.Width() > l.Height() ? d.HLines() : d.VLines()).push_back(l);
  SortTopLeft(d.HLines());
  SortLeftTop(d.VLines());
  d.FindRegionsRowsFirst({tArea{0, 0, 12240, 15840}});
  // The upper table ends at 2010 and the lower one starts at 5000; the empty strip between them
  // makes the cut.
  EXPECT_EQ(d.Regions().size(), 2u);

  // A band with 2 H rules but one V rule is no region; its lines are dropped.
  TableDetector t;
  t.HLines() = {HLine(1000, 1000, 3000, 1), HLine(2000, 1000, 3000, 2)};
  t.VLines() = {VLine(2000, 900, 2100, 3)};
  t.FindRegionsColumnsFirst({tArea{0, 0, 12240, 15840}});
  EXPECT_TRUE(t.Regions().empty());
  // Rejecting a band reports the references of its H rules and of its V rule alike, so no line
  // disappears unrecorded.
  EXPECT_EQ(t.DroppedRefs(), (std::vector<std::int32_t>{1, 2, 3}));
}

}  // namespace
