// Chaining of alike stroked shapes: consecutive shapes that share every
// drawing property are linked so that the emission draws them as one path.
#include <cstdint>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"

namespace {

// The most path points one chain may hold; a shape that would take a chain
// past it starts a new one.
constexpr int64_t kMaxChainPoints = 8000;

// Whether s may be drawn as a continuation of q: q is no fill, and both are
// painted and styled exactly alike without a fill picture.
bool DrawnAlike(const PDFShape& q, const PDFShape& s) {
  if (q.IsFilled()) return false;
  if (q.paintOp != s.paintOp || q.strokeWidth != s.strokeWidth) return false;
  if (q.fillOpacity != s.fillOpacity || q.strokeOpacity != s.strokeOpacity) return false;
  if (q.fillColor != s.fillColor || q.strokeColor != s.strokeColor) return false;
  if (q.fillPattern != nullptr || s.fillPattern != nullptr) return false;
  const PDFGraphicState* qs = q.GetGraphicState();
  const PDFGraphicState* ss = s.GetGraphicState();
  if (qs == nullptr || ss == nullptr) return qs == ss;
  return *qs == *ss;
}

}  // namespace

void PDFObjectDomain::ChainSimilarShapes() {
  if (!chainShapes) return;
  PDFShape* q = nullptr;  // the previous shape of the current run
  int64_t n = 0;          // points in q's chain
  for (auto& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed) continue;
    if (o->GetType() != PDFOBJ_SHAPE) {
      if (o->GetType() == PDFOBJ_DOMAIN) static_cast<PDFObjectDomain*>(o)->ChainSimilarShapes();
      q = nullptr;
      n = 0;
      continue;
    }
    auto* s = static_cast<PDFShape*>(o);
    const int64_t points = s->CountPathPoints();
    if (q != nullptr && DrawnAlike(*q, *s) && n + points <= kMaxChainPoints) {
      q->next = s;
      s->prev = q;
      n += points;
    } else {
      n = points;
    }
    q = s;
  }
}
