// Elliptic records (arc, arc-to, chord, pie, ellipse, angle arc, round
// rectangle) as cubic Beziers: computed on the unit circle of the record's
// box, mapped through the combined transform at once; the handlers then
// apply the page matrix alone (TransformPathPoints skipping the DC
// transform), after which the common tail of the path records finds the
// points already transformed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "spl2pdf/GdiMath.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kQuarter = kPi / 2;

// Start modes of AppendArcSegment.
constexpr int kStartMoveTo = 6;
constexpr int kStartLineTo = 2;
constexpr int kStartNone = 0;

PathElement Point(std::int32_t kind, const std::int32_t p[2]) { return MakePathElement(kind, p[0], p[1]); }

// The sides come as stored, in no guaranteed order, so users of the box either sort them
// (AppendArcPath, PlayRoundRect) or take absolute distances (PlayArcTo).
RectL ReadBox(std::span<const std::uint8_t> r) {
  return {ReadI32(r, 8), ReadI32(r, 12), ReadI32(r, 16), ReadI32(r, 20)};
}

}  // namespace

// Here u = -1 is the left side and v = -1 the top, so in a box from 0 to 100, u = 0 lands on 50
// before the transform. Rounding comes last, after the combined transform, to keep fractions of
// logical units. Reads current_ without a test, so callers check it first.
void PDFPrinter::MapUnitCirclePoint(double u, double v, const ArcBox& box, std::int32_t out[2]) const {
  const double x = box.left + (box.right - box.left) * 0.5 * (u + 1);
  const double y = box.top + (box.bottom - box.top) * 0.5 * (v + 1);
  const Xform& t = current_->combined;
  out[0] = RoundToInt32(x * t.eM11 + y * t.eM21 + t.eDx);
  out[1] = RoundToInt32(x * t.eM12 + y * t.eM22 + t.eDy);
}

// Adds one Bezier for the sweep from angle a to b, in radians; b below a runs the other way round.
// The sweep should stay within a quarter turn, as one cubic follows a longer arc poorly and sin(h)
// reaches zero at a full one. The caller's sides must already be sorted.
void PDFPrinter::AppendArcSegment(PointArray& out, const ArcBox& box, int startMode, double a,
                                  double b) const {
  const double h = (b - a) / 2;
  double p[4][2];
  // Near zero sweep the quotient for k would become 0/0. The four points then collapse onto the
  // start, and a curve is still appended, so the element count does not depend on the sweep.
  if (std::fabs(h) > 1e-8) {
    // Distance of the control points along the tangents. For a quarter turn h is pi/4 and k is
    // about 0.5523. A negative h makes k negative, which turns the tangents round for the opposite
    // direction.
    const double k = (1 - std::cos(h)) * (4.0 / 3.0) / std::sin(h);
    p[0][0] = std::cos(a);
    p[0][1] = std::sin(a);
    p[1][0] = std::cos(a) - k * std::sin(a);
    p[1][1] = std::sin(a) + k * std::cos(a);
    p[2][0] = std::cos(b) + k * std::sin(b);
    p[2][1] = std::sin(b) - k * std::cos(b);
    p[3][0] = std::cos(b);
    p[3][1] = std::sin(b);
  } else {
    for (auto& q : p) {
      q[0] = std::cos(a);
      q[1] = std::sin(a);
    }
  }
  std::int32_t m[2];
  // With kStartNone the curve continues from the last point in out, so the preceding element must
  // already end at angle a.
  if (startMode == kStartMoveTo || startMode == kStartLineTo) {
    MapUnitCirclePoint(p[0][0], p[0][1], box, m);
    out.Append(Point(startMode == kStartMoveTo ? kMoveTo : kLineTo, m));
  }
  std::int32_t c1[2], c2[2];
  MapUnitCirclePoint(p[1][0], p[1][1], box, c1);
  MapUnitCirclePoint(p[2][0], p[2][1], box, c2);
  MapUnitCirclePoint(p[3][0], p[3][1], box, m);
  out.Append(MakeCurveElement(c1[0], c1[1], c2[0], c2[1], m[0], m[1]));
}

// The start and end points give directions from the centre and need not lie on the ellipse. The
// sweep between them is cut into segments for AppendArcSegment, and kind decides how it begins and
// closes.
void PDFPrinter::AppendArcPath(PointArray& out, int left, int top, int right, int bottom, int xStart,
                               int yStart, int xEnd, int yEnd, int kind) const {
  // Width and height are divisors below, so a box without area leaves out untouched. PlayArcTo
  // relies on that to tell that nothing was drawn.
  if (!current_ || left == right || top == bottom) return;
  const ArcBox box{static_cast<double>(std::min(left, right)), static_cast<double>(std::min(top, bottom)),
                   static_cast<double>(std::max(left, right)), static_cast<double>(std::max(top, bottom))};
  const double w = box.right - box.left, h = box.bottom - box.top;
  // The box is scaled to -1..1 before the angle is taken. In a box 0,0,200,100 the point (200,50)
  // becomes (1,0), angle 0, and (100,100) becomes (0,1), angle pi/2 at the bottom.
  const double start = std::atan2(2 * (yStart - box.top) / h - 1, 2 * (xStart - box.left) / w - 1);
  double end = std::atan2(2 * (yEnd - box.top) / h - 1, 2 * (xEnd - box.left) / w - 1);
  // Since v grows downwards, rising angles run clockwise in the box. The end is moved by a full
  // turn where needed to lie beyond the start; equal angles therefore give a whole ellipse, which
  // PlayEllipse uses.
  const bool clockwise = current_->arcDirection == 2;
  if (clockwise && end <= start) end += 2 * kPi;
  if (!clockwise && end >= start) end -= 2 * kPi;

  // The connecting line needs a point to start from, so an empty path begins at the current
  // position, mapped like the arc itself.
  if (kind == kArcTo && out.empty()) {
    const Xform& t = current_->combined;
    const double x = current_->currentX, y = current_->currentY;
    const std::int32_t p[2] = {RoundToInt32(x * t.eM11 + y * t.eM21 + t.eDx),
                               RoundToInt32(x * t.eM12 + y * t.eM22 + t.eDy)};
    out.Append(Point(kMoveTo, p));
  }
  // Segments of at most a quarter turn, split at the multiples of pi/2.
  double a = start;
  // The next multiple strictly beyond the start: from angle 0 it is pi/2 clockwise or -pi/2
  // otherwise, so a start on a multiple does not produce an empty first segment.
  double b = clockwise ? (std::floor(start / kQuarter) + 1) * kQuarter
                       : (std::ceil(start / kQuarter) - 1) * kQuarter;
  int mode = kind == kArcTo ? kStartLineTo : kStartMoveTo;
  for (;;) {
    const bool last = clockwise ? b >= end : b <= end;
    if (last) b = end;
    AppendArcSegment(out, box, mode, a, b);
    mode = kStartNone;
    if (last) break;
    a = b;
    b += clockwise ? kQuarter : -kQuarter;
  }
  // Closing a chord joins the end straight to the start. A pie goes through the centre first, and
  // closing then draws its second radius. The other kinds stay open.
  if (kind == kArcChord) {
    out.Append(ClosePathElement());
  } else if (kind == kArcPie) {
    const Xform& t = current_->combined;
    const double x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
    const std::int32_t p[2] = {RoundToInt32(x * t.eM11 + y * t.eM21 + t.eDx),
                               RoundToInt32(x * t.eM12 + y * t.eM22 + t.eDy)};
    out.Append(Point(kLineTo, p));
    out.Append(ClosePathElement());
  }
}

namespace {

// Arc-style records: rclBox at 8, ptlStart at 24, ptlEnd at 32.
struct ArcRecord {
  RectL box;
  std::int32_t xStart, yStart, xEnd, yEnd;
};

ArcRecord ReadArc(std::span<const std::uint8_t> r) {
  return {ReadBox(r), ReadI32(r, 24), ReadI32(r, 28), ReadI32(r, 32), ReadI32(r, 36)};
}

}  // namespace

// The points already carry the combined transform, hence the true passed to TransformPathPoints;
// applying it again would displace the figure. An open arc is stroked, while chord and pie take
// the operator for closed shapes.
void PDFPrinter::PlayArcRecord(std::span<const std::uint8_t> r, int kind) {
  if (!current_) return;
  const ArcRecord a = ReadArc(r);
  PointArray out;
  AppendArcPath(out, a.box.left, a.box.top, a.box.right, a.box.bottom, a.xStart, a.yStart, a.xEnd, a.yEnd,
                kind);
  TransformPathPoints(true, out);
  Finish(out, kind == kArcOpen ? StrokeOp() : ClosedShapeOp());
}

void PDFPrinter::PlayArc(std::span<const std::uint8_t> r) { PlayArcRecord(r, kArcOpen); }
void PDFPrinter::PlayChord(std::span<const std::uint8_t> r) { PlayArcRecord(r, kArcChord); }
void PDFPrinter::PlayPie(std::span<const std::uint8_t> r) { PlayArcRecord(r, kArcPie); }

void PDFPrinter::PlayEllipse(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const RectL b = ReadBox(r);
  // A full sweep from the left side; the middle by integer division.
  const std::int32_t midY = static_cast<std::int32_t>((std::int64_t{b.top} + b.bottom) / 2);
  PointArray out;
  // The same point as start and end makes AppendArcPath sweep a full turn. kArcOpen leaves the
  // curve unclosed, so the close element follows here.
  AppendArcPath(out, b.left, b.top, b.right, b.bottom, b.left, midY, b.left, midY, kArcOpen);
  out.Append(ClosePathElement());
  TransformPathPoints(true, out);
  Finish(out, ClosedShapeOp());
}

// The path is built before the position changes, because AppendArcPath starts its connecting line
// from the old one.
void PDFPrinter::PlayArcTo(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const ArcRecord a = ReadArc(r);
  PointArray out;
  AppendArcPath(out, a.box.left, a.box.top, a.box.right, a.box.bottom, a.xStart, a.yStart, a.xEnd, a.yEnd,
                kArcTo);
  if (!pathBracket_ && !out.empty()) {
    // The point of the ellipse on the end radial, in logical units. A box
    // without area draws nothing and leaves the position where it was.
    const double w = std::fabs(static_cast<double>(a.box.right) - a.box.left),
                 h = std::fabs(static_cast<double>(a.box.bottom) - a.box.top);
    const double cx = std::min(a.box.left, a.box.right) + w / 2,
                 cy = std::min(a.box.top, a.box.bottom) + h / 2;
    // The same angle as in AppendArcPath, as both quotients are merely half as large. In a box
    // 0,0,200,100 an end point (400,50) gives angle 0 and the new position (200,50), on the
    // ellipse and not at the given point.
    const double g = std::atan2((a.yEnd - cy) / h, (a.xEnd - cx) / w);
    current_->currentX = TruncToInt32(std::cos(g) * w / 2 + cx + 0.5);
    current_->currentY = TruncToInt32(std::sin(g) * h / 2 + cy + 0.5);
  }
  TransformPathPoints(true, out);
  Finish(out, StrokeOp());
}

// Turns centre, radius, start angle and sweep in degrees into the box and two points that
// AppendArcPath expects. Invalid values leave path and position untouched.
void PDFPrinter::PlayAngleArc(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const std::int32_t cx = ReadI32(r, 8), cy = ReadI32(r, 12), radius = ReadI32(r, 16);
  const double s = ReadF32(r, 20), d = ReadF32(r, 24);
  // The box must lie inside the coordinate range, as every other record's.
  const std::int64_t l = std::int64_t{cx} - radius, t = std::int64_t{cy} - radius;
  const std::int64_t rt = std::int64_t{cx} + radius, b = std::int64_t{cy} + radius;
  if (radius < 0 || l != ClampToInt32(l) || t != ClampToInt32(t) || rt != ClampToInt32(rt) ||
      b != ClampToInt32(b) || !std::isfinite(s) || !std::isfinite(d)) {
    LogSpl2Pdf("AngleArc failed!\n");
    return;
  }
  const double e = (s + d) * kPi / 180, st = s * kPi / 180;
  // Sine is subtracted because the angles run counter-clockwise while y grows downwards. With
  // centre (100,100), radius 50, start 0 and sweep 90, the arc goes from (150,100) to (100,50).
  const std::int32_t xe = TruncToInt32(std::cos(e) * radius + cx),
                     ye = TruncToInt32(cy - std::sin(e) * radius);
  const std::int32_t xs = TruncToInt32(std::cos(st) * radius + cx),
                     ys = TruncToInt32(cy - std::sin(st) * radius);
  // AppendArcPath takes its direction from the device context, so the sign of the sweep is lent to
  // it for this call and the context's own direction put back afterwards.
  const std::int32_t kept = current_->arcDirection;
  current_->arcDirection = d >= 0 ? 1 : 2;
  PointArray out;
  AppendArcPath(out, static_cast<int>(l), static_cast<int>(t), static_cast<int>(rt), static_cast<int>(b), xs,
                ys, xe, ye, kArcTo);
  current_->arcDirection = kept;
  if (!pathBracket_) {
    current_->currentX = xe;
    current_->currentY = ye;
  }
  TransformPathPoints(true, out);
  Finish(out, StrokeOp());
}

void PDFPrinter::PlayRoundRect(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const RectL b = ReadBox(r);
  std::int32_t cw = ReadI32(r, 24), ch = ReadI32(r, 28);
  const double L = std::min(b.left, b.right), R = std::max(b.left, b.right);
  const double T = std::min(b.top, b.bottom), B = std::max(b.top, b.bottom);
  // A corner ellipse larger than the box is cut to it: a width of 50 in a box 30 wide becomes 30,
  // and the two corners then meet in the middle.
  if (R - L < cw) cw = TruncToInt32(R - L);
  if (B - T < ch) ch = TruncToInt32(B - T);
  const Xform& x = current_->combined;
  // The straight connections: mapped and truncated without rounding.
  auto lineTo = [&](PointArray& out, double px, double py) {
    PathElement e;
    e.kind = kLineTo;
    e.x0 = TruncToInt32(px * x.eM11 + py * x.eM21 + x.eDx);
    e.y0 = TruncToInt32(px * x.eM12 + py * x.eM22 + x.eDy);
    out.Append(e);
  };
  const int hw = cw / 2, hh = ch / 2;
  PointArray out;
  // Runs counter-clockwise from the middle of the right corner ellipse's right side up to the top
  // edge. The following corners use kStartNone, so the straight line before each must be appended
  // first.
  AppendArcSegment(out, {R - cw, T, R, T + ch}, kStartMoveTo, 0, -kQuarter);
  lineTo(out, L + hw, T);
  AppendArcSegment(out, {L, T, L + cw, T + ch}, kStartNone, -kQuarter, -kPi);
  lineTo(out, L, B - hh);
  // Starts at kPi, though the previous corner ended at -kPi: the same point, but from here to
  // kQuarter is a quarter turn and not three.
  AppendArcSegment(out, {L, B - ch, L + cw, B}, kStartNone, kPi, kQuarter);
  lineTo(out, R - hw, B);
  AppendArcSegment(out, {R - cw, B - ch, R, B}, kStartNone, kQuarter, 0);
  if (current_->arcDirection == 2 && out.count() == 8) {
    // Clockwise: the same figure walked backwards. Elements: 0 moveto,
    // 1 curve, 2 line, 3 curve, 4 line, 5 curve, 6 line, 7 curve.
    PointArray rev;
    const PathElement& lastCurve = out[7];
    PathElement m;
    m.kind = kMoveTo;
    m.x0 = lastCurve.x2;
    m.y0 = lastCurve.y2;
    rev.Append(m);
    // A reversed cubic swaps its control points and ends where the original began, which is the
    // point of the element before it. The lines then lead to the end of the preceding curve.
    // Reusing the mapped integers keeps both directions on identical points.
    for (int curve = 7; curve >= 1; curve -= 2) {
      const PathElement& c = out[curve];
      const PathElement& before = out[curve - 1];
      rev.Append(MakeCurveElement(c.x1, c.y1, c.x0, c.y0, before.x0, before.y0));
      if (curve > 1) {
        const PathElement& prevCurve = out[curve - 2];
        PathElement l;
        l.kind = kLineTo;
        l.x0 = prevCurve.x2;
        l.y0 = prevCurve.y2;
        rev.Append(l);
      }
    }
    rev.Append(ClosePathElement());
    out.Assign(rev);
  } else {
    out.Append(ClosePathElement());
  }
  TransformPathPoints(true, out);
  Finish(out, ClosedShapeOp());
}

}  // namespace spl2pdf
