/*
 * Decides whether candidate cells form a table grid and gives each its row, column and spans.
 * Build files copies of the cells into rows by their tops, snaps nearly equal edges together,
 * derives column and row bands from the positions and measures spans against them; CheckGrid then
 * accepts the result only if the spans add up in every row. The order of the steps matters, since
 * later ones compare coordinates for equality and rely on the snapping done before.
 * BuildSpanMatrix takes a finished matrix and cuts it into elementary cells, carrying the merged
 * spans over.
 */
#include "tabledetect/GridBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "tabledetect/LineOps.h"

namespace {

// Cell edges this close are snapped onto one column or row position.
constexpr std::int64_t kSnapDistance = 60;
// Bands this narrow or narrower are not rows or columns of a grid.
constexpr std::int32_t kMinBandSize = 150;
// Row tolerance of the regular span matrix, not scaled.
constexpr std::int32_t kSpanRowTolerance = 105;
// Elementary cells of one regular span matrix beyond this are not built: the
// table would be a mesh of slivers, not something a document can show.
constexpr std::size_t kMaxSpanMatrixCells = 20000;

std::unique_ptr<tGridCell> MakeGridCell(const tCellDesc& cell) {
  auto g = std::make_unique<tGridCell>();
  g->left = cell.left;
  g->top = cell.top;
  g->right = cell.right;
  g->bottom = cell.bottom;
  g->leftBorder = cell.leftBorder;
  g->topBorder = cell.topBorder;
  g->rightBorder = cell.rightBorder;
  g->bottomBorder = cell.bottomBorder;
  return g;
}

// Moves at most one edge of the pair, the first one if both match. ReplaceY uses it for tops and
// bottoms as well.
void ReplaceHorizontal(std::int32_t& a, std::int32_t& b, std::int32_t from, std::int32_t to) {
  if (a == from) {
    a = to;
  } else if (b == from) {
    b = to;
  }
}

std::int64_t Overlap(std::int32_t lo1, std::int32_t hi1, std::int32_t lo2, std::int32_t hi2) {
  return std::int64_t{std::min(hi1, hi2)} - std::max(lo1, lo2);
}

}  // namespace

// The cell joins the first row whose top is less than tolerance away, otherwise it opens a new
// row. With a row at 100 and a tolerance of 105, a cell at 204 joins and one at 205 does not.
void PlaceGridCell(tSpanMatrix& matrix, const tCellDesc& cell, std::int32_t tolerance) {
  for (auto& row : matrix.rows) {
    if (std::llabs(std::int64_t{row->top} - cell.top) < tolerance) {
      row->AddCell(MakeGridCell(cell));
      return;
    }
  }
  auto row = std::make_unique<tGridRow>();
  row->AddCell(MakeGridCell(cell));
  matrix.AddRow(std::move(row));
}

// cells_ keeps the coordinates as given; snapping changes only the copies in matrix_. Rows are
// trimmed once the spans are measured and before the contiguity test, which reads both. A single
// cell is not a grid, whatever CheckGrid says.
bool GridBuilder::Build(const std::vector<tCellDesc>& cells) {
  cells_ = cells;
  columnBands_.clear();
  rowBands_.clear();
  incompleteRows_.clear();
  PlaceCells();
  TrimRowBottoms();
  if (!RowsAreContiguous()) {
    status_ = TD_NOT_GRID;
    return false;
  }
  const bool grid = CheckGrid() && cells_.size() > 1;
  status_ = grid ? TD_GRID : TD_NOT_GRID;
  return grid;
}

// NumberRows gives each cell its row index as a first value, which BuildRows may replace. If a
// cell still lacks a row or column at the check, the spans and the matrix width stay as they are,
// while Build goes on to its tests.
void GridBuilder::PlaceCells() {
  matrix_ = std::make_unique<tSpanMatrix>();
  for (const tCellDesc& cell : cells_) AddCell(cell);
  NumberRows();
  BuildColumns();
  BuildRows();
  for (const auto& row : matrix_->rows) {
    for (const auto& cell : row->cells) {
      if (cell->row == -1 || cell->column == -1) return;  // no spans without a full numbering
    }
  }
  ComputeColumnSpans();
  ComputeRowSpans();
  WidenToWidestRow();
}

void GridBuilder::AddCell(const tCellDesc& cell) {
  const auto tolerance = static_cast<std::int32_t>(104.56 / scale_ + 0.5);
  PlaceGridCell(*matrix_, cell, tolerance);
}

void GridBuilder::NumberRows() {
  for (std::size_t i = 0; i < RowCount(); ++i) {
    for (auto& cell : matrix_->rows[i]->cells) cell->row = static_cast<std::int32_t>(i);
  }
}

void GridBuilder::ReplaceX(std::int32_t from, std::int32_t to) {
  for (auto& row : matrix_->rows) {
    ReplaceHorizontal(row->left, row->right, from, to);
    for (auto& cell : row->cells) {
      ReplaceHorizontal(cell->left, cell->right, from, to);
      for (tRulingLine* b : {&cell->leftBorder, &cell->topBorder, &cell->rightBorder, &cell->bottomBorder}) {
        ReplaceHorizontal(b->left, b->right, from, to);
      }
    }
  }
}

void GridBuilder::ReplaceY(std::int32_t from, std::int32_t to) {
  for (auto& row : matrix_->rows) {
    ReplaceHorizontal(row->top, row->bottom, from, to);
    for (auto& cell : row->cells) {
      ReplaceHorizontal(cell->top, cell->bottom, from, to);
      for (tRulingLine* b : {&cell->leftBorder, &cell->topBorder, &cell->rightBorder, &cell->bottomBorder}) {
        ReplaceHorizontal(b->top, b->bottom, from, to);
      }
    }
  }
}

// Returns the sorted distinct positions with near neighbours merged, and rewrites the matrix to
// match. Lefts of 100, 140 and 400 give 100 and 400, and edges at 140 move to 100, right edges
// that happen to lie there included.
std::vector<std::int32_t> GridBuilder::SnapPositions(std::vector<std::int32_t> values, bool horizontal) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<std::int32_t> kept;
  if (values.empty()) return kept;
  kept.push_back(values[0]);
  for (std::size_t k = 0; k + 1 < values.size(); ++k) {
    if (std::int64_t{values[k + 1]} - values[k] <= kSnapDistance) {
      if (horizontal) {
        ReplaceX(values[k + 1], values[k]);
      } else {
        ReplaceY(values[k + 1], values[k]);
      }
    } else {
      kept.push_back(values[k + 1]);
    }
  }
  return kept;
}

// A row with as many cells as there are column positions is complete, and its cells are numbered
// by their index, which relies on the row holding them from left to right. Cells of other rows are
// matched to a band by their left edge, and those rows are kept in incompleteRows_ for the span
// step.
void GridBuilder::BuildColumns() {
  std::vector<std::int32_t> lefts;
  for (const tCellDesc& c : cells_) lefts.push_back(c.left);
  const std::vector<std::int32_t> positions = SnapPositions(std::move(lefts), true);

  incompleteRows_.clear();
  std::int64_t lastComplete = -1;
  for (std::size_t i = 0; i < RowCount(); ++i) {
    auto& cells = matrix_->rows[i]->cells;
    if (cells.size() == positions.size()) {
      lastComplete = static_cast<std::int64_t>(i);
      for (std::size_t k = 0; k < cells.size(); ++k) cells[k]->column = static_cast<std::int32_t>(k);
    } else {
      incompleteRows_.push_back(i);
    }
  }
  columnBands_.clear();
  for (std::size_t k = 0; k < positions.size(); ++k) {
    tGridBand band{positions[k], -1};
    if (lastComplete >= 0) {
      const tGridCell& c = *matrix_->rows[static_cast<std::size_t>(lastComplete)]->cells[k];
      band.size = c.right - c.left;
    } else {
      // Without a complete row, the narrowest cell that starts at the position sets the width, as
      // wider ones may be merged. Every position is some cell's left, so one is found.
      for (const tCellDesc& c : cells_) {
        if (c.left == positions[k] && (band.size == -1 || c.right - c.left < band.size)) band.size = c.right - c.left;
      }
    }
    columnBands_.push_back(band);
  }
  FitColumnWidths();
  for (auto& row : matrix_->rows) {
    for (auto& cell : row->cells) {
      for (const tGridBand& band : columnBands_) {
        if (cell->left == band.position && cell->right - cell->left == band.size) {
          cell->exactColumnFit = true;
          break;
        }
      }
    }
  }
  for (std::size_t i : incompleteRows_) {
    for (auto& cell : matrix_->rows[i]->cells) {
      for (std::size_t k = 0; k < columnBands_.size(); ++k) {
        if (columnBands_[k].position == cell->left) {
          cell->column = static_cast<std::int32_t>(k);
          break;
        }
      }
    }
  }
}

// Shortens a band that runs into the next one so that a gap remains. The gap starts as the first
// distance and drops to any smaller positive one. Bands at 0 (190 wide), 200 (250 wide) and 410
// have distances 10 and -40, so the middle one is cut to 410 - 200 - 10 = 200.
void GridBuilder::FitColumnWidths() {
  if (columnBands_.size() < 2) return;
  auto distance = [&](std::size_t k) {
    return std::int64_t{columnBands_[k + 1].position} - (std::int64_t{columnBands_[k].position} + columnBands_[k].size);
  };
  std::int64_t gap = distance(0);
  for (std::size_t k = 1; k + 1 < columnBands_.size(); ++k) {
    const std::int64_t d = distance(k);
    if (d > 0 && d < gap) gap = d;
  }
  for (std::size_t k = 1; k < columnBands_.size(); ++k) {
    tGridBand& prev = columnBands_[k - 1];
    if (std::int64_t{prev.position} + prev.size > columnBands_[k].position) {
      prev.size = static_cast<std::int32_t>(std::int64_t{columnBands_[k].position} - prev.position - gap);
    }
  }
}

void GridBuilder::BuildRows() {
  std::vector<std::int32_t> tops;
  for (const tCellDesc& c : cells_) tops.push_back(c.top);
  const std::vector<std::int32_t> positions = SnapPositions(std::move(tops), false);

  std::vector<std::size_t> incomplete;
  for (std::size_t i = 0; i < RowCount(); ++i) {
    if (matrix_->rows[i]->cells.size() != positions.size()) incomplete.push_back(i);
  }
  rowBands_.clear();
  for (std::int32_t p : positions) rowBands_.push_back({p, 0});
  FitRowHeights();
  for (std::size_t i : incomplete) {
    for (auto& cell : matrix_->rows[i]->cells) {
      for (std::size_t k = 0; k < rowBands_.size(); ++k) {
        if (rowBands_[k].position == cell->top) {
          cell->row = static_cast<std::int32_t>(k);
          break;
        }
      }
    }
  }
}

// A row band reaches down to the next band's start, and the last one to the matrix bottom. With
// one band the first loop's body does not run.
void GridBuilder::FitRowHeights() {
  if (rowBands_.empty()) return;
  for (std::size_t k = rowBands_.size() - 1; k-- > 0;) {
    rowBands_[k].size = rowBands_[k + 1].position - rowBands_[k].position;
  }
  rowBands_.back().size = matrix_->bottom - rowBands_.back().position;
  for (std::size_t ri = 0; ri < RowCount(); ++ri) {
    for (auto& cell : matrix_->rows[ri]->cells) {
      const bool fits = std::any_of(rowBands_.begin(), rowBands_.end(), [&](const tGridBand& b) {
        return cell->top == b.position && cell->bottom - cell->top == b.size;
      });
      if (!fits) continue;
      // A cell in a later row that ends at the same bottom shows that this one runs down beside
      // it, so it is no exact fit even though its height matches a band.
      bool endsLater = false;
      for (std::size_t later = ri + 1; later < RowCount() && !endsLater; ++later) {
        for (const auto& other : matrix_->rows[later]->cells) {
          if (other->bottom == cell->bottom) {
            endsLater = true;
            break;
          }
        }
      }
      if (!endsLater) cell->exactRowFit = true;
    }
  }
}

// A merged cell reaches below its row, so the row's bottom becomes the smallest bottom among its
// cells; RowsAreContiguous compares this with the next row's top.
void GridBuilder::TrimRowBottoms() {
  for (auto& row : matrix_->rows) {
    for (const auto& cell : row->cells) {
      if (cell->bottom < row->bottom) row->bottom = cell->bottom;
    }
  }
}

// Rows made only of cells that span several rows are exempt, since no cell in them has to end
// where the next row starts.
bool GridBuilder::RowsAreContiguous() const {
  for (std::size_t i = 0; i + 1 < RowCount(); ++i) {
    const tGridRow& upper = *matrix_->rows[i];
    const tGridRow& lower = *matrix_->rows[i + 1];
    const bool hasSingleRowCell =
        std::any_of(upper.cells.begin(), upper.cells.end(), [](const auto& c) { return c->rowSpan == 1; });
    if (hasSingleRowCell && upper.bottom != lower.top) return false;
  }
  return true;
}

void GridBuilder::WidenToWidestRow() {
  std::int64_t w = std::int64_t{matrix_->right} - matrix_->left;
  for (const auto& row : matrix_->rows) {
    const std::int64_t rw = std::int64_t{row->right} - row->left;
    if (rw > w) {
      matrix_->right = row->right;
      w = rw;
    }
  }
}

bool GridBuilder::CheckGrid() {
  std::erase_if(columnBands_, [](const tGridBand& b) { return b.size <= kMinBandSize; });
  std::erase_if(rowBands_, [](const tGridBand& b) { return b.size <= kMinBandSize; });
  const std::size_t nColumns = columnBands_.size();
  const std::size_t nRows = rowBands_.size();
  if (nColumns < 2 && nRows < 2) return false;

  // Each cell adds its column span to every row it covers: with 3 columns, a cell 2 wide and 2
  // high with a single cell beside it in each row gives 2 + 1 = 3 twice. Another sum means a hole
  // or an overlap.
  std::vector<std::int64_t> sums(nRows, 0);
  for (const auto& row : matrix_->rows) {
    for (const auto& cell : row->cells) {
      if (cell->row < 0 || static_cast<std::size_t>(cell->row) >= nRows) break;
      const auto first = static_cast<std::size_t>(cell->row);
      sums[first] += cell->colSpan;
      for (std::int64_t t = 1; t < cell->rowSpan && first + static_cast<std::size_t>(t) < nRows; ++t) {
        sums[first + static_cast<std::size_t>(t)] += cell->colSpan;
      }
    }
  }
  for (std::int64_t s : sums) {
    if (s != static_cast<std::int64_t>(nColumns)) return false;
  }
  if (RowCount() >= 2) {
    const tGridRow& first = *matrix_->rows[0];
    const tGridRow& second = *matrix_->rows[1];
    // Comes down to whether the second row starts left of the first; a different right edge alone
    // does not reject the table.
    if ((second.left != first.left || second.right != first.right) && second.left < first.left) return false;
  }
  return true;
}

// Only incomplete rows can hold cells merged across columns. ColumnSpanToNext searches
// cellsByColumn_, which is therefore filled first, with pointers to cells that matrix_ owns.
void GridBuilder::ComputeColumnSpans() {
  cellsByColumn_.assign(columnBands_.size(), {});
  for (const auto& row : matrix_->rows) {
    for (const auto& cell : row->cells) {
      if (cell->column >= 0 && static_cast<std::size_t>(cell->column) < cellsByColumn_.size()) {
        cellsByColumn_[static_cast<std::size_t>(cell->column)].push_back(cell.get());
      }
    }
  }
  const auto nBands = static_cast<std::int32_t>(columnBands_.size());
  for (std::size_t ri : incompleteRows_) {
    auto& cells = matrix_->rows[ri]->cells;
    const std::size_t n = cells.size();
    if (n == 1) {
      if (!cells[0]->exactColumnFit) cells[0]->colSpan = ColumnSpanToEdge(*cells[0]);
      continue;
    }
    for (std::size_t k = 1; k < n; ++k) {
      tGridCell& prev = *cells[k - 1];
      tGridCell& cur = *cells[k];
      if (cur.column - prev.column > 1) prev.colSpan = ColumnSpanToNext(cur, prev, cur.column - prev.column);
      if (k == n - 1 && cur.column < nBands && !cur.exactColumnFit) {
        cur.colSpan = ColumnSpanToRowEnd(cur, nBands - cur.column);
      }
    }
  }
}

// Counts bands from the cell's own up to the one that ends exactly at its right edge: starting in
// column 1 and ending with band 2 gives 2. If no band ends there, the result is one more than the
// bands left.
std::int32_t GridBuilder::ColumnSpanToEdge(const tGridCell& c) const {
  std::int32_t count = 1;
  for (std::size_t i = static_cast<std::size_t>(std::max(c.column, 0)); i < columnBands_.size(); ++i) {
    if (std::int64_t{c.right} == std::int64_t{columnBands_[i].position} + columnBands_[i].size) break;
    ++count;
  }
  return count;
}

// A cell of any row that lies wholly between prev and cur shows that its column is not part of
// prev. The walk goes from right to left, so the leftmost such column has the last word: with prev
// in 0, cur in 3 and a cell of column 2 between them, the span is 2 instead of 3.
std::int32_t GridBuilder::ColumnSpanToNext(const tGridCell& cur, const tGridCell& prev, std::int32_t gap) const {
  std::int32_t result = gap;
  for (std::int32_t i = cur.column - 1; i > prev.column; --i) {
    if (i < 0 || static_cast<std::size_t>(i) >= cellsByColumn_.size()) continue;
    for (const tGridCell* s : cellsByColumn_[static_cast<std::size_t>(i)]) {
      if (s->left >= prev.right && cur.left >= s->right) result = i - prev.column;
    }
  }
  return result;
}

// a comes in as the number of bands from c to the last one. Each cell further right at the same
// height takes one off and moves b to its right edge, but that count is used only if no band
// starts at or after c's right edge. With bands at 0, 200, 350 and 500, a cell in column 1 ending
// at 500 gets 3 - 1 = 2.
std::int32_t GridBuilder::ColumnSpanToRowEnd(const tGridCell& c, std::int32_t a) const {
  if (!columnBands_.empty()) {
    std::int32_t b = c.right;
    const std::size_t rows = std::min(rowBands_.size(), RowCount());
    for (std::size_t repeat = 0; repeat < columnBands_.size(); ++repeat) {
      for (std::size_t i = 0; i < rows; ++i) {
        for (const auto& s : matrix_->rows[i]->cells) {
          if (s->left >= b && Overlap(s->top, s->bottom, c.top, c.bottom) > 0) {
            b = s->right;
            --a;
          }
        }
      }
    }
  }
  for (std::size_t k = 0; k < columnBands_.size(); ++k) {
    if (columnBands_[k].position >= c.right) return static_cast<std::int32_t>(k) - c.column;
  }
  return a;
}

// The lists hold each column's cells in row order. Inside a list the row distance to the next cell
// bounds a span, while the last cell needs a search through the rows below it.
void GridBuilder::ComputeRowSpans() {
  std::vector<std::vector<tGridCell*>> lists(columnBands_.size());
  for (const auto& row : matrix_->rows) {
    for (const auto& cell : row->cells) {
      if (cell->column >= 0 && static_cast<std::size_t>(cell->column) < lists.size()) {
        lists[static_cast<std::size_t>(cell->column)].push_back(cell.get());
      }
    }
  }
  const auto nRows = static_cast<std::int64_t>(RowCount());
  for (auto& list : lists) {
    if (list.size() == 1) {
      if (!list[0]->exactRowFit) list[0]->rowSpan = RowSpanToEdge(*list[0]);
      continue;
    }
    for (std::size_t k = 1; k < list.size(); ++k) {
      tGridCell& r = *list[k - 1];
      tGridCell& s = *list[k];
      std::int32_t d = s.row - r.row;
      if (d > 1 && !r.exactRowFit) {
        d = RowSpanToNext(s, r, d);
        if (d > 1) r.rowSpan = d;
      }
      if (k + 1 != list.size() || s.exactRowFit) continue;
      // A lower cell that covers the full width of s may start in another column and so be missing
      // from this list.
      bool covered = false;
      for (std::int64_t h = std::int64_t{s.row} + 1; h < nRows; ++h) {
        if (h < 0) continue;
        for (const auto& o : matrix_->rows[static_cast<std::size_t>(h)]->cells) {
          if (o->left <= s.left && s.right <= o->right) {
            const std::int32_t e = o->row - s.row;
            if (e <= d) {
              if (e > 1) s.rowSpan = e;
              d = e;
              covered = true;
            }
          }
        }
      }
      if (!covered) {
        const std::int64_t l = nRows - s.row;
        if (l > 1) s.rowSpan = RowSpanToColumnEnd(s, static_cast<std::int32_t>(l));
      }
    }
  }
}

// Like ColumnSpanToEdge, but a band ending one unit above the cell's bottom counts as reaching it:
// bands ending at 300 and 600 give a cell in row 0 with bottom 601 a span of 2.
std::int32_t GridBuilder::RowSpanToEdge(const tGridCell& c) const {
  std::int32_t count = 1;
  for (std::size_t i = static_cast<std::size_t>(std::max(c.row, 0)); i < rowBands_.size(); ++i) {
    if (std::int64_t{rowBands_[i].position} + rowBands_[i].size + 1 >= c.bottom) break;
    ++count;
  }
  return count;
}

// The row counterpart of ColumnSpanToNext: the topmost row with a cell wholly between r and s ends
// the span of r.
std::int32_t GridBuilder::RowSpanToNext(const tGridCell& s, const tGridCell& r, std::int32_t gap) const {
  std::int32_t result = gap;
  for (std::int32_t i = s.row - 1; i > r.row; --i) {
    if (i < 0 || static_cast<std::size_t>(i) >= RowCount()) continue;
    for (const auto& o : matrix_->rows[static_cast<std::size_t>(i)]->cells) {
      if (o->row == i && o->top >= r.bottom && s.top >= o->bottom) result = i - r.row;
    }
  }
  return result;
}

// a comes in as the rows from c to the end, and each cell below that shares width with c takes one
// off. Cells side by side count once, because the first moves b down to its bottom and the next
// then starts above b. Four rows with two cells stacked below give 2.
std::int32_t GridBuilder::RowSpanToColumnEnd(const tGridCell& c, std::int32_t a) const {
  if (rowBands_.empty()) return a;
  std::int32_t b = c.bottom;
  const std::size_t rows = std::min(rowBands_.size(), RowCount());
  for (std::size_t repeat = 0; repeat < rowBands_.size(); ++repeat) {
    for (std::size_t i = 0; i < rows; ++i) {
      for (const auto& o : matrix_->rows[i]->cells) {
        if (o->top >= b && Overlap(o->left, o->right, c.left, c.right) > 0) {
          b = o->bottom;
          --a;
        }
      }
    }
  }
  return a;
}

// Gives 0 when no cell stands at that position.
std::int32_t FindCellSpan(const tSpanMatrix& M, std::int32_t row, std::int32_t column, SpanKind which) {
  for (const auto& r : M.rows) {
    for (const auto& c : r->cells) {
      if (c->row == row && c->column == column) return which == SpanKind::kRows ? c->rowSpan : c->colSpan;
    }
  }
  return 0;
}

bool ContainsCellPos(const std::vector<tCellPos>& list, std::int32_t column, std::int32_t row) {
  return std::any_of(list.begin(), list.end(), [&](const tCellPos& p) { return p.row == row && p.column == column; });
}

// Draws the lines of M across its whole area and adds one cell to S for each field between them; S
// is not cleared first. This cuts merged cells apart, and the second half gives their spans back
// to the top left field.
void BuildSpanMatrix(tSpanMatrix& S, const tSpanMatrix& M) {
  RulingLines h;
  RulingLines v;
  for (std::size_t ri = 0; ri < M.rows.size(); ++ri) {
    const auto& cells = M.rows[ri]->cells;
    for (std::size_t ci = 0; ci < cells.size(); ++ci) {
      h.push_back(cells[ci]->topBorder);
      v.push_back(cells[ci]->leftBorder);
      // Right and bottom borders are taken only at the end of a row and in the last row; elsewhere
      // the next cell's left or top border stands in for them.
      if (ci + 1 == cells.size()) v.push_back(cells[ci]->rightBorder);
      if (ri + 1 == M.rows.size()) h.push_back(cells[ci]->bottomBorder);
    }
  }
  std::set<std::int32_t> seen;
  std::erase_if(h, [&](const tRulingLine& l) { return !seen.insert(l.top).second; });
  seen.clear();
  std::erase_if(v, [&](const tRulingLine& l) { return !seen.insert(l.left).second; });
  SortTopLeft(h);
  SortLeftTop(v);
  AlignVerticalLines(v);
  for (tRulingLine& l : h) {
    l.left = std::min(l.left, M.left);
    l.right = std::max(l.right, M.right);
  }
  for (tRulingLine& l : v) {
    l.top = std::min(l.top, M.top);
    l.bottom = std::max(l.bottom, M.bottom);
  }
  // 5 horizontal and 4 vertical lines make 4 * 3 = 12 cells. Above the limit S gets no cells here.
  if (h.size() >= 2 && v.size() >= 2 && (h.size() - 1) * (v.size() - 1) <= kMaxSpanMatrixCells) {
    for (std::size_t i = 0; i + 1 < h.size(); ++i) {
      for (std::size_t j = 0; j + 1 < v.size(); ++j) {
        tCellDesc cell;
        cell.top = h[i].top;
        cell.left = v[j].left;
        cell.right = v[j + 1].left;
        cell.bottom = h[i + 1].top;
        cell.leftBorder = v[j];
        cell.rightBorder = v[j + 1];
        for (tRulingLine* b : {&cell.leftBorder, &cell.rightBorder}) {
          b->top = cell.top;
          b->bottom = cell.bottom;
        }
        cell.topBorder = h[i];
        cell.bottomBorder = h[i + 1];
        for (tRulingLine* b : {&cell.topBorder, &cell.bottomBorder}) {
          b->left = cell.left;
          b->right = cell.right;
        }
        PlaceGridCell(S, cell, kSpanRowTolerance);
      }
    }
  }

  // Anchors of M's merged cells and the positions they cover, as positions
  // of S; positions S does not have are not recorded as covered.
  std::set<std::pair<std::int32_t, std::int32_t>> anchors;
  std::set<std::pair<std::int32_t, std::int32_t>> covered;
  const auto sRows = static_cast<std::int64_t>(S.rows.size());
  for (const auto& row : M.rows) {
    for (const auto& e : row->cells) {
      if (e->colSpan <= 1 && e->rowSpan <= 1) continue;
      anchors.insert({e->row, e->column});
      // An anchor in row 1, column 2 with both spans 2 covers (1, 3), (2, 2) and (2, 3), but not
      // itself.
      for (std::int64_t l = 1; l <= e->rowSpan; ++l) {
        const std::int64_t r = std::int64_t{e->row} + l - 1;
        if (r >= sRows) break;
        for (std::int64_t c = 1; c <= e->colSpan; ++c) {
          if (l == 1 && c == 1) continue;
          const std::int64_t col = std::int64_t{e->column} + c - 1;
          if (r < 0 || col < 0) continue;
          if (col >= static_cast<std::int64_t>(S.rows[static_cast<std::size_t>(r)]->cells.size())) break;
          covered.insert({static_cast<std::int32_t>(r), static_cast<std::int32_t>(col)});
        }
      }
    }
  }
  for (std::size_t i = 0; i < S.rows.size(); ++i) {
    auto& cells = S.rows[i]->cells;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      tGridCell& cell = *cells[j];
      cell.column = static_cast<std::int32_t>(j);
      cell.row = static_cast<std::int32_t>(i);
      const std::pair<std::int32_t, std::int32_t> pos{cell.row, cell.column};
      // M is searched with S's indexes, so both must number rows and columns alike. An anchor that
      // lies under another merged cell keeps the spans it was made with.
      if (!covered.contains(pos) && anchors.contains(pos)) {
        cell.rowSpan = FindCellSpan(M, cell.row, cell.column, SpanKind::kRows);
        cell.colSpan = FindCellSpan(M, cell.row, cell.column, SpanKind::kColumns);
      }
    }
  }
}
