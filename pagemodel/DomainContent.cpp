// Content bounds, fitting a domain to its content and relisting children
// chain by chain.
#include "pagemodel/PDFObjectDomain.h"

#include <algorithm>
#include <vector>

#include "pagemodel/ObjectIndex.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// The content box grows 5 twips to the right of the rightmost object, so
// that Word does not wrap a line that ends exactly at the box edge.
constexpr int32_t kRightSlack = 5;

void AddBox(IntRect* box, const IntRect& r) {
  if (r.IsEmptyBox()) return;
  box->left = std::min(box->left, r.left);
  box->top = std::min(box->top, r.top);
  box->bottom = std::max(box->bottom, r.bottom);
  const int64_t right = static_cast<int64_t>(r.right) + kRightSlack;
  box->right = std::max<int32_t>(box->right, static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)));
}

IntRect Union(const IntRect& a, const IntRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

IntRect RunBox(const PDFTextRun& run) {
  return run.hasGlyphBox ? GetQuadBounds(run.glyphBoxTwips) : GetQuadBounds(run.corners);
}

}  // namespace

void PDFObjectDomain::GetContentBounds(bool useLineBoxes, IntRect* box) const {
  if (removed || box == nullptr) return;
  const bool allLineDescs = HasAllLineDescs();
  for (const auto& child : objects) {
    if (!child || child->removed) continue;
    switch (child->GetType()) {
      case PDFOBJ_DOMAIN:
        static_cast<const PDFObjectDomain&>(*child).GetContentBounds(useLineBoxes, box);
        break;
      case PDFOBJ_TEXTRUN: {
        const auto& run = static_cast<const PDFTextRun&>(*child);
        if (allLineDescs) {
          if (!useLineBoxes) {
            AddBox(box, RunBox(run));
          } else if (run.prev == nullptr && run.lineDesc) {
            const FLOWING_LINE_DESC& d = *run.lineDesc;
            AddBox(box, IntRect{d.left, d.top, d.right, d.bottom});
          }
        } else if (useLineBoxes) {
          IntRect r = GetQuadBounds(run.corners);
          if (run.hasLineBox) r = Union(r, GetQuadBounds(run.lineBox));
          AddBox(box, r);
        } else {
          AddBox(box, RunBox(run));
        }
        break;
      }
      case PDFOBJ_TABLE:
        // A table spans its cells; its corners hold that extent.
        AddBox(box, GetQuadBounds(child->corners));
        break;
      case PDFOBJ_SHAPE:
      case PDFOBJ_IMAGE:
        if (continuousOrder) AddBox(box, GetQuadBounds(child->corners));
        break;
      default:
        break;
    }
  }
}

void PDFObjectDomain::FitToContent(bool useLineBoxes) {
  if (isTextBox) return;
  IntRect box = IntRect::Empty();
  GetContentBounds(useLineBoxes, &box);
  if (box.left < box.right) {
    corners = {IntPoint{box.left, box.top}, IntPoint{box.right, box.top}, IntPoint{box.right, box.bottom},
               IntPoint{box.left, box.bottom}};
  }
  UpdateBounds(pageWidth, pageHeight);
}

void PDFObjectDomain::GroupChains() {
  Purge();
  const ObjectIndex indexOf(objects);
  std::vector<std::unique_ptr<PDFObject>> relisted;
  relisted.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i] || objects[i]->prev != nullptr) continue;
    // Chains stay within their domain; a run reached twice (a damaged
    // chain) or lying elsewhere is skipped here.
    for (PDFObject* o = objects[i].get(); o != nullptr; o = o->next) {
      const size_t at = indexOf.Find(o);
      if (at == ObjectIndex::kNone || !objects[at]) break;
      relisted.push_back(std::move(objects[at]));
    }
  }
  // Whatever no head reached keeps its order at the end rather than being
  // lost.
  for (auto& child : objects)
    if (child) relisted.push_back(std::move(child));
  objects = std::move(relisted);
}

void PDFObjectDomain::MoveObjectsFrom(PDFObjectDomain& source) {
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    PDFObject* o = source.GetObjectAt(i);
    if (o == nullptr) continue;
    if (o->GetType() == PDFOBJ_TEXTRUN && !static_cast<PDFTextRun*>(o)->attributes.freeStanding) continue;
    std::unique_ptr<PDFObject> moved = source.DetachObjectAt(i);
    if (!AddObject(moved)) continue;  // dropped with `moved`
  }
  source.Purge();
}

bool PDFObjectDomain::HasAllLineDescs() const {
  for (const auto& child : objects) {
    if (!child || child->removed || child->prev != nullptr || child->GetType() != PDFOBJ_TEXTRUN) continue;
    if (!static_cast<const PDFTextRun&>(*child).lineDesc) return false;
  }
  return true;
}
