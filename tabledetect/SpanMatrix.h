// A table's arrangement of placed cells: rows of grid cells, each with its
// row and column, spans and working copies of its four borders. The detector
// owns every matrix; result records only point to them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tabledetect/RulingLine.h"

struct tGridCell {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
  std::int32_t column = -1;  // column band, -1 until numbered
  std::int32_t row = -1;     // row index, -1 until numbered
  tRulingLine leftBorder;
  tRulingLine topBorder;
  tRulingLine rightBorder;
  tRulingLine bottomBorder;
  std::int32_t colSpan = 1;
  std::int32_t rowSpan = 1;
  bool exactColumnFit = false;  // left and width equal one column band
  bool exactRowFit = false;     // top and height equal one row band
};

struct tGridRow {
  // Ordered by left when added; a later cell with an equal left goes after.
  std::vector<std::unique_ptr<tGridCell>> cells;
  std::int32_t left = -1;
  std::int32_t top = -1;
  std::int32_t right = -1;
  std::int32_t bottom = -1;

  // Inserts before the first cell with a larger left and widens the box.
  tGridCell& AddCell(std::unique_ptr<tGridCell> cell);
};

struct tSpanMatrix {
  std::int32_t left = -1;
  std::int32_t top = -1;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
  // Ordered by the top each row had when added; never re-sorted.
  std::vector<std::unique_ptr<tGridRow>> rows;

  // Inserts before the first row with a larger top and widens the box.
  tGridRow& AddRow(std::unique_ptr<tGridRow> row);
};

// Frees every row with its cells and empties the matrix.
void DestroySpanMatrix(tSpanMatrix& matrix);

// Widens the box (left, top, right, bottom) by another box; -1 counts as unset.
void WidenBox(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom,
              std::int32_t otherLeft, std::int32_t otherTop, std::int32_t otherRight, std::int32_t otherBottom);
