// Column merging: the blocks of a page are merged, pair by pair, into as few
// single-column flows as the lines allow, in six modes of increasing
// freedom: stacked blocks with one left edge, then with nearly one left
// edge, side by side on shared baselines, stacked and overlapping in x,
// side by side again, and at last any pair.
#include "pagemodel/ColumnDetection.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "pagemodel/LayoutCancel.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"

namespace {

// Size assumed for the last line of a block that has none (10 points).
constexpr int32_t kDefaultLastLineSize = 200;
// Left edges this close count as one in mode 1 (twips).
constexpr int32_t kNearLeftTolerance = 20;
// Pieces of one line may lie this far apart vertically (twips).
constexpr int32_t kSameBaselineTolerance = 10;

enum MergeMode : int {
  kSameLeftEdge = 0,
  kNearLeftEdge = 1,
  kSideBySide = 2,
  kStackedOverlapping = 3,
  kSideBySideAgain = 4,
  kAnyPair = 5,
  kModeCount = 6,
};

bool IsSideBySideMode(int mode) { return mode == kSideBySide || mode == kSideBySideAgain; }

// What the pass works out about the lines of a block, kept while the block
// is unchanged: the pair tests run for every pair of blocks in every mode,
// and a merge changes only its two blocks, which are forgotten then.
class BlockLineCache {
 public:
  const ChainHeadSet& Heads(const PDFObjectDomain& block, bool sideBySide) {
    std::optional<ChainHeadSet>& heads = entries_[&block].heads[sideBySide ? 1 : 0];
    if (!heads) heads.emplace(ChildObjects(block), sideBySide);
    return *heads;
  }
  bool IsFlow(const PDFObjectDomain& block) {
    std::optional<bool>& isFlow = entries_[&block].isFlow;
    if (!isFlow) isFlow = IsSingleColumnFlow(block, false);
    return *isFlow;
  }
  void Forget(const PDFObjectDomain& block) { entries_.erase(&block); }

 private:
  struct Entry {
    std::optional<ChainHeadSet> heads[2];  // as the flow test, as the side-by-side test
    std::optional<bool> isFlow;
  };
  std::unordered_map<const PDFObjectDomain*, Entry> entries_;
};

// The rectangles share an area of positive width and height.
bool Intersects(const IntRect& a, const IntRect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

IntRect Union(const IntRect& a, const IntRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

IntRect DomainBox(const PDFObjectDomain& d) { return {d.corners[0].x, d.corners[0].y, d.corners[1].x, d.corners[2].y}; }

// A line wraps when it holds at least this many words; a block of running
// text has at least this many such breaks.
constexpr int kWrappedLineWords = 3;
constexpr int kWrappedBreaks = 2;

const PDFTextRun* NextTextRun(const PDFObject* o) {
  return o->next != nullptr && o->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<const PDFTextRun*>(o->next) : nullptr;
}

bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// The words of a line chain (runs of characters between blank runs that
// hold two letters: figures, signs and single letters, such as the labels
// of a chart or the cells of a glyph chart, are no running text; every East
// Asian character is a word, as those scripts put no spaces between words),
// the right end of its last word and of its first.
struct LineWords {
  int words = 0;
  int64_t right = 0;
  int64_t firstWordRight = 0;
};

LineWords MeasureLineWords(const PDFTextRun* head) {
  LineWords out;
  bool inWord = false, counted = false, firstWordDone = false;
  int letters = 0;
  for (const PDFTextRun* r = head; r != nullptr; r = NextTextRun(r)) {
    if (r->IsBlank(false) || r->text.empty()) {
      inWord = false;
      if (out.firstWordRight > 0) firstWordDone = true;
      continue;
    }
    if (!inWord) {
      counted = false;
      letters = 0;
    }
    inWord = true;
    bool ideograph = false;
    for (char16_t c : r->text) {
      if (IsEastAsianChar(c)) {
        ++out.words;
        ideograph = true;
      } else if (!counted && IsLetter(c) && ++letters >= 2) {
        ++out.words;
        counted = true;
      }
    }
    const int64_t end = static_cast<int64_t>(r->originX) +
                        std::llabs(static_cast<int64_t>(r->corners[1].x) - r->corners[0].x) -
                        std::max(r->trailingSpacing, 0);
    out.right = std::max(out.right, end);
    if (!firstWordDone) out.firstWordRight = std::max(out.firstWordRight, end);
    if (ideograph) firstWordDone = true;
  }
  return out;
}

// Running text: most of the block's line breaks, and at least
// kWrappedBreaks of them, come after a line of several words whose next
// line's first word, as the page shows it, would not have fitted in the
// room left at its end. Code, lists and labels, whose lines end where their
// content does, have few such breaks.
bool HoldsWrappedText(const PDFObjectDomain& block) {
  const int64_t right = block.corners[1].x;
  const PDFTextRun* previous = nullptr;
  int breaks = 0, wraps = 0;
  for (const auto& child : block.objects) {
    if (!child || child->removed || child->prev != nullptr || child->GetType() != PDFOBJ_TEXTRUN) continue;
    const auto* head = static_cast<const PDFTextRun*>(child.get());
    if (head->attributes.freeStanding || head->orientation != kTextHorizontal) continue;
    if (previous != nullptr && head->baseline > previous->baseline) {
      ++breaks;
      const LineWords above = MeasureLineWords(previous);
      const LineWords below = MeasureLineWords(head);
      const int64_t room = right - above.right - previous->spaceWidth;
      if (above.words >= kWrappedLineWords && below.words > 0 && below.firstWordRight - head->originX > room) ++wraps;
    }
    previous = head;
  }
  return wraps >= kWrappedBreaks && 2 * wraps >= breaks;
}

// Step 1 of a candidate test: may H and C be paired in this mode at all?
bool MeetsPrecondition(int mode, const tBlockEntry& h, const tBlockEntry& c, bool continuous) {
  switch (mode) {
    case kSameLeftEdge:
    case kNearLeftEdge: {
      if (h.top >= c.top) return false;
      const int64_t dx = std::llabs(static_cast<int64_t>(h.left) - c.left);
      if (mode == kSameLeftEdge ? dx != 0 : dx > kNearLeftTolerance) return false;
      return static_cast<int64_t>(c.top) <= static_cast<int64_t>(h.bottom) + c.domain->GetLastLineSize();
    }
    case kStackedOverlapping:
      return h.top < c.top && c.left <= h.right && c.right >= h.left;
    case kSideBySide:
    case kSideBySideAgain:
      if (Intersects(h.Box(), c.Box())) return false;
      return !continuous || std::max(h.top, c.top) < std::min(h.bottom, c.bottom);
    default:
      return true;
  }
}

// Step 2: no other block may stand in the way of the merged box.
bool NeighboursAllow(int mode, const std::vector<tBlockEntry>& entries, size_t hi, size_t ci,
                     const std::vector<tBlockOverlap>& withH) {
  const tBlockEntry& h = entries[hi];
  const tBlockEntry& c = entries[ci];
  const IntRect u = Union(h.Box(), c.Box());
  if (mode == kSameLeftEdge || mode == kNearLeftEdge) {
    int count = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
      if (k == hi || k == ci || !Intersects(entries[k].Box(), u)) continue;
      count += entries[k].top <= c.top ? 2 : 1;
      if (count > 1) return false;
    }
    return true;
  }
  // Only flows that meet the merged box count: their overlaps are taken one
  // by one, since this runs for every pair of blocks of the page.
  const IntRect cBox = c.Box();
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k == hi || k == ci || !entries[k].isFlow) continue;
    const tBlockOverlap withU = OverlapOf(entries[k], u);
    if (!withU.overlaps) continue;
    const tBlockOverlap withC = OverlapOf(entries[k], cBox);
    if (!withH[k].overlaps && !withC.overlaps) return false;
    if (withU.area > 2 * (withH[k].area + withC.area)) return false;
  }
  return true;
}

// Steps 1 to 4: marks the candidates for H and picks the partner; -1 when
// there is none.
int FindPartner(int mode, std::vector<tBlockEntry>& entries, size_t hi, bool continuous, BlockLineCache& lines) {
  for (tBlockEntry& e : entries) e.candidate = false;
  const tBlockEntry& h = entries[hi];
  std::vector<tBlockOverlap> withH;
  if (!(mode == kSameLeftEdge || mode == kNearLeftEdge)) withH = ComputeOverlapAreas(entries, h.Box());
  const bool sideBySide = IsSideBySideMode(mode);
  for (size_t ci = 0; ci < entries.size(); ++ci) {
    tBlockEntry& c = entries[ci];
    if (ci == hi || !c.isFlow) continue;
    if (!MeetsPrecondition(mode, h, c, continuous)) continue;
    if (!NeighboursAllow(mode, entries, hi, ci, withH)) continue;
    // Side by side, blocks of running text are columns, not pieces of
    // lines.
    if (sideBySide && AreTextColumns(*h.domain, *c.domain)) continue;
    const ChainHeadSet& hHeads = lines.Heads(*h.domain, sideBySide);
    const ChainHeadSet& cHeads = lines.Heads(*c.domain, sideBySide);
    const bool fits = sideBySide ? ChainHeadSet::JoinSideBySide(hHeads, cHeads) : ChainHeadSet::FormFlow(hHeads, cHeads);
    if (fits) c.candidate = true;
  }
  int best = -1;
  for (size_t ci = 0; ci < entries.size(); ++ci) {
    const tBlockEntry& c = entries[ci];
    if (!c.candidate) continue;
    if (mode == kAnyPair) return static_cast<int>(ci);
    if (IsSideBySideMode(mode)) {
      if (c.left > h.left && (best < 0 || c.left < entries[static_cast<size_t>(best)].left)) best = static_cast<int>(ci);
    } else if (c.top > h.top && (best < 0 || c.top < entries[static_cast<size_t>(best)].top)) {
      best = static_cast<int>(ci);
    }
  }
  return best;
}

bool EndsWithSpace(const PDFTextRun& run) { return !run.text.empty() && run.text.back() == u' '; }

}  // namespace

bool AreTextColumns(const PDFObjectDomain& a, const PDFObjectDomain& b) {
  const IntRect boxA = DomainBox(a), boxB = DomainBox(b);
  const bool sideBySide = std::max(boxA.top, boxB.top) < std::min(boxA.bottom, boxB.bottom) &&
                          (boxA.right <= boxB.left || boxB.right <= boxA.left);
  return sideBySide && HoldsWrappedText(a) && HoldsWrappedText(b);
}

namespace {

void RefreshBlockEntry(tBlockEntry& entry, BlockLineCache* lines) {
  if (entry.domain == nullptr) return;
  const IntRect box = DomainBox(*entry.domain);
  entry.left = box.left;
  entry.top = box.top;
  entry.right = box.right;
  entry.bottom = box.bottom;
  entry.charCount = entry.domain->CountChainChars();
  entry.isFlow = lines ? lines->IsFlow(*entry.domain) : IsSingleColumnFlow(*entry.domain, false);
}

std::vector<tBlockEntry> BlockList(const PDFObjectDomain& page, BlockLineCache* lines) {
  std::vector<tBlockEntry> entries;
  for (const auto& child : page.objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_DOMAIN) continue;
    auto& d = static_cast<PDFObjectDomain&>(*child);
    if (d.isTextBox || d.noColumnMerge) continue;
    tBlockEntry e;
    e.domain = &d;
    RefreshBlockEntry(e, lines);
    entries.push_back(e);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const tBlockEntry& a, const tBlockEntry& b) {
    if (a.charCount != b.charCount) return a.charCount > b.charCount;
    if (a.top != b.top) return a.top < b.top;
    return a.left < b.left;
  });
  return entries;
}

}  // namespace

void RefreshBlockEntry(tBlockEntry& entry) { RefreshBlockEntry(entry, nullptr); }

tBlockOverlap OverlapOf(const tBlockEntry& e, const IntRect& rect) {
  tBlockOverlap out;
  if (e.domain == nullptr || e.domain->removed) return out;
  const int64_t w = static_cast<int64_t>(std::min(e.right, rect.right)) - std::max(e.left, rect.left);
  const int64_t h = static_cast<int64_t>(std::min(e.bottom, rect.bottom)) - std::max(e.top, rect.top);
  if (w <= 0 || h <= 0) return out;
  out.overlaps = true;
  out.area = static_cast<double>(w) * static_cast<double>(h);
  return out;
}

std::vector<tBlockOverlap> ComputeOverlapAreas(const std::vector<tBlockEntry>& entries, const IntRect& rect) {
  std::vector<tBlockOverlap> out(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) out[i] = OverlapOf(entries[i], rect);
  return out;
}

std::vector<tBlockEntry> PDFObjectDomain::BuildBlockList() const { return BlockList(*this, nullptr); }

int32_t PDFObjectDomain::GetLastLineSize() const {
  const PDFTextRun* last = nullptr;
  for (const auto& child : objects)
    if (child && !child->removed && child->prev == nullptr && child->GetType() == PDFOBJ_TEXTRUN)
      last = static_cast<const PDFTextRun*>(child.get());
  if (last == nullptr || last->orientation != kTextHorizontal) return kDefaultLastLineSize;
  int32_t largest = 0;
  for (const PDFObject* o = last; o != nullptr; o = o->next)
    if (o->GetType() == PDFOBJ_TEXTRUN) largest = std::max(largest, static_cast<const PDFTextRun*>(o)->size);
  return largest;
}

int32_t PDFObjectDomain::CountChainChars() const {
  int64_t count = 0;
  for (const auto& child : objects) {
    if (!child || child->removed || child->prev != nullptr || child->GetType() != PDFOBJ_TEXTRUN) continue;
    if (static_cast<const PDFTextRun&>(*child).attributes.freeStanding) continue;
    for (const PDFObject* o = child.get(); o != nullptr; o = o->next)
      if (o->GetType() == PDFOBJ_TEXTRUN) count += static_cast<const PDFTextRun*>(o)->Length();
  }
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

void PDFObjectDomain::TakeAllObjects(PDFObjectDomain& target, PDFObjectDomain& source) {
  for (auto& child : source.objects) {
    if (!child) continue;
    std::unique_ptr<PDFObject> o = std::move(child);
    o->parent = nullptr;
    if (!target.AddObject(o)) {
      o->Remove();  // cuts its chain links before it goes
      o.reset();
    }
  }
  source.objects.clear();
  source.Purge();
  target.SetParentLinks();
}

void PDFObjectDomain::DetectColumns() {
  // The continuous order keeps blocks apart unless they sit side by side.
  const bool continuous = continuousOrder != 0;
  bool needSplit = false;
  BlockLineCache lines;
  for (int mode = 0; mode < kModeCount; ++mode) {
    if (continuous && !IsSideBySideMode(mode)) continue;
    for (bool merged = true; merged;) {
      merged = false;
      std::vector<tBlockEntry> entries = BlockList(*this, &lines);
      if (entries.empty()) return;
      for (size_t hi = 0; hi < entries.size(); ++hi) {
        while (entries[hi].isFlow) {
          if (LayoutCancelled()) return;  // the page is thrown away
          const int pi = FindPartner(mode, entries, hi, continuous, lines);
          if (pi < 0) break;
          tBlockEntry& h = entries[hi];
          tBlockEntry& partner = entries[static_cast<size_t>(pi)];
          PDFObjectDomain& target = *h.domain;
          PDFObjectDomain& gone = *partner.domain;
          lines.Forget(target);
          lines.Forget(gone);
          TakeAllObjects(target, gone);
          target.SetParentLinks();
          target.BuildLines();
          if (IsSideBySideMode(mode)) target.JoinLinePieces();
          target.SortReadingOrder();
          target.FitToContent(false);
          gone.Remove();
          gone.FitToContent(false);
          RefreshBlockEntry(h, &lines);
          if (!h.isFlow) needSplit = true;
          const IntRect box = DomainBox(gone);
          partner.left = box.left;
          partner.top = box.top;
          partner.right = box.right;
          partner.bottom = box.bottom;
          partner.charCount = 0;
          partner.isFlow = false;
          merged = true;
        }
      }
    }
  }
  Purge();
  if (needSplit) SplitMultiColumnDomains();
}

void PDFObjectDomain::JoinLinePieces() {
  for (bool joined = true; joined;) {
    joined = false;
    const std::vector<PDFTextRun*> view = GetSortedChainHeads(1);  // by x, then baseline
    for (size_t i = 0; i < view.size(); ++i) {
      PDFTextRun* q = view[i];
      if (q->removed || q->prev != nullptr) continue;
      // A join links only the chain's last run: the tail is walked on from
      // there, not from q again.
      PDFTextRun* last = PDFTextRun::ChainTail(q);
      for (size_t j = i + 1; j < view.size(); ++j) {
        PDFTextRun* r = view[j];
        if (r->removed || r->prev != nullptr) continue;
        last = PDFTextRun::ChainTail(last);
        if (last == nullptr || last == r) continue;
        const int64_t advance = std::llabs(static_cast<int64_t>(last->corners[1].x) - last->corners[0].x);
        const int64_t end = static_cast<int64_t>(last->originX) + advance - last->trailingSpacing;
        const int64_t gap = static_cast<int64_t>(r->originX) - end;
        if (gap < last->spaceWidth / 2) continue;
        if (std::llabs(static_cast<int64_t>(last->baseline) - r->baseline) > kSameBaselineTolerance) continue;
        if (EndsWithSpace(*last)) {
          last->trailingSpacing = static_cast<int32_t>(std::min<int64_t>(gap, INT32_MAX));
          last->next = r;
          r->prev = last;
          joined = true;
        } else if (std::unique_ptr<PDFTextRun> space = last->InsertSpaceRun(r)) {
          // Dropping a space that finds no room unlinks it again.
          if (AddObject(space)) joined = true;
        }
      }
    }
  }
}
