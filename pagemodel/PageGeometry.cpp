/*
 * Does the coordinate arithmetic of the page model in 64 bits or double and narrows back to int32
 * by saturating, so extreme input ends at a limit instead of wrapping. The point test builds on
 * edge signs, and conversions to twips and distances end in one shared truncation. The functions
 * keep no state and can be called in any order.
 */
#include "pagemodel/PageGeometry.h"

#include <algorithm>
#include <cmath>

int64_t IntRect::Area() const {
  // Without this test the two negative sides of an inverted box would multiply to a positive area.
  if (IsEmptyBox()) return 0;
  return (static_cast<int64_t>(right) - left) * (static_cast<int64_t>(bottom) - top);
}

namespace {

// Sign of twice the signed area of triangle a, b, p: for (0,0), (10,0), (5,5) the sum is 50,
// giving 1; 0 means p is on the line.
int EdgeSign(IntPoint a, IntPoint b, IntPoint p) {
  const double s = (static_cast<double>(p.y) - a.y) * b.x + (static_cast<double>(b.y) - p.y) * a.x +
                   (static_cast<double>(a.y) - b.y) * p.x;
  return s > 0 ? 1 : (s < 0 ? -1 : 0);
}

int32_t MoveAway(int32_t v, int32_t centre, int32_t margin) {
  const int64_t moved = v < centre ? static_cast<int64_t>(v) - margin : static_cast<int64_t>(v) + margin;
  return static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
}

}  // namespace

bool IsPointInQuad(const IntQuad& quadIn, IntPoint point, int32_t margin) {
  IntQuad quad = quadIn;
  if (margin != 0) {
    // Halves in 64 bits so that corners near the int32 limits do not wrap.
    const auto cx = static_cast<int32_t>((static_cast<int64_t>(quad[0].x) + quad[2].x) / 2);
    const auto cy = static_cast<int32_t>((static_cast<int64_t>(quad[0].y) + quad[2].y) / 2);
    for (IntPoint& p : quad) {
      p.x = MoveAway(p.x, cx, margin);
      p.y = MoveAway(p.y, cy, margin);
    }
  }
  const int first = EdgeSign(quad[0], quad[1], point);
  // Comparing with the first edge's sign, not a fixed one, accepts corners listed in either
  // winding direction.
  for (int i = 1; i < 4; ++i) {
    if (EdgeSign(quad[i], quad[(i + 1) % 4], point) != first) return false;
  }
  return true;
}

bool IntersectRects(const IntRect& a, const IntRect& b, IntRect* out) {
  if (a.right < a.left || a.bottom < a.top || b.right < b.left || b.bottom < b.top) return false;
  if (a == b) {
    if (out) *out = a;
    return true;
  }
  // A vertical line at x = 100 becomes 100..101, so it meets a box spanning 0..200 but not one
  // ending at 100.
  auto widened = [](IntRect r) {
    if (r.right == r.left && r.right < INT32_MAX) ++r.right;
    if (r.bottom == r.top && r.bottom < INT32_MAX) ++r.bottom;
    return r;
  };
  const IntRect wa = widened(a);
  const IntRect wb = widened(b);
  const IntRect r{std::max(wa.left, wb.left), std::max(wa.top, wb.top), std::min(wa.right, wb.right),
                  std::min(wa.bottom, wb.bottom)};
  if (out) *out = r;
  return r.left < r.right && r.top < r.bottom;
}

int32_t PointDistance(IntPoint a, IntPoint b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return TruncateToInt32(std::sqrt(dx * dx + dy * dy));
}

double ElapsedMilliseconds(const tElapsedTime& t) {
  if (t.frequency == 0) return 0.0;
  return static_cast<double>(t.stop - t.start) * 1000.0 / static_cast<double>(t.frequency);
}

int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  // Limits are tested before the cast because converting an out-of-range double to int32 is
  // undefined.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// At scale 1, 98304 is 1.5 points and gives 30 twips.
int32_t FixedToTwips(pdfl::ASFixed v, double scale) { return TruncateToInt32(v / 65536.0 * scale * 20.0); }
