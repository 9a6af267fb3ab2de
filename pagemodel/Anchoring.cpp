// Anchoring of pictures, drawings and text boxes to the lines of the page's
// flow block, so that they move with the text the word processor re-flows,
// and the repair of the drawing order that anchoring would break.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "pagemodel/DecomposeMatrix.h"
#include "pagemodel/FlowingLineDesc.h"
#include "pagemodel/FlowingLines.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// A box of the given size centred on (cx, cy).
IntRect CentredBox(int32_t cx, int32_t cy, int32_t width, int32_t height) {
  return {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
}

IntRect ShapeAnchorBox(const PDFShape& shape) {
  IntRect box = IntRect::Empty();
  if (!shape.IsFilled() && !shape.IsStroked()) return box;
  for (const PDFObject* o = &shape; o != nullptr; o = o->next) {
    if (o->GetType() != PDFOBJ_SHAPE) break;
    const auto& s = static_cast<const PDFShape&>(*o);
    IntRect b;
    if (s.SegmentCount() > 0 && s.GetSubpathBounds(s.SegmentCount(), 0, &b, true)) {
      box.Widen({b.left, b.top});
      box.Widen({b.right, b.bottom});
    }
  }
  return box;
}

IntRect ImageAnchorBox(const PDFImage& image) {
  const IntQuad& c = image.corners;
  int32_t width = PointDistance(c[2], c[3]);
  int32_t height = PointDistance(c[0], c[3]);
  DecomposedMatrix parts;
  DecomposeMatrix(image.matrix.a, image.matrix.b, image.matrix.c, image.matrix.d, &parts);
  if (IsSidewaysAngle(parts.angle)) std::swap(width, height);
  return CentredBox(Midpoint(c[0].x, c[2].x), Midpoint(c[0].y, c[2].y), width, height);
}

IntRect FreeRunAnchorBox(const PDFTextRun& run) {
  if (!run.attributes.freeStanding) return IntRect::Empty();
  if (run.orientation == kTextHorizontal) {
    const PDFTextRun::ChainRange r = PDFTextRun::GetChainBounds(&run, true);
    return {r.minX, r.minY, r.maxX, r.maxY};
  }
  const PDFTextRun::ChainGeometry g = PDFTextRun::GetChainGeometry(&run);
  int32_t width = g.length;
  int32_t height = g.height;
  if (IsSidewaysAngle(run.rotation)) std::swap(width, height);
  return CentredBox(g.midpoint.x, g.midpoint.y, width, height);
}

bool IsShapeOrPicture(const PDFObject& o) { return o.GetType() == PDFOBJ_SHAPE || o.GetType() == PDFOBJ_IMAGE; }

void SortAnchoredBySequence(std::vector<PDFObject*>& list) { std::stable_sort(list.begin(), list.end(), SequenceIdLess{}); }

// Moves objects of later lists to the first earlier list holding an object
// drawn no earlier that overlaps them, until nothing moves. An object only
// ever moves to an earlier list, so the repair ends.
void RepairDrawingOrder(const std::vector<PDFTextRun*>& runs) {
  bool moved = true;
  while (moved) {
    moved = false;
    for (size_t i = runs.size(); i-- > 1;) {
      std::vector<PDFObject*>& list = runs[i]->anchoredObjects;
      for (PDFObject*& o : list) {
        if (o == nullptr || o->anchorBox.IsEmptyBox()) continue;
        PDFTextRun* target = nullptr;
        for (size_t j = 0; j < i && target == nullptr; ++j)
          for (const PDFObject* e : runs[j]->anchoredObjects)
            if (e != nullptr && !e->anchorBox.IsEmptyBox() && e->sequenceId >= o->sequenceId &&
                RectsOverlap(e->anchorBox, o->anchorBox)) {
              target = runs[j];
              break;
            }
        if (target == nullptr) continue;
        target->anchoredObjects.push_back(o);
        o = nullptr;
        moved = true;
      }
      list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    }
  }
}

}  // namespace

void GetAnchorBox(PDFObjectDomain* /*page*/, PDFObject* object) {
  if (object == nullptr) return;
  switch (object->GetType()) {
    case PDFOBJ_SHAPE:
      object->anchorBox = ShapeAnchorBox(static_cast<const PDFShape&>(*object));
      break;
    case PDFOBJ_IMAGE:
      object->anchorBox = ImageAnchorBox(static_cast<const PDFImage&>(*object));
      break;
    case PDFOBJ_TEXTRUN:
      object->anchorBox = FreeRunAnchorBox(static_cast<const PDFTextRun&>(*object));
      break;
    case PDFOBJ_DOMAIN: {
      auto& domain = static_cast<PDFObjectDomain&>(*object);
      domain.FitToContent(true);
      const IntQuad& c = domain.corners;
      object->anchorBox = {c[0].x, c[0].y, c[1].x, c[2].y};
      break;
    }
    default:
      object->anchorBox = IntRect::Empty();
      break;
  }
}

void PDFObjectDomain::AnchorObjectsToFlow() {
  PDFObjectDomain* flow = nullptr;
  for (auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN &&
        static_cast<PDFObjectDomain&>(*child).flowBlock) {
      flow = static_cast<PDFObjectDomain*>(child.get());
      break;
    }
  if (flow == nullptr || !flow->HasAllLineDescs()) return;

  for (auto& child : objects)
    if (child && !child->removed) GetAnchorBox(this, child.get());

  // The flow's line heads in child order, before any anchor run is added.
  std::vector<PDFTextRun*> lines;
  for (auto& child : flow->objects)
    if (child && !child->removed && child->prev == nullptr && child->GetType() == PDFOBJ_TEXTRUN &&
        static_cast<PDFTextRun&>(*child).lineDesc)
      lines.push_back(static_cast<PDFTextRun*>(child.get()));

  for (auto& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed || o->inFront || o == flow) continue;
    const PDFObjectType type = o->GetType();
    if (type != PDFOBJ_SHAPE && type != PDFOBJ_IMAGE && type != PDFOBJ_DOMAIN) continue;
    if (o->anchorBox.IsEmptyBox()) continue;
    PDFTextRun* line = nullptr;
    for (PDFTextRun* head : lines)
      if (head->lineDesc->top <= o->anchorBox.top) line = head;
    if (line == nullptr) continue;
    PDFTextRun* last = PDFTextRun::ChainTail(line);
    PDFTextRun* holder = last;
    if (last->Length() > 0) {
      const FLOWING_LINE_DESC& d = *line->lineDesc;
      std::unique_ptr<PDFTextRun> anchor =
          MakeEmptyLineRun(*line, d.right, d.top, d.right, d.bottom, d.pdfBaseline, last->size);
      if (!anchor) continue;  // no memory for the anchor run: left unanchored
      // A member of the line's chain, not a line of its own.
      anchor->lineDesc.reset();
      holder = anchor.get();
      last->next = holder;
      holder->prev = last;
      if (!flow->AddObject(anchor)) {
        last->next = nullptr;
        continue;
      }
    }
    holder->anchoredObjects.push_back(o);
    o->anchored = 1;
  }

  // No chain of the page holds an anchored object after its head.
  for (auto& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o == flow || !o->anchored || o->prev == nullptr) continue;
    o->prev->next = nullptr;
    o->prev = nullptr;
  }

  flow->SortReadingOrder();
  flow->GroupChains();
  for (auto& child : flow->objects)
    if (child && child->GetType() == PDFOBJ_TEXTRUN) SortAnchoredBySequence(static_cast<PDFTextRun&>(*child).anchoredObjects);

  // Objects drawn with the page rather than in a line, collected so that an
  // anchored object overlapping one of them drawn later falls back to them.
  PDFTextRun unanchored;
  for (auto& child : objects) {
    PDFObject* o = child.get();
    if (o == nullptr || o->removed || o->anchored) continue;
    const bool freeRun =
        o->GetType() == PDFOBJ_TEXTRUN && static_cast<const PDFTextRun&>(*o).attributes.freeStanding;
    if (IsShapeOrPicture(*o) || freeRun) unanchored.anchoredObjects.push_back(o);
  }
  std::vector<PDFTextRun*> runs;
  if (!unanchored.anchoredObjects.empty()) runs.push_back(&unanchored);
  for (auto& child : flow->objects)
    if (child && child->GetType() == PDFOBJ_TEXTRUN && !static_cast<PDFTextRun&>(*child).anchoredObjects.empty())
      runs.push_back(static_cast<PDFTextRun*>(child.get()));

  RepairDrawingOrder(runs);
  for (PDFTextRun* r : runs) SortAnchoredBySequence(r->anchoredObjects);
  for (PDFObject* o : unanchored.anchoredObjects) o->anchored = 0;
  unanchored.anchoredObjects.clear();
}
