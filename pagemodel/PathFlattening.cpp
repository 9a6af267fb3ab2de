/*
 * Turns the cubic curves of a path into straight lines by halving each curve until a piece is flat
 * enough. Flatten appends the straight-line form of each segment to a new shape and hands curves
 * to FlattenCurve, which scales them to twips, runs the recursion and then adds the end point. The
 * recursion passes points to a sink in path order but adds neither the start nor the end of the
 * curve, so its caller must supply both. One flag selects twips or 16.16 coordinates for a whole
 * call.
 */
#include "pagemodel/PathFlattening.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

#include "pagemodel/PDFShape.h"

namespace {

// One twip in 16.16 points.
constexpr double kFixedPerTwip = 65536.0 / 20.0;

// Takes the difference of two atan2 results, which lies within ±2π, and folds it to a turn between
// 0 and π: 3.5 becomes about 2.78.
double WrapAngle(double da) {
  da = std::fabs(da);
  return da >= std::numbers::pi ? 2 * std::numbers::pi - da : da;
}

double SquaredDistance(double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  return dx * dx + dy * dy;
}

void Subdivide(int level, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
               const CurvePointSink& sink) {
  const double T = kFlattenDistanceTolerance;
  const double A = kFlattenAngleTolerance;

  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

  const double dx = x4 - x1;
  const double dy = y4 - y1;
  // Each cross product is the control's distance from the chord line times the chord's length. For
  // a chord 10 long and a control 2 off it the value is 20, so testing 400 <= T * 100 below
  // compares the squared distance 4 with T without a square root.
  double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  const bool big2 = d2 > kFlattenCollinearEpsilon;
  const bool big3 = d3 > kFlattenCollinearEpsilon;

  if (!big2 && !big3) {
    // All four points collinear, or the curve starts and ends in one point.
    double k = dx * dx + dy * dy;
    // A piece that ends where it starts has no direction to project on, and k could not be
    // inverted.
    if (k == 0) {
      d2 = SquaredDistance(x1, y1, x2, y2);
      d3 = SquaredDistance(x4, y4, x3, y3);
    } else {
      k = 1 / k;
      // Position along the chord, 0 at its start and 1 at its end. For a chord from (0,0) to
      // (10,0), a control at (12,0) gives 1.2, so its distance is taken to the end point: 4 when
      // squared.
      d2 = k * ((x2 - x1) * dx + (y2 - y1) * dy);
      d3 = k * ((x3 - x1) * dx + (y3 - y1) * dy);
      if (d2 > 0 && d2 < 1 && d3 > 0 && d3 < 1) return;  // both controls inside the chord
      auto distance = [&](double d, double px, double py) {
        if (d <= 0) return SquaredDistance(px, py, x1, y1);
        if (d >= 1) return SquaredDistance(px, py, x4, y4);
        return SquaredDistance(px, py, x1 + d * dx, y1 + d * dy);
      };
      d2 = distance(d2, x2, y2);
      d3 = distance(d3, x3, y3);
    }
    // The farther control decides: within tolerance it alone is emitted, otherwise the piece is
    // split.
    if (d2 > d3) {
      if (d2 < T) {
        sink(x2, y2);
        return;
      }
    } else if (d3 < T) {
      sink(x3, y3);
      return;
    }
  } else if (!big2 && big3) {
    if (d3 * d3 <= T * (dx * dx + dy * dy)) {
      const double da = WrapAngle(std::atan2(y4 - y3, x4 - x3) - std::atan2(y3 - y2, x3 - x2));
      if (da < A) {
        sink(x2, y2);
        sink(x3, y3);
        return;
      }
    }
  } else if (big2 && !big3) {
    if (d2 * d2 <= T * (dx * dx + dy * dy)) {
      const double da = WrapAngle(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1));
      if (da < A) {
        sink(x2, y2);
        sink(x3, y3);
        return;
      }
    }
  } else {
    if ((d2 + d3) * (d2 + d3) <= T * (dx * dx + dy * dy)) {
      const double k = std::atan2(y3 - y2, x3 - x2);
      const double da1 = WrapAngle(k - std::atan2(y2 - y1, x2 - x1));
      const double da2 = WrapAngle(std::atan2(y4 - y3, x4 - x3) - k);
      if (da1 + da2 < A) {
        sink(x23, y23);
        return;
      }
    }
  }

  // At the depth limit the piece yields no point, which bounds the recursion for curves that never
  // pass a flatness test.
  if (level + 1 > kFlattenMaxLevel) return;
  // The half nearer the start goes first, which keeps the emitted points in path order.
  Subdivide(level + 1, x1, y1, x12, y12, x123, y123, x1234, y1234, sink);
  Subdivide(level + 1, x1234, y1234, x234, y234, x34, y34, x4, y4, sink);
}

// Grows the target's element array geometrically: AddSegment alone grows it
// by four elements at a time, which makes long flattened paths quadratic.
void EnsureRoom(PDFShape& target) {
  const int32_t count = target.SegmentCount();
  if (target.SegmentCapacity() > count) return;
  // A full array of 4 elements grows to 20, one of 100 to 200.
  const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(count) * 2, count + 16);
  target.Reserve(static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX)));
}

}  // namespace

void SubdivideCurve(int level, const double p[8], const CurvePointSink& sink) {
  Subdivide(level, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], sink);
}

void SubdivideCurve(int level, bool twips, const double points[8], PDFShape& target) {
  SubdivideCurve(level, points, [&](double x, double y) {
    EnsureRoom(target);
    target.AddLineTo(twips, x, y);
  });
}

bool FlattenCurve(bool twips, const double points[8], PDFShape& target) {
  double t[8];
  // A fixed value of 65536 becomes 20 twips, so the tolerances mean the same in both units.
  for (int i = 0; i < 8; ++i) t[i] = twips ? points[i] : points[i] / kFixedPerTwip;
  bool ok = true;
  SubdivideCurve(0, t, [&](double x, double y) {
    EnsureRoom(target);
    // The append stands before the && so that it still runs after an earlier failure, which ok
    // remembers.
    ok = target.AddLineTo(twips, x, y) && ok;
  });
  EnsureRoom(target);
  // Taken from the unscaled input, so the division above cannot shift the end of the curve.
  const IntPoint end{TruncateToInt32(points[6]), TruncateToInt32(points[7])};
  tPathSegment last = twips ? tPathSegment::TwipsSegment(kSegLineTo, {end}) : tPathSegment::LineTo(end.x, end.y);
  return target.AddSegment(last, true) && ok;
}

std::unique_ptr<PDFShape> Flatten(const PDFShape& shape, bool twips) {
  std::unique_ptr<PDFShape> copy = PDFShape::CopyPath(&shape, true);
  if (!copy) return nullptr;
  copy->synthetic = 1;
  int64_t room = 0;
  // A rectangle becomes a move, three lines and a close; curves count as one here and get more
  // room as they are flattened.
  for (const tPathSegment& s : shape.Segments()) room += s.type == kSegRectangle ? 5 : 1;
  if (!copy->Reserve(static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX)))) return nullptr;

  auto point = [twips](const tPathSegment& s, int i) -> IntPoint {
    return twips ? s.twipsPoints[i] : IntPoint{s.fixedPoints[i].h, s.fixedPoints[i].v};
  };
  auto simple = [twips](int32_t type, IntPoint p) {
    return twips ? tPathSegment::TwipsSegment(type, {p})
                 : [&] {
                     tPathSegment s = tPathSegment::MoveTo(p.x, p.y);
                     s.type = type;
                     return s;
                   }();
  };

  try {
    for (const tPathSegment& s : shape.Segments()) {
      bool ok = true;
      switch (s.type) {
        case kSegMoveTo:
        case kSegLineTo:
          ok = copy->AddSegment(simple(s.type, point(s, 0)), true);
          break;
        case kSegCurveTo: {
          double pts[8];
          for (int i = 0; i < 4; ++i) {
            const IntPoint p = point(s, i);
            pts[2 * i] = p.x;
            pts[2 * i + 1] = p.y;
          }
          ok = FlattenCurve(twips, pts, *copy);
          break;
        }
        case kSegRectangle:
          ok = copy->AddSegment(simple(kSegMoveTo, point(s, 0)), true);
          for (int i = 1; i < 4 && ok; ++i) ok = copy->AddSegment(simple(kSegLineTo, point(s, i)), true);
          if (ok) {
            tPathSegment close = tPathSegment::ClosePath();
            close.hasFixed = twips ? 0 : 1;
            ok = copy->AddSegment(close, true);
          }
          break;
        case kSegClosePath: {
          tPathSegment close = tPathSegment::ClosePath();
          close.hasFixed = twips ? 0 : 1;
          ok = copy->AddSegment(close, true);
          break;
        }
        default:
          return nullptr;
      }
      if (!ok) return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return copy;
}
