/*
 * Owns page objects in an ordered array and carries them through mapping, culling, moving and
 * copying. TransformObjects numbers and maps the children, culling flags those off the page, and
 * Purge then deletes them and closes the gaps. Array entries may be null after a detach, so loops
 * over children must test for that. Chains are raw pointers between children and are independent
 * of array order, so copying has to rebuild them. Allocation failures are reported through false
 * or null results.
 */
#include "pagemodel/PDFObjectDomain.h"

#include <atomic>
#include <cstring>
#include <new>

void tLink::SetTarget(std::string_view text) {
  // The old buffer is freed by this assignment, so text must not view the current target, and
  // pointers obtained from Target() earlier become invalid.
  target = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(target.get(), text.data(), text.size());
  target[text.size()] = '\0';
}

int32_t NextDomainColor() {
  // A diagnostic colour that tells domains apart; shared by all
  // conversions, which only changes which colour a domain gets.
  static std::atomic<uint32_t> counter{0};
  static constexpr int32_t kColors[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0};
  // The counter wraps at a multiple of 8, so the colour cycle continues without a jump. A count of
  // 9 gives entry 1.
  return kColors[counter.fetch_add(1, std::memory_order_relaxed) % 8];
}

PDFObjectDomain::PDFObjectDomain() : PDFObjectDomain(PDFOBJ_DOMAIN) {}

PDFObjectDomain::PDFObjectDomain(PDFObjectType type) : PDFObject(type) { fillColor = NextDomainColor(); }

PDFObjectDomain::~PDFObjectDomain() { Clear(); }

bool PDFObjectDomain::Reserve(int32_t n) {
  if (n <= GetCapacity()) return true;
  // Doubling in 64 bits cannot overflow for a large n. With a capacity of 4 and n = 9, the result
  // is 16.
  int64_t capacity = GetCapacity() == 0 ? 1 : GetCapacity();
  while (capacity < n) capacity *= 2;
  try {
    objects.reserve(static_cast<size_t>(capacity));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool PDFObjectDomain::AddObject(std::unique_ptr<PDFObject>& object) {
  if (!object) return false;
  // Room is made before ownership moves, so the push_back below cannot reallocate and fail after
  // the caller has given up the object.
  if (!Reserve(GetCount() + 1)) return false;
  object->parent = this;
  objects.push_back(std::move(object));
  return true;
}

PDFObject* PDFObjectDomain::GetObjectAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return objects[static_cast<size_t>(index)].get();
}

std::unique_ptr<PDFObject> PDFObjectDomain::DetachObjectAt(int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  // The slot stays as a null entry, so the indices of the other children hold until Purge. Chain
  // links are left as they are.
  std::unique_ptr<PDFObject> object = std::move(objects[static_cast<size_t>(index)]);
  if (object) object->parent = nullptr;
  return object;
}

void PDFObjectDomain::Purge() {
  size_t kept = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    std::unique_ptr<PDFObject>& child = objects[i];
    if (!child) continue;
    if (child->removed) {
      child.reset();
      continue;
    }
    if (child->GetType() == PDFOBJ_DOMAIN) {
      auto& domain = static_cast<PDFObjectDomain&>(*child);
      // GetCount includes null and removed entries, so a child domain holding only those survives
      // until it has been purged itself.
      if (domain.GetCount() == 0 && !domain.isTextBox) {
        domain.Remove();
        child.reset();
        continue;
      }
    }
    // Survivors slide down over the gaps: from A, null, a removed child and C, C moves to slot 1
    // and the size becomes 2.
    if (kept != i) objects[kept] = std::move(child);
    ++kept;
  }
  // Shrinking never reallocates, so the capacity stays.
  objects.resize(kept);
}

// Each child's destructor unlinks it from its chain, so the order of deletion does not matter and
// members held by other domains keep no dangling link.
void PDFObjectDomain::DeleteChildren() { objects.clear(); }

void PDFObjectDomain::Clear() {
  // Children go before the link areas because their link pointers refer to targets those areas
  // own.
  DeleteChildren();
  objects.shrink_to_fit();
  links.clear();
}

void PDFObjectDomain::Transform(const pdfl::ASFixedMatrix* pageMatrix, double) {
  // The scale passed in is ignored, since a text box maps its children with its own.
  if (isTextBox) TransformObjects(pageMatrix);
}

void PDFObjectDomain::TransformObjects(const pdfl::ASFixedMatrix* pageMatrix) {
  for (size_t i = 0; i < objects.size(); ++i) {
    PDFObject* child = objects[i].get();
    if (child == nullptr) continue;
    // Numbers follow array slots before the purge, so ids rise in child order but may have gaps
    // afterwards.
    child->sequenceId = static_cast<int32_t>(i);
    child->Transform(pageMatrix, scale);
    // Culling reads the corners that Transform has just set. It only flags children, so the array
    // keeps its size during the loop.
    child->UpdateBounds(pageWidth, pageHeight);
  }
  Purge();
}

void PDFObjectDomain::SetRootDomain(PDFObjectDomain* newRoot) {
  root = newRoot;
  for (auto& child : objects) {
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      static_cast<PDFObjectDomain&>(*child).SetRootDomain(newRoot);
  }
}

void PDFObjectDomain::SetParentLinks() {
  for (auto& child : objects) {
    if (!child) continue;
    child->parent = this;
    const PDFObjectType type = child->GetType();
    // Tables are entered here as well, whereas SetRootDomain descends into plain domains only.
    if (type == PDFOBJ_DOMAIN || type == PDFOBJ_TABLE) static_cast<PDFObjectDomain&>(*child).SetParentLinks();
  }
}

bool PDFObjectDomain::AddLink(int32_t left, int32_t top, int32_t right, int32_t bottom, std::string_view target) {
  try {
    tLink link{left, top, right, bottom, nullptr};
    link.SetTarget(target);
    links.push_back(std::move(link));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void PDFObjectDomain::CopyDomainState(const PDFObjectDomain& source) {
  PDFObjectDomain& copy = *this;
  // This also clears the receiver's parent and chain links. The root, shapeId, continuousOrder and
  // links are not copied here; TakeContents handles those itself.
  copy.CopyObjectState(source);
  copy.scale = source.scale;
  copy.pageWidth = source.pageWidth;
  copy.pageHeight = source.pageHeight;
  copy.pageLevel = source.pageLevel;
  copy.chainShapes = source.chainShapes;
  copy.plainLayout = source.plainLayout;
  copy.flowBlock = source.flowBlock;
  copy.noColumnMerge = source.noColumnMerge;
  copy.document = source.document;
  copy.isTextBox = source.isTextBox;
  copy.hasBorder = source.hasBorder;
  copy.hasFill = source.hasFill;
  copy.hasShadow = source.hasShadow;
  copy.borderColor = source.borderColor;
  copy.boxFillColor = source.boxFillColor;
  copy.shadowColor = source.shadowColor;
  copy.borderWidth = source.borderWidth;
  copy.shadowDx = source.shadowDx;
  copy.shadowDy = source.shadowDy;
  copy.margins = source.margins;
  copy.shadingColor = source.shadingColor;
  copy.alignmentOverride = source.alignmentOverride;
  copy.verticalText = source.verticalText;
}

void PDFObjectDomain::TakeContents(PDFObjectDomain& source) {
  // Deletes all current children first, so source must be neither this domain nor anything below
  // it.
  Clear();
  CopyDomainState(source);
  shapeId = source.shapeId;
  continuousOrder = source.continuousOrder;
  // A source that was its own root must not leave this domain pointing back at it.
  root = source.root == &source ? this : source.root;
  objects = std::move(source.objects);
  source.objects.clear();
  // Moving the list keeps each target's heap buffer in place, so the children's link pointers stay
  // valid.
  links = std::move(source.links);
  source.links.clear();
  for (auto& child : objects) {
    if (child && child->parent == &source) child->parent = this;
  }
}

bool PDFObjectDomain::CloneInto(PDFObjectDomain& copy) const {
  if (!copy.Reserve(GetCount())) return false;
  copy.CopyDomainState(*this);

  // Every chain that starts here is copied whole, its members one after
  // another in chain order, with the copies linked to each other.
  for (const auto& child : objects) {
    // Later chain members are skipped because their head's walk copies them. With children A, B, C
    // and A linked to C, the copy holds A, C, B.
    if (!child || child->prev != nullptr || child->removed) continue;
    PDFObject* last = nullptr;
    for (const PDFObject* member = child.get(); member != nullptr; member = member->next) {
      std::unique_ptr<PDFObject> c = member->Clone();
      // The copy may be partly filled at this point, so the caller must discard it on false, as
      // Clone does.
      if (!c) return false;
      PDFObject* raw = c.get();
      if (!copy.AddObject(c)) return false;
      if (last != nullptr) {
        last->next = raw;
        raw->prev = last;
      }
      last = raw;
    }
  }
  // A new domain starts as its own root, and nested copies do too, so a page copy has to redirect
  // them all to itself.
  if (copy.pageLevel) copy.SetRootDomain(&copy);
  return true;
}

std::unique_ptr<PDFObject> PDFObjectDomain::Clone() const {
  try {
    auto copy = std::make_unique<PDFObjectDomain>();
    if (!CloneInto(*copy)) return nullptr;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
