/*
 * Builds, normalises, maps and tests painted paths held as a vector of tPathSegment elements.
 * Elements go in through AddSegment, which maps the page-space points, compares the new element
 * with the tail of the list, and leaves the change to PopLast and AppendFinal so that pathSum
 * follows it. Transform later derives the twips points and the corners from the page-space points.
 * The geometric tests take a twips flag that chooses between the two point sets, so twips
 * questions about page-space elements need Transform to have run first. Subpath work splits the
 * list with SubpathStarts and measures each piece with GetSubpathBounds.
 */
#include "pagemodel/PDFShape.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// One element's share of pathSum. Unsigned arithmetic wraps, so PopLast can subtract exactly what
// AppendFinal added. Twips points are left out, which keeps the sum unchanged by Transform. A
// moveto at raw (3, 4) gives 1 + 0 + 1 + 1 + 3 + 4 = 10. The sum ignores the order of the
// elements, so equal sums do not prove equal paths.
uint32_t Contribution(const tPathSegment& s) {
  uint32_t sum = 1u + static_cast<uint32_t>(s.type) + static_cast<uint32_t>(s.pointCount) + s.hasFixed;
  const int n = std::clamp(s.pointCount, 0, 4);
  for (int i = 0; i < n; ++i) {
    sum += static_cast<uint32_t>(s.fixedPoints[i].h);
    sum += static_cast<uint32_t>(s.fixedPoints[i].v);
  }
  return sum;
}

// The index is not checked: i must be 0 to 3. With twips false, an element made by TwipsSegment
// yields its zeroed fixed points.
IntPoint PointOf(const tPathSegment& s, int i, bool twips) {
  if (twips) return s.twipsPoints[i];
  return {s.fixedPoints[i].h, s.fixedPoints[i].v};
}

// Corners in drawing order with the first side horizontal, such as (0,0) (10,0) (10,5) (0,5). The
// comparison is exact, and a rectangle of zero width or height passes too.
bool IsHorizontalFirstRect(const IntPoint p[4]) {
  return p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[3].x == p[0].x;
}

// The same with the first side vertical, such as (0,0) (0,5) (10,5) (10,0).
bool IsVerticalFirstRect(const IntPoint p[4]) {
  return p[1].x == p[0].x && p[2].y == p[1].y && p[3].x == p[2].x && p[3].y == p[0].y;
}

}  // namespace

tPathSegment tPathSegment::MoveTo(pdfl::ASFixed x, pdfl::ASFixed y) {
  tPathSegment s;
  s.type = kSegMoveTo;
  s.pointCount = 1;
  s.hasFixed = 1;
  s.fixedPoints[0] = {x, y};
  return s;
}

tPathSegment tPathSegment::LineTo(pdfl::ASFixed x, pdfl::ASFixed y) {
  tPathSegment s = MoveTo(x, y);
  s.type = kSegLineTo;
  return s;
}

tPathSegment tPathSegment::CurveTo(pdfl::ASFixedPoint p0, pdfl::ASFixedPoint p1, pdfl::ASFixedPoint p2,
                                   pdfl::ASFixedPoint p3) {
  tPathSegment s;
  s.type = kSegCurveTo;
  s.pointCount = 4;
  s.hasFixed = 1;
  s.fixedPoints = {p0, p1, p2, p3};
  return s;
}

tPathSegment tPathSegment::Rectangle(pdfl::ASFixedPoint p0, pdfl::ASFixedPoint p1, pdfl::ASFixedPoint p2,
                                     pdfl::ASFixedPoint p3) {
  tPathSegment s = CurveTo(p0, p1, p2, p3);
  s.type = kSegRectangle;
  return s;
}

// hasFixed is 1 although there are no points: AddSegment folds four corners into a rectangle only
// if their flag equals that of the closepath.
tPathSegment tPathSegment::ClosePath() {
  tPathSegment s;
  s.type = kSegClosePath;
  s.pointCount = 0;
  s.hasFixed = 1;
  return s;
}

// pointCount comes from the list, not from the type, so the caller must pass as many points as the
// type needs. Points after the fourth are dropped.
tPathSegment tPathSegment::TwipsSegment(int32_t type, std::initializer_list<IntPoint> points) {
  tPathSegment s;
  s.type = type;
  s.hasFixed = 0;
  int i = 0;
  for (IntPoint p : points) {
    if (i == 4) break;
    s.twipsPoints[i++] = p;
  }
  s.pointCount = i;
  return s;
}

// With two roots, the one with the positive square root comes first: t^2 - 3t + 2 gives d = 1 and
// the roots 2, then 1. With fewer roots the unused entries stay unwritten, so callers must go by
// the returned number.
int SolveQuadratic(double a, double b, double c, double roots[2]) {
  const double d = b * b - 4 * a * c;
  if (d < 0) return 0;
  if (a != 0) {
    const double sq = std::sqrt(d);
    roots[0] = (sq - b) / (2 * a);
    if (d == 0) return 1;
    roots[1] = (-b - sq) / (2 * a);
    return 2;
  }
  // A straight derivative; none at all when b is 0 too.
  if (b == 0) return 0;
  roots[0] = -c / b;
  return 1;
}

// Starts from the box of the two end points and widens it where the derivative of x or y is zero,
// so control points count only as far as the curve reaches. For the x values 0, 10, 10, 0 the
// derivative has a = 0, b = -60, c = 30, hence t = 0.5 and x = 7.5, which is stored as 8 and not
// as the control value 10.
IntRect GetCurveBounds(IntPoint p0, IntPoint p1, IntPoint p2, IntPoint p3) {
  IntRect box{std::min(p0.x, p3.x), std::min(p0.y, p3.y), std::max(p0.x, p3.x), std::max(p0.y, p3.y)};
  auto at = [](double t, double q0, double q1, double q2, double q3) {
    return q0 + t * 3 * (q1 - q0) + t * t * 3 * (q0 - 2 * q1 + q2) + t * t * t * (q3 + 3 * q1 - 3 * q2 - q0);
  };
  const double xs[4] = {double(p0.x), double(p1.x), double(p2.x), double(p3.x)};
  const double ys[4] = {double(p0.y), double(p1.y), double(p2.y), double(p3.y)};
  double tx[2], ty[2];
  auto solve = [](const double q[4], double roots[2]) {
    // Coefficients of the cubic's derivative in falling powers of t.
    const double a = 3 * (-q[0] + 3 * q[1] - 3 * q[2] + q[3]);
    const double b = 6 * (q[0] - 2 * q[1] + q[2]);
    const double c = 3 * (q[1] - q[0]);
    return SolveQuadratic(a, b, c, roots);
  };
  const int nx = solve(xs, tx);
  const int ny = solve(ys, ty);
  auto widen = [&](double t) {
    // Roots outside the open interval lie off the drawn part; t = 0 and t = 1 are the end points
    // already in the box.
    if (!(t > 0 && t < 1)) return;
    box.Widen({TruncateToInt32(at(t, xs[0], xs[1], xs[2], xs[3]) + 0.5),
               TruncateToInt32(at(t, ys[0], ys[1], ys[2], ys[3]) + 0.5)});
  };
  for (int i = 0; i < nx; ++i) widen(tx[i]);
  for (int i = 0; i < ny; ++i) widen(ty[i]);
  return box;
}

PDFShape::~PDFShape() {
  Remove();
  ClearPath();
}

bool PDFShape::Reserve(int32_t count) {
  if (count <= SegmentCapacity()) return true;
  // Rounded up in 64 bits, so a count near the int32_t limit cannot overflow: 5 becomes 8, and 8
  // stays 8.
  const int64_t rounded = (static_cast<int64_t>(count) + 3) / 4 * 4;
  try {
    segments.reserve(static_cast<size_t>(rounded));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// clear alone would keep the storage, so shrink_to_fit asks for its release as well. pathSum must
// go back to 0 with the elements; pathSignature is not touched.
void PDFShape::ClearPath() {
  segments.clear();
  segments.shrink_to_fit();
  pathSum = 0;
}

// The element comes by value, so it may be a copy of one in the list even if push_back moves the
// storage. The back pointer is set here, whichever shape the element came from.
void PDFShape::AppendFinal(tPathSegment element) {
  element.shape = this;
  pathSum = static_cast<int32_t>(static_cast<uint32_t>(pathSum) + Contribution(element));
  segments.push_back(element);
}

// The list must not be empty. The sum is corrected before the element goes, as it is computed from
// that element. References to the last element are invalid afterwards.
void PDFShape::PopLast() {
  pathSum = static_cast<int32_t>(static_cast<uint32_t>(pathSum) - Contribution(segments.back()));
  segments.pop_back();
}

// Room for one more element is made before anything else changes, so a failure leaves the path as
// it was, and the appends below need no new storage. A true result does not mean that the count
// grew: the element may have been dropped, merged or folded.
bool PDFShape::AddSegment(const tPathSegment& e, bool raw) {
  if (SegmentCapacity() < SegmentCount() + 1) {
    // The next multiple of four above the count.
    if (!Reserve((SegmentCount() + 4) / 4 * 4)) return false;
  }
  tPathSegment n;
  n.type = e.type;
  n.pointCount = std::clamp(e.pointCount, 0, 4);
  n.hasFixed = e.hasFixed ? 1 : 0;
  // Twips points are taken over unmapped, whatever raw says; the matrix applies to the page-space
  // points alone.
  n.twipsPoints = e.twipsPoints;
  if (n.hasFixed) {
    for (int i = 0; i < n.pointCount; ++i)
      n.fixedPoints[i] = raw ? e.fixedPoints[i] : pdfl::ASFixedMatrixTransform(matrix, e.fixedPoints[i]);
  }

  if (!synthetic && !segments.empty()) {
    const size_t count = segments.size();
    const tPathSegment& last = segments[count - 1];
    // A moveto directly followed by another draws nothing, so the later one takes its place.
    if (n.type == kSegMoveTo && last.type == kSegMoveTo) {
      PopLast();
      AppendFinal(n);
      return true;
    }
    if (n.type == kSegLineTo) {
      // Requires a lineto before it: a lineto onto the point of a preceding moveto is kept, as a
      // zero-length line.
      if (last.type == kSegLineTo && last.hasFixed && n.hasFixed && last.fixedPoints[0] == n.fixedPoints[0])
        return true;
      if (count >= 2) {
        const tPathSegment& before = segments[count - 2];
        if (n.hasFixed && last.hasFixed && before.hasFixed &&
            (before.type == kSegMoveTo || before.type == kSegLineTo) && last.type == kSegLineTo) {
          // Copies, because PopLast below ends the life of the element that last refers to.
          const pdfl::ASFixedPoint a = before.fixedPoints[0];
          const pdfl::ASFixedPoint b = last.fixedPoints[0];
          const pdfl::ASFixedPoint c = n.fixedPoints[0];
          auto between = [](pdfl::ASFixed v, pdfl::ASFixed p, pdfl::ASFixed q) {
            return (p <= v && v <= q) || (q <= v && v <= p);
          };
          // The middle point goes only if it lies between its neighbours on one horizontal or
          // vertical line. From (0,0) over (10,0) to (25,0) it is dropped; from (0,0) over (10,0)
          // back to (5,0) it stays, since the line reaches further than its end.
          const bool sameY = a.v == b.v && b.v == c.v && between(b.h, a.h, c.h);
          const bool sameX = a.h == b.h && b.h == c.h && between(b.v, a.v, c.v);
          if (sameY || sameX) {
            PopLast();
            AppendFinal(n);
            return true;
          }
        }
      }
    }
    if (n.type == kSegClosePath) {
      // Nothing is open to be closed, so the element is dropped and the call still succeeds.
      if (last.type == kSegMoveTo || last.type == kSegRectangle || last.type == kSegClosePath) return true;
      if (n.hasFixed && count >= 2) {
        const tPathSegment& before = segments[count - 2];
        // Closing a single line would only retrace it. A moveto back to the start is stored in
        // place of the closepath: it returns the current point there without drawing.
        if (before.type == kSegMoveTo && before.hasFixed && last.type == kSegLineTo && last.hasFixed) {
          tPathSegment copy = before;
          AppendFinal(copy);
          return true;
        }
      }
      // Folds a moveto, three linetos and this closepath into one rectangle element: (0,0) (10,0)
      // (10,5) (0,5) qualifies. A path that starts with a vertical side, or draws its fourth side
      // with a lineto before closing, keeps its separate elements.
      if (count >= 4) {
        const tPathSegment* q[4] = {&segments[count - 4], &segments[count - 3], &segments[count - 2],
                                    &segments[count - 1]};
        bool shapeOk = q[0]->type == kSegMoveTo && q[1]->type == kSegLineTo && q[2]->type == kSegLineTo &&
                       q[3]->type == kSegLineTo;
        // The rectangle has a single hasFixed flag for its four corners, so the elements must
        // agree on it.
        for (const tPathSegment* s : q) shapeOk = shapeOk && s->hasFixed == n.hasFixed;
        if (shapeOk) {
          IntPoint p[4];
          for (int i = 0; i < 4; ++i) p[i] = PointOf(*q[i], 0, n.hasFixed == 0);
          if (IsHorizontalFirstRect(p)) {
            tPathSegment rect;
            rect.type = kSegRectangle;
            rect.pointCount = 4;
            rect.hasFixed = n.hasFixed;
            // Both point sets are copied before the pops, after which the pointers in q are no
            // longer valid.
            for (int i = 0; i < 4; ++i) {
              rect.fixedPoints[i] = q[i]->fixedPoints[0];
              rect.twipsPoints[i] = q[i]->twipsPoints[0];
            }
            for (int i = 0; i < 4; ++i) PopLast();
            AppendFinal(rect);
            return true;
          }
        }
      }
    }
  }
  AppendFinal(n);
  return true;
}

// A twip is a twentieth of a point: x = 30 becomes 30 / 20 * 65536 = 98304, or 1.5 in 16.16. The
// result is already in page space, so it is added raw. In that form the twips point stays zero
// until Transform runs.
bool PDFShape::AddLineTo(bool twips, double x, double y) {
  tPathSegment s;
  s.type = kSegLineTo;
  s.pointCount = 1;
  if (twips) {
    s.hasFixed = 0;
    s.twipsPoints[0] = {TruncateToInt32(x), TruncateToInt32(y)};
  } else {
    s.hasFixed = 1;
    s.fixedPoints[0] = {TruncateToInt32(x / 20 * 65536), TruncateToInt32(y / 20 * 65536)};
  }
  return AddSegment(s, true);
}

void PDFShape::Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) {
  if (segments.empty()) {
    Remove();
    return;
  }
  IntRect box = IntRect::Empty();
  for (tPathSegment& s : segments) {
    if (s.hasFixed && pageMatrix != nullptr) {
      for (int i = 0; i < s.pointCount; ++i) {
        const pdfl::ASFixedPoint p = pdfl::ASFixedMatrixTransform(*pageMatrix, s.fixedPoints[i]);
        s.twipsPoints[i] = {FixedToTwips(p.h, scale), FixedToTwips(p.v, scale)};
      }
    }
    // Curves enter with their control points, so the corners can enclose more than the drawn
    // curve, unlike the box of GetCurveBounds.
    for (int i = 0; i < s.pointCount; ++i) box.Widen(s.twipsPoints[i]);
  }
  // No element had a point, as in a path of closepaths alone.
  if (box.IsEmptyBox()) {
    corners = {};
    return;
  }
  corners = {IntPoint{box.left, box.top}, IntPoint{box.right, box.top}, IntPoint{box.right, box.bottom},
             IntPoint{box.left, box.bottom}};
}

// Only the low byte of paintOp counts. The accepted values are one fill rule with or without the
// stroke bit; 6 and 7, with both fill rules, are not accepted.
bool PDFShape::IsFilled() const {
  const int32_t op = paintOp & 0xFF;
  return op == 2 || op == 3 || op == 4 || op == 5;
}

bool PDFShape::IsStroked() const {
  const int32_t op = paintOp & 0xFF;
  if (op == 1) return true;
  if (op == 3 || op == 5) {
    // The stroke adds nothing to a fill of the same colour and opacity.
    const bool addsNothing = fillColor == strokeColor && strokeWidth < 1 && fillOpacity == strokeOpacity;
    return !addsNothing;
  }
  return false;
}

// A path that is merely stroked is not opaque, whatever its opaque field says.
bool PDFShape::IsOpaque() const {
  if ((paintOp & (kPaintFillNonZero | kPaintFillEvenOdd)) != 0 && mayCover) return opaque != 0;
  return false;
}

// A curve is tested by the corners of its box, so in a slanted quad it can be refused although the
// curve itself fits. Closepaths are passed over, and an empty path is not within anything.
bool PDFShape::IsPathWithin(const IntQuad& quad, bool twips) const {
  if (segments.empty()) return false;
  for (const tPathSegment& s : segments) {
    switch (s.type) {
      case kSegMoveTo:
      case kSegLineTo:
        if (!IsPointInQuad(quad, PointOf(s, 0, twips), 0)) return false;
        break;
      case kSegCurveTo: {
        const IntRect b =
            GetCurveBounds(PointOf(s, 0, twips), PointOf(s, 1, twips), PointOf(s, 2, twips), PointOf(s, 3, twips));
        const IntPoint c[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
        for (IntPoint p : c)
          if (!IsPointInQuad(quad, p, 0)) return false;
        break;
      }
      case kSegRectangle:
        for (int i = 0; i < 4; ++i)
          if (!IsPointInQuad(quad, PointOf(s, i, twips), 0)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// Without out, only the single rectangle element is recognised. With out, the corners are written
// before the fifth element is checked, so they count only if the result is true.
bool PDFShape::GetRectangle(bool twips, IntQuad* out) const {
  const size_t n = segments.size();
  if (n == 1 && segments[0].type == kSegRectangle) {
    if (out != nullptr)
      for (int i = 0; i < 4; ++i) (*out)[i] = PointOf(segments[0], i, twips);
    return true;
  }
  if ((n == 4 || n == 5) && out != nullptr) {
    if (segments[0].type != kSegMoveTo || segments[1].type != kSegLineTo || segments[2].type != kSegLineTo ||
        segments[3].type != kSegLineTo)
      return false;
    IntPoint p[4];
    for (int i = 0; i < 4; ++i) p[i] = PointOf(segments[i], 0, twips);
    // Both drawing directions are needed here, because AddSegment folds just the horizontal-first
    // form.
    if (!IsHorizontalFirstRect(p) && !IsVerticalFirstRect(p)) return false;
    for (int i = 0; i < 4; ++i) (*out)[i] = p[i];
    return n == 4 || segments[4].type == kSegClosePath;
  }
  return false;
}

bool PDFShape::IsPathEmpty() const {
  return std::all_of(segments.begin(), segments.end(),
                     [](const tPathSegment& s) { return s.type == kSegMoveTo || s.type == kSegClosePath; });
}

// A curve adds 3, as its first point is the current point already counted; a rectangle adds 5, its
// four corners and the return to the start. A moveto, a curve and a closepath give 1 + 3 + 1 = 5.
int PDFShape::CountPathPoints() const {
  int n = 0;
  for (const tPathSegment& s : segments) {
    if (s.type == kSegCurveTo)
      n += 3;
    else if (s.type == kSegRectangle)
      n += 5;
    else
      n += 1;
  }
  return n;
}

// Elements before the first moveto or rectangle are not counted, though SubpathStarts gives them
// an entry: lineto, moveto, lineto counts 1 here and has 2 starts.
int PDFShape::CountSubpaths() const {
  return static_cast<int>(std::count_if(segments.begin(), segments.end(), [](const tPathSegment& s) {
    return s.type == kSegMoveTo || s.type == kSegRectangle;
  }));
}

bool PDFShape::GetSubpathBounds(int32_t end, int32_t start, IntRect* box, bool twips) const {
  *box = IntRect::Empty();
  // The end comes before the start in the parameters, and is exclusive. The box has been reset by
  // now, so a failed call leaves it empty.
  if (segments.empty() || start < 0 || start >= end || end > SegmentCount()) return false;
  for (int32_t i = start; i < end; ++i) {
    const tPathSegment& s = segments[static_cast<size_t>(i)];
    switch (s.type) {
      case kSegMoveTo:
      case kSegLineTo:
        box->Widen(PointOf(s, 0, twips));
        break;
      case kSegCurveTo: {
        const IntRect b =
            GetCurveBounds(PointOf(s, 0, twips), PointOf(s, 1, twips), PointOf(s, 2, twips), PointOf(s, 3, twips));
        box->Widen({b.left, b.top});
        box->Widen({b.right, b.bottom});
        break;
      }
      case kSegRectangle:
        for (int k = 0; k < 4; ++k) box->Widen(PointOf(s, k, twips));
        break;
      default:
        break;
    }
  }
  return true;
}

std::vector<int32_t> PDFShape::SubpathStarts() const {
  // A subpath runs from a moveto or rectangle to the next one; elements
  // before the first of them form a subpath of their own.
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < SegmentCount(); ++i) {
    const int32_t t = segments[static_cast<size_t>(i)].type;
    if (i == 0 || t == kSegMoveTo || t == kSegRectangle) starts.push_back(i);
  }
  return starts;
}

// With the even-odd bit two subpaths are enough, wherever they lie. Otherwise the twips box of
// each subpath is compared with the one before it, so an overlap between subpaths that are not
// neighbours is not found.
bool PDFShape::HasHoles() const {
  if (paintOp & kPaintFillEvenOdd) return CountSubpaths() >= 2;
  if (!IsFilled()) return false;
  const std::vector<int32_t> starts = SubpathStarts();
  bool havePrevious = false;
  IntRect previous;
  for (size_t k = 0; k < starts.size(); ++k) {
    const int32_t end = k + 1 < starts.size() ? starts[k + 1] : SegmentCount();
    IntRect box;
    if (!GetSubpathBounds(end, starts[k], &box, true)) continue;
    IntRect overlap;
    if (havePrevious && IntersectRects(previous, box, &overlap)) return true;
    previous = box;
    havePrevious = true;
  }
  return false;
}

void PDFShape::DropOffPageSubpaths(int32_t pageWidth, int32_t pageHeight) {
  if (!IsStroked() || IsFilled()) return;
  const std::vector<int32_t> starts = SubpathStarts();
  std::vector<tPathSegment> kept;
  kept.reserve(segments.capacity());
  for (size_t k = 0; k < starts.size(); ++k) {
    const int32_t end = k + 1 < starts.size() ? starts[k + 1] : SegmentCount();
    IntRect box;
    GetSubpathBounds(end, starts[k], &box, true);
    // Touching an edge counts as off the page: a vertical line at x = pageWidth is dropped.
    const bool off = box.right <= 0 || box.left >= pageWidth || box.bottom <= 0 || box.top >= pageHeight;
    if (off) continue;
    for (int32_t i = starts[k]; i < end; ++i) kept.push_back(segments[static_cast<size_t>(i)]);
  }
  // pathSum and pathSignature keep the values of the path as read.
  segments = std::move(kept);
  if (segments.empty()) Remove();
}

// The two identity values are compared first, as they settle most unequal pairs without a walk
// through the elements. The walk compares page-space points and ignores twips points. A shape
// without elements equals nothing, not even itself.
bool PDFShape::IsEqual(const PDFObject& other) const {
  if (other.GetType() != PDFOBJ_SHAPE) return false;
  const auto& o = static_cast<const PDFShape&>(other);
  if (o.pathSignature != pathSignature || o.pathSum != pathSum) return false;
  if (!PDFObject::IsEqual(other) || o.paintOp != paintOp) return false;
  if (segments.empty() || o.segments.empty() || segments.size() != o.segments.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const tPathSegment& a = segments[i];
    const tPathSegment& b = o.segments[i];
    if (a.type != b.type || a.pointCount != b.pointCount) return false;
    for (int k = 0; k < a.pointCount; ++k)
      if (!(a.fixedPoints[k] == b.fixedPoints[k])) return false;
  }
  return true;
}

std::unique_ptr<PDFObject> PDFShape::Clone() const {
  try {
    auto copy = std::make_unique<PDFShape>();
    copy->CopyObjectState(*this);
    copy->paintOp = paintOp;
    if (!copy->Reserve(SegmentCount())) return nullptr;
    // Added raw, because the stored points were mapped when first added and a second mapping would
    // move them. Going through AddSegment also builds up the copy's pathSum.
    for (const tPathSegment& s : segments)
      if (!copy->AddSegment(s, true)) return nullptr;
    copy->fillPattern = fillPattern;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Paint operation, stroke width, matrix and boxes are copied in both modes. The style form has no
// elements; the path form leaves the colours as constructed.
std::unique_ptr<PDFShape> PDFShape::CopyPath(const PDFShape* source, bool style) {
  if (source == nullptr) return nullptr;
  try {
    auto copy = std::make_unique<PDFShape>();
    // What the paint tests read is set before the style is applied.
    copy->matrix = source->matrix;
    copy->corners = source->corners;
    copy->bounds = source->bounds;
    copy->strokeWidth = source->strokeWidth;
    if (source->synthetic) copy->synthetic = 1;
    copy->paintOp = source->paintOp;
    copy->fillPattern = source->fillPattern;
    if (style) {
      copy->fillColor = source->fillColor;
      copy->strokeColor = source->strokeColor;
      copy->ApplyGraphicState(source->GetGraphicState(), source->fillOpacity, source->strokeOpacity);
      copy->sequenceId = source->sequenceId;
    } else {
      if (!copy->Reserve(source->SegmentCount())) return nullptr;
      // A direct copy bypasses the normalisation, so the elements match one for one. Their back
      // pointers still name the source and must be turned to the copy.
      copy->segments.assign(source->segments.begin(), source->segments.end());
      for (tPathSegment& s : copy->segments) s.shape = copy.get();
    }
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
