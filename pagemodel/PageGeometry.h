// Small geometry shared by the whole page model: integer points, rectangles
// and quadrilaterals (twips, or 16.16 page space where a caller says so),
// and the helpers the layout passes use to compare them.
//
// Products and areas of coordinates are computed in 64 bits or double: a
// large page is about 3.2e9 square twips, beyond int32.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "platform/pdfl/Fixed.h"

// A 64-bit value held within the int32 range (twips products and sums).
inline int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
// The midpoint of two coordinates, summed in 64 bits.
inline int32_t Midpoint(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2); }

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

// left, top, right, bottom; in twips top < bottom.
struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;

  // The "nothing yet" box that widening starts from.
  static constexpr IntRect Empty() {
    return {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
            std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
  }
  bool IsEmptyBox() const { return left > right || top > bottom; }
  void Widen(IntPoint p) {
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  // Width times height in 64 bits; 0 for an empty box.
  int64_t Area() const;
};

using IntQuad = std::array<IntPoint, 4>;

// Smallest and largest x and y of the four corners.
inline IntRect GetQuadBounds(const IntQuad& quad) {
  IntRect r{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
  for (const IntPoint& p : quad) r.Widen(p);
  return r;
}

// True when the point lies strictly inside the quadrilateral p0..p3, after
// the quad has been enlarged by margin away from its centre. A point on an
// edge is outside (unless the quad is degenerate and all four edge tests
// give 0).
bool IsPointInQuad(const IntQuad& quad, IntPoint point, int32_t margin);

// True when the two rectangles overlap; rectangles that only touch along an
// edge do not, a zero-width or zero-height one counts as one twip wide.
inline bool RectsOverlap(const IntRect& r1In, const IntRect& r2In) {
  if (r1In.left > r1In.right || r1In.top > r1In.bottom) return false;
  if (r2In.left > r2In.right || r2In.top > r2In.bottom) return false;
  if (r1In == r2In) return true;
  // Widened edges are compared in 64 bits: right + 1 may pass INT32_MAX.
  auto widen = [](const IntRect& r, int64_t* right, int64_t* bottom) {
    *right = r.right == r.left ? static_cast<int64_t>(r.right) + 1 : r.right;
    *bottom = r.bottom == r.top ? static_cast<int64_t>(r.bottom) + 1 : r.bottom;
  };
  int64_t r1Right, r1Bottom, r2Right, r2Bottom;
  widen(r1In, &r1Right, &r1Bottom);
  widen(r2In, &r2Right, &r2Bottom);
  return r1In.left < r2Right && r1In.top < r2Bottom && r2In.left < r1Right && r2In.top < r1Bottom;
}

// The intersection of two rectangles, an empty side counting as one unit
// wide so that lines meet what they cross; identical rectangles give
// themselves. False, writing nothing, when either has right < left or
// bottom < top; otherwise out (may be null) receives the intersection and the
// result says whether it is non-empty.
bool IntersectRects(const IntRect& a, const IntRect& b, IntRect* out);

// Euclidean distance in double precision, truncated toward zero.
int32_t PointDistance(IntPoint a, IntPoint b);

// Elapsed time of a start/stop/frequency record of performance counts.
struct tElapsedTime {
  int64_t start = 0;
  int64_t stop = 0;
  int64_t frequency = 1;
};
double ElapsedMilliseconds(const tElapsedTime& t);

// A page-space coordinate (16.16 points) in twips: the integer part of
// v / 65536 * scale * 20, saturated at the int32 limits.
int32_t FixedToTwips(pdfl::ASFixed v, double scale);
// A double converted to int32 toward zero, saturated; NaN gives 0.
int32_t TruncateToInt32(double v);
