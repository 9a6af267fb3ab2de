// Vertical writing: East Asian characters standing upright in columns that
// read from the top, the columns from right to left. The characters of a
// page that stand in such columns, whether the font sets them in vertical
// writing or they are placed one under another in horizontal writing, are
// gathered into text boxes whose text runs from top to bottom, so that the
// columns stay columns where they were.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/PageGeometry.h"

namespace {

using Column = std::vector<PDFTextRun*>;

// Tolerances in parts of the character size (an em). The centres of one
// column's characters lie within a quarter of an em of each other. A
// character follows the one above it at a pitch (top to top) of at least
// half an em: within a column of vertical writing at most an em more than
// its own em (an ideographic space left out), for characters set one under
// another in horizontal writing at most 0.3 em more. Those stand in a
// column only when no character beside them on their row lies nearer than
// a quarter more than their pitch down the column.
constexpr int64_t kCentreTolerance = 4;      // em / 4
constexpr int64_t kColumnGapTenths = 10;     // vertical writing: pitch up to 2.0 em
constexpr int64_t kStackedGapTenths = 3;     // stacked horizontal characters: pitch up to 1.3 em
constexpr int64_t kRowPitchQuarters = 5;     // a row neighbour nearer than 5/4 of the column pitch
constexpr int64_t kBaselineTolerance = 8;    // em / 8
// The columns of one box: gaps up to one and a half em between them, sizes
// within a fifth of each other.
constexpr int64_t kBlockGapTenths = 15;
constexpr int64_t kOverlapTolerance = 4;     // columns may overlap by a quarter of an em
constexpr int64_t kSizeToleranceFifths = 5;
// Where an East Asian face's em box starts above the baseline.
constexpr int64_t kEmAscentPercent = 88;

struct Box {
  int64_t left, top, right, bottom;
  int64_t CentreX() const { return (left + right) / 2; }
};

Box BoxOf(const PDFTextRun& r) {
  const IntRect b = GetQuadBounds(r.corners);
  return {b.left, b.top, b.right, b.bottom};
}

int64_t Em(const PDFTextRun& r) { return std::max<int64_t>(r.size, 10); }

bool SimilarSize(int64_t a, int64_t b) { return std::llabs(a - b) * kSizeToleranceFifths <= std::max(a, b); }

// Characters that stand upright in vertical writing: ideographs, kana,
// Hangul, East Asian punctuation and the full-width and vertical forms.
bool IsUprightInVerticalWriting(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0x3040 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE10 && c <= 0xFE1F) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// One character (a surrogate pair counts as one) that stands upright.
bool IsSingleUprightCharacter(const std::u16string& text) {
  if (text.size() == 1) return IsUprightInVerticalWriting(text[0]);
  if (text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
    return IsUprightInVerticalWriting(0x10000 + ((text[0] - 0xD800) << 10) + (text[1] - 0xDC00));
  return false;
}

// Whether b can follow a in one column: centres aligned, sizes alike, b's
// top at a pitch of half an em up to one em plus maxGapTenths below a's.
bool Follows(const PDFTextRun& a, const Box& ba, const PDFTextRun& b, const Box& bb, int64_t maxGapTenths) {
  const int64_t em = std::max(Em(a), Em(b));
  if (!SimilarSize(Em(a), Em(b))) return false;
  if (std::llabs(ba.CentreX() - bb.CentreX()) * kCentreTolerance > em) return false;
  const int64_t pitch = bb.top - ba.top;
  return pitch * 2 >= em && pitch * 10 <= em * (10 + maxGapTenths);
}

// Columns of the runs: each run is followed by the nearest run below it
// that can follow it and that nothing else followed yet. The columns come
// out from right to left, each from the top.
std::vector<Column> BuildColumns(std::vector<PDFTextRun*> runs, int64_t maxGapTenths) {
  std::vector<Box> boxes;
  std::unordered_map<const PDFTextRun*, size_t> index;
  std::sort(runs.begin(), runs.end(), [](const PDFTextRun* a, const PDFTextRun* b) {
    const Box ba = BoxOf(*a), bb = BoxOf(*b);
    if (ba.top != bb.top) return ba.top < bb.top;
    if (ba.CentreX() != bb.CentreX()) return ba.CentreX() > bb.CentreX();
    return a->sequenceId < b->sequenceId;
  });
  for (size_t i = 0; i < runs.size(); ++i) {
    boxes.push_back(BoxOf(*runs[i]));
    index[runs[i]] = i;
  }
  std::vector<int64_t> next(runs.size(), -1);
  std::vector<bool> followed(runs.size(), false);
  for (size_t i = 0; i < runs.size(); ++i) {
    // Runs are in top order: the candidates below lie after i; the search
    // ends once they start further down than any follower could.
    const int64_t reach = boxes[i].top + std::max<int64_t>(Em(*runs[i]), 1) * (maxGapTenths + 20) / 10;
    int64_t best = -1;
    for (size_t k = i + 1; k < runs.size() && boxes[k].top <= reach; ++k) {
      if (followed[k] || !Follows(*runs[i], boxes[i], *runs[k], boxes[k], maxGapTenths)) continue;
      if (best < 0 || boxes[k].top < boxes[static_cast<size_t>(best)].top) best = static_cast<int64_t>(k);
    }
    if (best >= 0) {
      next[i] = best;
      followed[static_cast<size_t>(best)] = true;
    }
  }
  std::vector<Column> columns;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (followed[i]) continue;
    Column column;
    for (int64_t k = static_cast<int64_t>(i); k >= 0; k = next[static_cast<size_t>(k)])
      column.push_back(runs[static_cast<size_t>(k)]);
    columns.push_back(std::move(column));
  }
  std::stable_sort(columns.begin(), columns.end(), [&](const Column& a, const Column& b) {
    return boxes[index[a.front()]].CentreX() > boxes[index[b.front()]].CentreX();
  });
  return columns;
}

Box ColumnBox(const Column& column) {
  Box box = BoxOf(*column.front());
  for (const PDFTextRun* r : column) {
    const Box b = BoxOf(*r);
    box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
           std::max(box.bottom, b.bottom)};
  }
  return box;
}

int64_t ColumnEm(const Column& column) {
  int64_t em = 0;
  for (const PDFTextRun* r : column) em = std::max(em, Em(*r));
  return em;
}

// Whether a horizontal run on r's row (baselines within an eighth of an
// em) has its centre nearer to r's than limit.
bool HasRowNeighbour(const PDFTextRun& r, int64_t limit, const std::vector<PDFTextRun*>& rowSorted) {
  const int64_t tolerance = Em(r) / kBaselineTolerance;
  const int64_t centre = BoxOf(r).CentreX();
  auto first = std::lower_bound(rowSorted.begin(), rowSorted.end(), static_cast<int64_t>(r.baseline) - tolerance,
                                [](const PDFTextRun* a, int64_t v) { return a->baseline < v; });
  for (auto it = first; it != rowSorted.end() && (*it)->baseline <= r.baseline + tolerance; ++it) {
    const PDFTextRun& o = **it;
    if (&o == &r || o.IsBlank(false)) continue;
    if (std::llabs(BoxOf(o).CentreX() - centre) < limit) return true;
  }
  return false;
}

// Single upright characters of horizontal writing that stand one under
// another, neither chained to a neighbour nor nearer to one beside them
// than to the next one down, become characters of vertical writing.
void MarkStackedCharacters(PDFObjectDomain& domain) {
  std::vector<PDFTextRun*> horizontal;
  std::vector<PDFTextRun*> candidates;
  for (auto& child : domain.objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_TEXTRUN) continue;
    auto* r = static_cast<PDFTextRun*>(child.get());
    if (r->orientation != kTextHorizontal || r->attributes.freeStanding) continue;
    horizontal.push_back(r);
    if (r->rotation == 0 && !r->noUnicode && IsSingleUprightCharacter(r->text)) candidates.push_back(r);
  }
  if (candidates.size() < 2) return;
  std::sort(horizontal.begin(), horizontal.end(),
            [](const PDFTextRun* a, const PDFTextRun* b) { return a->baseline < b->baseline; });
  for (Column& column : BuildColumns(candidates, kStackedGapTenths)) {
    if (column.size() < 2) continue;
    std::vector<int64_t> pitches;
    for (size_t k = 1; k < column.size(); ++k) pitches.push_back(BoxOf(*column[k]).top - BoxOf(*column[k - 1]).top);
    std::sort(pitches.begin(), pitches.end());
    const int64_t limit = pitches[pitches.size() / 2] * kRowPitchQuarters / 4;
    const bool standing = std::none_of(column.begin(), column.end(), [&](const PDFTextRun* r) {
      const bool linked = (r->prev && r->prev->GetType() == PDFOBJ_TEXTRUN) ||
                          (r->next && r->next->GetType() == PDFOBJ_TEXTRUN);
      return linked || HasRowNeighbour(*r, limit, horizontal);
    });
    if (!standing) continue;
    for (PDFTextRun* r : column) {
      r->orientation = kTextVertical1;
      r->attributes.freeStanding = 1;
      r->attributes.verticalWriting = 1;
      // The character's em box, as vertical writing places it: an East Asian
      // face's em stands from 0.88 em above its baseline to 0.12 em below.
      const Box b = BoxOf(*r);
      const int64_t em = Em(*r);
      const int64_t top = r->baseline - em * kEmAscentPercent / 100;
      const int64_t left = b.CentreX() - em / 2;
      r->corners = {IntPoint{ClampToInt32(left), ClampToInt32(top)}, IntPoint{ClampToInt32(left + em), ClampToInt32(top)},
                    IntPoint{ClampToInt32(left + em), ClampToInt32(top + em)},
                    IntPoint{ClampToInt32(left), ClampToInt32(top + em)}};
      r->RecomputeBounds();
    }
  }
}

// Groups columns (right to left) into the boxes of vertical writing: a
// column joins the box to its right when its size matches, it lies at most
// a gap of kBlockGapTenths em left of the box's last column and the two
// overlap from top to bottom.
std::vector<std::vector<Column>> GroupColumns(std::vector<Column> columns) {
  std::vector<std::vector<Column>> blocks;
  for (Column& column : columns) {
    const Box box = ColumnBox(column);
    const int64_t em = ColumnEm(column);
    std::vector<Column>* target = nullptr;
    for (auto& block : blocks) {
      const Column& last = block.back();
      const Box lastBox = ColumnBox(last);
      const int64_t lastEm = ColumnEm(last);
      const int64_t gap = lastBox.left - box.right;
      if (!SimilarSize(em, lastEm) || gap * kOverlapTolerance < -std::max(em, lastEm) ||
          gap * 10 > std::max(em, lastEm) * kBlockGapTenths)
        continue;
      if (box.top >= lastBox.bottom || box.bottom <= lastBox.top) continue;
      target = &block;
      break;
    }
    if (target)
      target->push_back(std::move(column));
    else
      blocks.push_back({std::move(column)});
  }
  return blocks;
}

// The column pitch: the median distance between neighbouring columns'
// centres; a single column's pitch is its width, at least its em.
int64_t ColumnPitch(const std::vector<Column>& columns) {
  std::vector<int64_t> pitches;
  for (size_t i = 1; i < columns.size(); ++i)
    pitches.push_back(ColumnBox(columns[i - 1]).CentreX() - ColumnBox(columns[i]).CentreX());
  if (pitches.empty()) {
    const Box b = ColumnBox(columns.front());
    return std::max(b.right - b.left, ColumnEm(columns.front()));
  }
  std::sort(pitches.begin(), pitches.end());
  return std::max<int64_t>(pitches[pitches.size() / 2], 1);
}

void CutChain(PDFTextRun* r) {
  if (r->prev && r->prev->next == r) r->prev->next = nullptr;
  if (r->next && r->next->prev == r) r->next->prev = nullptr;
  r->prev = r->next = nullptr;
}

}  // namespace

std::vector<std::vector<PDFTextRun*>> PDFObjectDomain::GetVerticalColumns(int32_t* pitch) const {
  std::vector<PDFTextRun*> runs;
  for (const auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_TEXTRUN)
      runs.push_back(static_cast<PDFTextRun*>(child.get()));
  std::vector<Column> columns = BuildColumns(std::move(runs), kColumnGapTenths);
  if (pitch) *pitch = columns.empty() ? 0 : ClampToInt32(ColumnPitch(columns));
  return columns;
}

void PDFObjectDomain::BuildVerticalTextBoxes() {
  MarkStackedCharacters(*this);
  std::vector<PDFTextRun*> vertical;
  for (auto& child : objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_TEXTRUN &&
        static_cast<PDFTextRun&>(*child).attributes.verticalWriting)
      vertical.push_back(static_cast<PDFTextRun*>(child.get()));
  if (vertical.empty()) return;

  std::unordered_map<const PDFObject*, int32_t> slot;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (objects[static_cast<size_t>(i)]) slot[objects[static_cast<size_t>(i)].get()] = i;

  PDFObjectDomain* top = root != nullptr ? root : this;
  for (std::vector<Column>& block : GroupColumns(BuildColumns(vertical, kColumnGapTenths))) {
    auto box = std::make_unique<PDFObjectDomain>();
    box->document = document;
    box->root = top;
    box->SetTextBox(false, kNoColorValue, 0, false, kNoColorValue, false, kNoColorValue, 0, 0);
    box->verticalText = 1;
    Box extent = ColumnBox(block.front());
    int32_t firstSequence = INT32_MAX;
    for (const Column& column : block) {
      const Box b = ColumnBox(column);
      extent = {std::min(extent.left, b.left), std::min(extent.top, b.top), std::max(extent.right, b.right),
                std::max(extent.bottom, b.bottom)};
      PDFTextRun* previous = nullptr;
      for (PDFTextRun* r : column) {
        firstSequence = std::min(firstSequence, r->sequenceId);
        CutChain(r);
        if (previous) {
          previous->next = r;
          r->prev = previous;
        }
        previous = r;
        std::unique_ptr<PDFObject> moved = DetachObjectAt(slot[r]);
        if (!box->AddObject(moved)) {
          // No room: the run stays where it was, out of the column.
          objects[static_cast<size_t>(slot[r])] = std::move(moved);
          objects[static_cast<size_t>(slot[r])]->parent = this;
          CutChain(r);
          previous = nullptr;
        }
      }
    }
    // Each column takes one pitch of the box's width, centred on the
    // column; the box has a quarter pitch more on its left, and room for
    // one more character below the longest column, so that a substitute
    // face's slightly larger characters do not wrap a column into the next.
    int64_t em = 0;
    for (const Column& column : block) em = std::max(em, ColumnEm(column));
    const int64_t pitch = ColumnPitch(block);
    const int64_t right = ColumnBox(block.front()).CentreX() + pitch / 2;
    const int64_t left = ColumnBox(block.back()).CentreX() - pitch / 2 - pitch / 4;
    box->SetPageBox(scale,
                    IntRect{ClampToInt32(left), ClampToInt32(extent.top), ClampToInt32(right),
                            ClampToInt32(extent.bottom + em)},
                    pageWidth, pageHeight);
    box->sequenceId = firstSequence;
    if (box->GetCount() == 0) continue;
    std::unique_ptr<PDFObject> added(box.release());
    if (!AddObject(added)) {
      // No room for the box: its runs come back to this domain.
      auto* lost = static_cast<PDFObjectDomain*>(added.get());
      for (int32_t i = 0; i < lost->GetCount(); ++i) {
        std::unique_ptr<PDFObject> back = lost->DetachObjectAt(i);
        if (back) AddObject(back);
      }
    }
  }
  Purge();
}
