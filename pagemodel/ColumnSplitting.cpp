// Splitting of blocks: a block whose lines are no single-column flow is cut
// into one block per line chain, and an oversized first letter of a line (a
// drop capital) is set apart in a block of its own.
#include <memory>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"

namespace {

// A drop capital is more than this many times as large as the text after it.
constexpr int32_t kDropCapRatio = 3;

IntRect CornerBox(const PDFObject& o) { return {o.corners[0].x, o.corners[0].y, o.corners[1].x, o.corners[2].y}; }

// A new block under parent, with the parent's switches and page size and
// from's box as its page box. Not yet appended: the caller fills it and
// hands it to FinishSplitBlock.
std::unique_ptr<PDFObjectDomain> NewSplitBlock(PDFObjectDomain& parent, const PDFObject& from) {
  auto block = std::make_unique<PDFObjectDomain>();
  block->document = parent.document;
  block->root = &parent;
  block->plainLayout = parent.plainLayout;
  block->continuousOrder = parent.continuousOrder;
  block->chainShapes = parent.chainShapes;
  block->pageLevel = 0;
  block->SetPageBox(parent.scale, CornerBox(from), parent.pageWidth, parent.pageHeight);
  return block;
}

// Appends the filled block to parent, links, orders and fits it. False when
// it cannot be appended; the block then stays with the caller.
bool FinishSplitBlock(PDFObjectDomain& parent, std::unique_ptr<PDFObjectDomain>& block) {
  PDFObjectDomain* raw = block.get();
  if (!parent.AddObject(block)) return false;
  raw->SetParentLinks();
  raw->SortReadingOrder();
  raw->FitToContent(false);
  return true;
}

// Moves the child at index of source and its chain successors, which the
// grouping put right after it, into target. The number of children moved.
int32_t MoveChain(PDFObjectDomain& source, int32_t index, PDFObjectDomain& target) {
  int32_t moved = 0;
  PDFObject* member = source.GetObjectAt(index);
  for (int32_t k = index; k < source.GetCount() && member != nullptr && source.GetObjectAt(k) == member; ++k) {
    PDFObject* following = member->next;
    std::unique_ptr<PDFObject> o = source.DetachObjectAt(k);
    if (!target.AddObject(o)) {
      // No room: the rest of the chain stays where it is.
      source.objects[static_cast<size_t>(k)] = std::move(o);
      source.objects[static_cast<size_t>(k)]->parent = &source;
      break;
    }
    member = following;
    ++moved;
  }
  return moved;
}

// Puts the children of block back into the slots of source they were
// moved from, starting at index.
void GiveBack(PDFObjectDomain& source, int32_t index, PDFObjectDomain& block) {
  size_t slot = static_cast<size_t>(index);
  for (auto& child : block.objects) {
    if (!child) continue;
    child->parent = &source;
    source.objects[slot++] = std::move(child);
  }
  block.objects.clear();
}

std::vector<PDFObjectDomain*> LiveChildDomains(const PDFObjectDomain& domain) {
  std::vector<PDFObjectDomain*> out;
  for (const auto& child : domain.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      out.push_back(static_cast<PDFObjectDomain*>(child.get()));
  return out;
}

}  // namespace

void PDFObjectDomain::SplitMultiColumnDomains() {
  for (PDFObjectDomain* d : LiveChildDomains(*this)) {
    // Columns of vertical writing stay together in their box.
    if (d->verticalText || IsSingleColumnFlow(*d, false)) continue;
    d->GroupChains();
    bool allMoved = true;
    for (int32_t i = 0; i < d->GetCount(); ++i) {
      const PDFObject* o = d->GetObjectAt(i);
      if (o == nullptr || o->prev != nullptr) continue;
      std::unique_ptr<PDFObjectDomain> block = NewSplitBlock(*this, *d);
      const int32_t moved = MoveChain(*d, i, *block);
      if (moved == 0) {
        allMoved = false;
        continue;
      }
      if (!FinishSplitBlock(*this, block)) {
        GiveBack(*d, i, *block);
        allMoved = false;
      }
      i += moved - 1;
    }
    d->Purge();
    // A block that could not give away all of its lines keeps the rest.
    if (allMoved && d->GetCount() == 0) d->Remove();
    d->FitToContent(false);
  }
  Purge();
}

void PDFObjectDomain::SplitDropCaps() {
  for (PDFObjectDomain* d : LiveChildDomains(*this)) {
    for (int32_t i = 0; i < d->GetCount(); ++i) {
      PDFObject* o = d->GetObjectAt(i);
      if (o == nullptr || o->removed || o->prev != nullptr || o->GetType() != PDFOBJ_TEXTRUN) continue;
      if (o->next == nullptr || o->next->GetType() != PDFOBJ_TEXTRUN) continue;
      auto* run = static_cast<PDFTextRun*>(o);
      int32_t baseline = 0;
      int32_t restSize = 0;
      if (!PDFTextRun::GetChainMainBaseline(static_cast<PDFTextRun*>(run->next), &baseline, &restSize)) continue;
      if (restSize >= run->size / kDropCapRatio) continue;

      std::unique_ptr<PDFObjectDomain> block = NewSplitBlock(*this, *d);
      block->noColumnMerge = 1;
      PDFObject* rest = run->next;
      std::unique_ptr<PDFObject> taken = d->DetachObjectAt(i);
      if (!block->AddObject(taken)) {
        d->objects[static_cast<size_t>(i)] = std::move(taken);
        d->objects[static_cast<size_t>(i)]->parent = d;
        continue;
      }
      // The letter leaves its line; the rest of the line keeps its chain.
      run->next = nullptr;
      rest->prev = nullptr;
      if (!FinishSplitBlock(*this, block)) {
        // No room for a block of its own: the letter rejoins its line.
        run->next = rest;
        rest->prev = run;
        d->objects[static_cast<size_t>(i)] = std::move(block->objects.front());
        d->objects[static_cast<size_t>(i)]->parent = d;
        continue;
      }
    }
    d->Purge();
    d->FitToContent(false);
  }
  Purge();
}
