// The flow block: the one child block of a page that holds its main text
// flow and is written as flowing text, and the merging of other flows that
// continue it.
#include <algorithm>
#include <vector>

#include "pagemodel/ColumnDetection.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/SingleColumnFlow.h"

namespace {

// Flows with at least this share of the largest flow's characters compete
// for the flow block on their position.
constexpr double kFlowBlockShare = 0.8;

struct FlowCandidate {
  PDFObjectDomain* domain = nullptr;  // not owned
  bool isFlow = false;
  int32_t charCount = 0;
};


}  // namespace

void PDFObjectDomain::MarkFlowBlock() {
  std::vector<FlowCandidate> candidates;
  for (const auto& child : objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_DOMAIN) continue;
    auto& d = static_cast<PDFObjectDomain&>(*child);
    if (d.isTextBox) continue;
    d.flowBlock = 0;
    candidates.push_back({&d, IsSingleColumnFlow(d, false), d.CountChainChars()});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const FlowCandidate& a, const FlowCandidate& b) {
    if (a.isFlow != b.isFlow) return a.isFlow;
    return a.charCount > b.charCount;
  });
  if (candidates.empty() || !candidates.front().isFlow) return;

  // Of the flows nearly as long as the longest, the one furthest left (then
  // highest) is the main flow.
  const double least = kFlowBlockShare * candidates.front().charCount;
  PDFObjectDomain* chosen = nullptr;
  for (const FlowCandidate& c : candidates) {
    if (!c.isFlow) break;
    if (c.charCount < least) continue;
    const IntPoint at = c.domain->corners[0];
    if (chosen == nullptr || at.x < chosen->corners[0].x ||
        (at.x == chosen->corners[0].x && at.y < chosen->corners[0].y))
      chosen = c.domain;
  }
  if (chosen != nullptr) chosen->flowBlock = 1;
}

int PDFObjectDomain::MergeIntoFlowBlock() {
  std::vector<tBlockEntry> entries = BuildBlockList();
  auto flow = std::find_if(entries.begin(), entries.end(),
                           [](const tBlockEntry& e) { return e.domain != nullptr && e.domain->flowBlock; });
  if (flow == entries.end()) return 0;
  const size_t fi = static_cast<size_t>(flow - entries.begin());
  int merged = 0;
  for (size_t bi = 0; bi < entries.size(); ++bi) {
    if (bi == fi || !entries[bi].isFlow) continue;
    PDFObjectDomain& f = *entries[fi].domain;
    PDFObjectDomain& b = *entries[bi].domain;
    std::vector<PDFObject*> both = ChildObjects(f);
    const std::vector<PDFObject*> more = ChildObjects(b);
    both.insert(both.end(), more.begin(), more.end());
    // Content required: the empty filler lines of the flow layout do not
    // take a row.
    if (!IsSingleColumnFlow(both.data(), static_cast<int32_t>(both.size()), true)) continue;
    TakeAllObjects(f, b);
    f.RemoveEmptyLines();
    f.SetParentLinks();
    f.BuildLines();
    f.SortReadingOrder();
    b.Remove();
    b.FitToContent(false);
    RefreshBlockEntry(entries[fi]);
    tBlockEntry& gone = entries[bi];
    RefreshBlockEntry(gone);
    gone.charCount = 0;
    gone.isFlow = false;
    ++merged;
  }
  Purge();
  return merged;
}
