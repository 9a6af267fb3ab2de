#include "pagemodel/SingleColumnFlow.h"

#include <algorithm>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// What the pair tests need of one line, worked out once per head.
using HeadInfo = ChainHeadSet::Head;

bool Overlaps(int32_t top1, int32_t bottom1, int32_t top2, int32_t bottom2) {
  return std::max(top1, top2) < std::min(bottom1, bottom2);
}

// The glyphs decide when both glyph extents are known and each is tighter
// than its font extent at the top or the bottom.
bool GlyphsDecide(const HeadInfo& h) {
  if (h.glyph.minY > h.glyph.maxY) return false;
  return h.glyph.minY > h.font.minY || h.glyph.maxY < h.font.maxY;
}

// The baseline rule: false when the main baselines are equal or one lies
// within 7/10 of the other line's size below it.
bool BaselinesApart(const HeadInfo& p, const HeadInfo& q) {
  const int64_t bp = p.mainBaseline;
  const int64_t bq = q.mainBaseline;
  if (bp == bq) return false;
  if (bp <= bq && bq <= bp + 7 * static_cast<int64_t>(q.mainSize) / 10) return false;
  if (bq <= bp && bp <= bq + 7 * static_cast<int64_t>(p.mainSize) / 10) return false;
  return true;
}

// True when the two lines may lie in one single-column flow.
bool PairIsFine(const HeadInfo& p, const HeadInfo& q) {
  if (p.head->baseline == q.head->baseline) return false;
  const FLOWING_LINE_DESC* dp = p.head->lineDesc.get();
  const FLOWING_LINE_DESC* dq = q.head->lineDesc.get();
  if (dp != nullptr && dq != nullptr) return !Overlaps(dp->top, dp->bottom, dq->top, dq->bottom);
  if (p.head->hasGlyphBox && q.head->hasGlyphBox && GlyphsDecide(p) && GlyphsDecide(q))
    return !Overlaps(p.glyph.minY, p.glyph.maxY, q.glyph.minY, q.glyph.maxY);
  return BaselinesApart(p, q);
}

// The same for lines of two sets laid side by side, whose head baselines
// differ: the line records are not consulted, and the glyphs decide when
// p has its glyph box.
bool SideBySidePairIsFine(const HeadInfo& p, const HeadInfo& q) {
  if (p.head->hasGlyphBox && GlyphsDecide(p) && GlyphsDecide(q))
    return !Overlaps(p.glyph.minY, p.glyph.maxY, q.glyph.minY, q.glyph.maxY);
  return BaselinesApart(p, q);
}

HeadInfo MakeHeadInfo(const PDFTextRun* run) {
  HeadInfo h;
  h.head = run;
  if (run->hasGlyphBox) PDFTextRun::GetChainBounds(run, &h.glyph, &h.font);
  PDFTextRun::GetChainMainBaseline(run, &h.mainBaseline, &h.mainSize);
  return h;
}

// The heads of side-by-side candidates; false when one may not take part.
bool CollectSideBySideHeads(PDFObject* const* objects, int32_t count, std::vector<HeadInfo>* heads) {
  for (int32_t i = 0; i < count; ++i) {
    const PDFObject* o = objects[i];
    if (o == nullptr || o->removed || o->prev != nullptr || o->GetType() != PDFOBJ_TEXTRUN) continue;
    const auto* run = static_cast<const PDFTextRun*>(o);
    if (run->attributes.freeStanding || run->orientation != kTextHorizontal) return false;
    if (PDFTextRun::MeasureChain(run).width < 0) return false;
    HeadInfo h = MakeHeadInfo(run);
    // MakeHeadInfo has them for a run with its glyph box.
    if (!run->hasGlyphBox) PDFTextRun::GetChainBounds(run, &h.glyph, &h.font);
    heads->push_back(h);
  }
  return true;
}

// A head of IsSingleColumnFlow (content not required); false when it rules
// the set out.
bool FlowHeadUsable(const PDFTextRun& run) {
  return !run.attributes.freeStanding && run.orientation == kTextHorizontal && run.font != nullptr;
}

bool IsChainHead(const PDFObject* o) {
  return o != nullptr && !o->removed && o->prev == nullptr && o->GetType() == PDFOBJ_TEXTRUN;
}

}  // namespace

ChainHeadSet::ChainHeadSet(const std::vector<PDFObject*>& objects, bool sideBySide) : empty_(objects.empty()) {
  if (sideBySide) {
    usable_ = CollectSideBySideHeads(objects.data(), static_cast<int32_t>(objects.size()), &heads_);
    return;
  }
  for (const PDFObject* o : objects) {
    if (!IsChainHead(o)) continue;
    const auto* run = static_cast<const PDFTextRun*>(o);
    if (!FlowHeadUsable(*run)) {
      usable_ = false;
      return;
    }
    heads_.push_back(MakeHeadInfo(run));
  }
}

bool ChainHeadSet::OwnPairsFine() const {
  if (ownPairsFine_ < 0) {
    ownPairsFine_ = 1;
    for (size_t a = 0; a < heads_.size() && ownPairsFine_; ++a)
      for (size_t b = a + 1; b < heads_.size(); ++b)
        if (!PairIsFine(heads_[a], heads_[b])) {
          ownPairsFine_ = 0;
          break;
        }
  }
  return ownPairsFine_ == 1;
}

// The pair rule is symmetric, so the pairs of the joined list are the pairs
// within each set and those across.
bool ChainHeadSet::FormFlow(const ChainHeadSet& a, const ChainHeadSet& b) {
  if (!a.usable_ || !b.usable_) return false;
  if (!a.OwnPairsFine() || !b.OwnPairsFine()) return false;
  for (const HeadInfo& p : a.heads_)
    for (const HeadInfo& q : b.heads_)
      if (!PairIsFine(p, q)) return false;
  return true;
}

bool ChainHeadSet::JoinSideBySide(const ChainHeadSet& a, const ChainHeadSet& b) {
  if (a.empty_ || b.empty_ || !a.usable_ || !b.usable_) return false;
  for (const HeadInfo& p : a.heads_)
    for (const HeadInfo& q : b.heads_) {
      if (p.head->baseline == q.head->baseline) continue;
      if (!SideBySidePairIsFine(p, q)) return false;
    }
  return true;
}

bool CanJoinSideBySide(PDFObject* const* a, int32_t countA, PDFObject* const* b, int32_t countB) {
  if (a == nullptr || b == nullptr || countA <= 0 || countB <= 0) return false;
  std::vector<HeadInfo> headsA;
  std::vector<HeadInfo> headsB;
  if (!CollectSideBySideHeads(a, countA, &headsA) || !CollectSideBySideHeads(b, countB, &headsB)) return false;
  for (const HeadInfo& p : headsA)
    for (const HeadInfo& q : headsB) {
      // Lines exactly on one baseline may continue each other.
      if (p.head->baseline == q.head->baseline) continue;
      if (!SideBySidePairIsFine(p, q)) return false;
    }
  return true;
}

bool IsSingleColumnFlow(PDFObject* const* objects, int32_t count, bool requireContent) {
  if (objects == nullptr || count <= 0) return true;
  std::vector<HeadInfo> heads;
  for (int32_t i = 0; i < count; ++i) {
    const PDFObject* o = objects[i];
    if (o == nullptr || o->removed || o->prev != nullptr || o->GetType() != PDFOBJ_TEXTRUN) continue;
    const auto* run = static_cast<const PDFTextRun*>(o);
    if (requireContent && run->next == nullptr && run->Length() == 0) continue;
    if (run->attributes.freeStanding || run->orientation != kTextHorizontal || run->font == nullptr) return false;
    heads.push_back(MakeHeadInfo(run));
  }
  for (size_t a = 0; a < heads.size(); ++a)
    for (size_t b = a + 1; b < heads.size(); ++b)
      if (!PairIsFine(heads[a], heads[b])) return false;
  return true;
}

bool IsSingleColumnFlow(const PDFObjectDomain& domain, bool requireContent) {
  std::vector<PDFObject*> children;
  children.reserve(domain.objects.size());
  for (const auto& child : domain.objects)
    if (child) children.push_back(child.get());
  return IsSingleColumnFlow(children.data(), static_cast<int32_t>(children.size()), requireContent);
}

std::vector<PDFObject*> ChildObjects(const PDFObjectDomain& domain) {
  std::vector<PDFObject*> out;
  out.reserve(domain.objects.size());
  for (const auto& child : domain.objects)
    if (child) out.push_back(child.get());
  return out;
}
