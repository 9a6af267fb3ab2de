#include "pagemodel/StrokeOutline.h"

#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "pagemodel/PDFShape.h"
#include "pagemodel/PathFlattening.h"

namespace {

constexpr double kPi = std::numbers::pi;
// One twip in 16.16 points: the round-join tolerance in page space.
constexpr double kFixedPerTwip = 65536.0 / 20.0;

struct Pt {
  double x = 0;
  double y = 0;
};

class OutlineBuilder {
 public:
  OutlineBuilder(bool twips, int64_t h, int32_t lineCap, int32_t lineJoin, double miterLimit)
      : twips_(twips), h_(static_cast<double>(h)), halfA_(static_cast<double>(h / 2)),
        halfB_(static_cast<double>(h - h / 2)), lineCap_(lineCap), lineJoin_(lineJoin), miterLimit_(miterLimit) {}

  // Outlines one subpath onto target; false when the target cannot grow.
  bool Outline(const std::vector<Pt>& v, bool closed, PDFShape& target) {
    sideA_.clear();
    sideB_.clear();
    const size_t m = v.size();
    for (size_t i = 0; i < m; ++i) {
      if (!closed && (i == 0 || i + 1 == m)) {
        Cap(v[i], i == 0 ? v[1] : v[m - 2], i != 0);
      } else {
        const Pt& prev = i == 0 ? v[m - 1] : v[i - 1];
        const Pt& next = i + 1 == m ? v[0] : v[i + 1];
        Join(prev, v[i], next);
      }
    }
    return Emit(closed, target);
  }

 private:
  void Add(std::vector<Pt>& side, double x, double y) {
    side.push_back({static_cast<double>(RoundCoord(x)), static_cast<double>(RoundCoord(y))});
  }

  // At the end of the subpath the direction into the path is reversed, so
  // the two half widths change places to stay on their own side of the
  // line (with an odd width one side is one unit wider all along).
  void Cap(const Pt& p, const Pt& q, bool atEnd) {
    const double halfB = atEnd ? halfA_ : halfB_;
    const double halfA = atEnd ? halfB_ : halfA_;
    const double e = std::atan2(q.y - p.y, q.x - p.x);  // into the path
    const double dx = std::cos(e), dy = std::sin(e);
    const double nx = std::cos(e + kPi / 2), ny = std::sin(e + kPi / 2);
    switch (lineCap_) {
      case 1: {  // round: a half circle drawn as one cubic curve
        const Pt a0{p.x + halfB * nx, p.y + halfB * ny};
        const Pt b0{p.x - halfA * nx, p.y - halfA * ny};
        Add(sideA_, a0.x, a0.y);
        const double k = 2 * h_ / 3;
        const double curve[8] = {a0.x, a0.y, a0.x - k * dx, a0.y - k * dy, b0.x - k * dx, b0.y - k * dy, b0.x, b0.y};
        double t[8];
        for (int i = 0; i < 8; ++i) t[i] = twips_ ? curve[i] : curve[i] / kFixedPerTwip;
        SubdivideCurve(0, t, [&](double x, double y) {
          if (twips_)
            Add(sideA_, x, y);
          else
            Add(sideA_, x * kFixedPerTwip, y * kFixedPerTwip);
        });
        Add(sideA_, b0.x, b0.y);
        break;
      }
      case 2: {  // square: half the width beyond the end
        const double r2 = std::numbers::sqrt2;
        Add(sideA_, p.x + halfB * r2 * std::cos(e + kPi / 4) - h_ * dx,
            p.y + halfB * r2 * std::sin(e + kPi / 4) - h_ * dy);
        Add(sideA_, p.x + halfA * r2 * std::cos(e - kPi / 4) - h_ * dx,
            p.y + halfA * r2 * std::sin(e - kPi / 4) - h_ * dy);
        break;
      }
      default:  // butt
        Add(sideA_, p.x + halfB * nx, p.y + halfB * ny);
        Add(sideA_, p.x - halfA * nx, p.y - halfA * ny);
        break;
    }
  }

  void Join(const Pt& prev, const Pt& p, const Pt& next) {
    const double e = std::atan2(p.y - prev.y, p.x - prev.x);  // incoming direction
    double theta = std::atan2(next.y - p.y, next.x - p.x) - e;
    theta = theta > 0 ? theta - kPi : theta + kPi;  // pi: straight on; 0: turns back
    // Where the path turns back on itself the pen's square end closes the
    // stroke there: a bevel on both sides, whatever the join kind. (With no
    // points at all the return leg's outline would cross the outgoing one
    // and lose part of the stroke.)
    const bool turnsBack = theta == 0;
    const double inX = std::cos(e + kPi / 2), inY = std::sin(e + kPi / 2);
    const double phi = e + theta + kPi / 2;
    const double phX = std::cos(phi), phY = std::sin(phi);

    const bool left = theta > 0 || turnsBack;
    std::vector<Pt>& plain = left ? sideA_ : sideB_;
    std::vector<Pt>& joined = left ? sideB_ : sideA_;
    if (left) {
      Add(plain, p.x - halfA_ * inX, p.y - halfA_ * inY);
      Add(plain, p.x + halfA_ * phX, p.y + halfA_ * phY);
    } else {
      Add(plain, p.x + halfA_ * inX, p.y + halfA_ * inY);
      Add(plain, p.x - halfA_ * phX, p.y - halfA_ * phY);
    }

    const double r = halfB_;
    const double miterRatio = std::fabs(1 / std::sin(theta / 2));
    int32_t kind = turnsBack ? 2 : lineJoin_;
    if (kind == 0 && miterRatio > miterLimit_) kind = 2;

    if (kind == 1) {
      const double t = twips_ ? 1.0 : kFixedPerTwip;
      double s = 2 * std::acos((r - t) / r);
      if (r < 1 || !(s > 0)) s = kPi / 6;
      if (miterRatio <= (r + t) / r) {
        kind = 0;
      } else {
        const double start = theta > 0 ? e + kPi / 2 : e - kPi / 2;
        const double end = theta > 0 ? e + theta - kPi / 2 : e + theta + kPi / 2;
        const double sweep = std::fabs(end - start);
        if (sweep / s <= 1) {
          kind = 2;
        } else {
          const double k = std::trunc(sweep / s) + 1;
          s = sweep / k;
          const double dir = end > start ? 1 : -1;
          Add(joined, p.x + r * std::cos(start), p.y + r * std::sin(start));
          // k steps at most; the count guards against rounding at the end.
          int steps = 1;
          for (double a = start + dir * s; (dir > 0 ? a < end : a > end) && steps < k; a += dir * s, ++steps)
            Add(joined, p.x + r * std::cos(a), p.y + r * std::sin(a));
          Add(joined, p.x + r * std::cos(end), p.y + r * std::sin(end));
          return;
        }
      }
    }
    if (kind == 2) {
      if (left) {
        Add(joined, p.x + r * inX, p.y + r * inY);
        Add(joined, p.x - r * phX, p.y - r * phY);
      } else {
        Add(joined, p.x - r * inX, p.y - r * inY);
        Add(joined, p.x + r * phX, p.y + r * phY);
      }
      return;
    }
    // Miter (also any unknown join kind).
    const double len = r / std::sin(std::fabs(theta) / 2);
    Add(joined, p.x + len * std::cos(e + theta / 2), p.y + len * std::sin(e + theta / 2));
  }

  tPathSegment Segment(int32_t type, const Pt& p) const {
    if (twips_) return tPathSegment::TwipsSegment(type, {IntPoint{TruncateToInt32(p.x), TruncateToInt32(p.y)}});
    tPathSegment s = tPathSegment::MoveTo(TruncateToInt32(p.x), TruncateToInt32(p.y));
    s.type = type;
    return s;
  }

  tPathSegment Close() const {
    tPathSegment s = tPathSegment::ClosePath();
    s.hasFixed = twips_ ? 0 : 1;
    return s;
  }

  bool Emit(bool closed, PDFShape& target) {
    if (sideA_.empty() && sideB_.empty()) return true;
    // Room for the whole contour at once: the path grows by four otherwise.
    bool ok = target.Reserve(target.SegmentCount() + static_cast<int32_t>(sideA_.size() + sideB_.size()) + 2);
    for (size_t i = 0; i < sideA_.size() && ok; ++i)
      ok = target.AddSegment(Segment(i == 0 ? kSegMoveTo : kSegLineTo, sideA_[i]), true);
    if (ok && closed) ok = target.AddSegment(Close(), true);
    for (size_t i = sideB_.size(); i-- > 0 && ok;) {
      const bool first = i + 1 == sideB_.size();
      ok = target.AddSegment(Segment(first && closed ? kSegMoveTo : kSegLineTo, sideB_[i]), true);
    }
    if (ok) ok = target.AddSegment(Close(), true);
    return ok;
  }

  bool twips_;
  double h_, halfA_, halfB_;
  int32_t lineCap_, lineJoin_;
  double miterLimit_;
  std::vector<Pt> sideA_, sideB_;
};

}  // namespace

int64_t RoundCoord(double v) {
  // Beyond int64 (or NaN) there is nothing sensible to round to; saturate.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  const double i = std::trunc(v);
  int64_t r = static_cast<int64_t>(i);
  if (v - i >= 0.5) ++r;
  return r;
}

std::unique_ptr<PDFShape> StrokeOutline(const PDFShape& shape, bool twips) {
  if ((shape.paintOp & kPaintStroke) == 0) return nullptr;
  std::unique_ptr<PDFShape> f = Flatten(shape, twips);
  if (!f) return nullptr;
  if (shape.strokeWidth <= 0) return nullptr;

  const int64_t w = shape.strokeWidth;
  const int64_t h = twips ? w / 635 : w * 65536 / 12700;
  const PDFGraphicState* gs = shape.GetGraphicState();
  OutlineBuilder builder(twips, h, gs->lineCap, gs->lineJoin, static_cast<double>(gs->miterLimit) / 65536.0);

  try {
    // Subpaths, a new one at every moveto; closed when they end in a
    // closepath. Repeated points are dropped: a zero-length edge has no
    // direction to put a cap or a join on.
    struct Subpath {
      std::vector<Pt> points;
      int elements = 0;
      bool closed = false;
    };
    std::vector<Subpath> subpaths;
    for (const tPathSegment& s : f->Segments()) {
      if (s.type != kSegMoveTo && s.type != kSegLineTo && s.type != kSegClosePath) return nullptr;
      if (s.type == kSegMoveTo || subpaths.empty()) subpaths.emplace_back();
      Subpath& sp = subpaths.back();
      ++sp.elements;
      sp.closed = s.type == kSegClosePath;
      if (s.type == kSegClosePath) continue;
      const Pt p = twips ? Pt{double(s.twipsPoints[0].x), double(s.twipsPoints[0].y)}
                         : Pt{double(s.fixedPoints[0].h), double(s.fixedPoints[0].v)};
      if (!sp.points.empty() && sp.points.back().x == p.x && sp.points.back().y == p.y) continue;
      sp.points.push_back(p);
    }
    f->ClearPath();
    for (Subpath& sp : subpaths) {
      if (sp.elements < 2) continue;
      if (sp.closed && sp.points.size() > 1 && sp.points.front().x == sp.points.back().x &&
          sp.points.front().y == sp.points.back().y)
        sp.points.pop_back();
      if (sp.points.size() < 2) continue;  // nothing with a direction to outline
      if (!builder.Outline(sp.points, sp.closed, *f)) return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return f;
}
