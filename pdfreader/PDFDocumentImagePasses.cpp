// The image passes of the layout sequence: quarter turns, mirroring and
// upsampling baked into the pixels, and strips or tiles joined into one
// picture. They run on the page domain after it has been mapped to twips.
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pagemodel/PDFImage.h"
#include "pagemodel/DecomposeMatrix.h"
#include "pdfreader/ImageEncoding.h"

namespace {

// Upsampling factors stop here, and are not applied when the enlarged side
// would exceed kMaxUpsampledSide pixels: enough for the writers to show
// small images crisply without making huge pictures.
constexpr int32_t kMaxUpsampleFactor = 16;
constexpr int32_t kMaxUpsampledSide = 2048;
// Images whose edges are this close (twips) count as adjacent strips.
constexpr int32_t kAdjacentTwips = 2;
// Strips join when their scales differ by less than this fraction.
constexpr double kScaleTolerance = 0.05;

// Gives the whole-number enlargement for one side: its size on the page divided by its pixels,
// rounded up. With docScale 1, a scale of 100.0 (100 * 65536) over 30 pixels gives ceil(3.33) = 4,
// so 120 pixels. Sides of 0 or 1 pixel return 1, which also avoids dividing by zero.
int32_t UpsampleFactor(pdfl::ASFixed scaleFixed, double docScale, int32_t pixels) {
  if (pixels <= 1) return 1;
  const double f = std::ceil(static_cast<double>(scaleFixed) * docScale / 65536.0 / pixels);
  // Written as a negated test so that NaN returns 1 as well, along with zero and negative scales.
  if (!(f > 1)) return 1;
  const auto factor = static_cast<int32_t>(std::min<double>(f, kMaxUpsampleFactor));
  // Multiplied in 64 bits because a large pixel count times 16 could overflow int32_t. An
  // oversized result drops the factor to 1 instead of trying a smaller one.
  if (static_cast<int64_t>(pixels) * factor > kMaxUpsampledSide) return 1;
  return factor;
}

// Gives image new pixels: in place when it alone uses its data, else as a
// registered copy of the record.
void ReplaceData(PDFDocument& doc, PDFImage* image, std::vector<uint8_t> encoded, int32_t width, int32_t height) {
  PDF_IMAGE_DATA* data = image->GetData();
  // Writing into a record with more users would change the pixels under every other image that
  // shares it, so those cases take the copy below.
  if (data->refCount <= 1) {
    data->SetEncoded(std::move(encoded));
    data->width = width;
    data->height = height;
    data->cosObjectNumber = -1;
    return;
  }
  auto copy = std::make_unique<PDF_IMAGE_DATA>(*data);
  copy->SetEncoded(std::move(encoded));
  copy->width = width;
  copy->height = height;
  copy->cosObjectNumber = -1;
  // The copy inherited the shared record's counters. Both restart at zero because nothing uses the
  // new record yet.
  copy->refCount = 0;
  copy->letGo = 0;
  image->SetData(doc.RegisterImageData(std::move(copy)));
}

// The comparison is exact: an angle one fixed-point unit away from 90 degrees does not count. Zero
// is left out, so callers test for it separately.
bool IsQuarterTurn(pdfl::ASFixed angle) {
  return angle == 90 * pdfl::kFixedOne || angle == 180 * pdfl::kFixedOne || angle == 270 * pdfl::kFixedOne;
}

}  // namespace

// Puts images with the same corner y next to each other, left to right, which lets MergeImages
// stop a row at the first differing y. On equal corners the higher sequenceId comes first.
bool CompareImagesByRow(const PDFImage* a, const PDFImage* b) {
  if (a->corners[0].y != b->corners[0].y) return a->corners[0].y < b->corners[0].y;
  if (a->corners[0].x != b->corners[0].x) return a->corners[0].x < b->corners[0].x;
  return a->sequenceId > b->sequenceId;
}

bool CompareImagesByColumn(const PDFImage* a, const PDFImage* b) {
  if (a->corners[0].x != b->corners[0].x) return a->corners[0].x < b->corners[0].x;
  if (a->corners[0].y != b->corners[0].y) return a->corners[0].y < b->corners[0].y;
  return a->sequenceId > b->sequenceId;
}

// Each image is changed only after its new pixels have been decoded, transformed and encoded. A
// failure at any step skips to the next image and leaves this one with its old matrix, corners and
// data.
void PDFDocument::NormalizeImages() {
  for (int32_t i = 0; i < pageDomain.GetCount(); ++i) {
    PDFObject* object = pageDomain.GetObjectAt(i);
    if (!object || object->GetType() != PDFOBJ_IMAGE) continue;
    auto* image = static_cast<PDFImage*>(object);
    PDF_IMAGE_DATA* data = image->GetData();
    if (!data || (data->encoded.empty() && !data->pending)) continue;
    DecomposedMatrix dm;
    if (!DecomposeMatrix(image->matrix.a, image->matrix.b, image->matrix.c, image->matrix.d, &dm)) continue;
    if (dm.angle != 0 && !IsQuarterTurn(dm.angle)) continue;
    int32_t fx = 1, fy = 1;
    if (!image->interpolate) {
      // Factors are measured along the image's own axes, so the resampling below has to happen
      // before any turn swaps width and height.
      fx = UpsampleFactor(dm.xScale, scale, data->width);
      fy = UpsampleFactor(dm.yScale, scale, data->height);
    }
    if (dm.angle == 0 && fx == 1 && fy == 1 && !dm.mirrored) continue;

    std::optional<imaging::Image> pixels = ImagePixels(*data);
    if (!pixels) continue;
    if ((fx > 1 || fy > 1) && !pixels->Resample(pixels->GetWidth() * fx, pixels->GetHeight() * fy)) continue;
    // The flip must come before the turn. For 90 and 270 degrees, swapping the two steps would
    // give a picture that is upside down by comparison.
    if (dm.mirrored) pixels->Flip();
    bool turned = true;
    if (dm.angle == 90 * pdfl::kFixedOne) turned = pixels->RotateLeft();
    if (dm.angle == 180 * pdfl::kFixedOne) pixels->Rotate180();
    if (dm.angle == 270 * pdfl::kFixedOne) turned = pixels->RotateRight();
    if (!turned) continue;
    // Encoded in the record's existing kind, because ReplaceData leaves that field as it was.
    std::optional<std::vector<uint8_t>> encoded = EncodeImage(data->kind, *pixels, imageEncodings_.get());
    if (!encoded) continue;

    image->matrix = pdfl::ASFixedMatrix{dm.xScale, 0, 0, dm.yScale, 0, 0};
    // The corners are listed afresh from the upper left of the bounding box, so corner 0 to 1 is
    // the top edge and corner 3 the lower left. MergeImages depends on this order.
    const IntRect box = GetQuadBounds(image->corners);
    image->corners = {IntPoint{box.left, box.top}, IntPoint{box.right, box.top}, IntPoint{box.right, box.bottom},
                      IntPoint{box.left, box.bottom}};
    ReplaceData(*this, image, std::move(*encoded), pixels->GetWidth(), pixels->GetHeight());
  }
}

// Returns false only for an empty page domain; true does not mean that anything was joined. Only
// upright, unmirrored images are considered, so turned ones can take part once NormalizeImages has
// baked their turn into the pixels.
bool PDFDocument::MergeImages() {
  if (pageDomain.GetCount() == 0) return false;
  std::vector<PDFImage*> candidates;
  for (int32_t i = 0; i < pageDomain.GetCount(); ++i) {
    PDFObject* object = pageDomain.GetObjectAt(i);
    if (!object || object->removed || object->GetType() != PDFOBJ_IMAGE) continue;
    DecomposedMatrix dm;
    if (!DecomposeMatrix(object->matrix.a, object->matrix.b, object->matrix.c, object->matrix.d, &dm)) continue;
    if (dm.angle != 0 || dm.mirrored) continue;
    candidates.push_back(static_cast<PDFImage*>(object));
  }

  // Rows go first so that a grid can close up in two passes: four 100x50 tiles become two 200x50
  // strips, which the column pass stacks into one 200x100 picture.
  for (const bool rows : {true, false}) {
    std::stable_sort(candidates.begin(), candidates.end(), rows ? CompareImagesByRow : CompareImagesByColumn);
    for (size_t s = 0; s < candidates.size(); ++s) {
      PDFImage* start = candidates[s];
      // Pieces already joined stay in the candidate list and are recognised by their removed flag.
      if (start->removed || !start->GetData() || !start->IsOpaque()) continue;
      std::vector<PDFImage*> group = {start};
      PDFImage* b = start;
      for (size_t k = s + 1; k < candidates.size(); ++k) {
        PDFImage* p = candidates[k];
        if (p->removed || !p->GetData()) continue;
        // The list is sorted on this coordinate, so no later candidate can line up once one
        // differs.
        if (rows ? p->corners[0].y != b->corners[0].y : p->corners[0].x != b->corners[0].x) break;
        const PDF_IMAGE_DATA& bd = *b->GetData();
        const PDF_IMAGE_DATA& pd = *p->GetData();
        if (pd.transparentColor != bd.transparentColor) break;
        const bool sameSide = rows ? pd.height == bd.height : pd.width == bd.width;
        // In the column pass y grows upwards: the next piece has the larger y, and its bottom edge
        // must meet the top edge of the previous one.
        const bool touching = rows ? std::abs(b->corners[1].x - p->corners[0].x) <= kAdjacentTwips
                                   : std::abs(b->corners[0].y - p->corners[3].y) <= kAdjacentTwips;
        if (touching && sameSide) {
          const double joined = rows ? std::abs(static_cast<double>(p->corners[1].x) - b->corners[0].x)
                                     : std::abs(static_cast<double>(p->corners[0].y) - b->corners[3].y);
          const double pixelsB = rows ? bd.width : bd.height;
          const double pixelsP = rows ? pd.width : pd.height;
          // Twips per pixel of the joined pair, against which each piece is checked. With 100
          // pixels over 1000 twips and 50 over 500, all three values are 10. If the second covered
          // 600, d would be 10.67 and the first would be 6.25% off, so they stay apart.
          const double d = joined / (pixelsB + pixelsP);
          const double extentB = rows ? std::abs(static_cast<double>(b->corners[1].x) - b->corners[0].x)
                                      : std::abs(static_cast<double>(b->corners[0].y) - b->corners[3].y);
          const double extentP = rows ? std::abs(static_cast<double>(p->corners[1].x) - p->corners[0].x)
                                      : std::abs(static_cast<double>(p->corners[0].y) - p->corners[3].y);
          if (d > 0 && std::abs(extentB / pixelsB - d) / d < kScaleTolerance &&
              std::abs(extentP / pixelsP - d) / d < kScaleTolerance) {
            p->Remove();
            group.push_back(p);
            // The next candidate is measured against the piece just added, which lets a chain of
            // strips grow beyond two.
            b = p;
          }
          continue;
        }
        // A gap before a piece of equal side ends the group, while a piece of another size is
        // stepped over and the search goes on.
        if (sameSide) break;
      }
      if (group.size() < 2) continue;

      // One 24-bit canvas of the group, pasted in order.
      int64_t w = 0, h = 0;
      for (PDFImage* g : group) {
        if (rows) w += g->GetData()->width;
        else h += g->GetData()->height;
      }
      if (rows) h = group.front()->GetData()->height;
      else w = group.front()->GetData()->width;
      // The sums are kept in 64 bits until the size is accepted, so narrowing them cannot wrap.
      std::optional<imaging::Image> canvas = imaging::IsAcceptableSize(w, h)
                                                 ? imaging::Image::Create(static_cast<int32_t>(w), static_cast<int32_t>(h), 24)
                                                 : std::nullopt;
      bool ok = canvas.has_value();
      int32_t offset = 0;
      for (PDFImage* g : group) {
        if (!ok) break;
        std::optional<imaging::Image> part = ImagePixels(*g->GetData());
        if (!part || !part->IncreaseBpp(24)) {
          ok = false;
          break;
        }
        if (rows) {
          ok = canvas->MixFrom(*part, offset, 0);
          offset += part->GetWidth();
        } else {
          offset += part->GetHeight();
          // Columns were gathered from the bottom up, while canvas rows count from the top. For
          // heights 30 and 20 the first piece lands at row 20 and the second at row 0.
          ok = canvas->MixFrom(*part, 0, canvas->GetHeight() - offset);
        }
      }
      if (!ok) continue;
      const int32_t transparent = group.front()->GetData()->transparentColor;
      // One key colour is enough for the canvas because pieces with a different transparentColor
      // never enter the group; -1 means there is none.
      if (transparent != -1) canvas->SetTransColor(imaging::Rgb::FromColorRef(static_cast<uint32_t>(transparent)));
      std::optional<std::vector<uint8_t>> encoded = EncodeImage(kImageKindPng, *canvas, imageEncodings_.get());
      if (!encoded) continue;
      auto record = std::make_unique<PDF_IMAGE_DATA>();
      record->cosObjectNumber = -1;
      record->width = canvas->GetWidth();
      record->height = canvas->GetHeight();
      record->kind = kImageKindPng;
      record->serial = nextImageSerial++;
      record->transparentColor = transparent;
      record->hasTransparency = 0;
      record->grey = IsGreyDib(*canvas) ? 1 : 0;
      record->encoded = std::move(*encoded);
      PDF_IMAGE_DATA* merged = RegisterImageData(std::move(record));

      PDFImage* first = group.front();
      PDFImage* last = group.back();
      // Copied by value because the corners of first are overwritten below. The lower left of the
      // first piece and the upper right of the last span the group in both passes.
      const IntPoint f3 = first->corners[3];
      const IntPoint l1 = last->corners[1];
      const pdfl::ASFixedMatrix m{static_cast<pdfl::ASFixed>(l1.x - f3.x), 0, 0, static_cast<pdfl::ASFixed>(l1.y - f3.y),
                                  0, 0};
      // SetMatrix keeps the page-space points in step; the twips corners
      // are set from the group's outer corners.
      first->SetMatrix(m);
      first->corners = {IntPoint{f3.x, l1.y}, IntPoint{l1.x, l1.y}, IntPoint{l1.x, f3.y}, IntPoint{f3.x, f3.y}};
      first->synthetic = 1;
      // The first image lives on as the merged picture and stays a candidate, so the column pass
      // can join it again.
      first->SetData(merged);
      for (PDFImage* g : group) first->sequenceId = std::max(first->sequenceId, g->sequenceId);
    }
  }
  return true;
}
