/*
 * Turns the ruling segments of a page into table records. Detect runs the stages in a fixed order
 * on member lists: it cleans and classifies the segments, attaches the short ones, aligns, prunes
 * by colour, joins and merges, then searches the page for regions and analyses them. The stages
 * hand hLines_ and vLines_ on to each other, so moving a step changes what later ones see. Early
 * returns give false, with status_ at TD_TOO_FEW when lines or regions run short late and TD_NONE
 * before that.
 */
#include "tabledetect/TableDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "tabledetect/TuningLengths.h"

namespace {

// More distinct colours than this and the page is a drawing, not a table.
constexpr std::size_t kMaxColourGroups = 8;
// Segments whose sides differ by no more than this are dots or short dashes.
constexpr std::int64_t kShortSegmentSlack = 22;
// Scales outside this range are taken as 1.0: the lengths divide by it.
constexpr double kMinScale = 0.01;
constexpr double kMaxScale = 100.0;

std::int32_t Clamp(std::int32_t v) {
  return std::clamp(v, -TableDetector::kMaxCoordinate, TableDetector::kMaxCoordinate);
}

// A working copy of an input segment with coordinates in the safe range and
// top <= bottom, left <= right.
tRulingLine Sanitised(const tRulingLine& in) {
  tRulingLine line = in;
  line.top = Clamp(in.top);
  line.left = Clamp(in.left);
  line.right = Clamp(in.right);
  line.bottom = Clamp(in.bottom);
  if (line.top > line.bottom) std::swap(line.top, line.bottom);
  if (line.left > line.right) std::swap(line.left, line.right);
  return line;
}

// Whether the segments carry more than kMaxColourGroups distinct colours;
// stops counting as soon as they do.
bool TooManyColours(const RulingLines& lines) {
  std::vector<const tRulingLine*> seen;
  for (const tRulingLine& l : lines) {
    if (std::none_of(seen.begin(), seen.end(), [&](const tRulingLine* s) { return SameColour(*s, l); })) {
      seen.push_back(&l);
      if (seen.size() > kMaxColourGroups) return true;
    }
  }
  return false;
}

// Sweeps successive pairs; a merged pair counts as one segment and the sweep
// goes on after its second member.
template <typename Merge>
void SweepPairs(RulingLines& list, Merge merge) {
  RulingLines out;
  out.reserve(list.size());
  std::size_t i = 0;
  while (i < list.size()) {
    // A chain shrinks by pairs, not into one: pieces 0-10, 10-20, 20-30 and 30-40 end as 0-20 and
    // 20-40. Only neighbours are compared, so the list must be sorted to bring partners together.
    if (i + 1 < list.size() && merge(list[i], list[i + 1])) {
      out.push_back(std::move(list[i]));
      i += 2;
    } else {
      out.push_back(std::move(list[i]));
      ++i;
    }
  }
  list = std::move(out);
}

}  // namespace

TableDetector::~TableDetector() {
  for (auto& matrix : matrices_) DestroySpanMatrix(*matrix);
}

// Leaves matrices_ alone, because records handed out earlier may still point to them; the
// destructor frees them.
void TableDetector::Reset() {
  results_.clear();
  tableRefs_.clear();
  droppedRefs_.clear();
  allSegments_.clear();
  shortSegments_.clear();
  hLines_.clear();
  vLines_.clear();
  rowGutters_.clear();
  columnGutters_.clear();
  pieces_.clear();
  regions_.clear();
  cells_.clear();
  status_ = TD_NONE;
}

bool TableDetector::Detect(std::int32_t pageWidth, std::int32_t pageHeight, const RulingLines& segments,
                           double scale) {
  pageWidth_ = Clamp(pageWidth);
  pageHeight_ = Clamp(pageHeight);
  // The isfinite test is needed for NaN, which both range comparisons let through.
  if (!std::isfinite(scale) || scale < kMinScale || scale > kMaxScale) scale = 1.0;
  SetTuningLengths(scale);
  // Comes before the first return, so a refused page shows no results of the previous one.
  Reset();
  if (segments.size() > kMaxSegments) return false;

  allSegments_.reserve(segments.size());
  for (const tRulingLine& s : segments) allSegments_.push_back(Sanitised(s));
  // White goes before the colour count so that it does not take up one of the allowed colours.
  DropWhiteSegments(allSegments_);

  if (TooManyColours(allSegments_)) return false;

  SortTopLeft(allSegments_);
  ClassifyLines(allSegments_);
  // Bars go before the short segments are attached, so that no segment is absorbed by a bar and
  // lost with it.
  DropOverThickLines(hLines_, vLines_);
  AttachShortSegments();
  // Checked only now because leftover short segments are put into both lists and can fill an empty
  // one.
  if (hLines_.empty() || vLines_.empty()) return false;

  SortTopLeft(hLines_);
  SortLeftTop(vLines_);
  AlignVerticalLines(vLines_);
  // A second pass can gather lines that the first left out of a long run: lefts 0, 30, 75 and
  // seven times 100 first become 0, 30 and 80, then 15 and 80.
  AlignVerticalLines(vLines_);
  AlignHorizontalLines(hLines_);

  PruneLinesByColour(hLines_, true);
  PruneLinesByColour(vLines_, false);
  if (!hLines_.empty()) JoinHorizontalLines();
  if (!vLines_.empty()) JoinVerticalLines();

  std::vector<std::int32_t> hHeights;
  std::vector<std::int32_t> vWidths;
  CollectLineThicknesses(hHeights, hLines_, true);
  CollectLineThicknesses(vWidths, vLines_, false);
  if (!hLines_.empty()) DropThickHLinesNearRules(hHeights, vWidths);
  hHeights.clear();
  CollectLineThicknesses(hHeights, hLines_, true);
  if (!vLines_.empty()) DropThickVLinesNearRules(hHeights, vWidths);

  if (hLines_.size() < 2 || vLines_.size() < 2) {
    status_ = TD_TOO_FEW;
    return false;
  }

  MergeCoincidentLines();
  MergeStackedLines();
  DropTinyLines(hLines_);
  DropTinyLines(vLines_);

  const std::vector<tArea> page{tArea{0, 0, pageWidth_, pageHeight_}};
  regions_.clear();
  FindRegionsColumnsFirst(page);
  // Both searches fill regions_, so each result is moved out and the member cleared before the
  // next use.
  std::vector<tTableRegion> columnsFirst = std::move(regions_);
  regions_.clear();
  FindRegionsRowsFirst(page);
  std::vector<tTableRegion> rowsFirst = std::move(regions_);
  regions_.clear();
  // Rows first wins only with strictly more regions; a tie goes to columns first.
  regions_ = rowsFirst.size() > columnsFirst.size() ? std::move(rowsFirst) : std::move(columnsFirst);

  if (regions_.empty()) {
    status_ = TD_TOO_FEW;
    return false;
  }
  AnalyseRegions(regions_);
  return !results_.empty();
}

void TableDetector::DropWhiteSegments(RulingLines& segments) { std::erase_if(segments, IsWhite); }

void TableDetector::DropWhiteLines(RulingLines& lines) { std::erase_if(lines, IsWhite); }

void TableDetector::ClassifyLines(const RulingLines& segments) {
  for (const tRulingLine& s : segments) {
    const auto w = static_cast<std::int64_t>(static_cast<double>(s.Width()) * g_DetectScale);
    const auto h = static_cast<std::int64_t>(static_cast<double>(s.Height()) * g_DetectScale);
    // At scale 1.0 a segment of 30 by 15 is short and one of 300 by 20 horizontal. The difference
    // counts, not the size, so 200 by 190 is short too. Only the test uses scaled sizes; the
    // stored copy keeps its coordinates.
    if (std::llabs(w - h) <= kShortSegmentSlack) {
      shortSegments_.push_back(s);
    } else if (w > h) {
      hLines_.push_back(s);
    } else {
      vLines_.push_back(s);
    }
  }
}

void TableDetector::AttachShortSegments() {
  SortTopLeft(shortSegments_);
  // Duplicates: the survivor takes the first reference of its twin.
  SweepPairs(shortSegments_, [](tRulingLine& cur, const tRulingLine& next) {
    if (cur.top != next.top || cur.left != next.left || cur.right != next.right || cur.bottom != next.bottom) {
      return false;
    }
    if (!next.indices.empty()) cur.indices.push_back(next.indices.front());
    return true;
  });
  // Horizontal chains, end to end.
  SweepPairs(shortSegments_, [](tRulingLine& cur, const tRulingLine& next) {
    if (cur.top != next.top || cur.right != next.left) return false;
    UniteRect(cur, next);
    AppendRefs(cur, next);
    return true;
  });
  // Vertical chains.
  SortLeftTop(shortSegments_);
  SweepPairs(shortSegments_, [](tRulingLine& cur, const tRulingLine& next) {
    if (cur.left != next.left || cur.bottom != next.top) return false;
    UniteRect(cur, next);
    AppendRefs(cur, next);
    return true;
  });

  SortTopLeft(hLines_);
  SortLeftTop(vLines_);
  SortLeftTop(shortSegments_);
  // A V rule grows as it absorbs, so a rule ending at 500 takes 500-520 and then 520-540. V rules
  // have first claim: a segment that touches the ends of a V and an H rule never reaches the H
  // pass.
  std::erase_if(shortSegments_, [this](const tRulingLine& s) {
    for (tRulingLine& v : vLines_) {
      if (v.left == s.left && (s.bottom == v.top || s.top == v.bottom)) {
        UniteRect(v, s);
        AppendRefs(v, s);
        return true;
      }
    }
    return false;
  });
  SortTopLeft(shortSegments_);
  std::erase_if(shortSegments_, [this](const tRulingLine& s) {
    for (tRulingLine& h : hLines_) {
      if (h.top == s.top && (s.right == h.left || s.left == h.right)) {
        UniteRect(h, s);
        AppendRefs(h, s);
        return true;
      }
    }
    return false;
  });
  // What is left may be a piece of a rule in either direction.
  vLines_.insert(vLines_.end(), shortSegments_.begin(), shortSegments_.end());
  hLines_.insert(hLines_.end(), shortSegments_.begin(), shortSegments_.end());
}

void TableDetector::PruneLinesByColour(RulingLines& lines, bool horizontal) {
  std::vector<tColourGroup> groups = GroupLinesByColour(lines);
  if (groups.size() < 2) return;
  SortColourGroups(groups);
  std::vector<bool> remove(lines.size(), false);
  const tColourGroup& main = groups[0];
  const bool mainIsBlack = main.red == 0 && main.green == 0 && main.blue == 0;
  if (mainIsBlack) {
    // Lines of other colours lying against a black rule (same band across
    // the page) are shading edges or underlines of it.
    auto lo = [horizontal](const tRulingLine& l) -> std::int64_t { return horizontal ? l.top : l.left; };
    auto hi = [horizontal](const tRulingLine& l) -> std::int64_t { return horizontal ? l.bottom : l.right; };
    for (std::size_t g = 1; g < groups.size(); ++g) {
      for (std::size_t k = 0; k < groups[g].lines.size(); ++k) {
        const tRulingLine& c = groups[g].lines[k];
        for (const tRulingLine& b : main.lines) {
          // Against a black rule at 100-120, a line at 90-115 goes because it covers the rule to
          // within 10, and one at 140-150 because its near edge is 20 from the rule's far edge. A
          // line at 160-170 is 40 away and stays.
          if ((lo(c) <= lo(b) && hi(c) >= hi(b) - 10) || std::llabs(hi(c) - lo(b)) < 30 ||
              std::llabs(lo(c) - hi(b)) < 30) {
            remove[static_cast<std::size_t>(groups[g].positions[k])] = true;
            break;
          }
        }
      }
    }
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::int64_t thickness = horizontal ? lines[i].Height() : lines[i].Width();
      if (thickness >= 99 && !IsBlack(lines[i])) remove[i] = true;
    }
  }
  RulingLines kept;
  kept.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!remove[i]) kept.push_back(std::move(lines[i]));
  }
  lines = std::move(kept);
}
