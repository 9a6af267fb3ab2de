// Straight-edged and Bezier drawing records: the current position, the path
// bracket and the emission of one path per drawing record.
#include <cmath>
#include <vector>

#include "spl2pdf/GdiMath.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

// Turns drawing records into painted paths. A record's points are checked against its length,
// built into a PointArray in logical units and handed to Finish, which maps them to PDF points.
// With no path bracket open, EmitPath then writes colours, line state, path and paint operator at
// once; inside a bracket the elements gather in current_->path until a fill or stroke record
// paints and clears them. Outside a bracket the current position links the "to" records, while
// inside one the path carries on from its own last point.
constexpr std::uint32_t kPsNull = 5;

struct Point {
  std::int32_t x, y;
};

// Reads count points at offset; false (and nothing read) when they do not
// lie inside the record.
bool ReadPoints(std::span<const std::uint8_t> r, std::size_t offset, std::uint32_t count, bool points16,
                std::vector<Point>& out) {
  const std::size_t each = points16 ? 4 : 8;
  // Dividing the room left avoids the overflow that count * each could bring: a 44-byte record
  // with points from 28 has room for two 8-byte points. The check comes before the resize, so a
  // huge count allocates nothing.
  if (offset > r.size() || count > (r.size() - offset) / each) {
    LogSpl2Pdf("EMF %s: %u points do not fit the record (s=%zu); skipped\n", EmrTypeName(ReadU32(r, 0)),
               count, r.size());
    return false;
  }
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = offset + i * each;
    out[i] = points16 ? Point{ReadI16(r, at), ReadI16(r, at + 2)} : Point{ReadI32(r, at), ReadI32(r, at + 4)};
  }
  return true;
}

PathElement Element(std::int32_t kind, Point p) { return MakePathElement(kind, p.x, p.y); }

PathElement Curve(Point a, Point b, Point c) { return MakeCurveElement(a.x, a.y, b.x, b.y, c.x, c.y); }

PathElement Close() { return ClosePathElement(); }

// A COLORREF component as a 16.16 fraction (255 gives exactly 1.0), in points.
double Component(std::uint32_t color, int shift) {
  const std::int32_t c = static_cast<std::int32_t>((color >> shift) & 0xFF);
  // The integer division truncates: 128 gives 32896 / 65536, about 0.50195.
  return (c * 65536 / 255) / 65536.0;
}

}  // namespace

int PDFPrinter::StrokeOp() const { return (current_->pen.style & 0xF) != kPsNull ? 1 : 0; }

int PDFPrinter::ClosedShapeOp() const {
  // A brush style with bit 0 set gives no fill. Otherwise polyFillMode 2 gives 2 and any other
  // mode 4, so mode 1 with a visible pen ends as 5.
  const int fill = (current_->brush.style & 1) ? 0 : (current_->polyFillMode == 2 ? 2 : 4);
  return fill | StrokeOp();
}

void PDFPrinter::TransformPathPoints(bool skipDcTransform, PointArray& path) const {
  for (PathElement& e : path) TransformPoint(skipDcTransform, &e);
}

// The points are mapped with the transform in force now, so a later mapping change does not move
// what a bracket has already gathered. Inside a bracket paintOp is ignored; the record that paints
// the path brings its own.
void PDFPrinter::Finish(PointArray& path, int paintOp) {
  TransformPathPoints(false, path);
  if (pathBracket_)
    current_->path.AppendAll(path);
  else
    EmitPath(paintOp, path);
}

void PDFPrinter::PaintShape(PointArray& path, bool fill) {
  if (!current_) return;
  const int fillBits = (fill && !(current_->brush.style & 1)) ? (current_->polyFillMode == 2 ? 2 : 4) : 0;
  Finish(path, fillBits | StrokeOp());
}

double PDFPrinter::GetPenWidth() const {
  if (!current_) return 0;
  const double p = current_->pen.width;
  if (p == 0) return 0;
  const Xform& t = current_->combined;
  // (p, 0) and the origin through the combined transform; the difference
  // through the page matrix's linear part.
  const double dx = p * t.eM11;
  const double dy = p * t.eM12;
  const double px = pageMatrix_.a * dx + pageMatrix_.c * dy;
  const double py = pageMatrix_.b * dx + pageMatrix_.d * dy;
  return std::sqrt(px * px + py * py);
}

// Expects elements already mapped to points, as it transforms nothing itself.
void PDFPrinter::EmitPath(int paintOp, const PointArray& path) {
  // A path without a start point (no elements, or only a closepath) paints
  // nothing; painting operators without a path would be wrong in the
  // content.
  if (!current_ || page_ < 0 || !HasStartPoint(path)) return;
  const DCState& s = *current_;
  pdfl::PdfContentBuilder& c = content_;
  BeginElement();
  c.SetFillRgb(Component(s.brush.color, 0), Component(s.brush.color, 8), Component(s.brush.color, 16));
  if (paintOp & 1) {
    c.SetStrokeRgb(Component(s.pen.color, 0), Component(s.pen.color, 8), Component(s.pen.color, 16));
    const double wFixed = std::trunc(GetPenWidth() * 65536);
    const double w = wFixed / 65536.0;
    c.SetLineWidth(w);
    const std::uint32_t cap = s.pen.style & 0xF00;
    // Round and square caps add half a width at both ends of a dash. {2w, 2w} thus shows 3w of ink
    // and a gap of w, the same as {3w, w} with flat caps, and a dash of length 0 shows as a dot w
    // long.
    const bool roundish = cap == 0 || cap == 0x100;
    std::vector<double> dash;
    switch (s.pen.style & 0xF) {
      case 1:
        dash = roundish ? std::vector<double>{2 * w, 2 * w} : std::vector<double>{3 * w, w};
        break;
      case 2:
        dash = roundish ? std::vector<double>{0, 2 * w} : std::vector<double>{w, w};
        break;
      case 3:
        dash = roundish ? std::vector<double>{2 * w, 2 * w, 0, 2 * w} : std::vector<double>{3 * w, w, w, w};
        break;
      case 4:
        dash = roundish ? std::vector<double>{2 * w, 2 * w, 0, 2 * w, 0, 2 * w}
                        : std::vector<double>{3 * w, w, w, w, w, w};
        break;
      default:
        break;
    }
    // A dash array of zero lengths only (a zero-width pen) is not valid in
    // a PDF; such a line is drawn solid.
    if (!dash.empty() && w > 0) c.SetDash(dash, 0);
    float miter = s.miterLimit;
    // The negated test also catches a NaN. A PDF miter limit may not be below 1, and 10 is its
    // default.
    if (!(miter >= 1)) miter = 10;
    c.SetMiterLimit(std::trunc(static_cast<double>(miter) * 65536) / 65536.0);
    if (cap == 0)
      c.SetLineCap(1);
    else if (cap == 0x100)
      c.SetLineCap(2);
    else if (cap == 0x200)
      c.SetLineCap(0);
    // Pen codes for caps and joins run in another order than PDF's, so each is mapped by hand; an
    // unknown one writes no operator.
    const std::uint32_t join = s.pen.style & 0xF000;
    if (join == 0)
      c.SetLineJoin(1);
    else if (join == 0x1000)
      c.SetLineJoin(2);
    else if (join == 0x2000)
      c.SetLineJoin(0);
  }
  // The path comes after the colours and line state, since PDF allows no such operators between
  // building a path and painting it.
  WritePathOperators(path, c);
  c.Paint(paintOp & 7);
  EndElement();
}

void PDFPrinter::AppendRectanglePath(PointArray& out, int left, int top, int right, int bottom) const {
  // Reverses the walk around the rectangle, which matters when a winding fill covers several
  // figures. For 0, 0, 10, 5 the corners run (10,0), (0,0), (0,5), (10,5); with direction 2 they
  // run (10,5), (0,5), (0,0), (10,0).
  if (current_ && current_->arcDirection == 2) std::swap(top, bottom);
  out.Append(Element(kMoveTo, {right, top}));
  out.Append(Element(kLineTo, {left, top}));
  out.Append(Element(kLineTo, {left, bottom}));
  out.Append(Element(kLineTo, {right, bottom}));
  out.Append(Close());
}

void PDFPrinter::PlayMoveTo(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const Point p{ReadI32(r, 8), ReadI32(r, 12)};
  // Inside a bracket the move becomes part of the path and the current position stays as it was.
  if (pathBracket_) {
    PointArray a;
    a.Append(Element(kMoveTo, p));
    Finish(a, 0);
  } else {
    current_->currentX = p.x;
    current_->currentY = p.y;
  }
}

void PDFPrinter::PlayLineTo(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const Point p{ReadI32(r, 8), ReadI32(r, 12)};
  PointArray a;
  // Outside a bracket each lineto is a path of its own: from (0,0), linetos to (10,0) and (10,5)
  // are painted as two separate paths.
  if (!pathBracket_) {
    a.Append(Element(kMoveTo, {current_->currentX, current_->currentY}));
    current_->currentX = p.x;
    current_->currentY = p.y;
  }
  a.Append(Element(kLineTo, p));
  Finish(a, StrokeOp());
}

namespace {

// The points of a poly record: a count at 24, the points from 28.
bool ReadPolyPoints(std::span<const std::uint8_t> r, bool points16, std::vector<Point>& pts) {
  return ReadPoints(r, 28, ReadU32(r, 24), points16, pts);
}

// One figure through the points: a moveto at the first, linetos on.
void AppendFigure(PointArray& a, std::span<const Point> pts) {
  for (size_t i = 0; i < pts.size(); ++i) a.Append(Element(i == 0 ? kMoveTo : kLineTo, pts[i]));
}

}  // namespace

void PDFPrinter::PlayPolyline(std::span<const std::uint8_t> r, bool points16) {
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoints(r, points16, pts) || pts.empty()) return;
  PointArray a;
  AppendFigure(a, pts);
  Finish(a, StrokeOp());
}

void PDFPrinter::PlayPolylineTo(std::span<const std::uint8_t> r, bool points16) {
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoints(r, points16, pts)) return;
  PointArray a;
  if (!pathBracket_) a.Append(Element(kMoveTo, {current_->currentX, current_->currentY}));
  for (const Point& p : pts) a.Append(Element(kLineTo, p));
  if (!pathBracket_ && !pts.empty()) {
    current_->currentX = pts.back().x;
    current_->currentY = pts.back().y;
  }
  Finish(a, StrokeOp());
}

void PDFPrinter::PlayPolygon(std::span<const std::uint8_t> r, bool points16) {
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoints(r, points16, pts) || pts.empty()) return;
  PointArray a;
  AppendFigure(a, pts);
  a.Append(Close());
  Finish(a, ClosedShapeOp());
}

namespace {

// The counts and points of a poly-poly record; false when the counts do not
// add up to the points the record holds.
bool ReadPolyPoly(std::span<const std::uint8_t> r, bool points16, std::vector<std::uint32_t>& counts,
                  std::vector<Point>& pts) {
  const std::uint32_t polys = ReadU32(r, 24), total = ReadU32(r, 28);
  // The min keeps the subtraction from wrapping on a record under 32 bytes; the room is then 0 and
  // a nonzero polys fails.
  if (polys > (r.size() - std::min<std::size_t>(r.size(), 32)) / 4) return false;
  counts.resize(polys);
  std::uint64_t sum = 0;
  // Summed in 64 bits so that large counts cannot wrap: two of 0x80000000 would add up to 0 in 32
  // bits.
  for (std::uint32_t i = 0; i < polys; ++i) sum += counts[i] = ReadU32(r, 32 + i * 4);
  // Counts that add up to less than the total pass and leave the last points unused. The callers
  // cut pts by these counts, and subspan needs the sum to stay within its size.
  if (sum > total) {
    LogSpl2Pdf("EMF %s: polygon counts exceed the points; skipped\n", EmrTypeName(ReadU32(r, 0)));
    return false;
  }
  return ReadPoints(r, 32 + std::size_t(polys) * 4, total, points16, pts);
}

}  // namespace

void PDFPrinter::PlayPolyPolyline(std::span<const std::uint8_t> r, bool points16) {
  std::vector<std::uint32_t> counts;
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoly(r, points16, counts, pts)) return;
  PointArray a;
  size_t at = 0;
  for (std::uint32_t n : counts) {
    AppendFigure(a, std::span<const Point>(pts).subspan(at, n));
    at += n;
  }
  Finish(a, StrokeOp());
}

void PDFPrinter::PlayPolyPolygon(std::span<const std::uint8_t> r, bool points16) {
  std::vector<std::uint32_t> counts;
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoly(r, points16, counts, pts)) return;
  PointArray a;
  size_t at = 0;
  // The polygons go into one path, so the fill rule sees them together and an inner one can cut a
  // hole in an outer one.
  for (std::uint32_t n : counts) {
    AppendFigure(a, std::span<const Point>(pts).subspan(at, n));
    at += n;
    a.Append(Close());
  }
  Finish(a, ClosedShapeOp());
}

void PDFPrinter::PlayPolyBezier(std::span<const std::uint8_t> r, bool points16) {
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoints(r, points16, pts) || pts.empty()) return;
  PointArray a;
  a.Append(Element(kMoveTo, pts[0]));
  // One start point, then threes: of 6 points, 1 to 3 make a curve and 4 and 5 are left out.
  // Testing i + 2 avoids an unsigned wrap on a short list.
  for (size_t i = 1; i + 2 < pts.size(); i += 3) a.Append(Curve(pts[i], pts[i + 1], pts[i + 2]));
  Finish(a, StrokeOp());
}

void PDFPrinter::PlayPolyBezierTo(std::span<const std::uint8_t> r, bool points16) {
  std::vector<Point> pts;
  if (!current_ || !ReadPolyPoints(r, points16, pts)) return;
  PointArray a;
  if (!pathBracket_) a.Append(Element(kMoveTo, {current_->currentX, current_->currentY}));
  const size_t groups = pts.size() / 3;
  for (size_t g = 0; g < groups; ++g) a.Append(Curve(pts[g * 3], pts[g * 3 + 1], pts[g * 3 + 2]));
  // The current position moves only when the last point completes a group.
  if (!pathBracket_ && !pts.empty() && pts.size() % 3 == 0) {
    current_->currentX = pts.back().x;
    current_->currentY = pts.back().y;
  }
  Finish(a, StrokeOp());
}

void PDFPrinter::PlayPolyDraw(std::span<const std::uint8_t> r, bool points16) {
  const std::uint32_t count = ReadU32(r, 24);
  std::vector<Point> pts;
  if (!current_ || !ReadPoints(r, 28, count, points16, pts)) return;
  // The type bytes follow the points, one for each: three 16-bit points end at 28 + 12 = 40.
  const std::size_t typesAt = 28 + std::size_t(count) * (points16 ? 4 : 8);
  if (count > r.size() - std::min(r.size(), typesAt)) return;
  PointArray a;
  std::vector<Point> curve;
  auto moveCurrent = [&](Point p) {
    if (!pathBracket_) {
      current_->currentX = p.x;
      current_->currentY = p.y;
    }
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t t = r[typesAt + i];
    // Bit 0 asks for a closepath and the other bits give the kind. For a curve the close bit
    // counts on its third point only.
    const bool close = t & 1;
    switch (t & ~1u) {
      case 6:
        a.Append(Element(kMoveTo, pts[i]));
        moveCurrent(pts[i]);
        if (close) a.Append(Close());
        if (close) curve.clear();
        break;
      case 2:
        a.Append(Element(kLineTo, pts[i]));
        moveCurrent(pts[i]);
        if (close) {
          a.Append(Close());
          curve.clear();
        }
        break;
      case 4:
        curve.push_back(pts[i]);
        if (curve.size() == 3) {
          a.Append(Curve(curve[0], curve[1], curve[2]));
          moveCurrent(curve[2]);
          curve.clear();
          if (close) a.Append(Close());
        }
        break;
      default:
        curve.clear();
        break;
    }
  }
  Finish(a, StrokeOp());
}

void PDFPrinter::PlayRectangle(std::span<const std::uint8_t> r) {
  if (!current_) return;
  PointArray a;
  AppendRectanglePath(a, ReadI32(r, 8), ReadI32(r, 12), ReadI32(r, 16), ReadI32(r, 20));
  // A pen made by EMR_CREATEPEN draws a rectangle with mitred corners.
  const std::uint32_t savedStyle = current_->pen.style;
  // Swaps the join bits for 0x2000, which EmitPath turns into line join 0. The style is put back
  // once Finish is done, since the pen stays selected.
  if (current_->penKind == kPenKindCreatePen) current_->pen.style = (savedStyle & ~0xF000u) | 0x2000u;
  Finish(a, ClosedShapeOp());
  current_->pen.style = savedStyle;
}

void PDFPrinter::PlaySetPixel(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const std::int32_t x = ReadI32(r, 8), y = ReadI32(r, 12);
  const std::uint32_t color = ReadU32(r, 16);
  // The pixel is filled as a square one logical unit wide. The save here and the restore at the
  // end keep the selections and brush changes from outlasting the record.
  PlaySaveDC();
  PlaySelectObject(kStockHandleBit | 8);
  PlaySelectObject(kStockHandleBit | 0);
  current_->brush.style = 0;
  current_->brush.color = color;
  PointArray a;
  // The clamp keeps x + 1 from overflowing; at 2147483647 the square has no width.
  AppendRectanglePath(a, x, y, ClampToInt32(std::int64_t{x} + 1), ClampToInt32(std::int64_t{y} + 1));
  Finish(a, ClosedShapeOp());
  PlayRestoreDC(-1);
}

void PDFPrinter::PlayBeginPath() {
  if (!current_) return;
  pathBracket_ = true;
  current_->path.Clear();
}

void PDFPrinter::PlayCloseFigure() {
  if (!current_ || !pathBracket_) return;
  current_->path.Append(Close());
}

void PDFPrinter::PlayAbortPath() {
  if (!current_) return;
  pathBracket_ = false;
  current_->path.Clear();
}

void PDFPrinter::PlayFillPath() {
  if (!current_) return;
  // Finish mapped the path as it was gathered, so it goes to EmitPath directly. It is cleared
  // afterwards, and a second paint record then finds it empty.
  if (!current_->path.empty()) EmitPath(current_->polyFillMode == 2 ? 2 : 4, current_->path);
  pathBracket_ = false;
  current_->path.Clear();
}

void PDFPrinter::PlayStrokePath() {
  if (!current_) return;
  if (!current_->path.empty()) EmitPath(1, current_->path);
  pathBracket_ = false;
  current_->path.Clear();
}

void PDFPrinter::PlayStrokeAndFillPath() {
  if (!current_) return;
  // 3 and 5 are the fill bits 2 and 4 joined with the stroke bit 1.
  if (!current_->path.empty()) EmitPath(current_->polyFillMode == 2 ? 3 : 5, current_->path);
  pathBracket_ = false;
  current_->path.Clear();
}

}  // namespace spl2pdf
