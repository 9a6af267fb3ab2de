// EMR_FLATTENPATH and EMR_WIDENPATH on the open path, which holds page-space
// elements (16.16 fixed-point points): curves become straight segments, and
// widening replaces the path by the outline of what the pen would cover.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "spl2pdf/GdiMath.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

constexpr double kPi = std::numbers::pi;
// Flatness: control points this close to the chord's line count as on it,
// and squared distances below this (half a point) are flat enough.
constexpr double kCollinear = 1e-30;
constexpr double kFlatSquared = 0.25;
constexpr int kMaxDepth = 10;
// 0.1 pt in 16.16 units: how far a round join's chords may stray from the
// arc.
constexpr double kRoundTolerance = 6553.6;

struct P {
  double x, y;
};

P Mid(P a, P b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
double Sq(double v) { return v * v; }

// Squared distance from q to the point of the segment from a along d at
// parameter t (clamped to the ends).
double DistanceSquared(P q, P a, P d, double t) {
  P on = t <= 0 ? a : (t >= 1 ? P{a.x + d.x, a.y + d.y} : P{a.x + t * d.x, a.y + t * d.y});
  return Sq(q.x - on.x) + Sq(q.y - on.y);
}

void Flatten(P p1, P p2, P p3, P p4, int depth, PointArray& out) {
  for (;;) {
    const double dx = p4.x - p1.x, dy = p4.y - p1.y;
    const double d2 = std::fabs((p2.x - p4.x) * dy - (p2.y - p4.y) * dx);
    const double d3 = std::fabs((p3.x - p4.x) * dy - (p3.y - p4.y) * dx);
    const P p12 = Mid(p1, p2), p23 = Mid(p2, p3), p34 = Mid(p3, p4);
    const P p123 = Mid(p12, p23), p234 = Mid(p23, p34), p1234 = Mid(p123, p234);
    const double chord = dx * dx + dy * dy;
    if (d2 <= kCollinear && d3 <= kCollinear) {
      double x, w;
      if (dx == 0 && dy == 0) {
        x = Sq(p2.x - p1.x) + Sq(p2.y - p1.y);
        w = Sq(p3.x - p4.x) + Sq(p3.y - p4.y);
      } else {
        const double k = 1 / chord;
        const double a2 = k * ((p2.x - p1.x) * dx + (p2.y - p1.y) * dy);
        const double a3 = k * ((p3.x - p1.x) * dx + (p3.y - p1.y) * dy);
        // Control points between the ends: the curve is its chord.
        if (a2 > 0 && a2 < 1 && a3 > 0 && a3 < 1) return;
        x = DistanceSquared(p2, p1, {dx, dy}, a2);
        w = DistanceSquared(p3, p1, {dx, dy}, a3);
      }
      if (w < x && x < kFlatSquared) {
        out.AppendPoint(p2.x, p2.y);
        return;
      }
      if (w >= x && w < kFlatSquared) {
        out.AppendPoint(p3.x, p3.y);
        return;
      }
    } else if (d2 <= kCollinear) {
      if (d3 * d3 <= kFlatSquared * chord) {
        out.AppendPoint(p23.x, p23.y);
        return;
      }
    } else if (d3 <= kCollinear) {
      if (d2 * d2 <= kFlatSquared * chord) {
        out.AppendPoint(p23.x, p23.y);
        return;
      }
    } else if (Sq(d2 + d3) <= kFlatSquared * chord) {
      out.AppendPoint(p23.x, p23.y);
      return;
    }
    if (++depth > kMaxDepth) return;
    Flatten(p1, p12, p123, p1234, depth, out);
    p1 = p1234;
    p2 = p234;
    p3 = p34;
  }
}

constexpr double kFixed = 65536.0;

PathElement Fixed(std::int32_t kind, std::int32_t x, std::int32_t y) {
  PathElement e;
  e.kind = kind;
  e.x0 = x;
  e.y0 = y;
  e.transformed = true;
  return e;
}

PointArray FlattenElements(const PointArray& path) {
  PointArray out;
  std::int32_t cx = 0, cy = 0, sx = 0, sy = 0;
  for (const PathElement& e : path) {
    switch (e.kind) {
      case kMoveTo:
        cx = sx = e.x0;
        cy = sy = e.y0;
        out.Append(e);
        break;
      case kLineTo:
        cx = e.x0;
        cy = e.y0;
        out.Append(e);
        break;
      case kCurveTo:
        PDFPrinter::FlattenCurve(cx / kFixed, cy / kFixed, e.x0 / kFixed, e.y0 / kFixed, e.x1 / kFixed,
                                 e.y1 / kFixed, e.x2 / kFixed, e.y2 / kFixed, out);
        out.Append(Fixed(kLineTo, e.x2, e.y2));
        cx = e.x2;
        cy = e.y2;
        break;
      case kClosePath:
        out.Append(e);
        cx = sx;
        cy = sy;
        break;
      default:
        break;
    }
  }
  return out;
}

struct Vertex {
  std::int32_t x, y;
  bool operator==(const Vertex&) const = default;
};

// One side of a widened figure, in 16.16 units.
using Side = std::vector<Vertex>;

// The widening of one figure by the pen of the current state.
class Widener {
 public:
  Widener(std::int32_t width, std::uint32_t penStyle, float miterLimit)
      : w_(width),
        half_(width / 2),
        halfUp_(2 * (width / 2) < width ? width / 2 + 1 : width / 2),
        cap_(penStyle & 0xF00),
        join_(penStyle & 0xF000),
        miterLimit_(miterLimit) {
    step_ = 2 * std::acos((halfUp_ - kRoundTolerance) / halfUp_);
    if (halfUp_ < 3276.8 || !(step_ > 0)) step_ = kPi / 6;
  }

  void Figure(const std::vector<Vertex>& v, bool closed, PointArray& out) {
    Side right, left;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
      if (!closed && i == 0) {
        Cap(v[0], v[1], right);
      } else if (!closed && i == n - 1) {
        Cap(v[n - 1], v[n - 2], right);
      } else {
        Join(v[(i + n - 1) % n], v[i], v[(i + 1) % n], right, left);
      }
    }
    for (size_t i = 0; i < right.size(); ++i)
      out.Append(Fixed(i == 0 ? kMoveTo : kLineTo, right[i].x, right[i].y));
    if (closed) out.Append(Fixed(kClosePath, 0, 0));
    for (size_t i = left.size(); i-- > 0;)
      out.Append(Fixed(closed && i == left.size() - 1 ? kMoveTo : kLineTo, left[i].x, left[i].y));
    out.Append(Fixed(kClosePath, 0, 0));
  }

 private:
  // The vertex moved by distance in the direction of angle, each component
  // rounded.
  static Vertex Offset(Vertex v, double distance, double angle) {
    return {v.x + RoundToInt32(distance * std::cos(angle)), v.y + RoundToInt32(distance * std::sin(angle))};
  }

  void Cap(Vertex v, Vertex neighbour, Side& s) const {
    const double dir =
        std::atan2(static_cast<double>(neighbour.y) - v.y, static_cast<double>(neighbour.x) - v.x);
    const double across = dir + kPi / 2;
    switch (cap_) {
      case 0x100: {  // square: corners half a width beyond the vertex
        const std::int32_t bx = RoundToInt32(w_ * std::cos(dir)), by = RoundToInt32(w_ * std::sin(dir));
        const Vertex a = Offset(v, std::sqrt(2.0) * halfUp_, dir + kPi / 4);
        const Vertex b = Offset(v, std::sqrt(2.0) * half_, dir - kPi / 4);
        s.push_back({a.x - bx, a.y - by});
        s.push_back({b.x - bx, b.y - by});
        break;
      }
      case 0x200:  // flat
        s.push_back(Offset(v, halfUp_, across));
        s.push_back(
            {v.x - RoundToInt32(half_ * std::cos(across)), v.y - RoundToInt32(half_ * std::sin(across))});
        break;
      default: {  // round: a half circle bulging away from the neighbour
        const Vertex a = Offset(v, halfUp_, across);
        const Vertex b{v.x - RoundToInt32(half_ * std::cos(across)),
                       v.y - RoundToInt32(half_ * std::sin(across))};
        const double bx = 2.0 * w_ / 3 * std::cos(dir), by = 2.0 * w_ / 3 * std::sin(dir);
        s.push_back(a);
        PointArray arc;
        PDFPrinter::FlattenCurve(a.x / kFixed, a.y / kFixed, (a.x - bx) / kFixed, (a.y - by) / kFixed,
                                 (b.x - bx) / kFixed, (b.y - by) / kFixed, b.x / kFixed, b.y / kFixed, arc);
        for (const PathElement& e : arc) s.push_back({e.x0, e.y0});
        s.push_back(b);
        break;
      }
    }
  }

  void Join(Vertex prev, Vertex v, Vertex next, Side& right, Side& left) const {
    const double qIn = std::atan2(static_cast<double>(v.y) - prev.y, static_cast<double>(v.x) - prev.x);
    const double qOut = std::atan2(static_cast<double>(next.y) - v.y, static_cast<double>(next.x) - v.x);
    const double d = qOut - qIn;
    const double r = d > 0 ? d - kPi : d + kPi;
    if (r == 0) return;  // an exact reversal adds nothing
    // The inner side takes both segments' offsets; the outer side the join.
    Side& inner = r > 0 ? right : left;
    Side& outer = r > 0 ? left : right;
    const double innerSide = r > 0 ? -kPi / 2 : kPi / 2;
    const double outerSide = -innerSide;
    inner.push_back(Offset(v, half_, qIn + innerSide));
    inner.push_back(Offset(v, half_, qOut + innerSide));
    const double ratio = std::fabs(1 / std::sin(r / 2));
    std::uint32_t join = join_;
    if (join == 0x2000 && ratio > miterLimit_) join = 0x1000;
    if (join == 0) {
      const double sweep = r > 0 ? std::fabs(r - kPi) : std::fabs(r + kPi);
      if (ratio <= (halfUp_ + kRoundTolerance) / halfUp_) {
        join = 0x2000;
      } else if (sweep <= step_) {
        join = 0x1000;
      } else {
        const int n = static_cast<int>(sweep / step_) + 1;
        const double each = (r > 0 ? -sweep : sweep) / n;
        const double from = qIn + outerSide;
        outer.push_back(Offset(v, halfUp_, from));
        for (int k = 0; k < n; ++k) outer.push_back(Offset(v, halfUp_, from + k * each));
        outer.push_back(Offset(v, halfUp_, qOut + outerSide));
        return;
      }
    }
    if (join == 0x2000) {
      outer.push_back(Offset(v, halfUp_ / std::sin(std::fabs(r) / 2), qIn + r / 2));
    } else {
      outer.push_back(Offset(v, halfUp_, qIn + outerSide));
      outer.push_back(Offset(v, halfUp_, qOut + outerSide));
    }
  }

  double w_, half_, halfUp_;
  std::uint32_t cap_, join_;
  double miterLimit_;
  double step_;
};

}  // namespace

void PDFPrinter::FlattenCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                              double y4, PointArray& out) {
  Flatten({x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, 0, out);
}

void PDFPrinter::PlayFlattenPath() {
  if (!current_ || pathBracket_) return;
  PointArray flat = FlattenElements(current_->path);
  LogSpl2Pdf("FlattenPath: %d -> %d\n", current_->path.count(), flat.count());
  current_->path.Assign(flat);
}

void PDFPrinter::PlayWidenPath() {
  if (!current_ || pathBracket_) return;
  PlayFlattenPath();
  DCState& s = *current_;
  // A cosmetic pen has no width to widen by.
  if (s.penKind == kPenKindExtCreatePen && (s.pen.style & 0xF0000) == 0) return;
  const PointArray& flat = s.path;

  // Figures: a moveto starts one; linetos and closepaths continue it.
  struct Figure {
    std::vector<Vertex> vertices;
    std::vector<std::int32_t> kinds;
  };
  std::vector<Figure> figures;
  for (const PathElement& e : flat) {
    if (e.kind == kMoveTo) {
      figures.emplace_back();
    } else if (e.kind == kCurveTo) {
      continue;
    } else if (e.kind != kLineTo && e.kind != kClosePath) {
      return;  // not a path this can widen: it stays flattened
    }
    if (figures.empty()) continue;
    figures.back().kinds.push_back(e.kind);
    figures.back().vertices.push_back({e.x0, e.y0});
  }

  Widener widener(FixedTruncated(GetPenWidth()), s.pen.style, s.miterLimit);
  PointArray out;
  for (Figure& f : figures) {
    if (f.kinds.size() < 2) continue;
    const bool closed = f.kinds.back() == kClosePath;
    std::vector<Vertex> v;
    for (size_t i = 0; i < f.kinds.size(); ++i) {
      if (closed && i == f.kinds.size() - 1) break;
      // A figure closed and then continued goes on from its start.
      const Vertex p = f.kinds[i] == kClosePath ? f.vertices[0] : f.vertices[i];
      // Segments without length have no direction to offset.
      if (v.empty() || !(v.back() == p)) v.push_back(p);
    }
    if (closed && v.size() > 1 && v.front() == v.back()) v.pop_back();
    if (v.size() < 2) continue;
    widener.Figure(v, closed, out);
  }
  LogSpl2Pdf("WidenPath: %d -> %d\n", flat.count(), out.count());
  s.path.Assign(out);
}

}  // namespace spl2pdf
