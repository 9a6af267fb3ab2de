/*
 * Paints a page's text and rules into a grid of cells, grows rectangles over the text and moves
 * the runs under each rectangle into a block domain. MarkOccupiedRegions drives it: Init,
 * PaintText for the runs, PaintRuleStrip for the rules, then FindRegions. Text is painted before
 * strips because a strip gives way to text, while text overwrites whatever its cells hold. The
 * steps talk through the cell values: TrimMargins turns the free margins into kOutside and
 * GrowRegion turns a finished rectangle into kInRegion, and both values stop later growth.
 */
#include "pagemodel/OccupancyMap.h"

#include <algorithm>
#include <new>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/RuleRects.h"

namespace {

// Largest and smallest thickness of a ruling strip (twips): a strip is at
// least twice as long as it is thick and at most this thick.
constexpr int32_t kMaxStripThickness = 40;
constexpr int32_t kWhite = 0xFFFFFF;

// Bounds are inclusive, so sharing one line of cells is enough: right 5 and left 5 overlap, right
// 5 and left 6 only touch.
bool RegionsOverlap(const PDFMap::Region& a, const PDFMap::Region& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool RegionInside(const PDFMap::Region& inner, const PDFMap::Region& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Also true for an empty text, so a caller that wants to keep empty runs has to test for them
// first.
bool IsWhitespaceOnly(const PDFTextRun& run) {
  return std::all_of(run.text.begin(), run.text.end(), IsWhitespaceChar);
}

}  // namespace

PDFMap::~PDFMap() = default;

bool PDFMap::Init(int32_t pageWidth, int32_t pageHeight) {
  cells.clear();
  regions.clear();
  columns = rows = 0;
  firstColumn = firstRow = 0;
  lastColumn = lastRow = -1;
  closeDistance = kDefaultCloseDistance;
  sizeSum = charCount = 0;
  blockedStrips = 0;
  if (pageWidth <= 0 || pageHeight <= 0) return false;
  // Rounds up in 64 bits, so a width near the int32_t limit cannot overflow: 12240 twips give 612
  // columns, 12241 give 613.
  const int32_t c = static_cast<int32_t>((static_cast<int64_t>(pageWidth) + kCellSize - 1) / kCellSize);
  const int32_t r = static_cast<int32_t>((static_cast<int64_t>(pageHeight) + kCellSize - 1) / kCellSize);
  try {
    cells.assign(static_cast<size_t>(c) * static_cast<size_t>(r), kFree);
  } catch (const std::bad_alloc&) {
    cells.clear();
    return false;
  }
  // Set only once the grid exists, so a failed allocation leaves zero columns and rows beside the
  // empty grid.
  columns = c;
  rows = r;
  return true;
}

void PDFMap::PaintText(const PDFObject* object) {
  if (object == nullptr || object->GetType() != PDFOBJ_TEXTRUN || cells.empty()) return;
  const auto& run = static_cast<const PDFTextRun&>(*object);
  if (run.attributes.freeStanding || run.IsBlank(false)) return;
  const IntRect box = run.hasGlyphBox ? GetQuadBounds(run.glyphBoxTwips) : GetQuadBounds(run.corners);
  // Clamping to the grid keeps a run that hangs over the page edge from writing outside it; a run
  // wholly beyond the right or bottom edge gives an empty range. The upper bound is rounded up and
  // inclusive, so a box from 20 to 100 twips marks cells 1 to 5.
  const int64_t c0 = std::max<int64_t>(0, box.left / kCellSize);
  const int64_t c1 = std::min<int64_t>(columns - 1, (static_cast<int64_t>(box.right) + kCellSize - 1) / kCellSize);
  const int64_t r0 = std::max<int64_t>(0, box.top / kCellSize);
  const int64_t r1 = std::min<int64_t>(rows - 1, (static_cast<int64_t>(box.bottom) + kCellSize - 1) / kCellSize);
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) CellAt(static_cast<int32_t>(r), static_cast<int32_t>(c)) = kText;
  // Each run weighs in by its length, so a long body text outweighs a short headline in the
  // average that FindRegions takes.
  sizeSum += static_cast<int64_t>(run.size) * run.Length();
  charCount += run.Length();
}

void PDFMap::PaintRuleStrip(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (cells.empty()) return;
  const int64_t w = width;
  const int64_t h = height;
  // One side must be more than twice the other: 41 by 20 passes, 40 by 20 does not.
  if (!(w > 2 * h || h > 2 * w)) return;
  // The thinner side decides: when both exceed the limit, the thinner one does too.
  if (w > kMaxStripThickness && h > kMaxStripThickness) return;
  const int64_t c0 = std::max<int64_t>(0, x / kCellSize);
  // The last cell is the one holding the last covered twip: x 20 with width 80 ends at twip 99, so
  // cells 1 to 4 are taken.
  const int64_t c1 = std::min<int64_t>(columns - 1, (static_cast<int64_t>(x) + w - 1) / kCellSize);
  const int64_t r0 = std::max<int64_t>(0, y / kCellSize);
  const int64_t r1 = std::min<int64_t>(rows - 1, (static_cast<int64_t>(y) + h - 1) / kCellSize);
  if (c0 > c1 || r0 > r1) return;
  // The whole strip is checked before any cell is written, so a blocked strip leaves no painted
  // stump. Strips may cross each other, as kRuleStrip cells do not block.
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) {
      const uint8_t v = At(static_cast<int32_t>(r), static_cast<int32_t>(c));
      if (v != kFree && v != kRuleStrip) {
        ++blockedStrips;
        return;
      }
    }
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) CellAt(static_cast<int32_t>(r), static_cast<int32_t>(c)) = kRuleStrip;
}

void PDFMap::FindRegions() {
  if (cells.empty()) return;
  if (charCount > 0) {
    // Six times the average size, in units of 240 twips, rounded.
    const int64_t d = (sizeSum * 6 / charCount + 120) / 240;
    // At an average of 240 twips this is (1440 + 120) / 240 = 6 cells; at 600 twips it would be 15
    // and is held at 12.
    closeDistance = static_cast<int32_t>(std::clamp<int64_t>(d, kMinCloseDistance, kMaxCloseDistance));
  }
  // Has to come before the growth, which relies on the occupied bounds and on kOutside cells
  // around them.
  TrimMargins();
  // With nothing painted the last column and row are still -1, so no scan starts.
  if (firstColumn < lastColumn && firstRow < lastRow) {
    // GrowRegion turns the cells it covers into kInRegion, so text already inside a region does
    // not seed another one.
    for (int32_t r = firstRow; r <= lastRow; ++r)
      for (int32_t c = firstColumn; c <= lastColumn; ++c)
        if (At(r, c) == kText) GrowRegion(r, c);
  }
  MergeRegions();
}

void PDFMap::TrimMargins() {
  // One pass row by row: the first and last non-free cell of each row give
  // the occupied columns, the rows holding one the occupied rows.
  firstColumn = columns;
  // The firsts start past the grid and the lasts before it, so that the first occupied row
  // replaces them through min and max.
  lastColumn = -1;
  firstRow = rows;
  lastRow = -1;
  const size_t width = static_cast<size_t>(columns);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = cells.data() + static_cast<size_t>(r) * width;
    const uint8_t* end = row + width;
    const uint8_t* first = std::find_if(row, end, [](uint8_t v) { return v != kFree; });
    if (first == end) continue;
    // Needs no bounds check, since the row is known to hold a non-free cell.
    const uint8_t* last = end - 1;
    while (*last == kFree) --last;
    firstColumn = std::min(firstColumn, static_cast<int32_t>(first - row));
    lastColumn = std::max(lastColumn, static_cast<int32_t>(last - row));
    firstRow = std::min(firstRow, r);
    lastRow = std::max(lastRow, r);
  }
  if (lastColumn < 0 || lastRow < 0) return;  // nothing painted
  uint8_t* all = cells.data();
  // The margin is filled in three parts: full rows above, the two ends of each occupied row, and
  // full rows below. Free cells inside the box stay free, so growth can still cross them.
  std::fill(all, all + static_cast<size_t>(firstRow) * width, kOutside);
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    uint8_t* row = all + static_cast<size_t>(r) * width;
    std::fill(row, row + firstColumn, kOutside);
    std::fill(row + lastColumn + 1, row + width, kOutside);
  }
  std::fill(all + static_cast<size_t>(lastRow + 1) * width, all + cells.size(), kOutside);
}

void PDFMap::GrowRegion(int32_t row, int32_t column) {
  if (row < 0 || row >= rows || column < 0 || column >= columns) return;
  Region g{column, row, column, row};

  // Each side scans outwards from the region's edge; the first non-free
  // cell met decides: text pulls the edge over its run of text cells (and
  // the scan goes on from there), anything else stops that side.
  // One side of the region: horizontal sides move a column edge, vertical
  // ones a row edge; step is -1 towards the origin, +1 away from it.
  auto growSide = [&](bool horizontal, int32_t step) {
    int32_t& edge = horizontal ? (step < 0 ? g.left : g.right) : (step < 0 ? g.top : g.bottom);
    const int32_t limit = horizontal ? closeDistance : kVerticalCloseDistance;
    const int32_t extent = horizontal ? columns : rows;
    // The range across the scan stays fixed during one call, because only the edge being moved
    // changes.
    const int32_t acrossFirst = horizontal ? g.top : g.left;
    auto cell = [&](int32_t along, int32_t across) { return horizontal ? At(across, along) : At(along, across); };
    bool grew = false;
    for (bool again = true; again;) {
      again = false;
      const int32_t acrossLast = horizontal ? g.bottom : g.right;
      // With a limit of 6 and the right edge at 10, text found at column 15 and running to 18
      // moves the edge to 18, and the next scan starts at 19. When the limit passes with free
      // cells alone, the side is done.
      for (int32_t d = 1; d <= limit && !again; ++d) {
        const int32_t at = edge + step * d;
        if (at < 0 || at >= extent) break;
        bool decided = false;
        for (int32_t i = acrossFirst; i <= acrossLast && !decided; ++i) {
          const uint8_t v = cell(at, i);
          if (v == kFree) continue;
          decided = true;
          // A strip, the outside or an earlier region ends this side, so a rule between two
          // columns of text keeps growth from crossing it there.
          if (v != kText) break;
          int32_t k = at;
          while (k + step >= 0 && k + step < extent && cell(k + step, i) == kText) k += step;
          edge = k;
          again = grew = true;
        }
        if (decided && !again) return grew;
      }
    }
    return grew;
  };
  auto growLeft = [&]() { return growSide(true, -1); };
  auto growRight = [&]() { return growSide(true, +1); };
  auto growUp = [&]() { return growSide(false, -1); };
  auto growDown = [&]() { return growSide(false, +1); };
  // Cells of earlier regions right beside the region are taken in, so that
  // touching regions end up overlapping and are merged afterwards.
  auto takeInNeighbours = [&]() {
    bool grew = false;
    auto columnHas = [&](int32_t c) {
      if (c < 0 || c >= columns) return false;
      for (int32_t r = g.top; r <= g.bottom; ++r)
        if (At(r, c) == kInRegion) return true;
      return false;
    };
    auto rowHas = [&](int32_t r) {
      if (r < 0 || r >= rows) return false;
      for (int32_t c = g.left; c <= g.right; ++c)
        if (At(r, c) == kInRegion) return true;
      return false;
    };
    // Each side moves by at most one cell a call, just enough to share cells with the neighbour.
    // Later tests see the sides already moved.
    if (columnHas(g.left - 1)) --g.left, grew = true;
    if (columnHas(g.right + 1)) ++g.right, grew = true;
    if (rowHas(g.top - 1)) --g.top, grew = true;
    if (rowHas(g.bottom + 1)) ++g.bottom, grew = true;
    return grew;
  };

  for (;;) {
    bool grew = growLeft();
    // The call stands before the || so that it runs even when an earlier side has grown; the other
    // order would skip it.
    grew = growRight() || grew;
    grew = growUp() || grew;
    grew = growDown() || grew;
    if (grew) continue;
    // Neighbours are tried only when text growth has stalled, and a success starts the text scans
    // again, since a wider region may reach new text. The loop ends because each further round
    // enlarges a region bounded by the grid.
    if (!takeInNeighbours()) break;
  }
  // The full rectangle is marked, gaps included, so later growth treats it as one solid obstacle.
  for (int32_t r = g.top; r <= g.bottom; ++r)
    for (int32_t c = g.left; c <= g.right; ++c) CellAt(r, c) = kInRegion;
  regions.push_back(g);
}

void PDFMap::MergeRegions() {
  std::vector<bool> empty(regions.size(), false);
  for (size_t i = 0; i < regions.size(); ++i) {
    // Runs over earlier regions too, since region i may have grown into one by a union. Once i is
    // dropped, the loop ends.
    for (size_t j = 0; j < regions.size() && !empty[i]; ++j) {
      if (j == i || empty[j] || !RegionsOverlap(regions[i], regions[j])) continue;
      // Of two equal regions this drops i and keeps j, so one of them survives.
      if (RegionInside(regions[i], regions[j])) {
        empty[i] = true;
      } else if (RegionInside(regions[j], regions[i])) {
        empty[j] = true;
      } else {
        Region& a = regions[i];
        const Region& b = regions[j];
        // The union is the bounding box: (0,0)-(5,5) and (4,4)-(9,9) become (0,0)-(9,9).
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
        empty[j] = true;
      }
    }
  }
  // Closes the gaps in place; kept never passes i, so no region is overwritten before it is
  // copied.
  size_t kept = 0;
  for (size_t i = 0; i < regions.size(); ++i)
    if (!empty[i]) regions[kept++] = regions[i];
  regions.resize(kept);
}

void PDFObjectDomain::MarkOccupiedRegions(int32_t width, int32_t height) {
  // Blocks get pageLevel 0 in MoveObjectsInBox, so they are not split again by this method.
  if (!pageLevel) return;
  PDFMap map;
  if (!map.Init(width, height)) return;
  for (const auto& child : objects)
    if (child && !child->removed) map.PaintText(child.get());

  RuleRectList rules;
  CollectRuleRects(&rules, true, false, true);
  // White rules are left out and so do not hold back a region.
  for (const tRuleRect* r = rules.head; r != nullptr; r = r->next)
    if (r->color != kWhite) map.PaintRuleStrip(r->x, r->y, r->width, r->height);
  FreeRuleRects(rules);

  map.FindRegions();

  MoveInBoxOptions options;
  options.textOnly = true;
  const int32_t cell = PDFMap::kCellSize;
  // Runs leave this domain as they are moved, so one lying in two boxes goes to the first region
  // that holds at least half of it. Blocks appended here are passed over by later rounds, because
  // textOnly skips whatever is not a text run.
  for (const PDFMap::Region& region : map.regions) {
    auto block = std::make_unique<PDFObjectDomain>();
    block->document = document;
    block->root = root;
    // The inclusive right and bottom cells need one more cell in twips: columns 0 to 5 become 0 to
    // 120.
    const IntRect box{region.left * cell, region.top * cell, region.right * cell + cell,
                      region.bottom * cell + cell};
    MoveObjectsInBox(*this, *block, options, box);
    // An empty block goes at the purge below; one that cannot be appended
    // gives its runs back.
    if (!AddObject(block)) TakeAllObjects(*this, *block);
  }
  Purge();

  // Blank runs left outside every block carry nothing.
  for (auto& child : objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_TEXTRUN) continue;
    auto& run = static_cast<PDFTextRun&>(*child);
    // Empty runs and runs without Unicode are kept: their text cannot show that they are blank.
    if (run.attributes.freeStanding || run.text.empty() || run.noUnicode) continue;
    if (IsWhitespaceOnly(run)) run.Remove();
  }
  Purge();
}
