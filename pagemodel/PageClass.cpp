// The page as a whole and the clean-up of its drawings: the page class that
// decides about OCR, the removal of objects lying off the page and of white
// rectangles that paint nothing visible, the shading of table rows and
// cells, and the raising of a cell's pictures above its text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/RuleRects.h"

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
// Blend-mode index of Darken: white painted with it changes nothing.
constexpr int32_t kBlendDarken = 5;
// One picture covering this share of the page makes the page a scan.
constexpr double kScannedCoverShare = 0.8;
// An object goes when less than this share of it lies on the page ...
constexpr double kOffPageObjectShare = 0.2;
// ... and that visible part is below this share of the page.
constexpr double kOffPagePageShare = 0.002;
// What BringImagesToFront adds to a picture's sequence id.
constexpr int32_t kInFrontSequenceOffset = 1000000;

// Area with empty sides counted one twip wide, as IntersectRects does.
double WidenedArea(const IntRect& r) {
  if (r.right < r.left || r.bottom < r.top) return 0;
  const double w = std::max<double>(static_cast<double>(r.right) - r.left, 1);
  const double h = std::max<double>(static_cast<double>(r.bottom) - r.top, 1);
  return w * h;
}

bool PaintsWhiteOrNothing(const PDFObject& o) {
  return (!o.IsFilled() || o.fillColor == kWhite) && (!o.IsStroked() || o.strokeColor == kWhite);
}

// The box of an object for the page tests: a text run's glyph box when it
// has one, otherwise the corners.
IntRect ObjectBox(const PDFObject& o) {
  if (o.GetType() == PDFOBJ_TEXTRUN) {
    const auto& run = static_cast<const PDFTextRun&>(o);
    if (run.hasGlyphBox) return GetQuadBounds(run.glyphBoxTwips);
  }
  return GetQuadBounds(o.corners);
}

// q takes over r's path elements; r is spent.
void Absorb(tRuleRect* q, tRuleRect* r) {
  q->segments.insert(q->segments.end(), r->segments.begin(), r->segments.end());
  r->segments.clear();
  r->used = true;
}

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A row background drawn as three abutting pieces (left, middle, right) of
// one height; q becomes their union.
bool JoinRowOfThree(tRuleRect* q, tRuleRect* r, tRuleRect* n, int32_t color) {
  std::vector<tRuleRect*> pieces = {q, r, n};
  std::stable_sort(pieces.begin(), pieces.end(), [](const tRuleRect* a, const tRuleRect* b) {
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  });
  const tRuleRect& b = *pieces[0];
  const tRuleRect& s = *pieces[1];
  const tRuleRect& p = *pieces[2];
  const bool fits =
      b.x < s.x && s.x < p.x && b.y == p.y && std::llabs(static_cast<int64_t>(b.y) - s.y) <= 1 &&
      b.height == p.height && s.color == color && p.color == color && std::llabs(p.x - s.Right()) <= 1 &&
      std::llabs(s.x - b.Right()) <= 1 && std::llabs(static_cast<int64_t>(b.height) - s.height) <= 5;
  if (!fits) return false;
  const int64_t top = std::min(b.y, s.y);
  const int64_t bottom = std::max(s.Bottom(), b.Bottom());
  const int64_t right = p.Right();
  const int32_t left = b.x;
  q->x = left;
  q->y = ToInt32(top);
  q->width = ToInt32(right - left);
  q->height = ToInt32(bottom - top);
  Absorb(q, r);
  Absorb(q, n);
  return true;
}

// A background drawn as a left and a right piece with two middle pieces
// stacked between them; q becomes the union of the four.
bool JoinFramedMiddle(tRuleRect* q, tRuleRect* r, tRuleRect* n, tRuleRect* m, int32_t color) {
  const tRuleRect& bottomMiddle = n->y > m->y ? *n : *m;
  const tRuleRect& topMiddle = n->y > m->y ? *m : *n;
  const tRuleRect& left = q->x < r->x ? *q : *r;
  const tRuleRect& right = q->x < r->x ? *r : *q;
  const bool fits =
      topMiddle.y == left.y && topMiddle.y == right.y && std::llabs(topMiddle.x - left.Right()) <= 1 &&
      std::llabs(right.x - topMiddle.Right()) <= 1 && std::llabs(bottomMiddle.y - topMiddle.Bottom()) <= 1 &&
      right.color == color && topMiddle.color == color && bottomMiddle.color == color &&
      left.height == right.height && topMiddle.x == bottomMiddle.x && topMiddle.width == bottomMiddle.width;
  if (!fits) return false;
  const int32_t x = left.x;
  const int32_t y = std::min({left.y, right.y, topMiddle.y, bottomMiddle.y});
  const int64_t rightEdge = right.Right();
  const int64_t bottom = std::max({left.Bottom(), right.Bottom(), topMiddle.Bottom(), bottomMiddle.Bottom()});
  q->x = x;
  q->y = y;
  q->width = ToInt32(rightEdge - x);
  q->height = ToInt32(bottom - y);
  Absorb(q, r);
  Absorb(q, n);
  Absorb(q, m);
  return true;
}

}  // namespace

PageClass PDFObjectDomain::ClassifyPage() {
  PageClass result;
  const PDFImage* picture = nullptr;
  int pictures = 0;
  for (const std::unique_ptr<PDFObject>& child : objects) {
    const PDFObject* o = child.get();
    if (o == nullptr || o->removed) continue;
    if (o->GetType() != PDFOBJ_IMAGE) return result;  // anything but a picture: no scan
    picture = static_cast<const PDFImage*>(o);
    ++pictures;
  }
  if (pictures == 0) {
    result.empty = true;
    return result;
  }
  if (pictures > 1) return result;

  const IntRect pageBox{0, 0, pageWidth, pageHeight};
  IntRect shown;
  if (!IntersectRects(GetQuadBounds(picture->corners), pageBox, &shown)) return result;
  const double pageArea = static_cast<double>(pageWidth) * pageHeight;
  if (WidenedArea(shown) < kScannedCoverShare * pageArea) return result;
  result.scanned = true;
  const PDF_IMAGE_DATA* data = picture->GetData();
  result.markedScanned = data != nullptr && data->grey != 0;
  return result;
}

void PDFObjectDomain::ClipToPage(const IntRect& pageBox) {
  const double pageArea = WidenedArea(pageBox);
  for (const std::unique_ptr<PDFObject>& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed) continue;
    if (o->GetType() == PDFOBJ_TEXTRUN && static_cast<const PDFTextRun*>(o)->Length() == 0) continue;
    const IntRect box = ObjectBox(*o);
    IntRect shown;
    if (!IntersectRects(box, pageBox, &shown)) {
      o->Remove();
      continue;
    }
    const double visible = WidenedArea(shown);
    if (visible < kOffPageObjectShare * WidenedArea(box) && visible < kOffPagePageShare * pageArea)
      o->Remove();
  }
  Purge();
}

void PDFObjectDomain::RemoveInvisibleRects() {
  if (plainLayout) return;

  // White (or unpainted) rectangles in Darken mode change nothing.
  bool removedAny = false;
  for (const std::unique_ptr<PDFObject>& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed || o->GetType() != PDFOBJ_SHAPE) continue;
    const auto* shape = static_cast<const PDFShape*>(o);
    IntQuad rect;
    if (shape->GetRectangle(true, &rect) && PaintsWhiteOrNothing(*shape) &&
        shape->GetGraphicState()->blendMode == kBlendDarken) {
      o->Remove();
      removedAny = true;
    }
  }
  if (removedAny) Purge();

  // White rectangles with nothing painted under them. Each sweep removes at
  // least one shape, so the loop ends.
  do {
    removedAny = false;
    for (size_t i = 0; i < objects.size(); ++i) {
      PDFObject* o = objects[i].get();
      if (o == nullptr || o->removed || o->GetType() != PDFOBJ_SHAPE) continue;
      const auto* shape = static_cast<const PDFShape*>(o);
      if (shape->fillPattern != nullptr || shape->SegmentCount() != 1 ||
          shape->GetSegment(0).type != kSegRectangle || !PaintsWhiteOrNothing(*shape))
        continue;
      bool covers = false;
      for (size_t k = 0; k < i && !covers; ++k) {
        const PDFObject* under = objects[k].get();
        if (under == nullptr || under->removed || under->sequenceId > o->sequenceId) continue;
        IntRect box = under->bounds;
        if (under->GetType() == PDFOBJ_TEXTRUN) {
          const auto* run = static_cast<const PDFTextRun*>(under);
          if (run->IsBlank(false) || run->synthetic) continue;
          if (run->hasGlyphBox) box = GetQuadBounds(run->glyphBoxTwips);
        }
        covers = RectsOverlap(box, o->bounds);
      }
      if (!covers) {
        o->Remove();
        removedAny = true;
      }
    }
    if (removedAny) Purge();
  } while (removedAny);
}

void PDFObjectDomain::DetectShading(const IntRect& box) {
  if (shadingColor != kNoColorValue) return;
  SortBySequence();
  RuleRectList list;
  CollectRuleRects(&list, false, false, true);
  if (list.IsEmpty()) return;
  tRuleRect* q = list.head;
  const int32_t color = q->color;
  fillColor = color;

  // Pieces of colour C continuing q downwards at its x and width.
  for (tRuleRect* r = q->next; r != nullptr; r = r->next) {
    if (r->color != color) continue;
    if (r->x != q->x || r->width != q->width || std::llabs(r->y - q->Bottom()) > 1) break;
    q->height = ToInt32(r->Bottom() - q->y);
    Absorb(q, r);
  }
  ReleaseUsedFrameNodes(list);

  // Pieces of colour C lying inside q.
  for (tRuleRect* r = q->next; r != nullptr; r = r->next) {
    const bool inside =
        r->x >= q->x && r->y >= q->y && r->Right() <= q->Right() && r->Bottom() <= q->Bottom();
    if (r->color != color || !inside) break;
    Absorb(q, r);
  }
  ReleaseUsedFrameNodes(list);

  // Pieces of one row.
  tRuleRect* r = q->next;
  tRuleRect* n = r != nullptr ? r->next : nullptr;
  if (r != nullptr && n != nullptr && !JoinRowOfThree(q, r, n, color) && n->next != nullptr)
    JoinFramedMiddle(q, r, n, n->next, color);
  ReleaseUsedFrameNodes(list);

  // q shades the box when it fills it up to a few twips.
  const IntRect qBox{q->x, q->y, ToInt32(q->Right()), ToInt32(q->Bottom())};
  IntRect common;
  if (IntersectRects(qBox, box, &common) && static_cast<int64_t>(q->x) - box.left <= 3 &&
      static_cast<int64_t>(q->y) - box.top <= 3 && box.right - q->Right() <= 3 &&
      box.bottom - q->Bottom() <= 5) {
    q->used = true;
    ReleaseUsedFrameNodes(list);
    RemoveEmptyPaths();
    Purge();
    shadingColor = color;
  }
  FreeRuleRects(list);
}

void PDFObjectDomain::BringImagesToFront() {
  if (plainLayout) return;
  for (const std::unique_ptr<PDFObject>& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed || o->GetType() != PDFOBJ_IMAGE || o->inFront) continue;
    o->RecomputeBounds();
    o->sequenceId = ToInt32(static_cast<int64_t>(o->sequenceId) + kInFrontSequenceOffset);
    o->inFront = 1;
  }
}
