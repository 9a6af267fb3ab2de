/*
 * Builds ruling lines for the detector's tests and reduces result matrices to plain values a test
 * can compare. HLine, VLine and GridLines all end in Line, so each built line has exactly one
 * reference.
 */
#include "TableDetectSupport.h"

tRulingLine Line(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom, std::int32_t ref,
                 Rgb colour) {
  tRulingLine l;
  l.top = top;
  l.left = left;
  l.right = right;
  l.bottom = bottom;
  l.r = colour.r;
  l.g = colour.g;
  l.b = colour.b;
  l.indices = {ref};
  return l;
}

tRulingLine HLine(std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t ref, std::int32_t thick,
                  Rgb colour) {
  return Line(y, left, right, y + thick, ref, colour);
}

tRulingLine VLine(std::int32_t x, std::int32_t top, std::int32_t bottom, std::int32_t ref, std::int32_t thick,
                  Rgb colour) {
  return Line(top, x, x + thick, bottom, ref, colour);
}

std::vector<tRulingLine> GridLines(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                                   std::int32_t firstRef) {
  std::vector<tRulingLine> lines;
  std::int32_t ref = firstRef;
  // Both edge lists need at least one entry, since front and back have no meaning on an empty
  // vector.
  const std::int32_t left = xs.front();
  // The extra 10 is the default thickness: the rules run to the far side of the last crossing rule
  // and leave no notch at the corner.
  const std::int32_t right = xs.back() + 10;
  const std::int32_t top = ys.front();
  const std::int32_t bottom = ys.back() + 10;
  for (std::int32_t y : ys) lines.push_back(HLine(y, left, right, ref++));
  for (std::int32_t x : xs) lines.push_back(VLine(x, top, bottom, ref++));
  return lines;
}

std::vector<std::size_t> RowSizes(const tSpanMatrix& m) {
  std::vector<std::size_t> sizes;
  for (const auto& row : m.rows) sizes.push_back(row->cells.size());
  return sizes;
}

std::string SpanSummary(const tSpanMatrix& m) {
  std::string out;
  for (const auto& row : m.rows) {
    for (const auto& c : row->cells) {
      // Plain cells are left out, so a grid without merged cells gives an empty string.
      if (c->rowSpan == 1 && c->colSpan == 1) continue;
      if (!out.empty()) out += " ";
      out += std::to_string(c->row) + "," + std::to_string(c->column) + ":" + std::to_string(c->rowSpan) + "x" +
             std::to_string(c->colSpan);
    }
  }
  return out;
}
