// Logical units to PDF points: world transform, window-to-viewport mapping
// and the page matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "spl2pdf/GdiMath.h"
#include "spl2pdf/PDFPrinter.h"

namespace spl2pdf {

// Turns logical coordinates into PDF points in 16.16 fixed point. The header gives the page matrix
// from device units to points. Each record that changes extents, map mode or world transform ends
// in UpdateMapping, which rebuilds current_->combined; TransformPoint then sends a path element
// through that and the page matrix. The header has to be played before the modes that build on its
// device size and millimetres. Without a current DC the mapping records do nothing.
void PDFPrinter::PlayHeader(std::span<const std::uint8_t> r) {
  header_ = EmfHeader::Parse(r.first(std::min(r.size(), kEmfHeaderPrefixSize)));
  // A reference device without pixels gives no scale; the page then keeps
  // one point per device unit.
  if (header_.device.cx == 0 || header_.device.cy == 0) return;
  // The frame is in hundredths of a millimetre: 21000 across 4960 device units is 210 mm or 595.3
  // points, about 0.12 points per unit. The y scale is negated below because device y grows
  // downwards and PDF y upwards.
  const double sx = header_.frame.right / 100.0 / 25.4 * 72.0 / header_.device.cx;
  const double sy = header_.frame.bottom / 100.0 / 25.4 * 72.0 / header_.device.cy;
  pageMatrix_.a = static_cast<float>(sx);
  pageMatrix_.b = 0;
  pageMatrix_.c = 0;
  pageMatrix_.d = static_cast<float>(-sy);
  xScale_ = sx * 65536;
  yScale_ = sy * 65536;
}

void PDFPrinter::UpdateMapping() {
  if (!current_) return;
  DCState& s = *current_;
  // Extents are never 0 once set; a zero one from a header without sizes is
  // taken as 1 so that the mapping stays finite.
  const float wx = s.windowExtX ? static_cast<float>(s.windowExtX) : 1.0f;
  const float wy = s.windowExtY ? static_cast<float>(s.windowExtY) : 1.0f;
  Xform m;
  m.eM11 = static_cast<float>(s.viewportExtX) / wx;
  m.eM22 = static_cast<float>(s.viewportExtY) / wy;
  m.eM12 = m.eM21 = 0;
  // The window origin has to land on the viewport origin. With window extent 1000, viewport extent
  // 500, window origin 100 and viewport origin 0, the scale is 0.5 and eDx is -50, so x 300 maps
  // to 100.
  m.eDx = static_cast<float>(s.viewportOrgX) - m.eM11 * static_cast<float>(s.windowOrgX);
  m.eDy = static_cast<float>(s.viewportOrgY) - m.eM22 * static_cast<float>(s.windowOrgY);
  s.mapping = m;
  s.combined = CombineTransform(s.world, s.mapping);
}

void PDFPrinter::PlaySetWindowExtEx(std::int32_t cx, std::int32_t cy) {
  if (!current_) return;
  DCState& s = *current_;
  // Extents can be set in modes 7 and 8 alone; the other modes keep those PlaySetMapMode gave
  // them. A zero in either extent drops the whole record, so x and y change together or not at
  // all.
  if ((s.mapMode != 7 && s.mapMode != 8) || cx == 0 || cy == 0) return;
  s.windowExtX = cx;
  s.windowExtY = cy;
  if (s.mapMode == 7) AdjustIsotropic();
  UpdateMapping();
}

void PDFPrinter::PlaySetViewportExtEx(std::int32_t cx, std::int32_t cy) {
  if (!current_) return;
  DCState& s = *current_;
  if ((s.mapMode != 7 && s.mapMode != 8) || cx == 0 || cy == 0) return;
  s.viewportExtX = cx;
  s.viewportExtY = cy;
  if (s.mapMode == 7) AdjustIsotropic();
  UpdateMapping();
}

namespace {

// cx x num / denom truncated, in 64 bits (32-bit products overflow for large
// extents), held inside int32; 0 becomes 1.
std::int32_t ScaleExtent(std::int32_t v, std::int32_t num, std::int32_t denom) {
  // Multiplying first keeps the precision: 1000 by 2/3 gives 666, where dividing first would give
  // 0.
  std::int32_t r = ClampToInt32(static_cast<std::int64_t>(num) * v / denom);
  return r == 0 ? 1 : r;
}

}  // namespace

void PDFPrinter::PlayScaleWindowExtEx(std::int32_t xNum, std::int32_t xDenom, std::int32_t yNum,
                                      std::int32_t yDenom) {
  if (!current_) return;
  DCState& s = *current_;
  if ((s.mapMode != 7 && s.mapMode != 8) || xNum == 0 || xDenom == 0 || yDenom == 0) return;
  s.windowExtX = ScaleExtent(s.windowExtX, xNum, xDenom);
  s.windowExtY = ScaleExtent(s.windowExtY, yNum, yDenom);
  if (s.mapMode == 7) AdjustIsotropic();
  UpdateMapping();
}

void PDFPrinter::PlayScaleViewportExtEx(std::int32_t xNum, std::int32_t xDenom, std::int32_t yNum,
                                        std::int32_t yDenom) {
  if (!current_) return;
  DCState& s = *current_;
  if ((s.mapMode != 7 && s.mapMode != 8) || xNum == 0 || xDenom == 0 || yDenom == 0) return;
  s.viewportExtX = ScaleExtent(s.viewportExtX, xNum, xDenom);
  s.viewportExtY = ScaleExtent(s.viewportExtY, yNum, yDenom);
  if (s.mapMode == 7) AdjustIsotropic();
  UpdateMapping();
}

void PDFPrinter::PlaySetMapMode(std::int32_t mode) {
  if (!current_) return;
  DCState& s = *current_;
  // Choosing 7 or 8 again keeps the extents set since; choosing another mode again recomputes
  // them.
  if (mode == s.mapMode && (mode == 7 || mode == 8)) return;
  const SizeL mm = header_.millimeters, dev = header_.device;
  // The window spans the reference device in logical units, the viewport in its pixels: 210 mm at
  // 10 per mm is 2100 units across dev.cx. The negative y extent makes logical y grow upwards.
  auto metric = [&](std::int32_t perMm) {
    s.windowExtX = ClampToInt32(static_cast<std::int64_t>(mm.cx) * perMm);
    s.windowExtY = ClampToInt32(static_cast<std::int64_t>(mm.cy) * perMm);
    s.viewportExtX = dev.cx;
    s.viewportExtY = -dev.cy;
  };
  // perInch is in effect the count for ten inches, which are 254 mm: 1000 gives 1000 units over
  // 254 mm, or 100 to the inch.
  auto english = [&](std::int32_t perInch) {
    s.windowExtX = MulDiv(perInch, mm.cx, 254);
    s.windowExtY = MulDiv(perInch, mm.cy, 254);
    s.viewportExtX = dev.cx;
    s.viewportExtY = -dev.cy;
  };
  switch (mode) {
    case 1:
      s.windowExtX = s.windowExtY = s.viewportExtX = s.viewportExtY = 1;
      break;
    case 2:
    case 7:
      metric(10);
      break;
    case 3:
      metric(100);
      break;
    case 4:
      english(1000);
      break;
    case 5:
      english(10000);
      break;
    case 6:
      english(14400);
      break;
    case 8:
      break;
    default:
      return;
  }
  s.mapMode = mode;
  UpdateMapping();
}

void PDFPrinter::AdjustIsotropic() {
  if (!current_) return;
  DCState& s = *current_;
  const double dx = static_cast<double>(static_cast<std::int64_t>(s.windowExtX) * header_.device.cx);
  const double dy = static_cast<double>(static_cast<std::int64_t>(s.windowExtY) * header_.device.cy);
  // Without a reference device size there is nothing to balance.
  if (dx == 0 || dy == 0) return;
  // Millimetres per logical unit on each axis; the axis with the larger value has its viewport
  // shrunk to match. With window extents of 1000, a viewport of 2000 by 1000 and a device of 4000
  // by 4000 pixels over 200 by 200 mm, sx is 0.1 and sy 0.05, so the x extent drops from 2000 to
  // 1000.
  const double sx = std::fabs(static_cast<double>(s.viewportExtX) * header_.millimeters.cx / dx);
  const double sy = std::fabs(static_cast<double>(s.viewportExtY) * header_.millimeters.cy / dy);
  if (sy < sx) {
    const std::int32_t old = s.viewportExtX;
    std::int32_t v =
        static_cast<std::int32_t>(std::trunc(std::clamp(sy * old / sx + 0.5, -2147483648.0, 2147483647.0)));
    if (v == 0) v = old >= 0 ? 1 : -1;
    s.viewportExtX = v;
  } else if (sy != 0) {
    const std::int32_t old = s.viewportExtY;
    std::int32_t v =
        static_cast<std::int32_t>(std::trunc(std::clamp(sx * old / sy + 0.5, -2147483648.0, 2147483647.0)));
    if (v == 0) v = old >= 0 ? 1 : -1;
    s.viewportExtY = v;
  }
}

void PDFPrinter::PlaySetWorldTransform(const Xform& xform) {
  if (!current_) return;
  current_->world = xform;
  UpdateMapping();
}

void PDFPrinter::PlayModifyWorldTransform(const Xform& xform, std::uint32_t mode) {
  if (!current_) return;
  DCState& s = *current_;
  switch (mode) {
    case 1:
      s.world = Xform{};
      break;
    // xform acts before the old world transform here and after it in mode 3. For a doubling and a
    // world shift of 10, x becomes 2x + 10 here and 2x + 20 there.
    case 2:
      s.world = CombineTransform(xform, s.world);
      break;
    case 3:
      s.world = CombineTransform(s.world, xform);
      break;
    case 4:
      s.world = xform;
      break;
    default:
      return;
  }
  UpdateMapping();
}

void PDFPrinter::TransformPoint(bool skipDcTransform, PathElement* e) const {
  // The flag makes a second call do nothing: the element already holds points, and mapping it
  // again would scale it twice.
  if (!e || e->transformed) return;
  const Xform identity;
  const Xform& t = (skipDcTransform || !current_) ? identity : current_->combined;
  const PageMatrix& m = pageMatrix_;
  auto map = [&](std::int32_t& x, std::int32_t& y) {
    double lx = x, ly = y;
    if (!skipDcTransform) {
      const double dx = lx * t.eM11 + ly * t.eM21 + t.eDx;
      const double dy = lx * t.eM12 + ly * t.eM22 + t.eDy;
      lx = dx;
      ly = dy;
    }
    const double px = lx * m.a + ly * m.c + m.e;
    const double py = lx * m.b + ly * m.d + m.f;
    // As 16.16 fixed point, 120 points are stored as 7864320.
    x = RoundToInt32(px * 65536);
    y = RoundToInt32(py * 65536);
  };
  map(e->x0, e->y0);
  map(e->x1, e->y1);
  map(e->x2, e->y2);
  e->transformed = true;
}

}  // namespace spl2pdf
