/*
 * Builds a matrix from rows and rows from cells, where each insertion first widens the container's
 * box and then finds the sorted place for the new element.
 */
#include "tabledetect/SpanMatrix.h"

#include <algorithm>

namespace {

void WidenMin(std::int32_t& value, std::int32_t other) {
  if (other == -1) return;
  if (value == -1 || other < value) value = other;
}

void WidenMax(std::int32_t& value, std::int32_t other) {
  if (other == -1) return;
  if (value == -1 || other > value) value = other;
}

}  // namespace

void WidenBox(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom,
              std::int32_t otherLeft, std::int32_t otherTop, std::int32_t otherRight, std::int32_t otherBottom) {
  WidenMin(left, otherLeft);
  WidenMin(top, otherTop);
  WidenMax(right, otherRight);
  WidenMax(bottom, otherBottom);
}

tGridCell& tGridRow::AddCell(std::unique_ptr<tGridCell> cell) {
  // Must come before the insertion, which moves the cell away and leaves the pointer null; a null
  // cell is not allowed.
  WidenBox(left, top, right, bottom, cell->left, cell->top, cell->right, cell->bottom);
  auto at = std::upper_bound(cells.begin(), cells.end(), cell->left,
                             [](std::int32_t x, const std::unique_ptr<tGridCell>& c) { return x < c->left; });
  // The reference stays valid when the vector grows, as the cell itself lives on the heap.
  return **cells.insert(at, std::move(cell));
}

tGridRow& tSpanMatrix::AddRow(std::unique_ptr<tGridRow> row) {
  // Takes the row's box as it is now; cells added to the row later do not widen the matrix.
  WidenBox(left, top, right, bottom, row->left, row->top, row->right, row->bottom);
  auto at = std::upper_bound(rows.begin(), rows.end(), row->top,
                             [](std::int32_t y, const std::unique_ptr<tGridRow>& r) { return y < r->top; });
  return **rows.insert(at, std::move(row));
}

void DestroySpanMatrix(tSpanMatrix& matrix) {
  for (auto& row : matrix.rows) row->cells.clear();
  matrix.rows.clear();
}
