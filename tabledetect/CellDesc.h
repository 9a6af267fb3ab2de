// A candidate cell: the smallest rectangle between four crossings of ruling
// lines, with copies of the four lines that bound it.
#pragma once

#include <cstdint>

#include "tabledetect/RulingLine.h"

struct tCellDesc {
  std::int32_t top = 0;     // vertical middle of the line above
  std::int32_t left = 0;    // horizontal middle of the line on the left
  std::int32_t right = -1;  // middle of the line on the right
  std::int32_t bottom = -1; // middle of the line below
  tRulingLine leftBorder;   // its top and bottom set to the cell's
  tRulingLine topBorder;    // its left and right set to the cell's
  tRulingLine rightBorder;
  tRulingLine bottomBorder;

  std::int64_t Area() const {
    return (std::int64_t{bottom} - top) * (std::int64_t{right} - left);
  }
};
