#include "pagemodel/RuleRects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"

namespace {

// Sides up to this length (twips) count as thin, heights up to it as low.
constexpr int32_t kThinLimit = 150;
// Pieces of one line at most this far apart (twips) are joined.
constexpr int64_t kJoinGap = 3;

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void Unlink(RuleRectList& list, tRuleRect* r) {
  if (r->prev) r->prev->next = r->next;
  else list.head = r->next;
  if (r->next) r->next->prev = r->prev;
  else list.tail = r->prev;
  r->prev = r->next = nullptr;
}

}  // namespace

RuleRectList::~RuleRectList() { FreeRuleRects(*this); }

std::unique_ptr<tRuleRect> NewFillRuleRect(const IntQuad& points, int32_t color, int32_t sequenceId) {
  const IntRect box = GetQuadBounds(points);
  auto r = std::make_unique<tRuleRect>();
  r->color = color;
  r->sequenceId = sequenceId;
  r->x = box.left;
  r->y = box.top;
  r->width = std::max<int32_t>(1, Clamp32(static_cast<int64_t>(box.right) - box.left));
  r->height = std::max<int32_t>(1, Clamp32(static_cast<int64_t>(box.bottom) - box.top));
  return r;
}

std::unique_ptr<tRuleRect> NewLineRuleRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, tRuleRectSegment segment,
                                           int32_t color, int32_t w, int32_t sequenceId) {
  if (x1 != x2 && y1 != y2) return nullptr;
  auto r = std::make_unique<tRuleRect>();
  r->color = color;
  r->sequenceId = sequenceId;
  r->segments.push_back(segment);
  if (x1 == x2) {
    r->x = Clamp32(static_cast<int64_t>(x1) - w / 2);
    r->width = w;
    r->y = std::min(y1, y2);
    r->height = Clamp32(std::llabs(static_cast<int64_t>(y2) - y1));
  } else {
    r->y = Clamp32(static_cast<int64_t>(y1) - w / 2);
    r->height = w;
    r->x = std::min(x1, x2);
    r->width = Clamp32(std::llabs(static_cast<int64_t>(x2) - x1));
  }
  if (r->width <= 0) r->width = 1;
  if (r->height <= 0) r->height = 1;
  return r;
}

void AppendRuleRect(RuleRectList& list, std::unique_ptr<tRuleRect> record) {
  if (!record) return;
  tRuleRect* r = record.release();
  r->prev = list.tail;
  r->next = nullptr;
  if (list.tail) list.tail->next = r;
  else list.head = r;
  list.tail = r;
}

void FreeRuleRects(RuleRectList& list) {
  for (tRuleRect* r = list.head; r != nullptr;) {
    tRuleRect* next = r->next;
    delete r;
    r = next;
  }
  list.head = list.tail = nullptr;
}

void ReleaseUsedFrameNodes(RuleRectList& list) {
  for (tRuleRect* r = list.head; r != nullptr;) {
    tRuleRect* next = r->next;
    if (r->used) {
      for (const tRuleRectSegment& s : r->segments)
        if (s.shape != nullptr) s.shape->NeutralizeSegment(s.index);
      Unlink(list, r);
      delete r;
    }
    r = next;
  }
}

void PDFShape::NeutralizeSegment(int32_t index) {
  if (index < 0 || index >= SegmentCount()) return;
  tPathSegment& s = segments[static_cast<size_t>(index)];
  if (s.type != kSegLineTo && s.type != kSegRectangle) return;
  s.type = kSegMoveTo;
  s.pointCount = 1;
}

std::vector<tRuleRect*> SortRuleRects(const RuleRectList& list, bool byRow) {
  std::vector<tRuleRect*> out;
  for (tRuleRect* r = list.head; r != nullptr; r = r->next) out.push_back(r);
  // Stable, so that list order decides between equal positions.
  std::stable_sort(out.begin(), out.end(), [byRow](const tRuleRect* a, const tRuleRect* b) {
    if (byRow) return a->y != b->y ? a->y < b->y : a->x < b->x;
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  });
  return out;
}

void JoinCollinearRuleRects(RuleRectList& list) {
  for (const bool byRow : {true, false}) {
    bool joined = true;
    while (joined) {
      joined = false;
      const std::vector<tRuleRect*> sorted = SortRuleRects(list, byRow);
      for (size_t i = 0; i < sorted.size(); ++i) {
        tRuleRect* p = sorted[i];
        if (p->used) continue;
        for (size_t k = i + 1; k < sorted.size(); ++k) {
          tRuleRect* s = sorted[k];
          if (s->used) continue;
          if (byRow ? s->y != p->y : s->x != p->x) break;
          const int64_t pStart = byRow ? p->x : p->y;
          const int64_t pEnd = byRow ? p->Right() : p->Bottom();
          const int64_t sStart = byRow ? s->x : s->y;
          const int64_t sEnd = byRow ? s->Right() : s->Bottom();
          if (sStart > pEnd + kJoinGap) break;
          const bool sameThickness = byRow ? s->height == p->height : s->width == p->width;
          if (!sameThickness || sStart < pStart || s->color != p->color) continue;
          const int32_t extent = Clamp32(std::max(pEnd, sEnd) - pStart);
          (byRow ? p->width : p->height) = std::max<int32_t>(1, extent);
          p->segments.insert(p->segments.end(), s->segments.begin(), s->segments.end());
          s->segments.clear();
          s->used = true;
          joined = true;
        }
      }
    }
  }
}

void PDFObjectDomain::CollectRuleRects(RuleRectList* out, bool thinOnly, bool lowOnly, bool ownOnly) const {
  if (out == nullptr) return;
  FreeRuleRects(*out);
  const double domainScale = scale > 0 ? scale : 1.0;

  auto collect = [&](const PDFObjectDomain& domain) {
    for (const auto& child : domain.objects) {
      if (!child || child->removed || child->GetType() != PDFOBJ_SHAPE) continue;
      auto& shape = static_cast<PDFShape&>(*child);
      if (shape.fillPattern != nullptr || shape.SegmentCount() == 0) continue;
      const bool stroked = shape.IsStroked();
      const bool filled = shape.IsFilled();
      if (stroked) {
        PDFGraphicState state = shape.graphicState;
        if (GetLineDashStyle(&state) != 0) continue;
      }
      const int32_t w = static_cast<int32_t>(std::lround(shape.strokeWidth * domainScale / 635.0));
      const std::vector<tPathSegment>& segs = shape.Segments();

      // Only straight, axis-parallel geometry makes ruling rectangles.
      bool qualifies = true;
      IntPoint current{};
      bool hasCurrent = false;
      for (const tPathSegment& s : segs) {
        if (s.type == kSegMoveTo) {
          current = s.twipsPoints[0];
          hasCurrent = true;
        } else if (s.type == kSegLineTo) {
          if (stroked && hasCurrent && current.x != s.twipsPoints[0].x && current.y != s.twipsPoints[0].y)
            qualifies = false;
          current = s.twipsPoints[0];
          hasCurrent = true;
        } else if (s.type == kSegRectangle) {
          IntQuad q{s.twipsPoints[0], s.twipsPoints[1], s.twipsPoints[2], s.twipsPoints[3]};
          const bool horizontalFirst = q[1].y == q[0].y && q[2].x == q[1].x && q[3].y == q[2].y && q[3].x == q[0].x;
          const bool verticalFirst = q[1].x == q[0].x && q[2].y == q[1].y && q[3].x == q[2].x && q[3].y == q[0].y;
          if (!horizontalFirst && !verticalFirst) qualifies = false;
        } else if (s.type != kSegClosePath) {
          qualifies = false;
        }
        if (!qualifies) break;
      }
      if (!qualifies) continue;

      IntPoint figureStart{};
      hasCurrent = false;
      for (size_t i = 0; i < segs.size(); ++i) {
        const tPathSegment& s = segs[i];
        const tRuleRectSegment ref{&shape, static_cast<int32_t>(i)};
        switch (s.type) {
          case kSegMoveTo:
            current = figureStart = s.twipsPoints[0];
            hasCurrent = true;
            break;
          case kSegLineTo: {
            const IntPoint p = s.twipsPoints[0];
            const bool single = current == figureStart && i + 1 == segs.size();
            if (hasCurrent && stroked && (!lowOnly || single))
              AppendRuleRect(*out, NewLineRuleRect(current.x, current.y, p.x, p.y, ref, shape.strokeColor, w,
                                                   shape.sequenceId));
            current = p;
            hasCurrent = true;
            break;
          }
          case kSegRectangle: {
            const IntQuad q{s.twipsPoints[0], s.twipsPoints[1], s.twipsPoints[2], s.twipsPoints[3]};
            if (filled) {
              auto r = NewFillRuleRect(q, shape.fillColor, shape.sequenceId);
              r->segments.push_back(ref);
              AppendRuleRect(*out, std::move(r));
            }
            if (stroked && !lowOnly) {
              for (int e = 0; e < 4; ++e) {
                const IntPoint a = q[static_cast<size_t>(e)];
                const IntPoint b = q[static_cast<size_t>((e + 1) % 4)];
                AppendRuleRect(*out, NewLineRuleRect(a.x, a.y, b.x, b.y, ref, shape.strokeColor, w, shape.sequenceId));
              }
            }
            current = figureStart = q[0];
            hasCurrent = true;
            break;
          }
          case kSegClosePath:
            if (hasCurrent && stroked)
              AppendRuleRect(*out, NewLineRuleRect(current.x, current.y, figureStart.x, figureStart.y, ref,
                                                   shape.strokeColor, w, shape.sequenceId));
            current = figureStart;
            break;
          default:
            break;
        }
      }
    }
  };

  if (!ownOnly && root != nullptr && root != this) collect(*root);
  collect(*this);

  int32_t index = 0;
  for (tRuleRect* r = out->head; r != nullptr; r = r->next) {
    r->index = index++;
    // The filter: records too high (lowOnly) or too thick both ways
    // (thinOnly) are rejected but stay in the list without segments.
    const int64_t wScaled = static_cast<int64_t>(r->width / domainScale);
    const int64_t hScaled = static_cast<int64_t>(r->height / domainScale);
    bool reject = false;
    if (lowOnly && hScaled > kThinLimit) reject = true;
    if (thinOnly && wScaled > kThinLimit && hScaled > kThinLimit) reject = true;
    if (reject) {
      r->used = true;
      r->segments.clear();
    }
  }
}
