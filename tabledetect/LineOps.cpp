/*
 * Measures and tidies line lists that the caller owns: it groups lines by colour, collects
 * thicknesses, averages spacings, moves nearly equal positions onto one and evens out the outer
 * rules. No state is kept between calls; results are returned, appended to a given vector or
 * written into the lists. Alignment, spacing and outer-rule code depends on list order, so the
 * caller has to pass sorted lists. One template aligns both directions, and its callers sort again
 * once a line has moved.
 */
#include "tabledetect/LineOps.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Lines whose positions lie this close are moved onto one position.
constexpr std::int64_t kAlignDistance = 50;
// Lines this thick or thicker are bars, not rules.
constexpr std::int64_t kOverThick = 115;
// Distances between lines up to this are not counted as line spacing.
constexpr std::int64_t kMinSpacing = 40;
// Outer lines whose ends differ by more than this are evened out.
constexpr std::int64_t kOuterEndSlack = 100;
// The first and last H lines are evened only while the topmost H line starts less than this below
// the top of the V lines; the first and last V lines only while the H lines reach less than this
// beyond them on the right.
constexpr std::int64_t kOuterSideLimit = 150;

template <bool kHorizontal>
std::int32_t Position(const tRulingLine& line) {
  return kHorizontal ? line.top : line.left;
}

template <bool kHorizontal>
void MoveTo(tRulingLine& line, std::int32_t p) {
  if constexpr (kHorizontal) {
    // The far edge is computed first, from the old near edge, so the line keeps its thickness; the
    // sum runs in 64 bits because the intermediate value may not fit in 32.
    line.bottom = static_cast<std::int32_t>(std::int64_t{line.bottom} + p - line.top);
    line.top = p;
  } else {
    line.right = static_cast<std::int32_t>(std::int64_t{line.right} + p - line.left);
    line.left = p;
  }
}

// Collects a run in which each position lies under 50 from the one before, then moves lines near
// the run's mean onto it. As only neighbours are compared, a run can stretch: 0, 40, 80, 120, 160
// has mean 80, so 40 and 120 move there while 0 and 160, 80 away, stay. Needs a list sorted by
// position; returns whether a line moved.
template <bool kHorizontal>
bool AlignLines(RulingLines& lines) {
  std::vector<std::int32_t> run;
  bool moved = false;
  auto moveNear = [&](std::size_t end) {
    if (run.size() < 2) return;
    std::int64_t sum = 0;
    for (std::int32_t p : run) sum += p;
    const auto m = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(run.size()));
    // The scan starts at the head of the list, not of the run, so a line of an earlier run within
    // reach of this mean moves too.
    for (std::size_t j = 0; j < end; ++j) {
      const std::int32_t p = Position<kHorizontal>(lines[j]);
      if (std::llabs(std::int64_t{p} - m) < kAlignDistance && p != m) {
        MoveTo<kHorizontal>(lines[j], m);
        moved = true;
      }
    }
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int32_t b = Position<kHorizontal>(lines[i]);
    if (run.empty() || std::llabs(std::int64_t{b} - run.back()) < kAlignDistance) {
      run.push_back(b);
      continue;
    }
    moveNear(i);
    run.assign(1, b);
  }
  moveNear(lines.size());
  return moved;
}

}  // namespace

std::vector<tColourGroup> GroupLinesByColour(const RulingLines& lines) {
  std::vector<tColourGroup> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const tRulingLine& line = lines[i];
    auto it = std::find_if(groups.begin(), groups.end(), [&](const tColourGroup& g) {
      return g.red == line.r && g.green == line.g && g.blue == line.b;
    });
    if (it == groups.end()) {
      groups.emplace_back();
      it = groups.end() - 1;
      it->red = line.r;
      it->green = line.g;
      it->blue = line.b;
    }
    ++it->count;
    it->lines.push_back(line);
    it->positions.push_back(static_cast<std::int32_t>(i));
  }
  return groups;
}

void SortColourGroups(std::vector<tColourGroup>& groups) {
  std::stable_sort(groups.begin(), groups.end(),
                   [](const tColourGroup& a, const tColourGroup& b) { return a.count > b.count; });
}

tDominantColour GetDominantColour(const RulingLines& lines) {
  std::vector<tColourGroup> groups = GroupLinesByColour(lines);
  if (groups.empty()) return {};
  SortColourGroups(groups);
  return {groups[0].red, groups[0].green, groups[0].blue, groups[0].count};
}

void DropOverThickLines(RulingLines& hLines, RulingLines& vLines) {
  std::erase_if(hLines, [](const tRulingLine& l) { return l.Height() >= kOverThick; });
  std::erase_if(vLines, [](const tRulingLine& l) { return l.Width() >= kOverThick; });
}

void CollectLineThicknesses(std::vector<std::int32_t>& out, const RulingLines& lines, bool horizontal) {
  for (const tRulingLine& l : lines) {
    out.push_back(static_cast<std::int32_t>(horizontal ? l.Height() : l.Width()));
  }
}

double AverageLineSpacing(const RulingLines& lines, bool horizontal) {
  if (lines.size() < 2) return 0.0;
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::int64_t d = horizontal ? std::int64_t{lines[i + 1].top} - lines[i].top
                                      : std::int64_t{lines[i + 1].left} - lines[i].left;
    // Tops of 0, 30, 130 and 250 give distances 30, 100 and 120; the first is skipped and the mean
    // is 110.
    if (d > kMinSpacing) {
      sum += d;
      ++count;
    }
  }
  return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

std::int32_t AverageOfInts(const std::vector<std::int32_t>& values) {
  if (values.empty()) return 0;
  std::int64_t sum = 0;
  for (std::int32_t v : values) sum += v;
  return static_cast<std::int32_t>(sum / static_cast<std::int64_t>(values.size()));
}

void AlignHorizontalLines(RulingLines& hLines) {
  if (AlignLines<true>(hLines)) SortTopLeft(hLines);
}

void AlignVerticalLines(RulingLines& vLines) {
  if (AlignLines<false>(vLines)) {
    SortTopLeft(vLines);
    SortLeftTop(vLines);
  }
}

tLinesExtent GetLinesExtent(const RulingLines& lines) {
  tLinesExtent e;
  if (lines.empty()) return e;
  // Seeded from a real line, because the default of -1 would win the minimum over coordinates of 0
  // and up.
  e = {lines[0].left, lines[0].top, lines[0].right, lines[0].bottom};
  for (const tRulingLine& l : lines) {
    e.left = std::min(e.left, l.left);
    e.top = std::min(e.top, l.top);
    e.right = std::max(e.right, l.right);
    e.bottom = std::max(e.bottom, l.bottom);
  }
  return e;
}

void AlignOuterLines(RulingLines& hLines, RulingLines& vLines) {
  if (hLines.empty() || vLines.empty()) return;
  const tLinesExtent h = GetLinesExtent(hLines);
  const tLinesExtent v = GetLinesExtent(vLines);
  if (std::int64_t{h.top} - v.top < kOuterSideLimit) {
    tRulingLine& first = hLines.front();
    tRulingLine& last = hLines.back();
    // Ends are only lengthened, to the outer of the two: lefts of 100 and 250 both become 100,
    // while 100 and 180 stay as they are.
    if (std::llabs(std::int64_t{first.left} - last.left) > kOuterEndSlack) {
      first.left = last.left = std::min(first.left, last.left);
    }
    if (std::llabs(std::int64_t{first.right} - last.right) > kOuterEndSlack) {
      first.right = last.right = std::max(first.right, last.right);
    }
  }
  if (std::int64_t{h.right} - v.right < kOuterSideLimit) {
    tRulingLine& first = vLines.front();
    tRulingLine& last = vLines.back();
    if (std::llabs(std::int64_t{first.top} - last.top) > kOuterEndSlack) {
      first.top = last.top = std::min(first.top, last.top);
    }
    if (std::llabs(std::int64_t{first.bottom} - last.bottom) > kOuterEndSlack) {
      first.bottom = last.bottom = std::max(first.bottom, last.bottom);
    }
  }
}
