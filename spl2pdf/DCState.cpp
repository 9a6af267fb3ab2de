#include "spl2pdf/DCState.h"

#include <limits>

namespace spl2pdf {

void PointArray::Grow() {
  // Next multiple of 16 above the count.
  const size_t want = (data_.size() / 16 + 1) * 16;
  data_.reserve(want);
}

void PointArray::Assign(const PointArray& other) {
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
  if (&other == this) return;
  for (const PathElement& e : other.data_) Append(e);
}

namespace {

// v x 65536 truncated toward zero, held inside the int32 range.
std::int32_t FixedTruncated(double v) {
  v *= 65536;
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

void PointArray::AppendPoint(double x, double y) {
  PathElement e;
  e.kind = kLineTo;
  e.x0 = FixedTruncated(x);
  e.y0 = FixedTruncated(y);
  e.transformed = true;
  Append(e);
}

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
  clipPaths.clear();
}

}  // namespace spl2pdf
