// The reading order of a domain's children: the order in which the
// emission writes them. Drawings come first, then blocks, then the lines,
// top to bottom; pictures meant to lie over the text come last.
//
// Every child gets one fixed key and the children are stable-sorted by it,
// so the order is well defined whatever the mix of objects. Lines are
// ordered by their line boxes (top, then left) when every line of their
// orientation in the domain has one, and by baseline and origin otherwise:
// comparing line-box tops of some lines with baselines of others would give
// no consistent order.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "pagemodel/FlowingLineDesc.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"

namespace {

struct OrderKey {
  int32_t behind = 0;       // 1 for objects drawn in front of the text; 2 for empty slots
  int32_t rank = 0;         // class of object
  int32_t notFlow = 0;      // domains: 0 for the flow block
  int32_t orientation = 0;  // text runs
  int32_t primary = 0;      // text runs: line-box top or baseline
  int32_t secondary = 0;    // text runs: line-box left or origin x
  int32_t sequenceId = 0;

  friend auto operator<=>(const OrderKey&, const OrderKey&) = default;
};

struct Entry {
  OrderKey key;
  std::unique_ptr<PDFObject> object;
};

bool IsRunOfLines(const PDFObject& o, bool continuous) {
  if (o.GetType() != PDFOBJ_TEXTRUN) return false;
  // In normal order free-standing runs are drawn like shapes.
  return continuous || !static_cast<const PDFTextRun&>(o).attributes.freeStanding;
}

int32_t Rank(const PDFObject& o, bool continuous) {
  const PDFObjectType type = o.GetType();
  if (continuous) {
    switch (type) {
      case PDFOBJ_TABLE: return 0;
      case PDFOBJ_DOMAIN: return 2;
      case PDFOBJ_TEXTRUN: return 3;
      default: return 1;  // shapes, images, clip containers
    }
  }
  if (IsRunOfLines(o, false)) return 2;
  if (type == PDFOBJ_DOMAIN || type == PDFOBJ_TABLE) return 1;
  return 0;  // shapes, images, clip containers, free-standing runs
}

}  // namespace

void PDFObjectDomain::SortReadingOrder() {
  for (auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      static_cast<PDFObjectDomain&>(*child).SortReadingOrder();

  const bool continuous = continuousOrder != 0;

  // Per orientation: whether every line head has its line box.
  std::map<int32_t, bool> byLineBox;
  for (const auto& child : objects) {
    if (!child || child->removed || child->prev != nullptr || !IsRunOfLines(*child, continuous)) continue;
    const auto& run = static_cast<const PDFTextRun&>(*child);
    auto [it, added] = byLineBox.emplace(run.orientation, true);
    if (!run.lineDesc) it->second = false;
  }

  std::vector<Entry> entries;
  entries.reserve(objects.size());
  for (auto& child : objects) {
    Entry e;
    if (!child) {
      e.key.behind = 2;  // dropped by the purge below
    } else {
      const PDFObject& o = *child;
      e.key.behind = !continuous && o.inFront ? 1 : 0;
      e.key.rank = Rank(o, continuous);
      const PDFObjectType type = o.GetType();
      if (type == PDFOBJ_DOMAIN || type == PDFOBJ_TABLE)
        e.key.notFlow = static_cast<const PDFObjectDomain&>(o).flowBlock ? 0 : 1;
      if (IsRunOfLines(o, continuous)) {
        const auto& run = static_cast<const PDFTextRun&>(o);
        e.key.orientation = run.orientation;
        const auto mode = byLineBox.find(run.orientation);
        const bool useLineBox = run.lineDesc && mode != byLineBox.end() && mode->second;
        e.key.primary = useLineBox ? run.lineDesc->top : run.baseline;
        e.key.secondary = useLineBox ? run.lineDesc->left : run.originX;
      }
      e.key.sequenceId = o.sequenceId;
    }
    e.object = std::move(child);
    entries.push_back(std::move(e));
  }

  // The keys are sorted with the child position as the last key, which is
  // the stable order, and the children moved once into it.
  std::vector<std::pair<OrderKey, uint32_t>> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) order[i] = {entries[i].key, static_cast<uint32_t>(i)};
  std::sort(order.begin(), order.end());

  for (size_t i = 0; i < order.size(); ++i) {
    objects[i] = std::move(entries[order[i].second].object);
    if (objects[i]) objects[i]->parent = this;
  }
  GroupChains();
}
