// Candidate cells: crossings of a region's lines and the smallest rectangles
// between them, after repairing open frames and uneven outer rules.
#include "tabledetect/TableDetector.h"

#include <algorithm>
#include <cmath>

#include "tabledetect/TuningLengths.h"

namespace {

// Cells must be larger than this in both directions; narrower rows and
// columns merge into the next one.
constexpr std::int64_t kMinCellSize = 150;
// Frame sides missing by more than this are closed with a white line.
constexpr std::int64_t kOpenFrameLimit = 150;

// The sum is formed in 64 bits so that it cannot overflow. For non-negative input the result is
// rounded down: 101 and 104 give 205 / 2 = 102, and 102.5 is cut back to 102.
std::int32_t Middle(std::int32_t a, std::int32_t b) {
  const std::int64_t half = (std::int64_t{a} + b) / 2;
  return static_cast<std::int32_t>(std::trunc(static_cast<double>(half) + 0.5));
}

// Takes 64-bit values because callers add or subtract a thickness. The line gets no references, so
// it adds none to the reference lists.
tRulingLine FrameLine(std::int64_t top, std::int64_t left, std::int64_t right, std::int64_t bottom) {
  tRulingLine l;
  l.top = static_cast<std::int32_t>(top);
  l.left = static_cast<std::int32_t>(left);
  l.right = static_cast<std::int32_t>(right);
  l.bottom = static_cast<std::int32_t>(bottom);
  l.r = l.g = l.b = 255;  // closes the frame for the search, draws nothing
  return l;
}

}  // namespace

// Compares the extents of both directions and adds a missing side: with V lines starting at 800
// and H lines at 1000, the gap of 200 exceeds 150 and a rule is put at 800. Top and left lines go
// to the front and right and bottom lines to the back, because the corner search only looks at
// later indices.
void TableDetector::CloseOpenFrame(RulingLines& hLines, RulingLines& vLines, std::int32_t hThick,
                                   std::int32_t vThick) {
  tLinesExtent h = GetLinesExtent(hLines);
  tLinesExtent v = GetLinesExtent(vLines);
  if (std::int64_t{h.top} - v.top > kOpenFrameLimit) {
    hLines.insert(hLines.begin(), FrameLine(v.top, h.left, h.right, std::int64_t{v.top} + hThick));
    // Extents are read again after an insertion so that the next sides reach the new outline.
    h = GetLinesExtent(hLines);
  }
  if (std::int64_t{v.left} - h.left > kOpenFrameLimit) {
    vLines.insert(vLines.begin(), FrameLine(h.top, h.left, std::int64_t{h.left} + vThick, v.bottom));
    v = GetLinesExtent(vLines);
  }
  if (std::int64_t{h.right} - v.right > kOpenFrameLimit) {
    vLines.push_back(FrameLine(h.top, std::int64_t{h.right} - vThick, h.right, v.bottom));
    v = GetLinesExtent(vLines);
  }
  if (std::int64_t{v.bottom} - h.bottom > kOpenFrameLimit) {
    hLines.push_back(FrameLine(std::int64_t{v.bottom} - hThick, h.left, h.right, v.bottom));
  }
}

// Removes a frame found as the first cell around the second. Otherwise KeepOutermostCells would
// keep the frame and discard the cells inside it. Only these two cells are compared.
void TableDetector::DropEnclosingCell(std::vector<tCellDesc>& cells) {
  if (cells.size() < 2) return;
  const tCellDesc& first = cells[0];
  const tCellDesc& second = cells[1];
  if (first.left <= second.left && first.right >= second.right && first.top <= second.top &&
      first.bottom >= second.bottom) {
    // The references are saved before the erase, which ends the validity of first and second.
    for (const tRulingLine* border : {&first.leftBorder, &first.topBorder, &first.rightBorder, &first.bottomBorder}) {
      droppedRefs_.insert(droppedRefs_.end(), border->indices.begin(), border->indices.end());
    }
    cells.erase(cells.begin());
  }
}

// Averages the thicknesses before any frame line is added, so the added lines do not influence
// their own thickness. Frame repair needs at least three lines in each direction.
void TableDetector::BuildCells(std::vector<tCellDesc>& cells, RulingLines& hLines, RulingLines& vLines) {
  std::vector<std::int32_t> thickness;
  CollectLineThicknesses(thickness, hLines, true);
  const std::int32_t hThick = AverageOfInts(thickness);
  thickness.clear();
  CollectLineThicknesses(thickness, vLines, false);
  const std::int32_t vThick = AverageOfInts(thickness);
  if (hLines.size() > 2 && vLines.size() > 2) {
    CloseOpenFrame(hLines, vLines, hThick, vThick);
    AlignOuterLines(hLines, vLines);
  }
  // Cleared before the density check, so that a region that is too dense yields no cells instead
  // of those of the previous region.
  cells.clear();
  // Counted only now, since the frame repair may have added lines.
  const std::size_t nH = hLines.size();
  const std::size_t nV = vLines.size();
  if (nH == 0 || nV == 0 || nH * nV > kMaxCrossingPairs) return;

  // Crossings. A crossing's x depends only on its V line and its y only on
  // its H line, so the matrix keeps presence only.
  const std::int64_t reach = std::max<std::int64_t>(2 * std::int64_t{vThick}, 140);
  std::vector<std::int32_t> xs(nV);
  std::vector<std::int32_t> ys(nH);
  for (std::size_t j = 0; j < nV; ++j) xs[j] = Middle(vLines[j].left, vLines[j].right);
  for (std::size_t i = 0; i < nH; ++i) ys[i] = Middle(hLines[i].top, hLines[i].bottom);
  std::vector<std::uint8_t> crosses(nH * nV, 0);
  auto at = [&](std::size_t i, std::size_t j) { return crosses[i * nV + j] != 0; };
  for (std::size_t i = 0; i < nH; ++i) {
    const tRulingLine& h = hLines[i];
    // The row of a short H line stays empty, so no cell can use it as an edge.
    if (!(h.Width() > g_MinHLineLength)) continue;
    for (std::size_t j = 0; j < nV; ++j) {
      const tRulingLine& v = vLines[j];
      // Lines need not touch: each side has its own tolerance. A V line ending at 979 still meets
      // an H line with top 1000, one ending at 978 does not. On the right, an average V thickness
      // of 15 allows the minimum of 140, and one of 80 allows 160.
      if (std::int64_t{v.right} >= std::int64_t{h.left} - g_CrossReach &&
          std::int64_t{v.top} <= std::int64_t{h.bottom} + 2 * std::int64_t{g_CrossRise} + 4 &&
          std::int64_t{v.right} <= std::int64_t{h.right} + reach && std::int64_t{v.bottom} >= std::int64_t{h.top} - 21 &&
          v.Height() > g_MinVLineLength) {
        crosses[i * nV + j] = 1;
      }
    }
  }

  // Cells: from each crossing, the first corner (row, then column) more than
  // kMinCellSize away in both directions.
  std::uint64_t probes = 0;
  // The nearest lower row that closes a rectangle wins, then the nearest column in it. If the
  // crossing at the next column is missing above or below, the search moves on to a further
  // column, which is how a cell spanning several columns arises.
  for (std::size_t i = 0; i < nH; ++i) {
    for (std::size_t j = 0; j < nV; ++j) {
      if (!at(i, j)) continue;
      bool found = false;
      for (std::size_t i2 = i + 1; i2 < nH && !found; ++i2) {
        // Rows at 0, 100 and 400 give a cell from 0 to 400, since 100 is not more than 150 away.
        if (!at(i2, j) || std::int64_t{ys[i2]} - ys[i] <= kMinCellSize) continue;
        for (std::size_t j2 = j + 1; j2 < nV; ++j2) {
          if (++probes > kMaxCornerProbes) {
            cells.clear();  // too tangled to be a table
            return;
          }
          if (!at(i2, j2) || !at(i, j2) || std::int64_t{xs[j2]} - xs[j] <= kMinCellSize) continue;
          tCellDesc cell;
          cell.top = ys[i];
          cell.left = xs[j];
          cell.right = xs[j2];
          cell.bottom = ys[i2];
          // Borders are copies of the whole lines cut to the cell's length; they keep the line's
          // references for the later stages.
          cell.leftBorder = vLines[j];
          cell.leftBorder.top = cell.top;
          cell.leftBorder.bottom = cell.bottom;
          cell.rightBorder = vLines[j2];
          cell.rightBorder.top = cell.top;
          cell.rightBorder.bottom = cell.bottom;
          cell.topBorder = hLines[i];
          cell.topBorder.left = cell.left;
          cell.topBorder.right = cell.right;
          cell.bottomBorder = hLines[i2];
          cell.bottomBorder.left = cell.left;
          cell.bottomBorder.right = cell.right;
          cells.push_back(std::move(cell));
          // Partial results are discarded, so a region gives either its complete cells or none.
          if (cells.size() > kMaxCells) {
            cells.clear();
            return;
          }
          found = true;
          break;
        }
      }
    }
  }
  // Cells were added in row, then column order of their top left crossing, so the first cell is
  // the one where an outer frame would show up.
  DropEnclosingCell(cells);
}
