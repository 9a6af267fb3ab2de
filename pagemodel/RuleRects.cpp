/*
 * Turns the fills and axis-parallel strokes of a domain's shapes into a linked list of plain
 * rectangles and puts pieces of one bar or frame back together. CollectRuleRects fills and numbers
 * the list, runs four merging steps with ReleaseUsedFrameNodes after each, and finally marks what
 * its filter rejects. The steps share the used flag and the segment list: a merge moves the
 * segments to the survivor, so freeing the emptied record leaves the drawing alone, while freeing
 * a used record that still has segments turns its lines and rectangles into move-tos.
 * SweepOwnRuleRects collects afresh after each record taken, since the shapes may have changed.
 */
#include "pagemodel/RuleRects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pagemodel/LayoutCancel.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/TextBoxes.h"

namespace {

// Sides up to this length (twips) count as thin, heights up to it as low.
constexpr int32_t kThinLimit = 150;
// Pieces of one line at most this far apart (twips) are joined.
constexpr int64_t kJoinGap = 3;
// A stacked piece that starts a merge is at least this high (twips).
constexpr int32_t kMinStackHeight = 10;


// The tolerance is inclusive: 100 and 101 are near at tolerance 1, 100 and 102 are not. Working in
// 64 bits keeps differences of 32-bit edges from overflowing.
bool Near(int64_t a, int64_t b, int64_t tolerance) { return (a > b ? a - b : b - a) <= tolerance; }

// Joins the neighbours and moves head or tail when r stood at an end. It does not free r, and it
// clears r's links, so a caller walking the list must read next beforehand.
void Unlink(RuleRectList& list, tRuleRect* r) {
  if (r->prev) r->prev->next = r->next;
  else list.head = r->next;
  if (r->next) r->next->prev = r->prev;
  else list.tail = r->prev;
  r->prev = r->next = nullptr;
}

// Moves the segments of from to into and marks from used.
void TakeOver(tRuleRect& into, tRuleRect& from) {
  // The segments go along so that using up the survivor later also stops the drawing of the
  // absorbed piece. Emptying from matters as much: ReleaseUsedFrameNodes would otherwise erase
  // shapes that the survivor still stands for.
  into.segments.insert(into.segments.end(), from.segments.begin(), from.segments.end());
  from.segments.clear();
  from.used = true;
}

// The next record after r that is not used, or null.
tRuleRect* NextUnused(tRuleRect* r) {
  // Null in gives null out, so calls can be chained near the end of the list without a test after
  // each.
  for (r = r ? r->next : nullptr; r != nullptr && r->used; r = r->next) {
  }
  return r;
}

// A filled move-to and seven line-tos (and a close-path) tracing a
// rectangle with a notch cut into its top edge: three filled records, the
// two columns and the piece below the notch, each with all the segments.
bool AppendNotchedRect(RuleRectList& list, PDFShape& shape) {
  const std::vector<tPathSegment>& segs = shape.Segments();
  if (segs.size() != 8 && segs.size() != 9) return false;
  if (segs.size() == 9 && segs[8].type != kSegClosePath) return false;
  if (segs[0].type != kSegMoveTo) return false;
  for (size_t i = 1; i < 8; ++i)
    if (segs[i].type != kSegLineTo) return false;
  IntPoint p[8];
  for (size_t i = 0; i < 8; ++i) p[i] = segs[i].twipsPoints[0];
  // The outline is expected to start at the top right corner and run left along the top edge, down
  // into the notch and out again, down the left side and back along the bottom. Another starting
  // corner or direction does not match.
  const int32_t x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y2 = p[2].y, x4 = p[3].x, x5 = p[5].x, y7 = p[6].y;
  const bool traced = p[1].y == y0 && p[2].x == x1 && p[3].y == y2 && p[4].x == x4 && p[4].y == y0 && p[5].y == y0 &&
                      p[6].x == x5 && p[7].x == x0 && p[7].y == y7;
  // The strict comparisons refuse a column, notch or bottom piece without extent.
  if (!traced || !(x5 < x4 && x4 < x1 && x1 < x0) || !(y0 < y2 && y2 < y7)) return false;
  // With x5=0, x4=100, x1=200, x0=300, y0=0, y2=40 and y7=500 the left column is 0..100 by 0..500,
  // the right one 200..300 by 0..500, and the piece below the notch 100..200 by 40..500.
  const IntRect pieces[3] = {{x5, y0, x4, y7}, {x1, y0, x0, y7}, {x4, y2, x1, y7}};
  for (const IntRect& b : pieces) {
    const IntQuad q{IntPoint{b.left, b.top}, IntPoint{b.right, b.top}, IntPoint{b.right, b.bottom},
                    IntPoint{b.left, b.bottom}};
    auto r = NewFillRuleRect(q, shape.fillColor, shape.sequenceId);
    // The outline cannot be erased in parts, so using up one of the three records neutralises the
    // whole path.
    for (size_t i = 0; i < segs.size(); ++i) r->segments.push_back({&shape, static_cast<int32_t>(i)});
    AppendRuleRect(list, std::move(r));
  }
  return true;
}

// The five-piece tiling with the roles top, left, right, bottom, middle.
bool TilesFivePieces(const tRuleRect& top, const tRuleRect& left, const tRuleRect& right, const tRuleRect& bottom,
                     const tRuleRect& middle) {
  // The bars must agree exactly in x and width, and the side pieces in y and height; only the
  // seams between pieces get a tolerance. An exact match lets the caller keep the top bar's x and
  // width and change just its height.
  if (bottom.x != top.x || bottom.width != top.width) return false;
  if (right.y != left.y || right.height != left.height) return false;
  // The three pieces stand side by side between the bars.
  if (!Near(left.x, top.x, 1) || !Near(right.Right(), top.Right(), 1)) return false;
  if (!Near(middle.x, left.Right(), 1) || !Near(right.x, middle.Right(), 1)) return false;
  if (!Near(left.y, top.Bottom(), 1) || !Near(middle.y, top.Bottom(), 1)) return false;
  // The middle piece may miss the bottom bar by 2 twips, one more than the side pieces.
  if (!Near(left.Bottom(), bottom.y, 1) || !Near(middle.Bottom(), bottom.y, 2)) return false;
  return true;
}

}  // namespace

void MergeStackedRuleRects(RuleRectList& list, double scale) {
  // A scale of zero or less counts as 1, which keeps the divisions below defined.
  const double domainScale = scale > 0 ? scale : 1.0;
  for (tRuleRect* a = list.head; a != nullptr; a = a->next) {
    tRuleRect* b = a->next;
    // Only direct list neighbours are compared. When b turns out to be the upper piece it
    // survives, and the next round can merge it with the record after it.
    if (a->used || b == nullptr || b->used) continue;
    if (a->color != b->color || a->x != b->x || a->width != b->width) continue;
    // The quotient is cut to a whole number: at scale 2 a width of 301 gives 150 and is skipped,
    // 302 gives 151 and passes.
    if (a->width <= kThinLimit || static_cast<int64_t>(a->width / domainScale) <= kThinLimit) continue;
    if (a->height < kMinStackHeight) continue;
    tRuleRect* upper = nullptr;
    tRuleRect* lower = nullptr;
    // The two pieces may have been drawn in either order, and edges 1 twip apart or overlapping by
    // 1 still count as touching.
    if (Near(b->y, a->Bottom(), 1)) {
      upper = a;
      lower = b;
    } else if (Near(a->y, b->Bottom(), 1)) {
      upper = b;
      lower = a;
    } else {
      continue;
    }
    // The height is measured to the lower piece's bottom, not summed, so a seam is absorbed: y 100
    // with height 20 over y 121 with height 30 gives 151 - 100 = 51.
    upper->height = std::max<int32_t>(1, ClampToInt32(lower->Bottom() - upper->y));
    TakeOver(*upper, *lower);
  }
}

void MergeFivePieceRuleRects(RuleRectList& list) {
  for (tRuleRect* first = list.head; first != nullptr; first = NextUnused(first)) {
    if (first->used) continue;
    // Looks at a window of five consecutive unused records of one colour. If it does not fit, the
    // window moves on by one record.
    tRuleRect* r[5] = {first, nullptr, nullptr, nullptr, nullptr};
    bool complete = true;
    for (int i = 1; i < 5 && complete; ++i) {
      r[i] = NextUnused(r[i - 1]);
      complete = r[i] != nullptr && r[i]->color == first->color;
    }
    if (!complete) continue;
    tRuleRect* top = nullptr;
    tRuleRect* pieces[4] = {};  // left, right, bottom, middle
    // Two drawing orders are recognised: top, left, right, bottom, middle, and the same with the
    // middle piece first.
    if (TilesFivePieces(*r[0], *r[1], *r[2], *r[3], *r[4])) {
      top = r[0];
      pieces[0] = r[1], pieces[1] = r[2], pieces[2] = r[3], pieces[3] = r[4];
    } else if (TilesFivePieces(*r[1], *r[2], *r[3], *r[4], *r[0])) {
      top = r[1];
      pieces[0] = r[2], pieces[1] = r[3], pieces[2] = r[4], pieces[3] = r[0];
    } else {
      continue;
    }
    top->height = std::max<int32_t>(1, ClampToInt32(pieces[2]->Bottom() - top->y));
    for (tRuleRect* p : pieces) TakeOver(*top, *p);
    // The fifth record is now used but still linked, since merging only marks records, so the loop
    // can step on from it.
    first = r[4];  // go on after the five
  }
}

void MergeThreePieceRuleRects(RuleRectList& list) {
  for (tRuleRect* first = list.head; first != nullptr; first = NextUnused(first)) {
    if (first->used) continue;
    tRuleRect* second = NextUnused(first);
    tRuleRect* third = NextUnused(second);
    // Fewer than three unused records are left, so no later start can succeed either.
    if (second == nullptr || third == nullptr) break;
    if (second->color != first->color || third->color != first->color) continue;
    tRuleRect* p[3] = {first, second, third};
    // Sorting from left to right makes the drawing order of the three irrelevant. The leftmost
    // becomes the survivor, whichever place it has in the list.
    std::sort(p, p + 3, [](const tRuleRect* a, const tRuleRect* b) {
      return a->x != b->x ? a->x < b->x : a->y < b->y;
    });
    tRuleRect& left = *p[0];
    tRuleRect& middle = *p[1];
    tRuleRect& right = *p[2];
    // The outer pieces must match exactly, while the middle one may be off by 1 twip in y and 5 in
    // height.
    if (left.y != right.y || left.height != right.height || left.height <= kThinLimit) continue;
    if (!Near(middle.y, left.y, 1) || !Near(middle.height, left.height, 5)) continue;
    if (!Near(middle.x, left.Right(), 1) || !Near(right.x, middle.Right(), 1)) continue;
    // The result covers the middle piece too: outer pieces at y 0 with height 200 and a middle one
    // at y 1 with height 203 give 0..204.
    const int64_t top = std::min<int64_t>(left.y, middle.y);
    const int64_t bottom = std::max(left.Bottom(), middle.Bottom());
    const int64_t rightEdge = right.Right();
    left.y = ClampToInt32(top);
    left.height = std::max<int32_t>(1, ClampToInt32(bottom - top));
    left.width = std::max<int32_t>(1, ClampToInt32(rightEdge - left.x));
    TakeOver(left, middle);
    TakeOver(left, right);
    // Continues after the last of the three in list order, so the merged bar is not tried again as
    // part of another triple.
    first = third;
  }
}

void MergeFramedRuleRects(RuleRectList& list) {
  for (tRuleRect* box = list.head; box != nullptr; box = NextUnused(box)) {
    if (box->used) continue;
    tRuleRect* f[4] = {NextUnused(box), nullptr, nullptr, nullptr};
    for (int i = 1; i < 4 && f[i - 1] != nullptr; ++i) f[i] = NextUnused(f[i - 1]);
    // A box needs four unused records after it; with fewer left, later boxes would fail as well.
    if (f[3] == nullptr) break;
    if (f[0]->color != box->color || f[1]->color != box->color) continue;
    IntRect outer{}, centre{};
    int32_t width = 0;
    if (!MatchFrameLines(f[0], f[1], f[2], f[3], &outer, &centre, &width)) continue;
    // The fill has to reach the outer edge of the frame, within 1 twip on each side. A fill of
    // another size remains a separate record.
    if (!Near(box->x, outer.left, 1) || !Near(box->y, outer.top, 1) || !Near(box->Right(), outer.right, 1) ||
        !Near(box->Bottom(), outer.bottom, 1))
      continue;
    box->x = centre.left;
    box->y = centre.top;
    box->width = std::max<int32_t>(1, ClampToInt32(static_cast<int64_t>(centre.right) - centre.left));
    box->height = std::max<int32_t>(1, ClampToInt32(static_cast<int64_t>(centre.bottom) - centre.top));
    for (tRuleRect* r : f) TakeOver(*box, *r);
    // Steps past the frame lines, which the box has just absorbed.
    box = f[3];
  }
}

RuleRectList::~RuleRectList() { FreeRuleRects(*this); }

std::unique_ptr<tRuleRect> NewFillRuleRect(const IntQuad& points, int32_t color, int32_t sequenceId) {
  // Taking the bounds makes the order of the corners irrelevant. A box without width or height
  // gets 1, as records never have a zero extent. The segments stay empty here; the caller adds
  // them.
  const IntRect box = GetQuadBounds(points);
  auto r = std::make_unique<tRuleRect>();
  r->color = color;
  r->sequenceId = sequenceId;
  r->x = box.left;
  r->y = box.top;
  r->width = std::max<int32_t>(1, ClampToInt32(static_cast<int64_t>(box.right) - box.left));
  r->height = std::max<int32_t>(1, ClampToInt32(static_cast<int64_t>(box.bottom) - box.top));
  return r;
}

std::unique_ptr<tRuleRect> NewLineRuleRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, tRuleRectSegment segment,
                                           int32_t color, int32_t w, int32_t sequenceId) {
  // Callers pass the result straight to AppendRuleRect, which ignores null.
  if (x1 != x2 && y1 != y2) return nullptr;
  auto r = std::make_unique<tRuleRect>();
  r->color = color;
  r->sequenceId = sequenceId;
  r->segments.push_back(segment);
  // A segment from (100, 50) to (100, 250) with w 15 gives x 100 - 7 = 93, width 15, y 50 and
  // height 200. A segment of no length also takes this branch.
  if (x1 == x2) {
    r->x = ClampToInt32(static_cast<int64_t>(x1) - w / 2);
    r->width = w;
    r->y = std::min(y1, y2);
    r->height = ClampToInt32(std::llabs(static_cast<int64_t>(y2) - y1));
  } else {
    r->y = ClampToInt32(static_cast<int64_t>(y1) - w / 2);
    r->height = w;
    r->x = std::min(x1, x2);
    r->width = ClampToInt32(std::llabs(static_cast<int64_t>(x2) - x1));
  }
  // Covers a stroke width that rounded to 0 and a segment of no length.
  if (r->width <= 0) r->width = 1;
  if (r->height <= 0) r->height = 1;
  return r;
}

void AppendRuleRect(RuleRectList& list, std::unique_ptr<tRuleRect> record) {
  if (!record) return;
  // From here the list owns the record and FreeRuleRects or ReleaseUsedFrameNodes deletes it.
  tRuleRect* r = record.release();
  r->prev = list.tail;
  r->next = nullptr;
  if (list.tail) list.tail->next = r;
  else list.head = r;
  list.tail = r;
}

void FreeRuleRects(RuleRectList& list) {
  // Deletes records only; the shapes they point to are not touched. The ends are reset afterwards,
  // so a second call, such as the one from the destructor, finds nothing to do.
  for (tRuleRect* r = list.head; r != nullptr;) {
    tRuleRect* next = r->next;
    delete r;
    r = next;
  }
  list.head = list.tail = nullptr;
}

void ReleaseUsedFrameNodes(RuleRectList& list) {
  for (tRuleRect* r = list.head; r != nullptr;) {
    tRuleRect* next = r->next;
    if (r->used) {
      // Records emptied by a merge or by the filter pass through here without effect on their
      // shapes. For the others the shapes must still exist, as the segments hold plain pointers.
      for (const tRuleRectSegment& s : r->segments)
        if (s.shape != nullptr) s.shape->NeutralizeSegment(s.index);
      Unlink(list, r);
      delete r;
    }
    r = next;
  }
}

void PDFShape::NeutralizeSegment(int32_t index) {
  // An index out of range is ignored, and so is an element already turned into a move-to. That
  // matters because several records can refer to one element, such as the four edges of a stroked
  // rectangle.
  if (index < 0 || index >= SegmentCount()) return;
  tPathSegment& s = segments[static_cast<size_t>(index)];
  if (s.type != kSegLineTo && s.type != kSegRectangle) return;
  // The element is changed in place rather than removed, so the indexes held by other records stay
  // valid. A line becomes a move to its own end point, where the next line starts as before; a
  // rectangle keeps just its first corner.
  s.type = kSegMoveTo;
  s.pointCount = 1;
}

std::vector<tRuleRect*> SortRuleRects(const RuleRectList& list, bool byRow) {
  // The pointers are borrowed from the list and used records are included, so callers have to
  // check the flag.
  std::vector<tRuleRect*> out;
  for (tRuleRect* r = list.head; r != nullptr; r = r->next) out.push_back(r);
  // Stable, so that list order decides between equal positions.
  std::stable_sort(out.begin(), out.end(), [byRow](const tRuleRect* a, const tRuleRect* b) {
    if (byRow) return a->y != b->y ? a->y < b->y : a->x < b->x;
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  });
  return out;
}

void JoinCollinearRuleRects(RuleRectList& list) {
  for (const bool byRow : {true, false}) {
    bool joined = true;
    // Each round sorts again, because joined records have changed, and the rounds end when one
    // joins nothing.
    while (joined) {
      joined = false;
      const std::vector<tRuleRect*> sorted = SortRuleRects(list, byRow);
      for (size_t i = 0; i < sorted.size(); ++i) {
        tRuleRect* p = sorted[i];
        if (p->used) continue;
        for (size_t k = i + 1; k < sorted.size(); ++k) {
          tRuleRect* s = sorted[k];
          if (s->used) continue;
          // The order puts equal rows (or columns) together, so the first different one ends the
          // search.
          if (byRow ? s->y != p->y : s->x != p->x) break;
          const int64_t pStart = byRow ? p->x : p->y;
          const int64_t pEnd = byRow ? p->Right() : p->Bottom();
          const int64_t sStart = byRow ? s->x : s->y;
          const int64_t sEnd = byRow ? s->Right() : s->Bottom();
          // Later records in this row start no further left, so none of them can be within reach.
          // If p ends at 100, a piece starting at 103 is still joined and one at 104 stops the
          // search.
          if (sStart > pEnd + kJoinGap) break;
          const bool sameThickness = byRow ? s->height == p->height : s->width == p->width;
          if (!sameThickness || sStart < pStart || s->color != p->color) continue;
          // Taking the larger end keeps p from shrinking when s lies wholly inside it.
          const int32_t extent = ClampToInt32(std::max(pEnd, sEnd) - pStart);
          (byRow ? p->width : p->height) = std::max<int32_t>(1, extent);
          p->segments.insert(p->segments.end(), s->segments.begin(), s->segments.end());
          s->segments.clear();
          s->used = true;
          joined = true;
        }
      }
    }
  }
}

void PDFObjectDomain::CollectRuleRects(RuleRectList* out, bool thinOnly, bool lowOnly, bool ownOnly) const {
  if (out == nullptr) return;
  // Empties the list first, so pointers into an earlier collection become invalid.
  FreeRuleRects(*out);
  const double domainScale = scale > 0 ? scale : 1.0;

  auto collect = [&](const PDFObjectDomain& domain) {
    for (const auto& child : domain.objects) {
      if (!child || child->removed || child->GetType() != PDFOBJ_SHAPE) continue;
      auto& shape = static_cast<PDFShape&>(*child);
      if (shape.fillPattern != nullptr || shape.SegmentCount() == 0) continue;
      const bool stroked = shape.IsStroked();
      const bool filled = shape.IsFilled();
      if (stroked) {
        PDFGraphicState state = shape.graphicState;
        // A dash style other than 0 drops the whole shape, its fill included.
        if (GetLineDashStyle(&state) != 0) continue;
      }
      // Gives the twips that NewLineRuleRect expects: a strokeWidth of 12700 at scale 1 becomes
      // 20.
      const int32_t w = static_cast<int32_t>(std::lround(shape.strokeWidth * domainScale / 635.0));
      const std::vector<tPathSegment>& segs = shape.Segments();

      // Tried first because line-tos yield no fill record below. A match also skips the outline's
      // stroke.
      if (filled && AppendNotchedRect(*out, shape)) continue;

      // Only straight, axis-parallel geometry makes ruling rectangles.
      bool qualifies = true;
      // This first walk only tests the path, so a shape with one unsuitable element leaves no
      // partial records behind.
      IntPoint current{};
      IntPoint start{};
      bool hasCurrent = false;
      for (const tPathSegment& s : segs) {
        if (s.type == kSegMoveTo) {
          current = start = s.twipsPoints[0];
          hasCurrent = true;
        } else if (s.type == kSegLineTo) {
          // A slanted line disqualifies the shape only when it is stroked; without a stroke, lines
          // produce no record anyway.
          if (stroked && hasCurrent && current.x != s.twipsPoints[0].x && current.y != s.twipsPoints[0].y)
            qualifies = false;
          current = s.twipsPoints[0];
          hasCurrent = true;
        } else if (s.type == kSegClosePath) {
          if (stroked && hasCurrent && current.x != start.x && current.y != start.y) qualifies = false;
          current = start;
        } else if (s.type == kSegRectangle) {
          IntQuad q{s.twipsPoints[0], s.twipsPoints[1], s.twipsPoints[2], s.twipsPoints[3]};
          // The four corners may run along the horizontal or the vertical side first. A rotated or
          // skewed rectangle fits neither.
          const bool horizontalFirst = q[1].y == q[0].y && q[2].x == q[1].x && q[3].y == q[2].y && q[3].x == q[0].x;
          const bool verticalFirst = q[1].x == q[0].x && q[2].y == q[1].y && q[3].x == q[2].x && q[3].y == q[0].y;
          if (!horizontalFirst && !verticalFirst) qualifies = false;
          current = start = q[0];
          hasCurrent = true;
        } else {
          qualifies = false;
        }
        if (!qualifies) break;
      }
      if (!qualifies) continue;

      IntPoint figureStart{};
      hasCurrent = false;
      for (size_t i = 0; i < segs.size(); ++i) {
        const tPathSegment& s = segs[i];
        const tRuleRectSegment ref{&shape, static_cast<int32_t>(i)};
        switch (s.type) {
          case kSegMoveTo:
            current = figureStart = s.twipsPoints[0];
            hasCurrent = true;
            break;
          case kSegLineTo: {
            const IntPoint p = s.twipsPoints[0];
            // True for the path's last element when it starts at the start of its figure, as in a
            // move-to and one line-to. With lowOnly just these lines count, so the sides of larger
            // outlines are left out.
            const bool single = current == figureStart && i + 1 == segs.size();
            if (hasCurrent && stroked && (!lowOnly || single))
              AppendRuleRect(*out, NewLineRuleRect(current.x, current.y, p.x, p.y, ref, shape.strokeColor, w,
                                                   shape.sequenceId));
            current = p;
            hasCurrent = true;
            break;
          }
          case kSegRectangle: {
            const IntQuad q{s.twipsPoints[0], s.twipsPoints[1], s.twipsPoints[2], s.twipsPoints[3]};
            // The fill is appended before the edges, the order in which MergeFramedRuleRects looks
            // for a box and its frame.
            if (filled) {
              auto r = NewFillRuleRect(q, shape.fillColor, shape.sequenceId);
              r->segments.push_back(ref);
              AppendRuleRect(*out, std::move(r));
            }
            if (stroked && !lowOnly) {
              for (int e = 0; e < 4; ++e) {
                const IntPoint a = q[static_cast<size_t>(e)];
                const IntPoint b = q[static_cast<size_t>((e + 1) % 4)];
                // The four edges share one reference, so using up a single edge stops the whole
                // rectangle from being drawn.
                AppendRuleRect(*out, NewLineRuleRect(a.x, a.y, b.x, b.y, ref, shape.strokeColor, w, shape.sequenceId));
              }
            }
            current = figureStart = q[0];
            hasCurrent = true;
            break;
          }
          case kSegClosePath:
            if (hasCurrent && stroked)
              AppendRuleRect(*out, NewLineRuleRect(current.x, current.y, figureStart.x, figureStart.y, ref,
                                                   shape.strokeColor, w, shape.sequenceId));
            current = figureStart;
            break;
          default:
            break;
        }
      }
    }
  };

  // The root's shapes come first in the list, then the domain's own; with ownOnly, or when this is
  // the root, just the latter.
  if (!ownOnly && root != nullptr && root != this) collect(*root);
  collect(*this);

  int32_t index = 0;
  // Numbered before merging, so survivors keep their numbers and gaps mark absorbed records.
  for (tRuleRect* r = out->head; r != nullptr; r = r->next) r->index = index++;

  // Pieces that a producer drew separately become one record again.
  MergeStackedRuleRects(*out, domainScale);
  // Absorbed records are taken out before the next step, so that pieces which belong together move
  // closer in the list. Their segments have moved to the survivors, so no shape changes here.
  ReleaseUsedFrameNodes(*out);
  MergeFivePieceRuleRects(*out);
  ReleaseUsedFrameNodes(*out);
  MergeThreePieceRuleRects(*out);
  ReleaseUsedFrameNodes(*out);
  MergeFramedRuleRects(*out);
  ReleaseUsedFrameNodes(*out);

  for (tRuleRect* r = out->head; r != nullptr; r = r->next) {
    if (r->used) continue;
    // The filter: records too high (lowOnly) or too thick both ways
    // (thinOnly) are rejected but stay in the list without segments.
    const int64_t wScaled = static_cast<int64_t>(r->width / domainScale);
    const int64_t hScaled = static_cast<int64_t>(r->height / domainScale);
    bool reject = false;
    if (lowOnly && hScaled > kThinLimit) reject = true;
    if (thinOnly && wScaled > kThinLimit && hScaled > kThinLimit) reject = true;
    if (reject) {
      // Marked used so that later passes can skip it, and stripped of its segments so that
      // releasing it does not erase its shape.
      r->used = true;
      r->segments.clear();
    }
  }
}

int PDFObjectDomain::SweepOwnRuleRects(bool thinOnly, const std::function<bool(tRuleRect*, RuleRectList*)>& offer) {
  int taken = 0;
  // Every record taken uses at least four rectangles for good, so the
  // sweeps are bounded by the first list's length; the budget only guards
  // against shapes that keep drawing what was taken.
  int64_t sweepsLeft = -1;
  for (;;) {
    RuleRectList rects;
    // Collects from this domain's own shapes only, so a sweep does not use up drawings of the
    // root.
    CollectRuleRects(&rects, thinOnly, false, true);
    if (rects.IsEmpty()) break;
    if (sweepsLeft < 0) {
      int64_t count = 0;
      for (const tRuleRect* r = rects.head; r != nullptr; r = r->next) ++count;
      // Set once, from the first list: 10 records allow 10 / 4 + 1 = 3 sweeps, 3 records allow
      // one.
      sweepsLeft = count / 4 + 1;
    }
    bool used = false;
    // Goes from the last record to the first and includes those the filter marked used, so offer
    // has to look at the flag itself.
    for (tRuleRect* r = rects.tail; r != nullptr && !LayoutCancelled(); r = r->prev) {
      // After true, r is not read again, so offer may have freed it. After false its prev link is
      // still followed, so r must remain in the list.
      if (offer(r, &rects)) {
        used = true;
        ++taken;
        break;
      }
    }
    // Frees the records without neutralising anything: what offer took has to be undrawn by then,
    // or the next collection finds it again. The list goes before the cleanup because it points to
    // shapes.
    FreeRuleRects(rects);
    RemoveEmptyPaths();
    Purge();
    SortBySequence();
    // Ends when a whole sweep took nothing, the budget is spent or the layout was cancelled. The
    // cleanup above has run in each of these cases.
    if (!used || --sweepsLeft <= 0 || LayoutCancelled()) break;
  }
  return taken;
}
