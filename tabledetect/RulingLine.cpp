/*
 * Compares, unites and sorts ruling lines without state of its own; a full merge of two lines
 * takes UniteRect for the rectangle plus an append function for the references, as neither does
 * the other's work.
 */
#include "tabledetect/RulingLine.h"

#include <algorithm>

tRulingLine CopyRulingLine(const tRulingLine& line) { return line; }

void FreeRulingLine(tRulingLine& line) {
  line.indices.clear();
  line.indices.shrink_to_fit();
}

bool SameColour(const tRulingLine& a, const tRulingLine& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool IsWhite(const tRulingLine& line) { return line.r == 255 && line.g == 255 && line.b == 255; }

bool IsBlack(const tRulingLine& line) { return line.r == 0 && line.g == 0 && line.b == 0; }

void UniteRect(tRulingLine& a, const tRulingLine& b) {
  a.top = std::min(a.top, b.top);
  a.left = std::min(a.left, b.left);
  a.right = std::max(a.right, b.right);
  a.bottom = std::max(a.bottom, b.bottom);
}

// The two lines must be different objects: insert must not be given iterators into the vector it
// grows.
void AppendRefs(tRulingLine& to, const tRulingLine& from) {
  to.indices.insert(to.indices.end(), from.indices.begin(), from.indices.end());
}

void AppendNewRefs(tRulingLine& to, const tRulingLine& from) {
  for (std::int32_t ref : from.indices) {
    // Searching the growing list also drops repeats within from: {1, 2} plus {2, 3, 3} gives {1,
    // 2, 3}.
    if (std::find(to.indices.begin(), to.indices.end(), ref) == to.indices.end()) to.indices.push_back(ref);
  }
}

bool LessTopLeft(const tRulingLine& a, const tRulingLine& b) {
  return a.top != b.top ? a.top < b.top : a.left < b.left;
}

bool LessLeftTop(const tRulingLine& a, const tRulingLine& b) {
  return a.left != b.left ? a.left < b.left : a.top < b.top;
}

void SortTopLeft(RulingLines& lines) { std::stable_sort(lines.begin(), lines.end(), LessTopLeft); }

void SortLeftTop(RulingLines& lines) { std::stable_sort(lines.begin(), lines.end(), LessLeftTop); }
