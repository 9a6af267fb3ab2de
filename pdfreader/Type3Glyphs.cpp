/*
 * Measures, classifies and rasterises the content of Type 3 glyphs. ComputeType3GlyphBox and
 * ClassifyType3Content walk the content's elements to find its bounds and its kind. For a glyph
 * that is a single image mask, GetType3GlyphMask extracts a bitmap in which 1 means ink, and
 * ScaleGlyphMask resamples such a bitmap onto a pixel grid and trims it to its ink. A mask that
 * cannot be used comes back empty, which ScaleGlyphMask answers with nullopt.
 */
#include "pdfreader/Type3Glyphs.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"

namespace {

// A glyph bitmap larger than this on a side is no glyph; it bounds what a
// hostile font makes us decode for each of its 256 glyphs.
constexpr int32_t kMaxMaskSide = 4096;

bool IsZero(const pdfl::FloatMatrix& m) {
  return m.a == 0 && m.b == 0 && m.c == 0 && m.d == 0 && m.h == 0 && m.v == 0;
}

struct Extent {
  // The sides start inverted, so the first point sets all four. A NaN coordinate fails the
  // comparisons in min and max and changes nothing.
  double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
  void Add(const pdfl::FloatMatrix& m, double x, double y) {
    const double px = x * m.a + y * m.c + m.h, py = x * m.b + y * m.d + m.v;
    left = std::min(left, px);
    right = std::max(right, px);
    bottom = std::min(bottom, py);
    top = std::max(top, py);
  }
};

double Fx(pdfl::ASFixed f) { return pdfl::FixedToFloat(f); }

}  // namespace

bool ComputeType3GlyphBox(const pdfl::Content& content, const pdfl::ASFixedMatrix& matrix,
                          std::array<pdfl::ASFixed, 4>* box) {
  Extent extent;
  bool ok = true;
  const pdfl::FloatMatrix outer = pdfl::ToFloat(matrix);
  for (const auto& element : content.elements()) {
    pdfl::FloatMatrix own = element->floatMatrix();
    // An all-zero matrix would collapse the element to a single point, so the default matrix
    // stands in for it.
    if (IsZero(own)) own = pdfl::FloatMatrix{};
    const pdfl::FloatMatrix m = pdfl::Concat(own, outer);
    if (element->kind() == pdfl::ElementKind::kPath) {
      const auto& path = static_cast<const pdfl::PathElement&>(*element);
      // Paths that paint nothing (clips, n) draw no part of the glyph.
      if (path.paintOp() == pdfl::kPaintInvisible) continue;
      for (const pdfl::PathSegment& s : path.segments()) {
        switch (s.op) {
          case pdfl::PathOp::kClosePath:
            break;
          case pdfl::PathOp::kRect: {
            const double x = Fx(s.points[0].h), y = Fx(s.points[0].v);
            const double w = Fx(s.points[1].h), h = Fx(s.points[1].v);
            extent.Add(m, x, y);
            extent.Add(m, x + w, y);
            extent.Add(m, x + w, y + h);
            extent.Add(m, x, y + h);
            break;
          }
          case pdfl::PathOp::kCurveTo:
            // A Bézier curve stays within the hull of its control points, so the box can be larger
            // than the curve but does not cut it.
            for (const auto& p : s.points) extent.Add(m, Fx(p.h), Fx(p.v));
            break;
          case pdfl::PathOp::kCurveToV:
          case pdfl::PathOp::kCurveToY:
            // These forms carry two points, as their other control point coincides with the start
            // or the end of the curve.
            extent.Add(m, Fx(s.points[0].h), Fx(s.points[0].v));
            extent.Add(m, Fx(s.points[1].h), Fx(s.points[1].v));
            break;
          default:
            extent.Add(m, Fx(s.points[0].h), Fx(s.points[0].v));
            break;
        }
      }
    } else if (element->kind() == pdfl::ElementKind::kImage) {
      // An image fills the unit square of its matrix.
      extent.Add(m, 0, 0);
      extent.Add(m, 1, 0);
      extent.Add(m, 1, 1);
      extent.Add(m, 0, 1);
    } else {
      // The walk ends at the first element of another kind. The box is still filled in from the
      // elements before it, so callers must look at the result.
      ok = false;
      break;
    }
  }
  if (box) {
    // When nothing was drawn the sides are still infinite, and the box comes out inverted, with
    // INT_MAX at left and bottom and INT_MIN at right and top.
    auto toFixed = [](double v, pdfl::ASFixed empty) {
      return std::isfinite(v) ? pdfl::FloatToFixed(v) : empty;
    };
    *box = {toFixed(extent.left, INT_MAX), toFixed(extent.bottom, INT_MAX), toFixed(extent.right, INT_MIN),
            toFixed(extent.top, INT_MIN)};
  }
  return ok;
}

Type3ContentClass ClassifyType3Content(const pdfl::Content& content) {
  if (content.NumElems() == 0) return kType3Nothing;
  bool paths = false;
  for (const auto& element : content.elements()) {
    if (element->kind() == pdfl::ElementKind::kPath)
      paths = true;
    else if (element->kind() != pdfl::ElementKind::kImage)
      return kType3Other;
  }
  // Content that mixes paths and images counts as paths.
  return paths ? kType3Paths : kType3Images;
}

GlyphMask GetImageMaskBits(const pdfl::ImageElement& image) {
  const pdfl::ImageElement::Attributes& a = image.attributes();
  if (!a.imageMask || !a.softMask.IsNull()) return {};
  if (a.width < 1 || a.height < 1 || a.width > kMaxMaskSide || a.height > kMaxMaskSide) return {};
  // Rows are padded to whole bytes: a width of 10 takes 2 bytes, and the clean-up below keeps the
  // top 2 bits of the second (mask 0xC0).
  const size_t pitch = (static_cast<size_t>(a.width) + 7) / 8;
  const size_t bytes = pitch * static_cast<size_t>(a.height);
  std::vector<uint8_t> data =
      pdfl::Try([&] { return image.DecodedData(2 * bytes + 1024); }, std::vector<uint8_t>());
  // Data too short for all rows is refused, which also covers the empty vector given when decoding
  // fails; surplus bytes are cut off.
  if (data.size() < bytes) return {};
  data.resize(bytes);
  // Mask samples of 0 paint unless the decode array is [1 0]: make 1 ink.
  const bool inverted = a.decode.size() >= 2 && a.decode[0] == 1.0 && a.decode[1] == 0.0;
  if (!inverted)
    for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
  // Bits past the width carry nothing.
  if (a.width % 8)
    for (size_t r = 0; r < static_cast<size_t>(a.height); ++r)
      data[r * pitch + pitch - 1] &= static_cast<uint8_t>(0xFF00 >> (a.width % 8));
  return GlyphMask{a.width, a.height, std::move(data)};
}

GlyphMask GetType3GlyphMask(const pdfl::Content& content) {
  // The image must be the whole glyph, since anything beside it would be lost from the mask.
  if (content.NumElems() != 1) return {};
  const pdfl::Element* element = content.GetElem(0);
  if (!element || element->kind() != pdfl::ElementKind::kImage) return {};
  return GetImageMaskBits(static_cast<const pdfl::ImageElement&>(*element));
}

std::optional<ScaledGlyphMask> ScaleGlyphMask(const GlyphMask& mask, const pdfl::FloatMatrix& imageMatrix,
                                              double pixelsPerUnitX, double pixelsPerUnitY) {
  constexpr int32_t kMaxRecordSide = 255;
  // Written as a negated comparison so that a NaN scale is refused too.
  if (mask.bits.empty() || !(pixelsPerUnitX > 0) || !(pixelsPerUnitY > 0)) return std::nullopt;
  pdfl::FloatMatrix inverse;
  if (!pdfl::Invert(imageMatrix, &inverse)) return std::nullopt;
  Extent extent;
  extent.Add(imageMatrix, 0, 0);
  extent.Add(imageMatrix, 1, 0);
  extent.Add(imageMatrix, 1, 1);
  extent.Add(imageMatrix, 0, 1);
  // Rounding outwards makes the grid cover every pixel the image touches.
  const double x0 = std::floor(extent.left * pixelsPerUnitX), x1 = std::ceil(extent.right * pixelsPerUnitX);
  const double y0 = std::floor(extent.bottom * pixelsPerUnitY), y1 = std::ceil(extent.top * pixelsPerUnitY);
  // The grid may be up to 2 cells wider than a record, as outward rounding can add almost one at
  // each side; the trimmed size is checked against the exact limit below.
  if (!std::isfinite(x0) || !std::isfinite(y1) || x1 - x0 > kMaxRecordSide + 2 ||
      y1 - y0 > kMaxRecordSide + 2 || x0 < -1000 || y1 > 1000)
    return std::nullopt;
  const int32_t gx0 = static_cast<int32_t>(x0), gy0 = static_cast<int32_t>(y0);
  const int32_t columns = static_cast<int32_t>(x1 - x0), rows = static_cast<int32_t>(y1 - y0);
  const size_t srcPitch = (static_cast<size_t>(mask.width) + 7) / 8;
  // Ink of the grid, row 0 at the top.
  std::vector<uint8_t> ink(static_cast<size_t>(columns) * rows, 0);
  int32_t minX = INT_MAX, maxX = INT_MIN, minRow = INT_MAX, maxRow = INT_MIN;
  for (int32_t r = 0; r < rows; ++r) {
    // Samples are taken at cell centres, with rows counted downwards while y grows upwards. For
    // gy0 = -2 and 10 rows, row 0 has its centre at 7.5.
    const double gy = (gy0 + rows - 1 - r + 0.5) / pixelsPerUnitY;
    for (int32_t c = 0; c < columns; ++c) {
      const double gx = (gx0 + c + 0.5) / pixelsPerUnitX;
      double u, v;
      pdfl::Transform(inverse, gx, gy, &u, &v);
      // The open end differs between the axes because rows are counted from v = 1: that edge is
      // row 0, while v = 0 would give a row past the last.
      if (u < 0 || u >= 1 || v <= 0 || v > 1) continue;
      // Image row 0 lies at the top of the unit square.
      const size_t col = static_cast<size_t>(u * mask.width),
                   row = static_cast<size_t>((1 - v) * mask.height);
      // Rounding can still reach the end: for a tiny v, 1 - v is exactly 1 and row equals
      // mask.height.
      if (col >= static_cast<size_t>(mask.width) || row >= static_cast<size_t>(mask.height)) continue;
      if (!(mask.bits[row * srcPitch + (col >> 3)] & (0x80 >> (col & 7)))) continue;
      ink[static_cast<size_t>(r) * columns + c] = 1;
      minX = std::min(minX, c);
      maxX = std::max(maxX, c);
      minRow = std::min(minRow, r);
      maxRow = std::max(maxRow, r);
    }
  }
  // No cell centre met ink, so there is nothing to trim to.
  if (minX > maxX) return std::nullopt;
  ScaledGlyphMask out;
  out.width = maxX - minX + 1;
  out.height = maxRow - minRow + 1;
  out.left = gx0 + minX;
  // This is the upper edge of the first inked row: with gy0 = -2, 10 rows and minRow 3, top is 5.
  out.top = gy0 + rows - minRow;
  // The limits let each side fit an unsigned byte and each offset a signed one.
  if (out.width > kMaxRecordSide || out.height > kMaxRecordSide || out.left < -128 || out.left > 127 ||
      out.top < -128 || out.top > 127)
    return std::nullopt;
  // Output rows are padded to 16 bits, unlike the byte-padded source: a width of 17 takes 4 bytes
  // here and 3 there.
  const size_t pitch = (static_cast<size_t>(out.width) + 15) / 16 * 2;
  out.bits.assign(pitch * out.height, 0);
  for (int32_t r = 0; r < out.height; ++r)
    for (int32_t c = 0; c < out.width; ++c)
      if (ink[static_cast<size_t>(r + minRow) * columns + c + minX])
        out.bits[r * pitch + (c >> 3)] |= static_cast<uint8_t>(0x80 >> (c & 7));
  return out;
}
