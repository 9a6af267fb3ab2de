/*
 * Handles the path and state of a device context. Points gather in an array, and
 * WritePathOperators expects them already transformed to 16.16 fixed-point PDF points, which it
 * scales back as it emits operators. A state starts from the defaults set by Reset, which also
 * drops its share of the clip data.
 */
#include "spl2pdf/DCState.h"

#include "spl2pdf/GdiMath.h"

namespace spl2pdf {

// A full array steps on to the next multiple: 16 elements ask for 32, and an empty array asks for
// 16.
void PointArray::Grow() {
  // Next multiple of 16 above the count.
  const size_t want = (data_.size() / 16 + 1) * 16;
  data_.reserve(want);
}

void PointArray::Assign(const PointArray& other) {
  // Clearing first would empty the source when both are the same array.
  if (&other == this) return;
  data_.clear();
  data_.reserve(((other.data_.size() + 15) / 16) * 16);
  data_.insert(data_.end(), other.data_.begin(), other.data_.end());
}

void PointArray::Append(const PathElement& element) {
  if (data_.size() == data_.capacity()) Grow();
  data_.push_back(element);
}

void PointArray::AppendAll(const PointArray& other) {
  // An append may reallocate the storage, which would invalidate a loop over the same array.
  if (&other == this) return;
  for (const PathElement& e : other.data_) Append(e);
}

void PointArray::AppendPoint(double x, double y) {
  PathElement e;
  e.kind = kLineTo;
  e.x0 = FixedTruncated(x);
  e.y0 = FixedTruncated(y);
  e.transformed = true;
  Append(e);
}

bool HasStartPoint(const PointArray& path) {
  for (const PathElement& e : path)
    if (e.kind == kMoveTo) return true;
  return false;
}

void WritePathOperators(const PointArray& path, pdfl::PdfContentBuilder& c) {
  // Undoes the 16.16 scaling: 98304 becomes 1.5 points.
  constexpr double k = 1.0 / 65536;
  // Lines, curves and closepaths need a current point: those before the
  // first moveto are left out.
  bool started = false;
  for (const PathElement& e : path) {
    if (e.kind == kMoveTo) started = true;
    if (!started) continue;
    switch (e.kind) {
      case kMoveTo:
        c.MoveTo(e.x0 * k, e.y0 * k);
        break;
      case kLineTo:
        c.LineTo(e.x0 * k, e.y0 * k);
        break;
      case kCurveTo:
        c.CurveTo(e.x0 * k, e.y0 * k, e.x1 * k, e.y1 * k, e.x2 * k, e.y2 * k);
        break;
      case kClosePath:
        c.ClosePath();
        break;
      default:
        break;
    }
  }
}

// The constructor relies on this for the scalars, which have no initialisers of their own, so a
// new scalar field needs a line here.
void DCState::Reset() {
  miterLimit = 10.0f;
  backgroundColor = 0xFFFFFF;
  textColor = 0;
  polyFillMode = 1;
  backgroundMode = 2;
  icmMode = 1;
  textAlign = 0;
  stretchBltMode = 1;
  arcDirection = 1;
  mapMode = 1;
  rop2 = 13;
  windowOrgX = windowOrgY = 0;
  windowExtX = windowExtY = 1;
  viewportOrgX = viewportOrgY = 0;
  viewportExtX = viewportExtY = 1;
  brushOrgX = brushOrgY = 0;
  brush = BrushWords{};
  pen = PenWords{};
  penKind = kPenKindCreatePen;
  path.Clear();
  currentX = currentY = 0;
  world = mapping = combined = Xform{};
  font = DCFont{};
  // Releases only this state's references; copies of the state keep theirs.
  clipPaths.reset();
  clip.reset();
}

}  // namespace spl2pdf
