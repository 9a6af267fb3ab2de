// The grid stage: places a group of candidate cells in rows, derives column
// and row bands from their edges, numbers the cells, computes the spans of
// cells that cover several bands and checks that the whole forms a grid.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tabledetect/CellDesc.h"
#include "tabledetect/SpanMatrix.h"
#include "tabledetect/TableDesc.h"

struct tGridBand {
  std::int32_t position = 0;  // a column's left or a row's top
  std::int32_t size = 0;      // its width or height
};

// Makes a grid cell from a candidate cell and puts it into the first row of
// the matrix whose top lies strictly within tolerance of the cell's top, or
// into a new row.
void PlaceGridCell(tSpanMatrix& matrix, const tCellDesc& cell, std::int32_t tolerance);

class GridBuilder {
 public:
  explicit GridBuilder(double scale) : scale_(scale) {}

  // Runs the stage; true when the cells form a grid. Status() is TD_GRID or
  // TD_NOT_GRID afterwards and the matrix holds the placement.
  bool Build(const std::vector<tCellDesc>& cells);
  std::int32_t Status() const { return status_; }
  // Hands the matrix over to the caller (the detector owns it from then on).
  std::unique_ptr<tSpanMatrix> TakeMatrix() { return std::move(matrix_); }
  const tSpanMatrix& Matrix() const { return *matrix_; }
  const std::vector<tGridBand>& ColumnBands() const { return columnBands_; }
  const std::vector<tGridBand>& RowBands() const { return rowBands_; }

  // The steps of Build, in order.
  void PlaceCells();
  void AddCell(const tCellDesc& cell);
  void NumberRows();
  void BuildColumns();
  void BuildRows();
  void TrimRowBottoms();
  bool RowsAreContiguous() const;
  bool CheckGrid();
  void WidenToWidestRow();

  // Cell spans.
  void ComputeColumnSpans();
  void ComputeRowSpans();
  std::int32_t ColumnSpanToEdge(const tGridCell& c) const;
  std::int32_t ColumnSpanToNext(const tGridCell& cur, const tGridCell& prev, std::int32_t gap) const;
  std::int32_t ColumnSpanToRowEnd(const tGridCell& c, std::int32_t a) const;
  std::int32_t RowSpanToEdge(const tGridCell& c) const;
  std::int32_t RowSpanToNext(const tGridCell& s, const tGridCell& r, std::int32_t gap) const;
  std::int32_t RowSpanToColumnEnd(const tGridCell& c, std::int32_t a) const;

 private:
  void ReplaceX(std::int32_t from, std::int32_t to);
  void ReplaceY(std::int32_t from, std::int32_t to);
  void FitColumnWidths();
  void FitRowHeights();
  std::vector<std::int32_t> SnapPositions(std::vector<std::int32_t> values, bool horizontal);
  std::size_t RowCount() const { return matrix_->rows.size(); }

  double scale_;
  std::vector<tCellDesc> cells_;
  std::unique_ptr<tSpanMatrix> matrix_;
  std::vector<tGridBand> columnBands_;
  std::vector<tGridBand> rowBands_;
  std::vector<std::size_t> incompleteRows_;
  // Cells of each column band, for the span look-ups.
  std::vector<std::vector<const tGridCell*>> cellsByColumn_;
  std::int32_t status_ = TD_NONE;
};

// Fills the regular matrix S from the grid-stage matrix M: elementary cells
// between all distinct rules of M, with M's spans on the anchor positions.
void BuildSpanMatrix(tSpanMatrix& S, const tSpanMatrix& M);
enum class SpanKind { kRows, kColumns };
// The span of the first cell of M at (row, column); 0 when there is none.
std::int32_t FindCellSpan(const tSpanMatrix& M, std::int32_t row, std::int32_t column, SpanKind which);
struct tCellPos {
  std::int32_t row = 0;
  std::int32_t column = 0;
};
bool ContainsCellPos(const std::vector<tCellPos>& list, std::int32_t column, std::int32_t row);
