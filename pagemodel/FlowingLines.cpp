// Flowing lines: the line records of single-column flows, fitted into the
// flow's box, overlaps resolved and vertical gaps filled with empty lines.
#include "pagemodel/FlowingLines.h"
#include "pagemodel/PDFTable.h"

#include <algorithm>
#include <new>
#include <vector>

#include "pagemodel/ObjectIndex.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"
#include "writers/MSWordWriter.h"

namespace {

// Filler lines for text under 8 pt (or lines under 8 pt high) are set at
// 10 pt on a 12 pt pitch, so that Word does not drop them to its minimum.
constexpr int32_t kSmallLimit = 160;
constexpr int32_t kFillerSize = 200;
constexpr int32_t kFillerHeight = 240;
constexpr int32_t kFillerAscent = 192;

// Overlap bookkeeping of one line during one sweep.
struct LineState {
  bool mayShrinkTop = false;
  bool mayShrinkBottom = false;
  bool moved = false;
};

bool Overlap(const FLOWING_LINE_DESC& upper, const FLOWING_LINE_DESC& lower) { return lower.top < upper.bottom; }

void ClampIntoBox(FLOWING_LINE_DESC& d, const IntRect& box) {
  if (d.top < box.top) {
    d.top = box.top;
    d.innerTop = std::max(d.innerTop, d.top);
  }
  if (d.bottom > box.bottom - 1) {
    d.bottom = box.bottom - 1;
    d.innerBottom = std::min(d.innerBottom, d.bottom);
  }
  d.left = std::max(d.left, 0);
  d.textLeft = std::max(d.textLeft, d.left);
  d.right = std::min(d.right, box.right - 1);
  d.textRight = std::min(d.textRight, d.right);
}

// A line sandwiched between its neighbours but lying out of order is cut
// back to their inner limits.
void RepairOrder(std::vector<FLOWING_LINE_DESC*>& lines) {
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    FLOWING_LINE_DESC& p = *lines[i - 1];
    FLOWING_LINE_DESC& c = *lines[i];
    FLOWING_LINE_DESC& n = *lines[i + 1];
    if (p.top >= c.top && p.innerBottom < c.pdfBaseline) {
      c.top = p.innerBottom;
      if (c.innerTop < c.top) c.innerTop = c.top;
    }
    if (c.bottom >= n.bottom && c.pdfBaseline < n.innerTop) {
      c.bottom = n.innerTop;
      if (c.innerBottom > c.bottom) c.innerBottom = c.bottom;
    }
  }
}

// Overlapping neighbours give up the overlap in proportion to their size,
// never beyond their inner limits.
void ResolveOverlaps(std::vector<FLOWING_LINE_DESC*>& lines) {
  const size_t n = lines.size();
  // One state per line, sized to the flow (no fixed table).
  std::vector<LineState> state(n);
  for (bool changed = true; changed;) {
    changed = false;
    std::fill(state.begin(), state.end(), LineState{});
    for (size_t i = 0; i + 1 < n; ++i) {
      FLOWING_LINE_DESC& u = *lines[i];
      FLOWING_LINE_DESC& l = *lines[i + 1];
      if (!Overlap(u, l)) continue;
      if (u.bottom - 1 >= u.innerBottom) {
        state[i].mayShrinkBottom = true;
        u.adjusted = 1;
      }
      if (l.innerTop >= l.top + 1) {
        state[i + 1].mayShrinkTop = true;
        l.adjusted = 1;
      }
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      FLOWING_LINE_DESC& u = *lines[i];
      FLOWING_LINE_DESC& l = *lines[i + 1];
      if (!Overlap(u, l) || !state[i].mayShrinkBottom || !state[i + 1].mayShrinkTop) continue;
      if (state[i].moved || state[i + 1].moved) continue;
      const int64_t overlap = static_cast<int64_t>(u.bottom) - l.top;
      const int64_t sum = static_cast<int64_t>(u.maxSize) + l.maxSize;
      // Lines without a size share nothing here; the one-twip steps below
      // still separate them.
      if (sum <= 0) continue;
      const int32_t upBy = static_cast<int32_t>(overlap * u.maxSize / sum);
      const int32_t downBy = static_cast<int32_t>(overlap * l.maxSize / sum);
      const int32_t newBottom = std::max(u.bottom - upBy, u.innerBottom);
      const int32_t newTop = std::min(l.top + downBy, l.innerTop);
      if (newBottom != u.bottom || newTop != l.top) changed = true;
      u.bottom = newBottom;
      l.top = newTop;
      state[i].moved = state[i + 1].moved = true;
    }
    for (size_t i = 0; i < n; ++i) {
      if (state[i].moved) continue;
      FLOWING_LINE_DESC& d = *lines[i];
      if (state[i].mayShrinkTop && d.top + 1 <= d.innerTop) {
        ++d.top;
        changed = true;
      }
      if (state[i].mayShrinkBottom && d.bottom - 1 >= d.innerBottom) {
        --d.bottom;
        changed = true;
      }
    }
  }
}

// Lines that still overlap shrink regardless of their inner limits.
void ShrinkOverlapping(std::vector<FLOWING_LINE_DESC*>& lines) {
  const size_t n = lines.size();
  std::vector<uint8_t> overlapping(n);
  for (bool changed = true; changed;) {
    changed = false;
    std::fill(overlapping.begin(), overlapping.end(), 0);
    for (size_t i = 0; i + 1 < n; ++i) {
      if (!Overlap(*lines[i], *lines[i + 1])) continue;
      overlapping[i] = overlapping[i + 1] = 1;
      lines[i]->adjusted = lines[i + 1]->adjusted = 1;
    }
    for (size_t i = 0; i < n; ++i) {
      FLOWING_LINE_DESC& d = *lines[i];
      if (!overlapping[i] || d.bottom - d.top <= 5) continue;
      d.top += 4;
      d.bottom -= 1;
      changed = true;
    }
  }
}

// Adjusted lines grow back into free space above them.
void Regrow(std::vector<FLOWING_LINE_DESC*>& lines, const IntRect& box) {
  const size_t n = lines.size();
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 1 < n; ++i) {
      FLOWING_LINE_DESC& d = *lines[i];
      if (!d.adjusted) continue;
      const int32_t above = i == 0 ? box.top : lines[i - 1]->bottom;
      if (d.top - above > 3 && lines[i + 1]->top > d.bottom) {
        d.top -= 4;
        d.bottom += 1;
        changed = true;
      }
    }
  }
}

// Adjusted lines close small gaps to the line above.
void CloseGaps(std::vector<FLOWING_LINE_DESC*>& lines) {
  for (size_t i = 1; i < lines.size(); ++i) {
    FLOWING_LINE_DESC& d = *lines[i];
    if (!d.adjusted) continue;
    const int32_t above = lines[i - 1]->bottom;
    const int32_t gap = d.top - above;
    if (gap > 4) continue;
    if (gap == 3 || gap == 4) {
      ++d.bottom;
      if (i + 1 < lines.size() && lines[i + 1]->top < d.bottom) ++lines[i + 1]->top;
    }
    d.top = above;
  }
}

// A filler line and the line it goes before (above the first line) or
// after (in the gap below it).
struct Filler {
  std::unique_ptr<PDFTextRun> run;
  const FLOWING_LINE_DESC* line;
  bool before;
};

// Puts the fillers into the domain's child list next to their lines: those
// before a line just ahead of its head, those after the last line just
// behind its head and the chain members that follow it, in the order they
// were made.
void PlaceFillers(PDFObjectDomain& domain, std::vector<Filler>& fillers) try {
  const ObjectIndex index(domain.objects);
  // Per child position, the fillers that go ahead of it and behind it.
  std::vector<std::vector<Filler*>> ahead(domain.objects.size()), behind(domain.objects.size());
  std::vector<std::unique_ptr<PDFObject>> placed;
  placed.reserve(domain.objects.size() + fillers.size());
  std::vector<Filler*> unplaced;
  for (Filler& f : fillers) {
    const PDFTextRun* head = f.line->headRun;
    const size_t at = index.Find(head);
    if (at == ObjectIndex::kNone) {
      unplaced.push_back(&f);
      continue;
    }
    if (f.before) {
      ahead[at].push_back(&f);
      continue;
    }
    // Behind the members of the chain that follow its head in the list.
    size_t last = at;
    for (const PDFObject* m = head->next; m != nullptr; m = m->next) {
      if (last + 1 >= domain.objects.size() || domain.objects[last + 1].get() != m) break;
      ++last;
    }
    behind[last].push_back(&f);
  }
  auto take = [&](Filler* f) {
    f->run->parent = &domain;
    placed.push_back(std::move(f->run));
  };
  for (size_t i = 0; i < domain.objects.size(); ++i) {
    for (Filler* f : ahead[i]) take(f);
    placed.push_back(std::move(domain.objects[i]));
    for (Filler* f : behind[i]) take(f);
  }
  for (Filler* f : unplaced) take(f);
  domain.objects = std::move(placed);
} catch (const std::bad_alloc&) {
  // Out of memory before anything moved: the fillers are dropped.
}

}  // namespace

std::unique_ptr<PDFTextRun> MakeEmptyLineRun(const PDFTextRun& templateRun, int32_t right, int32_t top, int32_t left,
                                             int32_t bottom, int32_t baseline, int32_t size) {
  std::unique_ptr<PDFObject> copy = templateRun.Clone();
  if (!copy) return nullptr;
  std::unique_ptr<PDFTextRun> run(static_cast<PDFTextRun*>(copy.release()));
  run->text.clear();
  run->originX = left;
  run->baseline = baseline;
  run->corners = {IntPoint{left, bottom}, IntPoint{right, bottom}, IntPoint{right, top}, IntPoint{left, top}};
  run->lineBox = run->corners;
  run->hasLineBox = 1;
  run->glyphBoxTwips = {IntPoint{left, baseline}, IntPoint{left, baseline}, IntPoint{left, baseline},
                        IntPoint{left, baseline}};
  run->hasGlyphBox = 1;
  run->hScale = pdfl::IntToFixed(100);
  run->hSize = run->fontSize;
  run->orientation = kTextHorizontal;
  run->rotation = 0;
  run->trailingSpacing = 0;
  run->noUnicode = 0;
  run->size = size;
  run->RecomputeBounds();
  FLOWING_LINE_DESC* d = PDFTextRun::BuildLineDesc(run.get());
  if (d == nullptr) return nullptr;
  d->left = left;
  d->top = d->innerTop = top;
  d->bottom = d->innerBottom = bottom;
  d->right = right;
  d->pdfBaseline = baseline;
  d->lineSpacing = bottom - top;
  d->lineBaseline = top + 4 * (bottom - top) / 5;
  d->spaceAfter = 0;
  return run;
}

void PDFObjectDomain::RemoveEmptyLines() {
  if (!HasAllLineDescs()) return;
  for (auto& child : objects) {
    if (!child || child->removed || child->prev != nullptr || child->GetType() != PDFOBJ_TEXTRUN) continue;
    if (static_cast<PDFTextRun&>(*child).Length() == 0) child->Remove();
  }
  Purge();
  FitToContent(true);
}

void PDFObjectDomain::LayoutFlowingLines(const IntRect& box) {
  RemoveEmptyLines();
  SortReadingOrder();

  std::vector<FLOWING_LINE_DESC*> lines;
  for (auto& child : objects) {
    if (!child || child->removed || child->prev != nullptr || child->GetType() != PDFOBJ_TEXTRUN) continue;
    auto& run = static_cast<PDFTextRun&>(*child);
    if (run.attributes.freeStanding) continue;
    FLOWING_LINE_DESC* d = PDFTextRun::BuildLineDesc(&run);
    if (d == nullptr) continue;  // vertical text or no memory: not a flowing line
    ClampIntoBox(*d, box);
    lines.push_back(d);
  }
  if (lines.empty()) return;
  lines.back()->lastInFlow = 1;

  RepairOrder(lines);
  ResolveOverlaps(lines);
  ShrinkOverlapping(lines);
  Regrow(lines, box);
  CloseGaps(lines);

  for (size_t i = 0; i < lines.size(); ++i) {
    FLOWING_LINE_DESC& d = *lines[i];
    d.spaceAfter = i + 1 < lines.size() ? lines[i + 1]->top - d.bottom : 0;
    d.lineSpacing = d.bottom - d.top;
    d.lineBaseline = d.top + 4 * d.lineSpacing / 5;
  }

  // Empty lines keep the text at its height when Word flows it. They are
  // collected first and then put in their places among the lines: the
  // ones above the first line before it, the others right after the line
  // whose gap they fill, so that the child order stays the top-to-bottom
  // order in which the emission writes the flow.
  std::vector<Filler> fillers;
  for (size_t i = 0; i < lines.size(); ++i) {
    FLOWING_LINE_DESC& d = *lines[i];
    const PDFTextRun& head = *d.headRun;
    int32_t h = d.lineSpacing;
    int32_t s = head.size;
    int32_t a = d.pdfBaseline - d.top;
    if (s < kSmallLimit || h < kSmallLimit) {
      s = kFillerSize;
      h = kFillerHeight;
      a = kFillerAscent;
    }
    if (h < 1) continue;
    if (i == 0 && d.top - box.top >= h) {
      const int32_t n = (d.top - box.top) / h;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t top = d.top - (n - k) * h;
        auto filler = MakeEmptyLineRun(head, d.right, top, box.left, top + h, top + a, s);
        if (!filler) break;  // the gap stays as it is
        fillers.push_back({std::move(filler), &d, true});
      }
    }
    if (d.spaceAfter >= h) {
      const int32_t n = d.spaceAfter / h;
      const int32_t r = d.spaceAfter - n * h;
      d.spaceAfter = r;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t top = d.bottom + r + k * h;
        auto filler = MakeEmptyLineRun(head, d.right, top, box.left, top + h, top + a, s);
        if (!filler) {
          d.spaceAfter += (n - k) * h;
          break;
        }
        // Ahead of the next line: members of this line's chain may stand
        // anywhere in the list (space runs are appended when they are made).
        if (i + 1 < lines.size())
          fillers.push_back({std::move(filler), lines[i + 1], true});
        else
          fillers.push_back({std::move(filler), &d, false});
      }
    }
  }
  if (fillers.empty()) return;
  PlaceFillers(*this, fillers);
}

void PDFObjectDomain::LayoutFlows(bool isFlow, bool layoutSelf, const IntRect* box) {
  IntRect ownBox{};
  const IntRect* layoutBox = box;
  if (isFlow) {
    if (isTextBox) {
      if (HasAllLineDescs()) return;
      MSWordTextBox info;
      GetTextBoxInfo(&info);
      ownBox = {info.textLeft, info.textTop, info.textRight, info.textBottom};
    } else {
      FitToContent(true);
      ownBox = {corners[0].x, corners[0].y, corners[1].x, corners[2].y};
    }
    layoutBox = &ownBox;
  }
  if (isFlow || layoutSelf) {
    if (layoutBox == nullptr) return;
    LayoutFlowingLines(*layoutBox);
    SortReadingOrder();
    FitToContent(true);
  }
  for (auto& child : objects) {
    if (!child || child->removed || child->prev != nullptr) continue;
    const PDFObjectType type = child->GetType();
    if (type == PDFOBJ_TABLE) {
      static_cast<PDFTable&>(*child).LayoutCellFlows();
      continue;
    }
    if (type != PDFOBJ_DOMAIN) continue;
    auto& domain = static_cast<PDFObjectDomain&>(*child);
    if (domain.flowBlock) {
      domain.LayoutFlows(false, true, box);
    } else {
      const bool flow = IsSingleColumnFlow(domain, false);
      domain.LayoutFlows(flow, flow, box);
    }
  }
}

void PDFObjectDomain::LayoutFlows(const IntRect& textArea) { LayoutFlows(false, false, &textArea); }
