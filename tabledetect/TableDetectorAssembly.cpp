// Table assembly: the final clean-up of a region's lines, cells, grouping,
// the grid stage and the result records with their reference lists.
#include "tabledetect/TableDetector.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tabledetect/GridBuilder.h"
#include "tabledetect/TuningLengths.h"

namespace {

// Lines reaching further than this beyond a grid table stay page shapes.
constexpr std::int64_t kProtrusion = 150;
// Dropped lines up to this area (square twips) are specks of the borders.
constexpr std::int64_t kMaxSpeckArea = 999;

// The surviving line takes over the extent and references of the absorbed one, so that the source
// segments can still be found by reference after merging.
void MergeInto(tRulingLine& into, const tRulingLine& c) {
  UniteRect(into, c);
  AppendRefs(into, c);
}

// Keeps the first occurrence of each value and the order of the rest; insert reports false for a
// value already seen.
void RemoveRepeats(std::vector<std::int32_t>& values) {
  std::set<std::int32_t> seen;
  std::erase_if(values, [&](std::int32_t v) { return !seen.insert(v).second; });
}

}  // namespace

// Linear scan in list order, so when several segments hold the reference the lowest index wins.
// SplitDroppedRefs matches first references only, CollectGridLines any position. Test the result
// for -1 before casting it to an index.
std::int64_t TableDetector::FindSegmentWithRef(std::int32_t ref, bool firstRefOnly) const {
  for (std::size_t i = 0; i < allSegments_.size(); ++i) {
    const auto& refs = allSegments_[i].indices;
    if (firstRefOnly ? (!refs.empty() && refs.front() == ref) : std::find(refs.begin(), refs.end(), ref) != refs.end()) {
      return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

// One sweep per direction, comparing a line only with the last one kept. That works only if
// duplicates are neighbours: V lines are sorted here, while H lines are taken in the order they
// arrive.
void TableDetector::MergeDuplicateLines(RulingLines& hLines, RulingLines& vLines) {
  if (!vLines.empty()) {
    SortLeftTop(vLines);
    RulingLines out{vLines.front()};
    for (std::size_t k = 1; k < vLines.size(); ++k) {
      const tRulingLine& c = vLines[k];
      tRulingLine& l = out.back();
      // Measured from the kept line's left edge, so a run of close lines cannot chain on: with
      // lefts 100, 112 and 120, the last is 20 away from 100 and starts a new line even if 112 was
      // merged. Within 15, a line merges when it shares top and right, lies inside vertically,
      // starts within 4 of the kept bottom with matching sides, or lies inside horizontally with a
      // gap of at most 16.
      if (std::int64_t{c.left} - l.left > 15) {
        out.push_back(c);
      } else if ((c.top == l.top && c.right == l.right) || (l.top < c.top && c.bottom < l.bottom) ||
                 (std::llabs(std::int64_t{l.left} - c.left) <= 4 && std::llabs(std::int64_t{l.right} - c.right) <= 4 &&
                  std::llabs(std::int64_t{c.bottom} - l.top) <= 4) ||
                 (l.left <= c.left && c.right <= l.right && std::int64_t{c.top} - l.bottom <= 16)) {
        MergeInto(l, c);
      } else {
        out.push_back(c);
      }
    }
    vLines = std::move(out);
  }
  if (!hLines.empty()) {
    RulingLines out{hLines.front()};
    for (std::size_t k = 1; k < hLines.size(); ++k) {
      const tRulingLine& c = hLines[k];
      tRulingLine& l = out.back();
      // Tops 1000 and 1040 are still one band, 1041 opens a new one. Within a band, lines merge on
      // an equal left edge or when the new line covers the kept one.
      const bool newBand = std::int64_t{c.top} - l.top > 40;
      if (!newBand && (c.left == l.left || (c.top <= l.top && c.left <= l.left && c.right >= l.right &&
                                            c.bottom >= l.bottom))) {
        // A line that does not merge stays only if it is wider than 29, so a width of 30 is kept
        // and 29 is dropped. The first line of the list is not put to this test.
        MergeInto(l, c);
      } else if (c.Width() > 29) {
        out.push_back(c);
      }
    }
    hLines = std::move(out);
  }
}

// Joins neighbours in the list in two cases: a piece at nearly the same height that ends exactly
// where the kept line begins, and the second stroke of a double rule. For the latter, a kept
// bottom of 1015 and a next top of 1040 are 25 apart, within 29, and merge if both ends agree
// within 29 too.
void TableDetector::MergeHRulePairs(RulingLines& hLines) {
  if (hLines.empty()) return;
  RulingLines out{hLines.front()};
  for (std::size_t k = 1; k < hLines.size(); ++k) {
    const tRulingLine& c = hLines[k];
    tRulingLine& l = out.back();
    const bool continues = std::llabs(std::int64_t{c.top} - l.top) <= 40 && std::llabs(c.Height() - l.Height()) <= 2 &&
                           c.right == l.left;
    const bool doubled = std::llabs(std::int64_t{c.top} - l.bottom) <= 29 &&
                         std::llabs(std::int64_t{c.left} - l.left) <= 29 &&
                         std::llabs(std::int64_t{c.right} - l.right) <= 29;
    if (continues || doubled) {
      MergeInto(l, c);
    } else {
      out.push_back(c);
    }
  }
  hLines = std::move(out);
}

// Acts only on exactly two colour groups; with any other number the V lines stay as they are. The
// caller must have sorted the groups, since the first one is taken as the main colour.
void TableDetector::KeepMainColourVLines(const std::vector<tColourGroup>& groups, RulingLines& vLines) {
  if (groups.size() != 2) return;
  vLines = groups[0].lines;
  // Blocks too squat for a ruling are removed: 100 wide and 260 high gives 2.6 and goes, 280 high
  // gives 2.8 and stays. Zero width is kept up front, which also avoids the division by zero.
  std::erase_if(vLines, [](const tRulingLine& l) {
    if (l.Width() == 0) return false;
    return static_cast<double>(l.Height()) / static_cast<double>(l.Width()) < 2.7;
  });
}

// Removes cells that lie inside another cell, comparing each with the whole list. A cell already
// marked may still mark others, since whatever contains it contains them as well. The list is left
// in order of area, so BuildTable has to sort it again.
void TableDetector::KeepOutermostCells(std::vector<tCellDesc>& cells) {
  std::stable_sort(cells.begin(), cells.end(),
                   [](const tCellDesc& a, const tCellDesc& b) { return a.Area() < b.Area(); });
  std::vector<bool> remove(cells.size(), false);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const tCellDesc& c = cells[i];
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const tCellDesc& o = cells[j];
      if (j != i && o.left <= c.left && o.top <= c.top && o.right >= c.right && o.bottom >= c.bottom) {
        remove[i] = true;
        break;
      }
    }
  }
  // The counter pairs each cell with its flag and relies on the predicate being applied once per
  // cell from front to back.
  std::size_t k = 0;
  std::erase_if(cells, [&](const tCellDesc&) { return remove[k++]; });
}

// Splits side-by-side tables. Cells are banded by exactly equal left edges, which works because
// BuildCells gives all cells that start at one V line the same middle. Nothing is added to groups
// when there are fewer than two cells or just one block; the caller then uses the whole list.
void TableDetector::GroupCells(std::vector<std::vector<tCellDesc>>& groups, const std::vector<tCellDesc>& cells) {
  if (cells.size() < 2) return;
  struct Band {
    std::int32_t key;
    std::int32_t extent;
    std::vector<std::size_t> cells;
  };
  std::vector<Band> bands;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto it = std::find_if(bands.begin(), bands.end(), [&](const Band& b) { return b.key == cells[i].left; });
    if (it == bands.end()) {
      bands.push_back({cells[i].left, cells[i].right, {i}});
    } else {
      it->extent = std::max(it->extent, cells[i].right);
      it->cells.push_back(i);
    }
  }
  std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.key < b.key; });
  // Blocks of bands separated by a vertical strip that no cell enters: a
  // band starts right of every cell of the bands before it.
  std::vector<std::size_t> blockStarts{0};
  std::int32_t reach = bands.front().extent;
  for (std::size_t k = 1; k < bands.size(); ++k) {
    // Cells spanning 100-500, 500-900 and 1200-1600 give a reach of 900 before the third band, so
    // 1200 starts a new block, while 500 against 500 only touches and stays in the first.
    if (std::int64_t{bands[k].key} - reach > 0) blockStarts.push_back(k);
    reach = std::max(reach, bands[k].extent);
  }
  if (blockStarts.size() < 2) return;
  // End marker, so that the last block has an upper bound in the loop below.
  blockStarts.push_back(bands.size());
  for (std::size_t b = 0; b + 1 < blockStarts.size(); ++b) {
    std::vector<std::size_t> members;
    for (std::size_t k = blockStarts[b]; k < blockStarts[b + 1]; ++k) {
      members.insert(members.end(), bands[k].cells.begin(), bands[k].cells.end());
    }
    std::sort(members.begin(), members.end());  // back into input order
    std::vector<tCellDesc> group;
    for (std::size_t i : members) group.push_back(cells[i]);
    groups.push_back(std::move(group));
  }
}

bool TableDetector::HasMergedCells(const tSpanMatrix* matrix) {
  if (matrix == nullptr) return false;
  for (const auto& row : matrix->rows) {
    for (const auto& cell : row->cells) {
      if (cell->colSpan > 1 || cell->rowSpan > 1) return true;
    }
  }
  return false;
}

// Sorts the dropped references by the area of their source segment: up to 999 they join the border
// references, from 1000 they stay dropped. A reference that is no segment's first one disappears
// from the record. The additions go behind the sorted border references, so that list is no longer
// sorted as a whole.
void TableDetector::SplitDroppedRefs(tTableDesc& record) {
  std::vector<std::int32_t> kept;
  for (std::int32_t e : record.droppedRefs) {
    const std::int64_t at = FindSegmentWithRef(e, true);
    if (at < 0) continue;
    if (allSegments_[static_cast<std::size_t>(at)].Area() > kMaxSpeckArea) {
      kept.push_back(e);
    } else {
      record.borderRefs.push_back(e);
    }
  }
  record.droppedRefs = std::move(kept);
}

// Goes back from the borders to the source segments, because BuildCells trims borders to the cell
// and their rectangles no longer show how far a line really runs. Neighbouring cells share
// borders, hence the removal of repeats before the costly lookups. A segment holding several of
// the references is added once for each.
void TableDetector::CollectGridLines(const tSpanMatrix& matrix, RulingLines& gridLines) const {
  std::vector<std::int32_t> refs;
  for (const auto& row : matrix.rows) {
    for (const auto& cell : row->cells) {
      for (const tRulingLine* border : {&cell->topBorder, &cell->leftBorder, &cell->rightBorder, &cell->bottomBorder}) {
        refs.insert(refs.end(), border->indices.begin(), border->indices.end());
      }
    }
  }
  RemoveRepeats(refs);
  for (std::int32_t ref : refs) {
    const std::int64_t at = FindSegmentWithRef(ref, false);
    if (at >= 0) gridLines.push_back(allSegments_[static_cast<std::size_t>(at)]);
  }
}

// Takes the bounding box of all cell borders and records every reference of a segment that leaves
// it by more than kProtrusion on some side. With a grid left of 1000, a segment starting at 850 is
// accepted and one at 849 protrudes.
void TableDetector::CollectProtrudingLines(const tSpanMatrix& matrix, const RulingLines& gridLines) {
  bool any = false;
  std::int64_t top = 0, left = 0, right = 0, bottom = 0;
  for (const auto& row : matrix.rows) {
    for (const auto& c : row->cells) {
      if (!any) {
        top = c->topBorder.top;
        left = c->leftBorder.left;
        right = c->rightBorder.right;
        bottom = c->bottomBorder.bottom;
        any = true;
      }
      top = std::min<std::int64_t>(top, c->topBorder.top);
      left = std::min<std::int64_t>(left, c->leftBorder.left);
      right = std::max<std::int64_t>(right, c->rightBorder.right);
      bottom = std::max<std::int64_t>(bottom, c->bottomBorder.bottom);
    }
  }
  // Without a cell there is no box to measure against.
  if (!any) return;
  for (const tRulingLine& l : gridLines) {
    if (l.top < top - kProtrusion || l.left < left - kProtrusion || l.right > right + kProtrusion ||
        l.bottom > bottom + kProtrusion) {
      protrudingRefs_.insert(protrudingRefs_.end(), l.indices.begin(), l.indices.end());
    }
  }
}

// Adds nothing unless the grid stage succeeded, so it must run after BuildGrid has set the status.
// Sorting first is what lets unique remove all repeats.
void TableDetector::CollectBorderRefs(const tSpanMatrix* matrix) {
  if (status_ != TD_GRID || matrix == nullptr) return;
  for (const auto& row : matrix->rows) {
    for (const auto& cell : row->cells) {
      for (const tRulingLine* border : {&cell->rightBorder, &cell->leftBorder, &cell->bottomBorder, &cell->topBorder}) {
        tableRefs_.insert(tableRefs_.end(), border->indices.begin(), border->indices.end());
      }
    }
  }
  std::sort(tableRefs_.begin(), tableRefs_.end());
  tableRefs_.erase(std::unique(tableRefs_.begin(), tableRefs_.end()), tableRefs_.end());
}

// Works on cells_, which the caller sets to one group beforehand, and leaves its outcome in
// status_ and spanMatrix_.
void TableDetector::BuildGrid() {
  if (cells_.size() < 2) {
    status_ = TD_TOO_FEW;
    return;
  }
  GridBuilder builder(g_DetectScale);
  builder.Build(cells_);
  // The context owns the matrix whatever the status is. Records keep raw pointers to it, which
  // stay valid when the vector grows because only the owning pointers move.
  matrices_.push_back(builder.TakeMatrix());
  spanMatrix_ = matrices_.back().get();
  status_ = builder.Status();
  if (status_ == TD_GRID) {
    RulingLines gridLines;
    CollectGridLines(*spanMatrix_, gridLines);
    CollectProtrudingLines(*spanMatrix_, gridLines);
  }
}

// Cleans the region's lines in place, so the records carry the cleaned lists. Colour groups are
// formed after pruning and sorted before KeepMainColourVLines reads them.
void TableDetector::BuildTable(tTableRegion& region) {
  RulingLines& h = region.hLines;
  RulingLines& v = region.vLines;
  MergeDuplicateLines(h, v);
  PruneLinesByColour(h, true);
  PruneLinesByColour(v, false);
  std::vector<tColourGroup> vGroups = GroupLinesByColour(v);
  SortColourGroups(vGroups);
  DropOverThickLines(h, v);
  KeepMainColourVLines(vGroups, v);
  MergeHRulePairs(h);
  // With no line left in one direction there is nothing to cross, and the
  // region yields no record.
  if (h.empty() || v.empty()) return;

  // May add white frame lines to h and v, which then also appear in the record's region.
  BuildCells(cells_, h, v);
  KeepOutermostCells(cells_);
  std::stable_sort(cells_.begin(), cells_.end(), [](const tCellDesc& a, const tCellDesc& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  std::vector<std::vector<tCellDesc>> groups;
  GroupCells(groups, cells_);
  if (groups.empty()) groups.push_back(cells_);

  for (const auto& group : groups) {
    // BuildGrid reads its input from cells_; the groups are separate copies, so overwriting it is
    // possible here.
    cells_ = group;
    if (cells_.size() < 2) continue;
    BuildGrid();
    CollectBorderRefs(spanMatrix_);

    tTableDesc record;
    // A record is produced even when no grid was found; the type tells the caller which it is.
    record.type = status_;
    record.matrix = spanMatrix_;
    record.borderRefs = tableRefs_;
    record.droppedRefs = droppedRefs_;
    record.region.top = region.top;
    record.region.left = region.left;
    record.region.right = region.right;
    record.region.bottom = region.bottom;
    record.region.hLines = h;
    record.region.vLines = v;
    record.protrudingRefs = protrudingRefs_;
    record.hasMergedCells = HasMergedCells(spanMatrix_);
    // The plain matrix stays in the record and the spans go into a second one. A null matrix
    // counts as having no merged cells, so the dereference below is not reached with null.
    if (record.hasMergedCells) {
      matrices_.push_back(std::make_unique<tSpanMatrix>());
      BuildSpanMatrix(*matrices_.back(), *spanMatrix_);
      record.spanMatrix = matrices_.back().get();
    }
    SplitDroppedRefs(record);
    results_.push_back(std::move(record));
    // These lists belong to one record. References that BuildCells dropped for the region
    // therefore go to the first record made after it, while protrudingRefs_ is not cleared and
    // keeps growing over the groups.
    tableRefs_.clear();
    droppedRefs_.clear();
  }
}
