// Smooth shadings. The writers have no gradient fills, so an axial shading
// along a page axis becomes a one-pixel-high picture of its colour ramp,
// stretched over the clip area; any other axial or radial shading becomes
// one shape in the shading's average colour.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pdfreader/NumericHelpers.h"
#include "pdfreader/PDFColorCollector.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFunction.h"
#include "platform/pdfl/ColorSpaceInfo.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"

namespace {

constexpr int32_t kRampSamples = 256;
// Both k tests compare with this before rounding, so k is at most 16383 and each side adds at most
// 16384 pixels. The widest picture is then 16384 + 256 + 16384 = 33024 pixels.
constexpr int64_t kMaxExtension = 16384;  // pixels either side
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kShadingAxial = 2;
constexpr int32_t kShadingRadial = 3;

// For k of zero or more: 1 gives 8, 8 stays 8, 9 gives 16.
int64_t RoundUpTo8(int64_t k) { return (k + 7) / 8 * 8; }

// The shading's colours at parameters of its function.
class ShadingSampler {
 public:
  // Keeps references only, so the function object and the prepared collector must outlive the
  // sampler. ReadShading holds both in named locals for this reason.
  ShadingSampler(const pdfl::CosObj& function, PDFColorCollector& collector)
      : function_(function), collector_(collector) {}

  // The colour at t, or white when the conversion fails.
  int32_t At(float t) {
    // Starts at zero, so when the function array is shorter than the component count the remaining
    // components stay 0.
    std::array<float, PDFColorCollector::kMaxComponents> out{};
    const int n = std::clamp<int>(collector_.componentCount(), 0, PDFColorCollector::kMaxComponents);
    try {
      if (function_.IsArray()) {
        // One single-output function per component.
        for (int i = 0; i < n && i < function_.Size(); ++i) EvaluatePDFFunction(function_.At(i), &t, &out[i], 1, false);
      } else {
        EvaluatePDFFunction(function_, &t, out.data(), n, false);
      }
    } catch (const pdfl::Error&) {
      // An error part way through an array would leave a mix of new and unset components, so all
      // go back to 0. The zeros are then converted like any other values and need not come out
      // white.
      out.fill(0);
    }
    std::array<pdfl::ASFixed, PDFColorCollector::kMaxComponents> values{};
    for (int i = 0; i < n; ++i)
      values[i] = static_cast<pdfl::ASFixed>(std::clamp(std::trunc(static_cast<double>(out[i]) * 65536.0), -2147483648.0,
                                                        2147483647.0));
    int32_t colour = kWhite;
    // White is assigned again on failure, so nothing the call may have left in colour is used.
    if (!collector_.ValuesToRGB(std::span<const pdfl::ASFixed>(values.data(), static_cast<size_t>(n)), &colour))
      colour = kWhite;
    return colour;
  }

  // The average of 256 samples over the domain, channel by channel.
  int32_t Average(float d0, float d1) {
    int64_t r = 0, g = 0, b = 0;
    for (int32_t j = 0; j < kRampSamples; ++j) {
      // Dividing by 255 and not 256 makes j = 0 fall on d0 and j = 255 on d1, so both ends of the
      // domain are sampled. The ramp in ReadShading uses the same spacing.
      const int32_t c = At(d0 + (d1 - d0) * static_cast<float>(j) / 255.0f);
      r += c & 0xFF;
      g += (c >> 8) & 0xFF;
      b += (c >> 16) & 0xFF;
    }
    // Red is the low byte. The division truncates: 128 samples of 0 and 128 of 255 sum to 32640
    // and give 127.
    return static_cast<int32_t>((r / kRampSamples) | ((g / kRampSamples) << 8) | ((b / kRampSamples) << 16));
  }

 private:
  const pdfl::CosObj& function_;
  PDFColorCollector& collector_;
};

}  // namespace

// Settles the area first, then the colour space and function, then the type. Each path adds at
// most one object to pageDomain, either a flat shape or a ramp picture; a shading whose
// dictionary, colour space, type or coordinates can't be used adds nothing.
void PDFDocument::ReadShading(const pdfl::ShadingElement& element, const pdfl::ASFixedMatrix& matrix,
                              const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                              PDFClipContainer* clip, bool mayCover) {
  const pdfl::CosObj& dict = element.shading();

  // The area the shading fills and the box of that area (page space).
  const pdfl::ASFixedRect page = pageBox.Normalized();
  std::array<pdfl::ASFixed, 4> clipBox{page.left, page.bottom, page.right, page.top};  // x0, y0, x1, y1
  // Owns the area only when there is no usable clip. Otherwise area borrows the clip's own shape,
  // which must not be altered here.
  std::unique_ptr<PDFShape> pageArea;
  const PDFShape* area = nullptr;
  if (clip != nullptr) {
    // Reduction comes before the child count is read, because the code below can work with a
    // single shape at most.
    clip->ReduceClipPaths({page.left, page.top, page.right, page.bottom}, false);
    if (clip->ChildCount() == 0) {
      if (clip->emptyClip) return;  // nothing of the page is visible
      // No children and no emptyClip flag means nothing restricts the shading, so it is treated as
      // unclipped from here on: the page box becomes the area and the picture gets no clip
      // container.
      clip = nullptr;
    } else if (clip->ChildCount() > 1 || clip->GetChildAt(0) == nullptr ||
               clip->GetChildAt(0)->GetType() != PDFOBJ_SHAPE) {
      return;
    } else {
      area = static_cast<const PDFShape*>(clip->GetChildAt(0));
      IntRect b;
      // When the bounds can't be had, clipBox keeps the page box.
      if (area->SegmentCount() > 0 && area->GetSubpathBounds(area->SegmentCount(), 0, &b, false))
        clipBox = {b.left, b.top, b.right, b.bottom};
    }
  }
  if (area == nullptr) {
    pageArea = std::make_unique<PDFShape>();
    pageArea->paintOp = kPaintFillNonZero;
    if (!pageArea->AddSegment(tPathSegment::Rectangle({page.left, page.bottom}, {page.right, page.bottom},
                                                      {page.right, page.top}, {page.left, page.top}),
                              true))
      return;
    area = pageArea.get();
  }

  if (!dict.IsDictionary() && !dict.IsStream()) return;
  const pdfl::CosObj spaceObj = dict.Get("ColorSpace");
  if (spaceObj.IsNull()) return;
  const std::shared_ptr<const pdfl::ColorSpaceInfo> space = pdfl::ColorSpaceInfo::FromCosObj(spaceObj);
  if (!space) return;
  PDFColorCollector collector(&colorTransforms);
  if (!collector.Prepare(*space, "RelativeColorimetric")) return;

  const std::optional<int32_t> type = dict.GetIntegerOf("ShadingType");
  if (!type || (*type != kShadingAxial && *type != kShadingRadial)) return;

  float domain[2] = {0, 1};
  // The defaults are written again on failure in case the read changed one of the two values.
  if (!GetDictFloatArray("Domain", domain, 2, dict)) {
    domain[0] = 0;
    domain[1] = 1;
  }
  const pdfl::CosObj function = dict.Get("Function");
  ShadingSampler sampler(function, collector);

  // The area in one colour.
  auto flatShape = [&](int32_t colour) -> std::unique_ptr<PDFShape> {
    // Works on a copy, since area may belong to the clip container. The path is taken at the time
    // of the call, so any change to pageArea has to come first.
    std::unique_ptr<PDFShape> flat = PDFShape::CopyPath(area, false);
    if (!flat) return nullptr;
    flat->fillColor = colour;
    flat->ApplyGraphicState(state, fillFactor, strokeFactor);
    flat->mayCover = mayCover ? 1 : 0;
    return flat;
  };

  if (*type == kShadingRadial) {
    pdfl::ASFixed c[6];
    if (!GetDictFixedArray("Coords", c, 6, dict)) return;
    if (clip == nullptr) {
      // Without a clip the area is the box around both circles.
      pdfl::ASFixedRect box{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
      // The box starts inside out, so the first point sets all four sides. Bit 0 of corner picks
      // the x side and bit 1 the y side: x = 10 with r = 5 gives 5 and 15. All four corners are
      // transformed because the matrix may turn the square.
      for (int circle = 0; circle < 2; ++circle) {
        const int64_t x = c[circle * 3], y = c[circle * 3 + 1], r = c[circle * 3 + 2];
        for (int corner = 0; corner < 4; ++corner) {
          const auto clampFixed = [](int64_t v) {
            return static_cast<pdfl::ASFixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
          };
          const pdfl::ASFixedPoint p = pdfl::ASFixedMatrixTransform(
              matrix, {clampFixed(corner & 1 ? x + r : x - r), clampFixed(corner & 2 ? y + r : y - r)});
          box.left = std::min(box.left, p.h);
          box.right = std::max(box.right, p.h);
          box.bottom = std::min(box.bottom, p.v);
          box.top = std::max(box.top, p.v);
        }
      }
      // A null clip means area points at pageArea, so replacing its path here changes what
      // flatShape copies below.
      pageArea->ClearPath();
      if (!pageArea->AddSegment(tPathSegment::Rectangle({box.left, box.bottom}, {box.right, box.bottom},
                                                        {box.right, box.top}, {box.left, box.top}),
                                true))
        return;
    }
    std::unique_ptr<PDFShape> flat = flatShape(sampler.Average(domain[0], domain[1]));
    if (flat) pageDomain.AddObject(flat);
    return;
  }

  // Axial.
  pdfl::ASFixed coords[4];
  if (!GetDictFixedArray("Coords", coords, 4, dict)) return;
  bool extendStart = false, extendEnd = false;
  const pdfl::CosObj extend = dict.Get("Extend");
  if (extend.IsArray() && extend.Size() == 2) {
    extendStart = extend.At(0).GetBoolean(false);
    extendEnd = extend.At(1).GetBoolean(false);
  }
  // Built before the axis is examined, so every later fallback has a shape ready to add. If the
  // picture is added instead, this one is dropped on return.
  std::unique_ptr<PDFShape> flat = flatShape(sampler.Average(domain[0], domain[1]));
  if (!flat) return;
  auto appendFlat = [&] { pageDomain.AddObject(flat); };

  const pdfl::ASFixedPoint p0 = pdfl::ASFixedMatrixTransform(matrix, {coords[0], coords[1]});
  const pdfl::ASFixedPoint p1 = pdfl::ASFixedMatrixTransform(matrix, {coords[2], coords[3]});
  bool vertical;
  // The exact tests come first, so dx and dy are both non-zero in the divisions below. An axis of
  // no length counts as vertical.
  if (p0.h == p1.h) {
    vertical = true;
  } else if (p0.v == p1.v) {
    vertical = false;
  } else {
    const int64_t dx = std::llabs(static_cast<int64_t>(p0.h) - p1.h);
    const int64_t dy = std::llabs(static_cast<int64_t>(p0.v) - p1.v);
    // A nearly straight axis is accepted: dx = 5000 with dy = 5 gives 1000 and counts as
    // horizontal, while dy = 6 gives 833 and is slanted.
    if (dy < dx && dx / dy >= 1000) {
      vertical = false;
    } else if (dx < dy && dy / dx >= 1000) {
      vertical = true;
    } else {
      appendFlat();  // a slanted axis
      return;
    }
  }

  // Positions along the axis, and the clip box's ends along it.
  double s = vertical ? p0.v : p0.h;
  double e = vertical ? p1.v : p1.h;
  const bool increasing = s < e;
  const double clipLow = std::min(vertical ? clipBox[1] : clipBox[0], vertical ? clipBox[3] : clipBox[2]);
  const double clipHigh = std::max(vertical ? clipBox[1] : clipBox[0], vertical ? clipBox[3] : clipBox[2]);
  int64_t start = 0;
  int64_t n = kRampSamples;
  if (extendStart) {
    const double edge = increasing ? clipLow : clipHigh;
    if (increasing ? edge < s : edge > s) {
      // Counts the ramp pixels from the axis start back to the clip edge, plus one to pass it.
      // With s = 100, e = 356 and the edge at 0, k is 101, start becomes 104 and n 360, and s
      // moves to -4. An axis of no length makes k infinite, which the range test turns into the
      // flat shape.
      const double k = std::trunc(256.0 * (s - edge) / (e - s) + 1);
      if (k >= kMaxExtension || k < 0) {
        appendFlat();
        return;
      }
      start = RoundUpTo8(static_cast<int64_t>(k));
      n = start + kRampSamples;
      // Moves s while e stays fixed, so a pixel keeps its length of (e - s) / 256 and the ramp
      // stays where the shading puts it.
      s = e - std::trunc(static_cast<double>(n) * (e - s) / 256.0);
    }
  }
  if (extendEnd) {
    const double edge = increasing ? clipHigh : clipLow;
    if (increasing ? edge > e : edge < e) {
      // Here n and s already include any extension at the start, so n / (s - e) is still pixels
      // per unit. Continuing the example with the far edge at 400, k is 45, n grows by 48 to 408,
      // and e moves to 404.
      const double k = std::trunc(static_cast<double>(n) / (s - e) * (e - edge) + 1);
      if (k >= kMaxExtension || k < 0) {
        appendFlat();
        return;
      }
      // The pixel density must come from the count before the growth; with the new n the end would
      // not move.
      const int64_t before = n;
      n += RoundUpTo8(static_cast<int64_t>(k));
      e = s - std::trunc(static_cast<double>(n) / (static_cast<double>(before) / (s - e)));
    }
  }

  const auto fixed = [](double v) { return static_cast<pdfl::ASFixed>(std::clamp(v, -2147483648.0, 2147483647.0)); };
  // Maps the picture's unit square to the page, its width along the axis and its height across the
  // clip box. When the axis runs towards smaller coordinates e - s is negative, which mirrors the
  // picture and keeps pixel 0 at s.
  pdfl::ASFixedMatrix strip;
  if (vertical)
    strip = {0, fixed(e - s), fixed(static_cast<double>(clipBox[2]) - clipBox[0]), 0, clipBox[0], fixed(s)};
  else
    strip = {fixed(e - s), 0, 0, fixed(static_cast<double>(clipBox[3]) - clipBox[1]), fixed(s), clipBox[1]};

  int32_t stride = 0;
  PackedDibPtr dib = CreatePackedDib(&stride, 24, static_cast<int32_t>(n), 1);
  if (!dib) {
    appendFlat();
    return;
  }
  uint8_t* pixels = PackedDibBits(dib.get());
  // Colours hold red in the low byte, but a 24-bit DIB stores blue first: 0x0000FF is written as
  // 0, 0, 255.
  auto put = [pixels](int64_t i, int32_t colour) {
    pixels[i * 3] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    pixels[i * 3 + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    pixels[i * 3 + 2] = static_cast<uint8_t>(colour & 0xFF);
  };
  int32_t first = 0, last = 0;
  bool allEqual = true;
  for (int32_t j = 0; j < kRampSamples; ++j) {
    const int32_t colour = sampler.At(domain[0] + (domain[1] - domain[0]) * static_cast<float>(j) / 255.0f);
    if (j == 0) first = colour;
    if (colour != first) allEqual = false;
    last = colour;
    put(start + j, colour);
  }
  // A ramp of one colour needs no picture; the flat shape shows the same.
  if (allEqual) {
    flat->fillColor = first;
    appendFlat();
    return;
  }
  // The extensions repeat the end colours. In the example above pixels 0 to 103 take the first and
  // 360 to 407 the last.
  for (int64_t i = 0; i < start; ++i) put(i, first);
  for (int64_t i = start + kRampSamples; i < n; ++i) put(i, last);

  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(dib.get()), PackedDibBlockSize(dib.get()));
  PDF_IMAGE_DATA* data = BuildImageData(bytes, {}, -1, -1, 0, 0, true, 0);
  if (data == nullptr) {
    appendFlat();
    return;
  }
  auto image = std::make_unique<PDFImage>();
  image->ApplyGraphicState(state, fillFactor, strokeFactor);
  image->SetMatrix(strip);
  image->SetData(data);
  image->interpolate = 1;
  image->mayCover = mayCover ? 1 : 0;
  // The strip is a plain rectangle that may overshoot the clip box along the axis, so the clip
  // gives the picture its real outline.
  if (clip != nullptr) image->SetClipContainer(clip);
  if (!pageDomain.AddObject(image)) appendFlat();
}
