// Builders of hand-made ruling lines (in twips) for the detector's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tabledetect/RulingLine.h"
#include "tabledetect/SpanMatrix.h"

struct Rgb {
  std::int32_t r = 0;
  std::int32_t g = 0;
  std::int32_t b = 0;
};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kWhite{255, 255, 255};

tRulingLine Line(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom, std::int32_t ref,
                 Rgb colour = kBlack);
// A horizontal rule from left to right whose top is y.
tRulingLine HLine(std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t ref, std::int32_t thick = 10,
                  Rgb colour = kBlack);
// A vertical rule from top to bottom whose left is x.
tRulingLine VLine(std::int32_t x, std::int32_t top, std::int32_t bottom, std::int32_t ref, std::int32_t thick = 10,
                  Rgb colour = kBlack);

// Full-length rules at every x and y: a plain grid. References count up from
// firstRef: the H lines first (by y), then the V lines (by x).
std::vector<tRulingLine> GridLines(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                                   std::int32_t firstRef = 1);

// Rows x cells of a matrix, e.g. {3, 3, 3}.
std::vector<std::size_t> RowSizes(const tSpanMatrix& m);
// "r,c:rs x cs" of every cell whose spans are not 1, in row order.
std::string SpanSummary(const tSpanMatrix& m);
