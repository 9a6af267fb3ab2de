/*
 * Holds the paths and text clips of one clip and boils them down to fewer children before use.
 * AddObject takes children over, and ReduceClipPaths then drops redundant rectangles and
 * intersects the remaining paths pair by pair as polygons. While it runs, dropped children are
 * left as null slots so that indices stay valid, and Purge closes the gaps between the steps.
 * After a reduction, no children with emptyClip 0 means nothing is clipped, while emptyClip 1
 * means nothing stays visible.
 */
#include "pagemodel/PDFClipContainer.h"

#include <algorithm>
#include <new>
#include <optional>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/ShapePolygons.h"
#include "platform/polyclip/PolygonSet.h"

PDFClipContainer::PDFClipContainer(PDFDocument* doc) : PDFObject(PDFOBJ_CLIPCONTAINER), document(doc) {}

PDFClipContainer::~PDFClipContainer() { DeleteChildren(); }

PDFObject* PDFClipContainer::GetChildAt(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children[static_cast<size_t>(index)].get();
}

void PDFClipContainer::ReleaseReference() {
  --refCount;
  if (refCount <= 0) Remove();
}

bool PDFClipContainer::Reserve(int32_t count) {
  if (count <= static_cast<int32_t>(children.capacity())) return true;
  // Rounds up to a multiple of four: 4 stays 4, 5 becomes 8. The sum is taken in 64 bits so that
  // it cannot overflow.
  const int64_t rounded = (static_cast<int64_t>(count) + 3) / 4 * 4;
  try {
    children.reserve(static_cast<size_t>(rounded));
  } catch (const std::exception&) {
    // Catches both a failed allocation and a size beyond the vector's maximum; reserve leaves the
    // children untouched in either case.
    return false;
  }
  return true;
}

bool PDFClipContainer::AddObject(std::unique_ptr<PDFObject>& object) {
  if (!object) return false;
  // Room is made before the object is moved, so push_back has nothing to allocate and a failure
  // leaves ownership with the caller.
  if (!Reserve(ChildCount() + 1)) return false;
  if (object->GetType() == PDFOBJ_SHAPE) signature ^= static_cast<const PDFShape&>(*object).pathSignature;
  children.push_back(std::move(object));
  return true;
}

void PDFClipContainer::Purge() {
  // Shifts the later children down, so an index or iterator taken before this call must not be
  // used after it.
  std::erase_if(children, [](const std::unique_ptr<PDFObject>& c) { return !c || c->removed; });
}

void PDFClipContainer::DeleteChildren() {
  children.clear();
  children.shrink_to_fit();
}

bool PDFClipContainer::IsEqual(const PDFObject& other) const {
  if (other.GetType() != PDFOBJ_CLIPCONTAINER) return false;
  const auto& o = static_cast<const PDFClipContainer&>(other);
  // The signature is a cheap way to rule out a difference; equality is settled by the children.
  // They are compared slot by slot, so the same clips in another order are unequal, and so is a
  // null slot on either side.
  if (o.signature != signature || o.ChildCount() != ChildCount()) return false;
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i] || !o.children[i] || !children[i]->IsEqual(*o.children[i])) return false;
  }
  return true;
}

void PDFClipContainer::Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) {
  for (auto& child : children) {
    if (!child) continue;
    child->Transform(pageMatrix, scale);
    if (child->GetType() == PDFOBJ_DOMAIN) {
      auto& domain = static_cast<PDFObjectDomain&>(*child);
      domain.TransformObjects(pageMatrix);
      // The box is fitted after the domain's objects have moved, since it is derived from them.
      domain.FitToContent(true);
    }
  }
}

std::unique_ptr<PDFObject> PDFClipContainer::Clone() const {
  try {
    auto copy = std::make_unique<PDFClipContainer>(document);
    copy->CopyObjectState(*this);
    copy->signature = signature;
    copy->emptyClip = emptyClip;
    copy->children.reserve(children.capacity());
    for (const auto& child : children) {
      // A chain is copied whole from its head, so members with a predecessor are skipped here;
      // copying them again would double them. Members of a chain end up next to each other in the
      // copy.
      if (!child || child->prev != nullptr) continue;
      PDFObject* last = nullptr;
      for (const PDFObject* member = child.get(); member != nullptr; member = member->next) {
        std::unique_ptr<PDFObject> c = member->Clone();
        // Gives up the whole copy rather than return a clip with a part missing, which would clip
        // less than this one.
        if (!c) return nullptr;
        // The links are rebuilt between the copies, because the originals point at members of this
        // container.
        if (last != nullptr) {
          last->next = c.get();
          c->prev = last;
        }
        last = c.get();
        if (c->GetType() == PDFOBJ_SHAPE) copy->signature ^= static_cast<const PDFShape&>(*c).pathSignature;
        copy->children.push_back(std::move(c));
      }
    }
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

PDFShape* AsShape(const std::unique_ptr<PDFObject>& child) {
  return child && child->GetType() == PDFOBJ_SHAPE ? static_cast<PDFShape*>(child.get()) : nullptr;
}

IntPoint PointAt(const tPathSegment& s, int i, bool twips) {
  return twips ? s.twipsPoints[i] : IntPoint{s.fixedPoints[i].h, s.fixedPoints[i].v};
}

// An even-odd path made of one rectangle drawn twice encloses nothing.
bool IsCancelledRectangle(const PDFShape& shape, bool twips) {
  if (shape.paintOp != kPaintFillEvenOdd || shape.SegmentCount() != 2) return false;
  const tPathSegment& a = shape.GetSegment(0);
  const tPathSegment& b = shape.GetSegment(1);
  if (a.type != kSegRectangle || b.type != kSegRectangle) return false;
  // Corners are compared in drawing order, so the same rectangle begun at another corner does not
  // match.
  for (int i = 0; i < 4; ++i)
    if (!(PointAt(a, i, twips) == PointAt(b, i, twips))) return false;
  return true;
}

}  // namespace

void PDFClipContainer::ReduceClipPaths(const std::array<int32_t, 4>& box, bool twips) {
  Purge();

  if (ChildCount() == 1) {
    const PDFShape* only = AsShape(children[0]);
    if (only != nullptr && IsCancelledRectangle(*only, twips)) {
      children[0]->Remove();
      Purge();
      emptyClip = 1;
      return;
    }
  }

  // A rectangle that holds another clip path or text clip clips nothing
  // more than that one.
  if (ChildCount() > 1) {
    // Of two equal rectangles the earlier one goes and the later one stays: its slot is null by
    // the time the later one is tested, and null slots are skipped.
    for (size_t i = 0; i < children.size(); ++i) {
      const PDFShape* rect = AsShape(children[i]);
      IntQuad r;
      if (rect == nullptr || !rect->GetRectangle(twips, &r)) continue;
      for (size_t j = 0; j < children.size(); ++j) {
        if (j == i || !children[j]) continue;
        PDFObject& other = *children[j];
        bool within = false;
        if (other.GetType() == PDFOBJ_SHAPE) {
          within = static_cast<const PDFShape&>(other).IsPathWithin(r, twips);
        } else if (other.GetType() == PDFOBJ_DOMAIN) {
          auto& domain = static_cast<PDFObjectDomain&>(other);
          // The corners are read right after this, so they are first brought in line with the
          // text.
          domain.FitToContent(true);
          within = std::all_of(domain.corners.begin(), domain.corners.end(),
                               [&](IntPoint p) { return IsPointInQuad(r, p, 2); });
        }
        if (within) {
          children[i].reset();
          break;
        }
      }
    }
    Purge();
  }

  // An axis-parallel rectangle that reaches the page box on every side
  // clips nothing away.
  for (auto& child : children) {
    const PDFShape* rect = AsShape(child);
    IntQuad r;
    if (rect == nullptr || rect->removed || !rect->GetRectangle(twips, &r)) continue;
    // Tests one edge for being horizontal or vertical. A tilted rectangle is kept, since its
    // bounding box could cover the page while its corners cut into it.
    if (r[0].x != r[1].x && r[0].y != r[1].y) continue;
    int32_t minX = r[0].x, maxX = r[0].x, minY = r[0].y, maxY = r[0].y;
    for (const IntPoint& p : r) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    // With a box of {0, 792, 612, 0}, a rectangle from (0, 0) to (612, 792) or larger is dropped.
    if (minX <= box[0] && maxX >= box[2] && minY <= box[3] && maxY >= box[1]) child.reset();
  }
  Purge();

  // The clip paths intersected into the first one.
  if (ChildCount() < 2) return;
  PDFShape* first = AsShape(children[0]);
  if (first == nullptr || first->removed) return;
  polyclip::PolygonSet p;
  if (!ToPolygons(*first, p, twips, false)) return;
  // Here p is the polygon form of the first clip path. Each full round removes one of the two
  // paths compared, so the loop ends with one path left.
  for (;;) {
    size_t a = 0;
    while (a < children.size() && !AsShape(children[a])) ++a;
    size_t b = a + 1;
    while (b < children.size() && !AsShape(children[b])) ++b;
    if (a >= children.size() || b >= children.size()) return;
    polyclip::PolygonSet q;
    if (!ToPolygons(*AsShape(children[b]), q, twips, false)) return;
    std::optional<polyclip::PolygonSet> r = polyclip::Intersect(p, q);
    // Stopping here loses nothing: earlier results are already written back to the first path, and
    // the path at b is still in place.
    if (!r) return;
    if (PolygonsEqual(*r, p)) {
      children[b].reset();  // B adds nothing
    } else if (PolygonsEqual(*r, q)) {
      // The path at b lies inside the other, so it is kept as drawn instead of being rebuilt from
      // polygons, and p moves over to it.
      p = std::move(q);  // A adds nothing
      children[a].reset();
    } else {
      p = std::move(*r);
      FromPolygons(*AsShape(children[a]), p, twips);
      children[b].reset();
    }
    // Paths with no common area hide everything, so the text clips go as well.
    if (p.Empty()) {
      emptyClip = 1;
      DeleteChildren();
      return;
    }
    Purge();
  }
}
