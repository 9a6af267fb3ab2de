// Cutting the page into candidate table regions along gutters, and the
// per-region analysis that decides between a box and a table.
#include "tabledetect/TableDetector.h"

#include <algorithm>

namespace {

// A line that touches the border is outside. Neighbouring pieces share their gutter as a border,
// so no line can be collected into both.
bool StrictlyInside(const tRulingLine& l, const tArea& a) {
  return l.left > a.left && l.top > a.top && l.right < a.right && l.bottom < a.bottom;
}

// Gutters have no thickness: a row gutter has equal top and bottom, a column gutter equal left and
// right. SplitAtGutters relies on this.
tRulingLine Gutter(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
  tRulingLine g;
  g.top = top;
  g.left = left;
  g.right = right;
  g.bottom = bottom;
  return g;
}

// Keeps the first of equal gutters and leaves the order unchanged, which SplitAtGutters needs.
void RemoveRepeatedGutters(RulingLines& gutters) {
  RulingLines unique;
  for (tRulingLine& g : gutters) {
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const tRulingLine& u) {
      return u.top == g.top && u.left == g.left && u.right == g.right && u.bottom == g.bottom;
    });
    if (!seen) unique.push_back(std::move(g));
  }
  gutters = std::move(unique);
}

// Regions whose rows or columns lie closer than this on average are boxes.
constexpr double kMinTableSpacing = 172.0;
// Slightly lower than the first bar: a region with a spacing of 171 fails the first test, but can
// still become a table if it measures 171 after the white lines are dropped.
constexpr double kMinTableSpacingAfterWhite = 170.0;

}  // namespace

std::size_t TableDetector::CollectHLinesInside(RulingLines& out, const tArea& rect) const {
  out.clear();
  for (const tRulingLine& l : hLines_) {
    if (StrictlyInside(l, rect)) out.push_back(l);
  }
  return out.size();
}

std::size_t TableDetector::CollectVLinesInside(RulingLines& out, const tArea& rect) const {
  out.clear();
  for (const tRulingLine& l : vLines_) {
    if (StrictlyInside(l, rect)) out.push_back(l);
  }
  return out.size();
}

// Looks for a horizontal cut halfway between neighbouring horizontal lines that no vertical line
// crosses. Without at least one line of each direction strictly inside the area there are no
// gutters, and a single horizontal line has no neighbour to form a gap with.
void TableDetector::FindRowGutters(const tArea& area) {
  rowGutters_.clear();
  std::vector<const tRulingLine*> candidates;
  for (const tRulingLine& h : hLines_) {
    if (StrictlyInside(h, area)) candidates.push_back(&h);
  }
  if (candidates.empty()) return;
  if (std::none_of(vLines_.begin(), vLines_.end(), [&](const tRulingLine& v) { return StrictlyInside(v, area); })) {
    return;
  }
  for (std::size_t k = 0; k + 1 < candidates.size(); ++k) {
    const tRulingLine& a = *candidates[k];
    const tRulingLine& b = *candidates[k + 1];
    if (!(std::int64_t{b.top} - a.top > 8)) continue;
    // With a.bottom at 500 and b.top at 700 the cut lies at 600. The sum is formed in 64 bits so
    // that it cannot overflow.
    const auto y = static_cast<std::int32_t>((std::int64_t{a.bottom} + b.top) / 2);
    // Vertical lines block even when they reach beyond the top or bottom of the area, since they
    // still cross the cut.
    const bool blocked = std::any_of(vLines_.begin(), vLines_.end(), [&](const tRulingLine& v) {
      return v.left >= area.left && v.right <= area.right && v.top <= y && y <= v.bottom && v.left >= 0 &&
             v.right > 0;
    });
    if (!blocked && area.top < y && y < area.bottom && y != a.top && a.top != b.top) {
      rowGutters_.push_back(Gutter(y, area.left, area.right, y));
    }
  }
  RemoveRepeatedGutters(rowGutters_);
}

// The counterpart of FindRowGutters for vertical cuts. Candidates are tested only for height here,
// so a neighbour may lie beside the area; the later test of x keeps the cut itself inside.
void TableDetector::FindColumnGutters(const tArea& area) {
  columnGutters_.clear();
  std::vector<const tRulingLine*> candidates;
  for (const tRulingLine& v : vLines_) {
    if (v.top > area.top && v.bottom < area.bottom) candidates.push_back(&v);
  }
  if (candidates.empty()) return;
  std::vector<const tRulingLine*> blockers;
  for (const tRulingLine& h : hLines_) {
    if (StrictlyInside(h, area)) blockers.push_back(&h);
  }
  if (blockers.empty()) return;
  for (std::size_t k = 0; k + 1 < candidates.size(); ++k) {
    const tRulingLine& a = *candidates[k];
    const tRulingLine& b = *candidates[k + 1];
    const auto x = static_cast<std::int32_t>((std::int64_t{a.right} + b.left) / 2);
    // With a.right at 1000 and b.left at 1400 the cut is at 1200. A horizontal line from 900 to
    // 1300 blocks it, and one ending exactly at 1200 does too.
    const bool blocked =
        std::any_of(blockers.begin(), blockers.end(), [&](const tRulingLine* h) { return h->left <= x && x <= h->right; });
    if (!blocked && area.left < x && x < area.right && x != a.left && a.left != b.left &&
        std::int64_t{b.left} - a.left > 15) {
      columnGutters_.push_back(Gutter(area.top, x, x, area.bottom));
    }
  }
  RemoveRepeatedGutters(columnGutters_);
}

// Each piece runs from the top left of the previous gutter to the bottom right of the current one,
// which suits both directions because gutters span the whole area. Row gutters at 300 and 700 in
// an area from 0 to 1000 give 0 to 300, 300 to 700 and 700 to 1000.
void TableDetector::SplitAtGutters(const RulingLines& gutters, std::vector<tArea>& out, const tArea& area) {
  if (gutters.empty()) return;
  auto use = [&](const tArea& piece) {
    // Gutters out of order would give a piece of negative size, which is left out.
    if (piece.left < piece.right && piece.top < piece.bottom) {
      out.push_back(piece);
      pieces_.push_back(piece);
    }
  };
  for (std::size_t i = 0; i < gutters.size(); ++i) {
    tArea piece;
    piece.top = i == 0 ? area.top : gutters[i - 1].top;
    piece.left = i == 0 ? area.left : gutters[i - 1].left;
    piece.right = gutters[i].right;
    piece.bottom = gutters[i].bottom;
    use(piece);
  }
  use(tArea{gutters.back().top, gutters.back().left, area.right, area.bottom});
}

void TableDetector::FindRegionsRowsFirst(const std::vector<tArea>& startAreas) { FindRegions(startAreas, true); }

void TableDetector::FindRegionsColumnsFirst(const std::vector<tArea>& startAreas) { FindRegions(startAreas, false); }

// Cuts in two levels, so that a page split into rows can have those rows split again. At each
// level the preferred direction is tried first and the other only if it finds no gutter. The
// resulting regions are added to those already in regions_.
void TableDetector::FindRegions(const std::vector<tArea>& startAreas, bool rowsFirst) {
  if (startAreas.empty()) return;
  std::vector<tArea> work = startAreas;
  std::vector<std::vector<tArea>> firstLevel;
  std::vector<std::vector<tArea>> secondLevel;
  for (int level = 0; level < 2; ++level) {
    for (const tArea& area : work) {
      std::vector<tArea> pieces;
      bool produced = false;
      for (int attempt = 0; attempt < 2 && !produced; ++attempt) {
        // With rowsFirst the attempts are rows, then columns; without it the comparison turns
        // round and gives columns, then rows.
        const bool rows = (attempt == 0) == rowsFirst;
        if (rows) {
          FindRowGutters(area);
          if (!rowGutters_.empty()) {
            SplitAtGutters(rowGutters_, pieces, area);
            produced = true;
          }
        } else {
          FindColumnGutters(area);
          if (!columnGutters_.empty()) {
            SplitAtGutters(columnGutters_, pieces, area);
            produced = true;
          }
        }
      }
      // On the second level an area that cannot be cut is passed on whole, otherwise it would be
      // missing from the result.
      if (!produced && level == 1) {
        pieces.push_back(area);
        produced = true;
      }
      if (produced) (level == 0 ? firstLevel : secondLevel).push_back(std::move(pieces));
    }
    if (level == 0) {
      // The second level continues with the pieces of the first start area that could be cut. If
      // none could, work still holds the start areas.
      if (!firstLevel.empty()) work = firstLevel.front();
      pieces_.clear();
    }
  }
  // SplitAtGutters has been adding to pieces_ along the way, but not the areas passed on whole, so
  // the list is rebuilt from secondLevel.
  pieces_.clear();
  for (const auto& list : secondLevel) pieces_.insert(pieces_.end(), list.begin(), list.end());

  if (secondLevel.empty()) {
    tTableRegion region;
    region.top = startAreas[0].top;
    region.left = startAreas[0].left;
    region.right = startAreas[0].right;
    region.bottom = startAreas[0].bottom;
    region.hLines = hLines_;
    region.vLines = vLines_;
    regions_.push_back(std::move(region));
    return;
  }
  for (const tArea& piece : pieces_) {
    if (!(std::int64_t{piece.right} - piece.left > 1)) continue;
    tTableRegion region;
    CollectHLinesInside(region.hLines, piece);
    CollectVLinesInside(region.vLines, piece);
    // A region needs two lines in each direction to enclose a cell. Otherwise the indices of its
    // lines are noted as dropped.
    if (region.hLines.size() >= 2 && region.vLines.size() >= 2) {
      region.top = piece.top;
      region.left = piece.left;
      region.right = piece.right;
      region.bottom = piece.bottom;
      regions_.push_back(std::move(region));
    } else {
      for (const tRulingLine& l : region.hLines) droppedRefs_.insert(droppedRefs_.end(), l.indices.begin(), l.indices.end());
      for (const tRulingLine& l : region.vLines) droppedRefs_.insert(droppedRefs_.end(), l.indices.begin(), l.indices.end());
    }
  }
}

// Removes horizontal lines that end more than 10 above the start of the highest vertical line:
// with that start at 110, a bottom of 100 stays and 99 goes. If vLines is empty, all horizontal
// lines go.
void TableDetector::TrimHLinesAboveGrid(RulingLines& hLines, const RulingLines& vLines) {
  std::erase_if(hLines, [&](const tRulingLine& h) {
    return std::none_of(vLines.begin(), vLines.end(),
                        [&](const tRulingLine& v) { return std::int64_t{v.top} <= std::int64_t{h.bottom} + 10; });
  });
}

// Removes vertical lines that end above the horizontal ones: with the highest horizontal top at
// 110, a bottom of 101 stays and 100 goes. If hLines is empty, all vertical lines go.
void TableDetector::TrimVLinesAboveGrid(RulingLines& vLines, const RulingLines& hLines) {
  std::erase_if(vLines, [&](const tRulingLine& v) {
    return std::none_of(hLines.begin(), hLines.end(),
                        [&](const tRulingLine& h) { return std::int64_t{h.top} < std::int64_t{v.bottom} + 10; });
  });
}

// A line must be wider than half the average column spacing: at a spacing of 400, a width of 200
// goes and 201 stays. The sort matters to JoinCollinearLines, which compares only neighbours in
// the list.
void TableDetector::DropShortHLines(RulingLines& hLines, const RulingLines& vLines) {
  const double threshold = 0.5 * AverageLineSpacing(vLines, false);
  std::erase_if(hLines, [&](const tRulingLine& h) { return !(static_cast<double>(h.Width()) > threshold); });
  SortTopLeft(hLines);
}

// The allowed gap in one direction comes from the average thickness of the other, as breaks tend
// to lie where lines cross. With vertical lines averaging 15, horizontal pieces less than 30 apart
// are joined.
void TableDetector::JoinCollinearLines(RulingLines& hLines, RulingLines& vLines) {
  std::vector<std::int32_t> thickness;
  CollectLineThicknesses(thickness, hLines, true);
  const std::int64_t tH = AverageOfInts(thickness);
  thickness.clear();
  CollectLineThicknesses(thickness, vLines, false);
  const std::int64_t tV = AverageOfInts(thickness);

  auto merge = [](tRulingLine& into, const tRulingLine& c) {
    UniteRect(into, c);
    into.r = std::min(into.r, c.r);
    into.g = std::min(into.g, c.g);
    into.b = std::min(into.b, c.b);
    AppendRefs(into, c);
  };
  RulingLines h;
  for (tRulingLine& c : hLines) {
    if (!h.empty()) {
      tRulingLine& l = h.back();
      if (l.top == c.top && c.left > l.left && std::int64_t{c.left} - l.right < 2 * tV) {
        merge(l, c);
        continue;
      }
    }
    h.push_back(std::move(c));
  }
  RulingLines v;
  for (tRulingLine& c : vLines) {
    if (!v.empty()) {
      tRulingLine& l = v.back();
      if (l.left == c.left && std::int64_t{c.top} - l.bottom < 2 * tH) {
        merge(l, c);
        continue;
      }
    }
    v.push_back(std::move(c));
  }
  hLines = std::move(h);
  vLines = std::move(v);
}

void TableDetector::AppendBoxRecord(const tTableRegion& region) {
  tTableDesc box;
  box.type = TD_BOX;
  box.region = region;
  results_.push_back(std::move(box));
}

// The trims come first because they can empty a list, and such a region is recorded as a box
// before any spacing is measured. h and v refer to the region's own lists, so BuildTable and
// AppendBoxRecord receive the trimmed and joined lines.
void TableDetector::AnalyseRegions(std::vector<tTableRegion>& regions) {
  for (tTableRegion& region : regions) {
    RulingLines& h = region.hLines;
    RulingLines& v = region.vLines;
    TrimHLinesAboveGrid(h, v);
    TrimVLinesAboveGrid(v, h);
    DropShortHLines(h, v);
    if (h.empty() || v.empty()) {
      AppendBoxRecord(region);
      continue;
    }
    JoinCollinearLines(h, v);
    // The second call averages the thicknesses of the lines already joined, so its tolerance can
    // differ and close gaps the first call left.
    JoinCollinearLines(h, v);
    double sH = AverageLineSpacing(h, true);
    double sV = AverageLineSpacing(v, false);
    if (sH >= kMinTableSpacing && sV >= kMinTableSpacing) {
      BuildTable(region);
      continue;
    }
    // White lines are dropped only in the direction with the tighter spacing: 150 between rows and
    // 400 between columns thins the horizontal lines. A tie also picks the horizontal ones.
    DropWhiteLines(sH <= sV ? h : v);
    sH = AverageLineSpacing(h, true);
    sV = AverageLineSpacing(v, false);
    if (sH < kMinTableSpacingAfterWhite || sV < kMinTableSpacingAfterWhite) {
      AppendBoxRecord(region);
    } else {
      BuildTable(region);
    }
  }
}
