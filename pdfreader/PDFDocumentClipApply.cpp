// The clipping pass on the page in twips: images are cropped to their clip
// or become shapes filled with the cropped picture, shapes are cut to their
// clip, and text runs wholly outside their clip disappear.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pagemodel/DecomposeMatrix.h"
#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/NumericHelpers.h"
#include "pdfreader/PDFDocument.h"

namespace {

// The enlarged pixel grid of a crop stays within this many pixels a side.
constexpr int64_t kMaxCropSide = 32768;
// Cut edges of the enlarged grid must fall this close to the clip edges.
constexpr int32_t kEdgeTolerance = 10;  // twips

// The box of all a shape's elements in twips; false for a shape without
// elements.
bool ShapeBounds(const PDFShape& shape, IntRect* box) {
  return shape.SegmentCount() > 0 && shape.GetSubpathBounds(shape.SegmentCount(), 0, box, true);
}

// A filled rectangle over the four corners of an object, in twips.
std::unique_ptr<PDFShape> CornerRectangle(const IntQuad& corners) {
  auto r = std::make_unique<PDFShape>();
  r->paintOp = kPaintFillNonZero;
  tPathSegment rect;
  rect.type = kSegRectangle;
  rect.pointCount = 4;
  rect.hasFixed = 0;
  rect.twipsPoints = corners;
  if (!r->AddSegment(rect, true)) return nullptr;
  r->Transform(nullptr, 1.0);
  r->RecomputeBounds();
  return r;
}

// The pixel window [p0, p1) of n pixels for the fractions f0 and f1: the
// first edge truncated, the second rounded up.
void PixelWindow(int64_t n, double f0, double f1, int64_t* p0, int64_t* p1) {
  *p0 = static_cast<int64_t>(std::trunc(static_cast<double>(n) * f0));
  const double exact = static_cast<double>(n) * f1;
  *p1 = static_cast<int64_t>(std::trunc(exact));
  if (static_cast<double>(*p1) < exact) ++*p1;
}

// The smallest whole enlargement k of a side of `pixels` pixels for which
// the window's edges, mapped back onto the side of `extent` twips, fall
// within the tolerance of the exact cut offsets e0 and e1. Ends at the size
// limit with the last factor tried.
struct Refined {
  int64_t n = 0, p0 = 0, p1 = 0;
  int64_t factor = 1;
};
Refined RefineWindow(int32_t pixels, int32_t extent, double f0, double f1, int64_t e0, int64_t e1) {
  Refined r;
  r.n = pixels;
  PixelWindow(r.n, f0, f1, &r.p0, &r.p1);
  if (r.p1 - r.p0 == 1 || pixels <= 0) return r;
  for (int64_t k = 1; k * pixels <= kMaxCropSide; ++k) {
    const int64_t n = k * pixels;
    int64_t p0, p1;
    PixelWindow(n, f0, f1, &p0, &p1);
    r = {n, p0, p1, k};
    const int64_t s0 = p0 * extent / n;
    const int64_t s1 = p1 * extent / n;
    if (std::llabs(s0 - e0) < kEdgeTolerance && std::llabs(s1 - e1) < kEdgeTolerance) break;
  }
  return r;
}

void ClampCorners(PDFImage* image, const IntRect& box) {
  for (IntPoint& p : image->corners) {
    p.x = std::clamp(p.x, box.left, std::max(box.left, box.right));
    p.y = std::clamp(p.y, box.top, std::max(box.top, box.bottom));
  }
}

}  // namespace

void PDFDocument::CropImage(PDFImage* image, const IntRect& bounds, const IntRect& clip) {
  if (image == nullptr) return;
  const IntQuad& c = image->corners;
  if (c[0].y != c[1].y || c[0].x != c[3].x) return;  // turned or skewed: not handled

  const double bw = std::fabs(static_cast<double>(bounds.left) - bounds.right);
  const double bh = std::fabs(static_cast<double>(bounds.top) - bounds.bottom);
  PDF_IMAGE_DATA* data = image->GetData();
  if (bw <= 0 || bh <= 0 || data == nullptr) {
    ClampCorners(image, clip);
    return;
  }
  const double fl = (clip.left - static_cast<double>(bounds.left)) / bw;
  const double fr = (clip.right - static_cast<double>(bounds.left)) / bw;
  const double ft = (clip.top - static_cast<double>(bounds.top)) / bh;
  const double fb = (clip.bottom - static_cast<double>(bounds.top)) / bh;

  DecomposedMatrix parts;
  DecomposeMatrix(image->matrix.a, image->matrix.b, image->matrix.c, image->matrix.d, &parts);
  int32_t boxW = PointDistance(c[2], c[3]);
  int32_t boxH = PointDistance(c[3], c[0]);
  if (IsSidewaysAngle(parts.angle)) std::swap(boxW, boxH);

  const auto exact = [](int32_t side, double f) { return static_cast<int64_t>(std::trunc(side * f)); };
  const Refined h = RefineWindow(data->width, boxW, fl, fr, exact(boxW, fl), exact(boxW, fr));
  const Refined v = RefineWindow(data->height, boxH, ft, fb, exact(boxH, ft), exact(boxH, fb));

  const bool whole = h.p0 <= 0 && v.p0 <= 0 && h.p1 >= h.n && v.p1 >= v.n;
  if (!whole) [&] {
    std::optional<imaging::Image> pixels = ImagePixels(*data);
    if (!pixels) return;
    if ((h.factor > 1 || v.factor > 1) &&
        !pixels->Resample(static_cast<int32_t>(h.n), static_cast<int32_t>(v.n)))
      return;
    int64_t left = h.p0, right = h.p1, top = v.p0, bottom = v.p1;
    bool mirrored = parts.mirrored;
    if (parts.angle == 180 * pdfl::kFixedOne) {
      left = h.n - h.p1;
      right = h.n - h.p0;
      mirrored = !mirrored;
    }
    if (mirrored) {
      top = v.n - v.p1;
      bottom = v.n - v.p0;
    }
    if (!pixels->Crop(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                      static_cast<int32_t>(bottom)))
      return;

    // Uniform and grey tests against the first pixel.
    const imaging::Rgb first = pixels->GetPixelColor(0, 0);
    bool uniform = true, grey = true;
    for (int32_t y = 0; y < pixels->GetHeight() && (uniform || grey); ++y) {
      const uint8_t* row = pixels->Row(y);
      for (int32_t x = 0; x < pixels->GetWidth() && (uniform || grey); ++x) {
        const imaging::Rgb p = pixels->GetBpp() == 24 ? imaging::Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}
                                                      : pixels->GetPixelColor(x, y);
        if (!(p == first)) uniform = false;
        if (p.red != p.green || p.green != p.blue) grey = false;
      }
    }

    auto record = std::make_unique<PDF_IMAGE_DATA>(*data);
    if (data->kind == kImageKindPng) {
      // Compressed with the page's other pictures when the layout ends.
      record->encoded.clear();
      record->pending = std::make_shared<const imaging::Image>(*pixels);
    } else {
      std::optional<std::vector<uint8_t>> encoded = EncodeImage(data->kind, *pixels, imageEncodings_.get());
      if (!encoded) return;
      record->SetEncoded(std::move(*encoded));
    }
    record->width = pixels->GetWidth();
    record->height = pixels->GetHeight();
    record->refCount = 0;
    record->letGo = 0;
    record->cosObjectNumber = -1;  // no longer the picture of its Cos object
    if (grey) record->grey = 1;
    if (uniform) {
      const int32_t colour = static_cast<int32_t>(first.ToColorRef());
      if (record->uniformColor == -1) record->uniformColor = colour;
      if (record->transparentColor != -1 && record->transparentColor != colour) record->transparentColor = -1;
    }
    image->SetData(RegisterImageData(std::move(record)));
  }();
  ClampCorners(image, clip);
}

void PDFDocument::ApplyClipPaths() {
  if (!clipImages) return;
  PDFObjectDomain& page = pageDomain;
  const int32_t count = page.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    PDFObject* object = page.GetObjectAt(i);
    if (object == nullptr || object->removed) continue;
    PDFClipContainer* clip = object->GetClipContainer();
    if (clip == nullptr) continue;

    if (clip->ChildCount() == 0) {
      const bool nothingVisible = clip->emptyClip != 0;
      object->SetClipContainer(nullptr);
      if (nothingVisible) object->Remove();
      continue;
    }

    switch (object->GetType()) {
      case PDFOBJ_IMAGE:
        ClipImage(static_cast<PDFImage*>(object), clip);
        break;
      case PDFOBJ_TEXTRUN: {
        auto* run = static_cast<PDFTextRun*>(object);
        const IntRect box = GetQuadBounds(run->hasGlyphBox ? run->glyphBoxTwips : run->corners);
        const int32_t children = clip->ChildCount();
        for (int32_t k = 0; k < children; ++k) {
          const PDFObject* child = clip->GetChildAt(k);
          IntRect kb;
          if (child == nullptr || child->GetType() != PDFOBJ_SHAPE ||
              !ShapeBounds(static_cast<const PDFShape&>(*child), &kb))
            continue;
          IntRect meet;
          if (!IntersectRects(box, kb, &meet)) {
            run->Remove();
            break;
          }
        }
        run->SetClipContainer(nullptr);
        break;
      }
      case PDFOBJ_SHAPE:
        ClipShape(static_cast<PDFShape*>(object), clip);
        break;
      default:
        break;  // tables, domains and clip containers keep their clip
    }
  }
  page.Purge();
}

void PDFDocument::ClipImage(PDFImage* image, PDFClipContainer* clip) {
  const int32_t children = clip->ChildCount();
  for (int32_t k = 0; k < children && !image->removed; ++k) {
    const PDFObject* child = clip->GetChildAt(k);
    if (child == nullptr) continue;
    if (child->GetType() == PDFOBJ_DOMAIN) {
      image->Remove();  // seen through text: not shown as a picture
      break;
    }
    IntRect kb;
    if (child->GetType() != PDFOBJ_SHAPE || !ShapeBounds(static_cast<const PDFShape&>(*child), &kb)) continue;

    const IntRect bounds = GetQuadBounds(image->corners);
    IntRect meet;
    if (!IntersectRects(bounds, kb, &meet)) {
      image->Remove();
      break;
    }
    std::unique_ptr<PDFShape> visible = CornerRectangle(image->corners);
    if (!visible) continue;
    bool changed = ClipShapeToContainer(visible.get(), clip);
    if (visible->removed) {
      image->Remove();  // nothing of the picture is visible
      continue;
    }
    if (!(meet == bounds)) {
      CropImage(image, bounds, meet);
      visible = CornerRectangle(image->corners);
      if (!visible) continue;
      changed = ClipShapeToContainer(visible.get(), clip);
      if (visible->removed) {
        image->Remove();
        continue;
      }
    }
    DecomposedMatrix parts;
    if (!changed || !DecomposeMatrix(image->matrix.a, image->matrix.b, image->matrix.c, image->matrix.d, &parts) ||
        parts.angle != 0 || parts.mirrored)
      continue;  // the crop said it all, or a turned picture stays a picture
    // The visible outline filled with the (cropped) picture.
    std::unique_ptr<PDFShape> filled = PDFShape::CopyPath(visible.get(), false);
    if (!filled) continue;
    filled->ApplyGraphicState(image->GetGraphicState(), image->fillOpacity, image->strokeOpacity);
    filled->fillPattern = image->GetData();
    if (filled->fillPattern) filled->fillPattern->AddReference();
    filled->Transform(nullptr, 1.0);
    filled->RecomputeBounds();
    filled->sequenceId = image->sequenceId;
    filled->mayCover = image->IsOpaque() ? 1 : 0;
    if (pageDomain.AddObject(filled)) image->Remove();
  }
  image->SetClipContainer(nullptr);
}

void PDFDocument::ClipShape(PDFShape* shape, PDFClipContainer* clip) {
  if (clip->ChildCount() == 1) {
    PDFObject* only = clip->GetChildAt(0);
    IntQuad rect;
    if (only != nullptr && only->GetType() == PDFOBJ_SHAPE) {
      auto* path = static_cast<PDFShape*>(only);
      if (path->GetRectangle(true, &rect) && shape->IsPathWithin(rect, true)) {
        shape->SetClipContainer(nullptr);  // wholly inside its clip
        return;
      }
      if (shape->GetRectangle(true, &rect) && path->IsPathWithin(rect, true)) {
        // A rectangle seen through a smaller path is that path in the
        // rectangle's colours.
        std::unique_ptr<PDFShape> copy = PDFShape::CopyPath(path, false);
        if (copy) {
          copy->ApplyGraphicState(shape->GetGraphicState(), shape->fillOpacity, shape->strokeOpacity);
          copy->fillColor = shape->fillColor;
          copy->strokeColor = shape->strokeColor;
          copy->sequenceId = shape->sequenceId;
          if (pageDomain.AddObject(copy)) {
            shape->SetClipContainer(nullptr);
            shape->Remove();
            return;
          }
        }
      }
    } else if (only != nullptr && only->GetType() == PDFOBJ_DOMAIN && shape->GetRectangle(true, &rect) &&
               (shape->paintOp & (kPaintFillNonZero | kPaintFillEvenOdd)) != 0) {
      // A filled rectangle seen through text is the text in its colour.
      auto& text = static_cast<PDFObjectDomain&>(*only);
      for (auto& member : text.objects) {
        if (!member) continue;
        std::unique_ptr<PDFObject> copy = member->Clone();
        if (!copy) continue;
        copy->fillColor = shape->fillColor;
        if (copy->GetType() == PDFOBJ_TEXTRUN) static_cast<PDFTextRun&>(*copy).attributes.textColor = shape->fillColor;
        copy->sequenceId = shape->sequenceId;
        copy->SetClipContainer(nullptr);
        pageDomain.AddObject(copy);
      }
      shape->SetClipContainer(nullptr);
      shape->Remove();
      return;
    }
  }
  if (!shape->removed) ClipShapeToContainer(shape, clip);
}
