// Line building: chaining runs into lines in every domain, and turning
// vector lines that decorate text (underlines, strike-through lines) into
// run attributes, and thin filled rectangles into stroked lines.
#include <algorithm>
#include <cstdlib>

#include "pagemodel/LayoutCancel.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/RuleRects.h"

namespace {

// How far (twips) a decoration may lie from the text box it belongs to.
constexpr int64_t kDecorationSlack = 20;
// How far inside the text's left and right edges a decoration may end.
constexpr int64_t kDecorationInset = 40;
// A filled rectangle longer than this (twips) and thinner on its other
// side becomes a stroked line.
constexpr int32_t kThinRectLength = 150;

// Also null when the follower is not a text run, so a chain walk ends there instead of casting
// another type.
PDFTextRun* NextRun(const PDFObject* o) {
  return o && o->next && o->next->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(o->next) : nullptr;
}

// Edges in 64 bits, so that widening extreme 32-bit coordinates by the slack cannot overflow.
struct Box64 {
  int64_t left, top, right, bottom;
};

// Both from and to are included. An empty range would leave the box inside out, so callers pass at
// least one run.
Box64 CornerBox(const std::vector<PDFTextRun*>& runs, size_t from, size_t to) {
  Box64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (size_t i = from; i <= to; ++i)
    for (const IntPoint& p : runs[i]->corners) {
      b.left = std::min<int64_t>(b.left, p.x);
      b.top = std::min<int64_t>(b.top, p.y);
      b.right = std::max<int64_t>(b.right, p.x);
      b.bottom = std::max<int64_t>(b.bottom, p.y);
    }
  return b;
}

bool Within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Whether run r's corner ranges, widened by the slack, hold (x, y).
bool RunHolds(const PDFTextRun* r, int64_t x, int64_t y) {
  const IntRect b = GetQuadBounds(r->corners);
  return Within(x, b.left - kDecorationSlack, b.right + kDecorationSlack) &&
         Within(y, b.top - kDecorationSlack, b.bottom + kDecorationSlack);
}

// Tries rule rectangle rect as a decoration of the chain runs; marks the
// runs and the rectangle when it is one.
void MatchDecoration(tRuleRect& rect, const std::vector<PDFTextRun*>& runs, const Box64& chainBox) {
  if (rect.y < chainBox.top - kDecorationSlack || rect.y > chainBox.bottom + kDecorationSlack) return;
  // Heights are tested at the middle of the rule: y 1000 with height 10 gives 1005.
  const int64_t d = rect.y + rect.height / 2;
  const int64_t sx = rect.x;
  const int64_t ex = rect.Right();
  auto inChainBox = [&](int64_t x) {
    return Within(x, chainBox.left - kDecorationSlack, chainBox.right + kDecorationSlack) &&
           Within(d, chainBox.top - kDecorationSlack, chainBox.bottom + kDecorationSlack);
  };
  if (!inChainBox(sx) || !inChainBox(ex)) return;

  // Widened boxes of neighbouring runs overlap where they meet. Taking the first run that holds
  // the right end, then the last run up to it that holds the left end, gives the narrowest stretch
  // of covered runs.
  size_t endIndex = runs.size();
  for (size_t i = 0; i < runs.size(); ++i)
    if (RunHolds(runs[i], ex, d)) {
      endIndex = i;
      break;
    }
  if (endIndex == runs.size()) return;
  size_t startIndex = runs.size();
  for (size_t i = 0; i <= endIndex; ++i)
    if (RunHolds(runs[i], sx, d)) startIndex = i;
  if (startIndex == runs.size()) return;

  // A raised or lowered run within the stretch rules the match out.
  const int32_t b = runs[startIndex]->baseline;
  for (size_t i = startIndex; i <= endIndex; ++i)
    if (runs[i]->baseline != b) return;
  const Box64 R = CornerBox(runs, startIndex, endIndex);

  // The line must span the covered text, no higher than three fifths of
  // the way from the baseline up to the top.
  const int64_t top = b + (R.top - b) * 3 / 5;
  // With baseline 1000 and top 800 the limit is 1000 - 200 * 3 / 5 = 880, so with the slack a
  // middle at 860 still passes and one at 850 does not.
  if (!Within(sx, R.left - kDecorationSlack, R.right + kDecorationSlack) ||
      !Within(ex, R.left - kDecorationSlack, R.right + kDecorationSlack) ||
      !Within(d, top - kDecorationSlack, R.bottom + kDecorationSlack))
    return;
  auto nearLeft = [&](int64_t x) { return Within(x, R.left - kDecorationSlack, R.left + kDecorationInset); };
  auto nearRight = [&](int64_t x) { return Within(x, R.right - kDecorationInset, R.right + kDecorationSlack); };
  // Exactly one end must lie near each edge. For text from 1000 to 3000 the windows are 980 to
  // 1040 and 2960 to 3020. On text so short that the windows overlap, an end lying in both can
  // make the count two, and the rule is turned down.
  if ((nearLeft(sx) ? 1 : 0) + (nearLeft(ex) ? 1 : 0) != 1) return;
  if ((nearRight(sx) ? 1 : 0) + (nearRight(ex) ? 1 : 0) != 1) return;

  // One run in another colour is enough to leave the rule a drawn line.
  for (size_t i = startIndex; i <= endIndex; ++i)
    if (runs[i]->attributes.textColor != rect.color) return;

  // With baseline 1000 a middle at 985 is an underline, one at 930 a strike-through.
  const bool underline = Within(d, b - kDecorationSlack, R.bottom + kDecorationSlack);
  // All runs are checked before the first is marked, so a refused rule leaves no run half changed.
  // A second underline on the same text is refused here.
  for (size_t i = startIndex; i <= endIndex; ++i) {
    const tTextAttributes& a = runs[i]->attributes;
    if (underline ? a.underline : a.strike) return;
  }
  for (size_t i = startIndex; i <= endIndex; ++i) (underline ? runs[i]->attributes.underline : runs[i]->attributes.strike) = 1;
  rect.used = true;
}

// The sum is taken in 64 bits because two large coordinates could overflow 32. Halves are cut
// towards zero: -3 and 0 give -1.
IntPoint Midpoint(IntPoint a, IntPoint b) {
  return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
          static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
}
pdfl::ASFixedPoint Midpoint(pdfl::ASFixedPoint a, pdfl::ASFixedPoint b) {
  return {static_cast<pdfl::ASFixed>((static_cast<int64_t>(a.h) + b.h) / 2),
          static_cast<pdfl::ASFixed>((static_cast<int64_t>(a.v) + b.v) / 2)};
}

}  // namespace

void PDFObjectDomain::BuildLines() {
  SortBySequence();
  // Nested domains are finished before this one. Cancelling skips those not yet begun, but this
  // domain's own steps still run.
  for (auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN && !LayoutCancelled())
      static_cast<PDFObjectDomain&>(*child).BuildLines();
  // Decorations are sought twice: here against the chains as they stand, and again after joining,
  // with collinear rule pieces joined too, so that a line under several runs can match the whole
  // chain.
  if (!plainLayout) DetectTextDecorations(false);
  ChainAdjacentRuns(false);
  ChainRuns();
  JoinLinePieces();
  if (!plainLayout) DetectTextDecorations(true);
  // Follows both searches, so that rules they have taken as decorations are not turned into lines.
  ConvertThinRects();
  RemoveEmptyPaths();
}

void PDFObjectDomain::DetectTextDecorations(bool joinPieces) {
  RuleRectList rects;
  CollectRuleRects(&rects, true, true, false);
  if (rects.IsEmpty()) return;
  if (joinPieces) JoinCollinearRuleRects(rects);
  const std::vector<PDFTextRun*> view = GetSortedChainHeads(0);

  std::vector<PDFTextRun*> chain;
  for (PDFTextRun* head : view) {
    // A run with a predecessor is covered when its chain is walked from the head.
    if (head->prev != nullptr) continue;
    chain.clear();
    for (PDFTextRun* r = head; r != nullptr; r = NextRun(r)) chain.push_back(r);
    const Box64 box = CornerBox(chain, 0, chain.size() - 1);
    // A rule goes to the first chain in the view that accepts it; later chains pass it over.
    for (tRuleRect* rect = rects.head; rect != nullptr; rect = rect->next)
      if (!rect->used) MatchDecoration(*rect, chain, box);
  }
  // Must come before the list is freed, as it works from the used marks. Shapes left without a
  // path are then removed.
  ReleaseUsedFrameNodes(rects);
  FreeRuleRects(rects);
  RemoveEmptyPaths();
}

void PDFObjectDomain::ConvertThinRects() {
  for (auto& child : objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_SHAPE) continue;
    auto& shape = static_cast<PDFShape&>(*child);
    const int32_t paint = shape.paintOp & 0xFF;
    // Only plain fills qualify: a pattern has no single colour to stroke with, and a path that is
    // also stroked has an outline to keep.
    if (shape.fillPattern != nullptr || (paint != kPaintFillNonZero && paint != kPaintFillEvenOdd)) continue;
    if (shape.SegmentCount() != 1 || shape.GetSegment(0).type != kSegRectangle) continue;
    const tPathSegment rect = shape.GetSegment(0);
    const auto& q = rect.twipsPoints;
    const int32_t a = PointDistance(q[0], q[3]);
    const int32_t c = PointDistance(q[0], q[1]);
    // Exactly one side must be longer than 150: 20 by 600 is converted, 20 by 100 and 200 by 600
    // are not.
    if ((a > kThinRectLength) == (c > kThinRectLength)) continue;

    shape.paintOp = kPaintStroke;
    shape.strokeColor = shape.fillColor;
    // The thinner side becomes the width, at 635 units per twip: 20 twips give 12700. The product
    // is formed in 64 bits and capped.
    shape.strokeWidth = static_cast<int32_t>(std::min<int64_t>(std::min(a, c) * int64_t{635}, INT32_MAX));
    PDFGraphicState& gs = shape.graphicState;
    gs.fillColor = kNoColorValue;
    gs.strokeColor = 0;
    gs.dashCount = 0;
    gs.lineCap = 0;
    gs.lineJoin = 0;
    gs.miterLimit = 8 * pdfl::kFixedOne;
    gs.rawFill = PDFGraphicState::RawFill{};
    shape.synthetic = 1;

    // From the middle of one short side to the middle of the other.
    const bool aLonger = a > c;
    // For corners (0,0), (20,0), (20,600), (0,600), a is 600 and c is 20, so the line runs from
    // (10,0) to (10,600). When c is longer, the short sides are 0-3 and 2-1 instead.
    const size_t s0 = 0, s1 = aLonger ? 1 : 3, e0 = 2, e1 = aLonger ? 3 : 1;
    tPathSegment m = tPathSegment::MoveTo(0, 0);
    tPathSegment l = tPathSegment::LineTo(0, 0);
    m.hasFixed = l.hasFixed = rect.hasFixed;
    if (rect.hasFixed) {
      m.fixedPoints[0] = Midpoint(rect.fixedPoints[s0], rect.fixedPoints[s1]);
      l.fixedPoints[0] = Midpoint(rect.fixedPoints[e0], rect.fixedPoints[e1]);
    } else {
      // Without fixed-point corners only the twips points count; these are zeroed rather than left
      // unset.
      m.fixedPoints[0] = l.fixedPoints[0] = {};
    }
    m.twipsPoints[0] = Midpoint(q[s0], q[s1]);
    l.twipsPoints[0] = Midpoint(q[e0], q[e1]);
    // The old rectangle must go first, or the line would be added to its path.
    shape.ClearPath();
    shape.AddSegment(m, true);
    shape.AddSegment(l, true);
  }
}

void PDFObjectDomain::RemoveEmptyPaths() {
  for (auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_SHAPE && static_cast<PDFShape&>(*child).IsPathEmpty())
      child->Remove();
  // Remove only flags a child, so the array stays unchanged during the loop and is tidied here.
  Purge();
}
