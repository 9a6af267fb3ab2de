#include "spl2pdf/DCState.h"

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

void PointArray::AppendPoint(double x, double y) {
  PathElement e;
  e.kind = kLineTo;
  e.x0 = static_cast<std::int32_t>(x * 65536);
  e.y0 = static_cast<std::int32_t>(y * 65536);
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
