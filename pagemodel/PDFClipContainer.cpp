#include "pagemodel/PDFClipContainer.h"

#include <new>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"

PDFClipContainer::PDFClipContainer(PDFDocument* doc) : document(doc) {}

PDFClipContainer::~PDFClipContainer() { DeleteChildren(); }

PDFObject* PDFClipContainer::GetChildAt(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children[static_cast<size_t>(index)].get();
}

void PDFClipContainer::ReleaseReference() {
  --refCount;
  if (refCount <= 0) Remove();
}

bool PDFClipContainer::AddObject(std::unique_ptr<PDFObject>& object) {
  if (!object) return false;
  try {
    // Room grows in blocks of four.
    if (children.size() == children.capacity()) children.reserve((children.size() / 4 + 1) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (object->GetType() == PDFOBJ_SHAPE) signature ^= static_cast<const PDFShape&>(*object).pathSignature;
  children.push_back(std::move(object));
  return true;
}

void PDFClipContainer::Purge() {
  std::erase_if(children, [](const std::unique_ptr<PDFObject>& c) { return !c || c->removed; });
}

void PDFClipContainer::DeleteChildren() {
  children.clear();
  children.shrink_to_fit();
}

bool PDFClipContainer::IsEqual(const PDFObject& other) const {
  if (other.GetType() != PDFOBJ_CLIPCONTAINER) return false;
  const auto& o = static_cast<const PDFClipContainer&>(other);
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
    if (child->GetType() == PDFOBJ_DOMAIN) static_cast<PDFObjectDomain&>(*child).TransformObjects(pageMatrix);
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
      if (!child || child->prev != nullptr) continue;
      PDFObject* last = nullptr;
      for (const PDFObject* member = child.get(); member != nullptr; member = member->next) {
        std::unique_ptr<PDFObject> c = member->Clone();
        if (!c) return nullptr;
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
