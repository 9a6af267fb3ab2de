// Passes that remove or shorten whitespace runs, and the two repairs that
// keep parent and chain links consistent after objects move between
// domains.
#include <algorithm>
#include <cstdlib>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// Lets removed runs through, unlike the helpers below, so callers that care test the removed flag
// themselves; null gives null, which lets a walk end on a null or non-run link.
PDFTextRun* AsRun(PDFObject* o) {
  return o && o->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(o) : nullptr;
}

// A live table.
PDFTable* AsTable(PDFObject* o) {
  return o && !o->removed && o->GetType() == PDFOBJ_TABLE ? static_cast<PDFTable*>(o) : nullptr;
}

PDFObjectDomain* AsDomain(PDFObject* o) {
  return o && !o->removed && o->GetType() == PDFOBJ_DOMAIN ? static_cast<PDFObjectDomain*>(o) : nullptr;
}

// A live text run that heads a chain.
PDFTextRun* AsHead(PDFObject* o) {
  PDFTextRun* r = AsRun(o);
  return r && !r->removed && r->prev == nullptr ? r : nullptr;
}

// Measured between two corners rather than as an x difference, so it also holds for vertical runs,
// and it is never negative.
int64_t Advance(const PDFTextRun& r) { return PointDistance(r.corners[0], r.corners[1]); }


}  // namespace

// Works on whole chains: one visible run keeps all the blanks of its line. The result tells
// whether anything went, here or in a nested table or domain.
bool PDFObjectDomain::RemoveBlankLines(bool includeNoUnicode) {
  bool removedAny = false;
  for (auto& child : objects) {
    if (PDFTable* t = AsTable(child.get())) {
      // The call stands left of the || so that it still runs once removedAny is true; swapped,
      // later tables would be skipped.
      removedAny = t->RemoveCellBlankLines(includeNoUnicode) || removedAny;
      continue;
    }
    if (PDFObjectDomain* d = AsDomain(child.get())) {
      removedAny = d->RemoveBlankLines(includeNoUnicode) || removedAny;
      continue;
    }
    PDFTextRun* head = AsHead(child.get());
    if (head == nullptr) continue;
    std::vector<PDFTextRun*> chain;
    bool allBlank = true;
    // Stops after the first visible run, so chain is complete only when allBlank is still true,
    // the one case in which it is used.
    for (PDFTextRun* r = head; r != nullptr && allBlank; r = AsRun(r->next)) {
      chain.push_back(r);
      allBlank = r->IsBlank(includeNoUnicode);
    }
    if (!allBlank) continue;
    for (PDFTextRun* r : chain) r->Remove();
    removedAny = true;
  }
  Purge();
  return removedAny;
}

// Drops a blank run that another live run of its baseline largely covers. True means there were
// runs to examine, not that one was removed.
bool PDFObjectDomain::RemoveOverlappingBlanks() {
  for (auto& child : objects)
    if (PDFObjectDomain* d = AsDomain(child.get())) d->RemoveOverlappingBlanks();
  const std::vector<PDFTextRun*> view = GetSortedObjects(0);
  if (view.empty()) return false;
  // The corners' bounds, once for each run rather than once for each pair.
  std::vector<IntRect> bounds;
  bounds.reserve(view.size());
  for (const PDFTextRun* r : view) bounds.push_back(GetQuadBounds(r->corners));
  for (size_t i = 0; i < view.size(); ++i) {
    PDFTextRun* r = view[i];
    if (r->removed || !r->IsBlank(false)) continue;
    const IntRect& rb = bounds[i];
    // The runs of r's baseline are a contiguous group of the view.
    size_t first = i;
    while (first > 0 && view[first - 1]->baseline == r->baseline) --first;
    for (size_t k = first; k < view.size() && view[k]->baseline == r->baseline; ++k) {
      PDFTextRun* s = view[k];
      // Skipping removed runs keeps one of two coinciding blanks: the first goes because of the
      // second, which then no longer finds the first.
      if (s == r || s->removed) continue;
      const IntRect& sb = bounds[k];
      bool drop = sb.left >= rb.left && sb.top >= rb.top && sb.right <= rb.right && sb.bottom <= rb.bottom;
      if (!drop && sb.left <= rb.left)
        drop = rb.top >= sb.top && rb.right <= sb.right && rb.bottom <= sb.bottom;
      if (!drop) {
        // The overlap's sides, zero or negative when the boxes are apart, hence the test of both
        // before multiplying: two negatives would give a positive area.
        const int64_t w = std::min<int64_t>(rb.right, sb.right) - std::max<int64_t>(rb.left, sb.left);
        const int64_t h = std::min<int64_t>(rb.bottom, sb.bottom) - std::max<int64_t>(rb.top, sb.top);
        if (w > 0 && h > 0) {
          const double area = static_cast<double>(w) * static_cast<double>(h);
          // Three quarters of either box is enough. A blank spanning x 0 to 40 and a run spanning
          // 10 to 210, both 100 high, share 30 x 100 = 3000, which is 0.75 of the blank's 4000, so
          // the blank goes.
          drop = area >= 0.75 * static_cast<double>(sb.Area()) || area >= 0.75 * static_cast<double>(rb.Area());
        }
      }
      if (drop) {
        r->Remove();
        break;
      }
    }
  }
  Purge();
  return true;
}

// Either cuts the link between neighbouring runs or stores their gap as the first run's trailing
// spacing. Orientations other than the three tested are left as they are.
void PDFObjectDomain::BreakWideGaps() {
  for (auto& child : objects) {
    PDFTextRun* r = AsRun(child.get());
    if (r == nullptr || r->removed) continue;
    PDFTextRun* n = AsRun(r->next);
    if (n == nullptr) continue;
    int64_t d;
    if (r->orientation == kTextHorizontal)
      d = static_cast<int64_t>(n->originX) - r->originX;
    else if (r->orientation == kTextVertical1 || r->orientation == kTextVertical2)
      d = static_cast<int64_t>(n->baseline) - r->baseline;
    else
      continue;
    const int64_t len = Advance(*r);
    const int64_t t = r->trailingSpacing;
    const int64_t e = r->orientation == kTextVertical2 ? -len : len;
    // The old trailing spacing is part of the advance, so it is added back to get the gap after
    // the glyphs. Horizontally, origins 130 apart, advance 110 and spacing 10 give 130 - 110 + 10
    // = 30.
    const int64_t f = d - e + t;
    // A gap of half a space or more between two visible runs is a word
    // break even when it is narrower than half the run: keeping it as
    // character spacing would run the words together. The link is cut so
    // that the chaining by position joins them again with a space run.
    const int64_t space = std::max(r->spaceWidth, n->spaceWidth);
    const bool wordGap = r->orientation != kTextVertical2 && space > 0 && f >= space / 2 && !r->IsBlank(false) &&
                         !n->IsBlank(false);
    // With that gap of 30, half the glyph width is 50, so the first test fails; a space of 50
    // still cuts (30 >= 25), while one of 80 does not and 30 becomes the spacing.
    if (f > (len - t) / 2 || wordGap) {
      r->next = nullptr;
      n->prev = nullptr;
    } else {
      r->trailingSpacing = ClampToInt32(f);
    }
  }
}

// Looks at this domain's own runs, wherever they stand in a chain, and does not descend into
// nested domains or tables.
void PDFObjectDomain::RemoveStraySpaces() {
  for (auto& child : objects) {
    PDFTextRun* r = AsRun(child.get());
    if (r == nullptr || r->removed || r->noUnicode || r->text != u" ") continue;
    // Strictly more than three spaces: with a space width of 50, a spacing of 150 stays and 151
    // goes.
    if (r->trailingSpacing > 3 * static_cast<int64_t>(r->spaceWidth)) r->Remove();
  }
  Purge();
}

void PDFObjectDomain::RemoveLeadingBlanks() {
  for (auto& child : objects) {
    if (PDFTable* t = AsTable(child.get())) {
      t->RemoveCellLeadingBlanks();
      continue;
    }
    if (PDFObjectDomain* d = AsDomain(child.get())) {
      d->RemoveLeadingBlanks();
      continue;
    }
    PDFTextRun* r = AsHead(child.get());
    while (r != nullptr && r->IsBlank(false)) {
      // The successor is read before the removal, so the walk does not depend on the removed run's
      // links. A chain of blanks alone disappears entirely.
      PDFTextRun* n = AsRun(r->next);
      r->Remove();
      r = n;
    }
  }
  Purge();
}

void PDFObjectDomain::TrimTrailingBlanks() {
  for (auto& child : objects) {
    if (PDFTable* t = AsTable(child.get())) {
      t->TrimCellTrailingBlanks();
      continue;
    }
    if (PDFObjectDomain* d = AsDomain(child.get())) {
      d->TrimTrailingBlanks();
      continue;
    }
    PDFTextRun* head = AsHead(child.get());
    if (head == nullptr) continue;
    // Walks backwards from the tail to the first visible run, so blanks between words stay.
    PDFTextRun* r = PDFTextRun::ChainTail(head);
    while (r != nullptr && r->IsBlank(false)) {
      PDFTextRun* p = AsRun(r->prev);
      r->Remove();
      r = p;
    }
  }
  Purge();
}

void PDFObjectDomain::TrimLineEnds() {
  for (auto& child : objects) {
    if (PDFObjectDomain* d = AsDomain(child.get())) {
      d->TrimLineEnds();
      continue;
    }
    PDFTextRun* head = AsHead(child.get());
    if (head == nullptr || head->orientation != kTextHorizontal) continue;
    PDFTextRun* last = PDFTextRun::ChainTail(head);
    const int64_t t = last->trailingSpacing;
    const int64_t width = static_cast<int64_t>(last->corners[1].x) - last->corners[0].x;
    // Spacing as wide as the run or wider is left alone, since trimming it would leave no width or
    // a negative one.
    if (t <= 0 || width - t <= 0) continue;
    last->corners[1].x = ClampToInt32(last->corners[1].x - t);
    // Both right corners move together: with x from 100 to 200 and spacing 20, width is 100 and
    // the right side lands on 180. Width was taken before corner 1 changed.
    last->corners[2].x = ClampToInt32(last->corners[3].x + (width - t));
    // Cleared because the box no longer includes it; a second call then changes nothing.
    last->trailingSpacing = 0;
    last->UpdateLineBox();
  }
}

// Relies on parent being current for both ends of a link, so it belongs after objects have moved
// and their parents are set.
void PDFObjectDomain::CutCrossDomainChains() {
  for (auto& child : objects) {
    if (!child) continue;
    PDFObject* o = child.get();
    if (o->prev != nullptr && o->prev->parent != this) {
      // The neighbour's link is cleared only if it still points back here; it may already belong
      // to another chain.
      if (o->prev->next == o) o->prev->next = nullptr;
      o->prev = nullptr;
    }
    if (o->next != nullptr && o->next->parent != this) {
      if (o->next->prev == o) o->next->prev = nullptr;
      o->next = nullptr;
    }
    const PDFObjectType type = o->GetType();
    // Descends into removed domains and tables too, as no removed flag is tested here.
    if (type == PDFOBJ_DOMAIN || type == PDFOBJ_TABLE) static_cast<PDFObjectDomain*>(o)->CutCrossDomainChains();
  }
}
