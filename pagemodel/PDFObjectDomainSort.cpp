// Sorted views of a domain's text runs, the creation-order sort, and the
// two ways of linking runs into line chains.
#include "pagemodel/PDFObjectDomain.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pagemodel/PDFTextRun.h"

namespace {

// Three-way comparison helper.
template <class T>
int Cmp(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Sequence ids descending: the last tie-break of the position views.
int SeqDesc(const PDFTextRun* a, const PDFTextRun* b) { return Cmp(b->sequenceId, a->sequenceId); }

bool TakesRun(int mode, const PDFTextRun& r) {
  switch (mode) {
    case 0:
    case 1: return r.orientation == kTextHorizontal;
    case 2:
    case 3: return r.orientation == kTextVertical1;
    case 4:
    case 5: return r.orientation == kTextVertical2;
    default: return true;
  }
}

// Every mode compares complete keys, so the order is a strict weak
// ordering; a stable sort keeps child order between runs equal in all.
int CompareForMode(int mode, const PDFTextRun* a, const PDFTextRun* b) {
  int c = 0;
  switch (mode) {
    case 0:
    case 3:
      if ((c = Cmp(a->baseline, b->baseline)) != 0) return c;
      if ((c = Cmp(a->originX, b->originX)) != 0) return c;
      return SeqDesc(a, b);
    case 1:
    case 2:
      if ((c = Cmp(a->originX, b->originX)) != 0) return c;
      if ((c = Cmp(a->baseline, b->baseline)) != 0) return c;
      return SeqDesc(a, b);
    case 4:
      if ((c = Cmp(a->originX, b->originX)) != 0) return c;
      if ((c = Cmp(b->baseline, a->baseline)) != 0) return c;
      return SeqDesc(a, b);
    case 5:
      if ((c = Cmp(b->baseline, a->baseline)) != 0) return c;
      if ((c = Cmp(a->originX, b->originX)) != 0) return c;
      return SeqDesc(a, b);
    case 6: {
      // UTF-16 code units as unsigned numbers; a prefix sorts first.
      if ((c = a->text.compare(b->text)) != 0) return c < 0 ? -1 : 1;
      return Cmp(a->sequenceId, b->sequenceId);
    }
    default: return Cmp(a->sequenceId, b->sequenceId);
  }
}

// CompareForMode's order for modes other than 6, as two unsigned words
// compared in turn: the first two keys, then the sequence-id tie-break and
// the position in the unsorted view.
struct SortKey {
  uint64_t hi = 0;
  uint64_t lo = 0;
  PDFTextRun* run = nullptr;
  friend bool operator<(const SortKey& a, const SortKey& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
};

// Signed values as unsigned ones in the same order, or in reverse order.
uint64_t Ascending(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }
uint64_t Descending(int32_t v) { return ~Ascending(v) & 0xFFFFFFFFu; }

SortKey MakeSortKey(int mode, PDFTextRun& r, uint32_t position) {
  uint64_t first = 0, second = 0, third = 0;
  switch (mode) {
    case 0:
    case 3:
      first = Ascending(r.baseline), second = Ascending(r.originX), third = Descending(r.sequenceId);
      break;
    case 1:
    case 2:
      first = Ascending(r.originX), second = Ascending(r.baseline), third = Descending(r.sequenceId);
      break;
    case 4:
      first = Ascending(r.originX), second = Descending(r.baseline), third = Descending(r.sequenceId);
      break;
    case 5:
      first = Descending(r.baseline), second = Ascending(r.originX), third = Descending(r.sequenceId);
      break;
    default: first = Ascending(r.sequenceId); break;
  }
  return {first << 32 | second, third << 32 | position, &r};
}

// Positions along and across the writing direction of an orientation.
int32_t Along(const PDFTextRun& r, int o) { return o == kTextHorizontal ? r.originX : r.baseline; }
int32_t Across(const PDFTextRun& r, int o) { return o == kTextHorizontal ? r.baseline : r.originX; }

int64_t RunLength(const PDFTextRun& r) { return PointDistance(r.corners[0], r.corners[1]); }

char16_t LastChar(const PDFTextRun& r) { return r.text.empty() ? 0 : r.text.back(); }


void Link(PDFTextRun* a, PDFTextRun* b) {
  a->next = b;
  b->prev = a;
}

PDFTextRun* NextRun(const PDFObject* o) {
  return o && o->next && o->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(o->next) : nullptr;
}
PDFTextRun* PrevRun(const PDFObject* o) {
  return o && o->prev && o->prev->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(o->prev) : nullptr;
}

// The joining of a chain's last run with a candidate, by position.
class RunJoiner {
 public:
  RunJoiner(PDFObjectDomain& domain, int orientation) : domain_(domain), o_(orientation) {}

  // True when c, and every candidate after it in the view, lies too far on
  // along the line for e to reach: candidates come in order along the line,
  // and the reach grows with the space width, so widestSpace (the widest
  // space width from c on) bounds the reach of them all.
  bool PastReach(const PDFTextRun* e, const PDFTextRun* c, int sweep, int32_t widestSpace) const {
    const int64_t L = RunLength(*e);
    const int64_t s = e->trailingSpacing;
    const int64_t h = o_ != kTextVertical2 ? (sweep < 2 ? L - s : L) : -(sweep < 2 ? L + s : L);
    const int64_t hEnd = static_cast<int64_t>(Along(*e, o_)) + h;
    const int64_t v = std::max(e->spaceWidth, widestSpace);
    const int64_t W = v < 144 ? 720 : 5 * v;
    const int64_t M = Along(*c, o_);
    return o_ != kTextVertical2 ? M >= hEnd + W : M <= hEnd - W;
  }

  void Join(PDFTextRun* e, PDFTextRun* c, int sweep) {
    const int64_t L = RunLength(*e);
    const int64_t s = e->trailingSpacing;
    int64_t d, h, base;
    if (o_ != kTextVertical2) {
      d = L - s;
      base = sweep < 2 ? L - s : L;
      h = base;
    } else {
      d = -(L + s);
      base = sweep < 2 ? L + s : L;
      h = -base;
    }
    const int64_t p = LastChar(*e) == u' ' ? 100 : 75;
    const int64_t m = std::max<int64_t>(0, base * p / 100);

    int64_t t = 5;
    auto loose = [](char16_t ch) { return ch == u'-' || ch == 0x2013 || ch == u'@' || ch == 0x03B1; };
    if (loose(LastChar(*e)) || loose(LastChar(*c))) t = 25;
    if (LastChar(*e) == 0x2022) t = std::min(e->size, c->size) / 4;

    const int64_t eAlong = Along(*e, o_);
    const int64_t hEnd = eAlong + h;
    const int64_t dEnd = eAlong + d;
    const int64_t v = std::max(e->spaceWidth, c->spaceWidth);
    const int64_t M = Along(*c, o_);
    const int64_t W = v < 144 ? 720 : 5 * v;

    bool near;
    if (o_ != kTextVertical2) {
      if (!(hEnd - std::min(v, m) <= M && M < hEnd + W)) return;
      near = M < hEnd + v / 2;
    } else {
      if (!(hEnd - W < M && M <= hEnd + std::min(v, m))) return;
      near = M > hEnd - v / 2;
    }
    const int64_t acrossDiff = std::llabs(static_cast<int64_t>(Across(*e, o_)) - Across(*c, o_));
    const int32_t spacing = ClampToInt32(o_ != kTextVertical2 ? M - dEnd : dEnd - M);

    if (near) {
      if (acrossDiff <= t) {
        Link(e, c);
        e->trailingSpacing = spacing;
      } else if (o_ == kTextHorizontal) {
        RaisedRun(e, c, spacing);
      }
      return;
    }
    if (o_ != kTextVertical2 && sweep == 0) return;
    if (acrossDiff <= t) {
      if (LastChar(*e) == u' ') {
        Link(e, c);
        e->trailingSpacing = spacing;
      } else {
        AdoptSpaceRun(e->InsertSpaceRun(c));
      }
    } else if (o_ == kTextHorizontal && (e->attributes.superscript || e->attributes.subscript)) {
      ReturnRun(e, c);
    }
  }

 private:
  // Size and offset of a raised or lowered run against e.
  static bool SizeAndOffsetFit(const PDFTextRun* e, const PDFTextRun* c) {
    const int64_t es = e->size;
    if (c->size < es / 2 || c->size > es) return false;
    const int64_t off = std::llabs(static_cast<int64_t>(e->baseline) - c->baseline);
    return off >= es / 9 && off <= es * 6 / 10;
  }
  static bool GlyphBoxesFit(const PDFTextRun* e, const PDFTextRun* c) {
    if (e->IsBlank(false) || !e->hasGlyphBox || !c->hasGlyphBox) return true;
    const IntRect cb = GetQuadBounds(c->glyphBoxTwips);
    const IntRect eb = GetQuadBounds(e->glyphBoxTwips);
    return cb.top < eb.bottom;
  }
  static bool ChainHasText(const PDFTextRun* e) {
    for (const PDFTextRun* r = e; r != nullptr; r = PrevRun(r))
      if (!r->IsBlank(false)) return true;
    return false;
  }
  static void TakeBase(PDFTextRun* r, const PDFTextRun* e, bool raised, bool clearOther) {
    if (raised) {
      r->attributes.superscript = 1;
      if (clearOther) r->attributes.subscript = 0;
    } else {
      r->attributes.subscript = 1;
      if (clearOther) r->attributes.superscript = 0;
    }
    r->fontSize = e->fontSize;
    r->hSize = e->hSize;
    r->size = e->size;
    r->baseline = e->baseline;
  }

  void RaisedRun(PDFTextRun* e, PDFTextRun* c, int32_t spacing) {
    if (!SizeAndOffsetFit(e, c) || !GlyphBoxesFit(e, c) || !ChainHasText(e)) return;
    e->trailingSpacing = spacing;
    const bool raised = e->baseline > c->baseline;
    for (PDFTextRun* r = c; r != nullptr; r = NextRun(r)) TakeBase(r, e, raised, false);
    Link(e, c);
  }

  void ReturnRun(PDFTextRun* e, PDFTextRun* c) {
    if (!SizeAndOffsetFit(e, c) || c->size == e->size) return;
    for (const PDFTextRun* r = c; r != nullptr; r = NextRun(r))
      if (r->attributes.superscript || r->attributes.subscript) return;
    if (!GlyphBoxesFit(e, c) || !ChainHasText(e)) return;
    const bool raised = e->baseline > c->baseline;
    for (PDFTextRun* r = c; r != nullptr; r = NextRun(r)) TakeBase(r, e, raised, true);
    std::unique_ptr<PDFTextRun> space = e->InsertSpaceRun(c);
    if (space) {
      space->attributes.superscript = c->attributes.superscript;
      space->attributes.subscript = c->attributes.subscript;
    }
    AdoptSpaceRun(std::move(space));
  }

  void AdoptSpaceRun(std::unique_ptr<PDFTextRun> space) {
    // A run the domain cannot take is dropped, which unlinks it again.
    if (space) domain_.AddObject(space);
  }

  PDFObjectDomain& domain_;
  int o_;
};

std::vector<PDFTextRun*> SortedRuns(const PDFObjectDomain& domain, int mode, bool headsOnly);

}  // namespace

PDFTextRun* PDFTextRun::ChainTail(PDFTextRun* run) {
  if (run == nullptr) return nullptr;
  while (PDFTextRun* n = NextRun(run)) run = n;
  return run;
}

std::vector<PDFTextRun*> PDFObjectDomain::GetSortedObjects(int mode) const { return SortedRuns(*this, mode, false); }

std::vector<PDFTextRun*> PDFObjectDomain::GetSortedChainHeads(int mode) const { return SortedRuns(*this, mode, true); }

namespace {

std::vector<PDFTextRun*> SortedRuns(const PDFObjectDomain& domain, int mode, bool headsOnly) {
  std::vector<PDFTextRun*> view;
  for (const auto& child : domain.objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_TEXTRUN) continue;
    if (headsOnly && child->prev != nullptr) continue;
    auto* run = static_cast<PDFTextRun*>(child.get());
    if (mode != 6 && run->attributes.freeStanding) continue;
    if (!TakesRun(mode, *run)) continue;
    view.push_back(run);
  }
  if (mode == 6) {
    std::stable_sort(view.begin(), view.end(),
                     [mode](const PDFTextRun* a, const PDFTextRun* b) { return CompareForMode(mode, a, b) < 0; });
    return view;
  }
  // The position modes compare integers only: each run's key is packed once
  // and the packed keys are sorted, with the view position as the last key,
  // which gives the stable order of CompareForMode without reading the runs
  // again for every comparison.
  std::vector<SortKey> keys(view.size());
  for (size_t i = 0; i < view.size(); ++i) keys[i] = MakeSortKey(mode, *view[i], static_cast<uint32_t>(i));
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) view[i] = keys[i].run;
  return view;
}

}  // namespace

void PDFObjectDomain::SortBySequence() {
  // CompareSequenceIds' order (null entries last) made stable by the child
  // position as the last key; the children are moved once into it.
  std::vector<std::pair<uint64_t, uint32_t>> order(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const PDFObject* o = objects[i].get();
    order[i] = {o ? Ascending(o->sequenceId) : uint64_t{1} << 32, static_cast<uint32_t>(i)};
  }
  std::sort(order.begin(), order.end());
  std::vector<std::unique_ptr<PDFObject>> sorted(objects.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(objects[order[i].second]);
  for (size_t i = 0; i < sorted.size(); ++i) objects[i] = std::move(sorted[i]);
  GroupChains();
}

void PDFObjectDomain::ChainAdjacentRuns(bool excludeBlank) {
  const std::vector<PDFTextRun*> view = GetSortedChainHeads(7);
  size_t i = 0;
  while (i < view.size() && (view[i]->removed || view[i]->prev != nullptr)) ++i;
  if (i == view.size()) return;
  PDFTextRun* q = view[i];
  for (++i; i < view.size(); ++i) {
    PDFTextRun* r = view[i];
    if (r->removed || r->prev != nullptr) continue;
    q = PDFTextRun::ChainTail(q);
    const int o = q->orientation;
    const bool adjacent = static_cast<int64_t>(q->sequenceId) + 1 == r->sequenceId && r->orientation == o &&
                          o >= kTextHorizontal && o <= kTextVertical2;
    if (adjacent) {
      const int64_t L = RunLength(*q);
      const int64_t s = q->trailingSpacing;
      const bool spaced = s > 0 && s >= (L - s) / 2;
      const bool blank = excludeBlank && (q->IsBlank(false) || r->IsBlank(false));
      if (!spaced && !blank) {
        const int64_t E = o == kTextVertical2 ? Along(*q, o) - L : Along(*q, o) + L;
        const int64_t tolerance = L / 10;
        const int64_t start = Along(*r, o);
        if (Across(*q, o) == Across(*r, o) && start >= E - tolerance && start < E + tolerance) {
          q->trailingSpacing = ClampToInt32(q->trailingSpacing + (o == kTextVertical2 ? E - start : start - E));
          Link(q, r);
        }
      }
    }
    q = r;
  }
}

void PDFObjectDomain::ChainRuns() {
  // One view per orientation, reused for the three sweeps.
  static constexpr int kSweeps = 3;
  for (int o = kTextHorizontal; o <= kTextVertical2; ++o) {
    // Runs that have a predecessor never lose it here: the chain heads
    // are all that is looked at.
    const std::vector<PDFTextRun*> view = GetSortedChainHeads(o == 0 ? 1 : (o == 1 ? 3 : 5));
    RunJoiner joiner(*this, o);
    // The widest space width from each position of the view on.
    std::vector<int32_t> widestSpace(view.size() + 1, INT32_MIN);
    for (size_t k = view.size(); k-- > 0;) widestSpace[k] = std::max(widestSpace[k + 1], view[k]->spaceWidth);
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      for (size_t i = 0; i < view.size(); ++i) {
        PDFTextRun* s = view[i];
        if (s->removed || s->prev != nullptr) continue;
        if (s->next == nullptr && s->IsBlank(false)) continue;
        // A join changes the chain only after its last run: the tail is
        // walked on from there, not from s again.
        PDFTextRun* tail = PDFTextRun::ChainTail(s);
        for (size_t k = i + 1; k < view.size(); ++k) {
          PDFTextRun* c = view[k];
          if (c->removed || c->prev != nullptr) continue;
          // No join changes the tail from here on.
          if (joiner.PastReach(tail, c, sweep, widestSpace[k])) break;
          joiner.Join(tail, c, sweep);
          tail = PDFTextRun::ChainTail(tail);
        }
      }
    }
  }
}
