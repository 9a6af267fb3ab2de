// Joining of line pieces into rules and the clean-up passes that follow it.
#include "tabledetect/TableDetector.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tabledetect/TuningLengths.h"

namespace {

// Pieces of one rule closer than this are joined; parallel rules closer
// than this are a double rule.
constexpr std::int64_t kJoinGap = 40;
// Runs this short or shorter are specks, not rules.
constexpr std::int64_t kMinRunLength = 20;
// Lines this close to a neighbour count as lying against it.
constexpr std::int64_t kNeighbourGap = 30;

std::int64_t HLength(const tRulingLine& l) { return l.Width(); }
std::int64_t VLength(const tRulingLine& l) { return l.Height(); }

// Groups lines by an exact key, each group ordered by a second key; a line
// goes before the first line whose second key is greater or equal.
template <typename Key, typename Order>
std::map<std::int32_t, RulingLines> GroupExact(const RulingLines& lines, Key key, Order order) {
  // The map keeps its keys sorted, so walking the groups gives rows from top to bottom or columns
  // from left to right. The later comparisons with earlier lines depend on that order.
  std::map<std::int32_t, RulingLines> groups;
  for (const tRulingLine& l : lines) {
    RulingLines& g = groups[key(l)];
    auto at = std::lower_bound(g.begin(), g.end(), order(l),
                               [&](const tRulingLine& x, std::int32_t v) { return order(x) < v; });
    g.insert(at, l);
  }
  return groups;
}

}  // namespace

// Works in three steps. Pieces with exactly the same top become runs, each run is then compared
// with the line just before it, and the survivors are compared with lines further back.
// Differences are taken in 64 bits so that extreme coordinates cannot overflow.
void TableDetector::JoinHorizontalLines() {
  const std::int64_t G = g_JoinTolerance;
  auto rows = GroupExact(
      hLines_, [](const tRulingLine& l) { return l.top; }, [](const tRulingLine& l) { return l.left; });

  // Runs: pieces of one row closer than kJoinGap form one line.
  RulingLines runs;
  auto close = [&](tRulingLine& run) {
    // A run of exactly 20 still counts as a speck. Its indices are saved in droppedRefs_ before
    // the run is lost.
    if (HLength(run) > kMinRunLength) {
      runs.push_back(std::move(run));
    } else {
      droppedRefs_.insert(droppedRefs_.end(), run.indices.begin(), run.indices.end());
    }
  };
  for (auto& [top, row] : rows) {
    tRulingLine run = row.front();
    for (std::size_t k = 1; k < row.size(); ++k) {
      const tRulingLine& d = row[k];
      // Overlapping pieces give a negative gap and so join. With run.right at 100, a piece
      // starting at 139 joins and one starting at 140 opens a new run.
      if (std::int64_t{d.left} - run.right >= kJoinGap) {
        close(run);
        // close may have moved the contents out of run, so it must be assigned afresh before it is
        // used again.
        run = d;
      } else {
        UniteRect(run, d);
        AppendRefs(run, d);
      }
    }
    // The last run of a row has no following gap to end it, so it is closed here.
    close(run);
  }
  // The next pass starts from runs.front(), which must exist.
  if (runs.empty()) {
    hLines_.clear();
    return;
  }

  // Double rules lying right under the previous line.
  RulingLines out{runs.front()};
  // The loop meets runs.front() again although out already holds a copy of it. With dTop at 0 and
  // equal sides it falls into the same-top branch, so it is not pushed twice.
  for (const tRulingLine& u : runs) {
    tRulingLine& p = out.back();
    const std::int64_t dTop = std::int64_t{u.top} - p.top;
    if (dTop > 0 && dTop < G && u.left < p.right && u.right > p.left && std::int64_t{u.top} - p.bottom < kJoinGap) {
      // The percentage is cut to a whole number: against a run of 1000, a previous line of 310
      // gives 31 and may join, while 309 gives 30 and may not. The divisor cannot be zero, because
      // runs are longer than kMinRunLength.
      if (HLength(p) * 100 / HLength(u) > 30 && SameColour(u, p)) {
        if (HLength(p) / HLength(u) >= 17) continue;  // a speck beside a long rule
        UniteRect(p, u);
        AppendRefs(p, u);
      } else {
        out.push_back(u);
      }
    } else if (u.top == p.top && u.left <= p.left && u.right >= p.right) {
      UniteRect(p, u);
      AppendNewRefs(p, u);
    } else {
      out.push_back(u);
    }
  }

  // Double rules with any earlier line.
  RulingLines final;
  for (tRulingLine& l : out) {
    bool done = false;
    for (std::size_t k = final.size(); k-- > 0 && !done;) {
      tRulingLine& w = final[k];
      // The lines in final ascend by top, so once one lies G or more above l, those before it do
      // too and the search can end.
      if (std::int64_t{l.top} - w.top >= G) break;
      if (std::int64_t{l.left} < std::int64_t{w.left} - G || std::int64_t{l.left} > std::int64_t{w.right} + G ||
          std::int64_t{l.top} - w.bottom >= kJoinGap) {
        continue;
      }
      if (HLength(w) * 100 / HLength(l) > 30 && SameColour(l, w)) {
        UniteRect(w, l);
        AppendNewRefs(w, l);
        done = true;
      }
      // The first line that passes the position test decides. If its colour or length rules out a
      // union, l stays a line of its own and nothing further back is tried.
      break;
    }
    if (!done) final.push_back(std::move(l));
  }
  hLines_ = std::move(final);
}

// Mirrors JoinHorizontalLines with left and top exchanged, but is stricter on the pieces of a run:
// they must also agree in colour and differ by at most 20 in width.
void TableDetector::JoinVerticalLines() {
  const std::int64_t G = g_JoinTolerance;
  auto columns = GroupExact(
      vLines_, [](const tRulingLine& l) { return l.left; }, [](const tRulingLine& l) { return l.top; });

  RulingLines runs;
  auto close = [&](tRulingLine& run) {
    if (VLength(run) > kMinRunLength) runs.push_back(std::move(run));
  };
  for (auto& [left, column] : columns) {
    tRulingLine run = column.front();
    for (std::size_t k = 1; k < column.size(); ++k) {
      const tRulingLine& d = column[k];
      if (std::int64_t{d.top} - run.bottom >= kJoinGap) {
        close(run);
        // A piece that fails this test leaves run.bottom where it was, so the gap to the next
        // piece is still measured from the last piece that joined.
        run = d;
      } else if (SameColour(d, run) && std::llabs(d.Width() - run.Width()) <= 20) {
        UniteRect(run, d);
        AppendNewRefs(run, d);
      }
      // A near piece of another colour or width is neither joined nor kept.
    }
    close(run);
  }
  if (runs.empty()) {
    vLines_.clear();
    return;
  }

  RulingLines out{runs.front()};
  for (const tRulingLine& u : runs) {
    tRulingLine& p = out.back();
    const std::int64_t dLeft = std::int64_t{u.left} - p.left;
    // A double needs all four edges within G of the previous line, not just an overlap, so a short
    // line beside a long one does not qualify here.
    const bool doubled = dLeft > 0 && dLeft < G && std::llabs(std::int64_t{u.top} - p.top) < G &&
                         std::llabs(std::int64_t{u.right} - p.right) < G &&
                         std::llabs(std::int64_t{u.bottom} - p.bottom) < G && std::int64_t{u.left} - p.right < kJoinGap;
    const bool covers = u.left == p.left && u.top <= p.top && u.bottom >= p.bottom;
    // This closes gaps that the run step left open: with p.bottom at 500, a line of the same left
    // starting at 545 is still taken, though 45 is beyond kJoinGap. Colour is not compared here.
    const bool continues = u.left == p.left && std::int64_t{u.right} - p.right <= 10 && u.top >= p.top &&
                           std::int64_t{u.top} - p.bottom <= 45;
    if (doubled || covers || continues) {
      UniteRect(p, u);
      AppendNewRefs(p, u);
    } else {
      out.push_back(u);
    }
  }

  RulingLines final;
  for (tRulingLine& l : out) {
    bool handled = false;
    for (std::size_t k = final.size(); k-- > 0 && !handled;) {
      tRulingLine& w = final[k];
      if (std::int64_t{l.left} - w.left >= G) break;
      if (!(std::int64_t{w.top} - G <= l.top && l.top <= std::int64_t{w.bottom} + G &&
            std::int64_t{l.left} - w.right < kJoinGap)) {
        continue;
      }
      // Only a line with the same right edge and colour extends w. In either case the search stops
      // at this w, and l does not reach final.
      if (SameColour(l, w) && l.right == w.right) {
        UniteRect(w, l);
        AppendNewRefs(w, l);
      }
      handled = true;  // united, or discarded as a stray double of w
    }
    if (!handled) final.push_back(std::move(l));
  }
  vLines_ = std::move(final);
}

// Horizontal lines are measured against the average width of the vertical ones: at an average of
// 15 the limit is 75, and a height of 76 makes a line a candidate. It goes only if the line before
// or after it in the list is near; an overlap counts as near.
void TableDetector::DropThickHLinesNearRules(const std::vector<std::int32_t>& /*hHeights*/,
                                             const std::vector<std::int32_t>& vWidths) {
  const std::int64_t limit = 5 * std::int64_t{AverageOfInts(vWidths)};
  // Marking first and erasing later lets a thick line that is itself to be removed still count as
  // a neighbour for the next one.
  std::vector<bool> remove(hLines_.size(), false);
  for (std::size_t i = 0; i < hLines_.size(); ++i) {
    if (hLines_[i].Height() <= limit) continue;
    if (i > 0 && std::int64_t{hLines_[i].top} - hLines_[i - 1].bottom < kNeighbourGap) {
      remove[i] = true;
    } else if (i + 1 < hLines_.size() && std::int64_t{hLines_[i + 1].top} - hLines_[i].bottom < kNeighbourGap) {
      remove[i] = true;
    }
  }
  std::size_t k = 0;
  // The predicate sees lines but no positions, so k walks through remove alongside them. It is
  // captured by reference so that copies of the predicate share one count.
  std::erase_if(hLines_, [&](const tRulingLine&) { return remove[k++]; });
}

// The same test turned by a right angle: the limit comes from the heights of the horizontal lines,
// and the neighbour gap is measured from left to right.
void TableDetector::DropThickVLinesNearRules(const std::vector<std::int32_t>& hHeights,
                                             const std::vector<std::int32_t>& /*vWidths*/) {
  const std::int64_t limit = 5 * std::int64_t{AverageOfInts(hHeights)};
  std::vector<bool> remove(vLines_.size(), false);
  for (std::size_t i = 0; i < vLines_.size(); ++i) {
    if (vLines_[i].Width() <= limit) continue;
    if (i > 0 && std::int64_t{vLines_[i].left} - vLines_[i - 1].right < kNeighbourGap) {
      remove[i] = true;
    } else if (i + 1 < vLines_.size() && std::int64_t{vLines_[i + 1].left} - vLines_[i].right < kNeighbourGap) {
      remove[i] = true;
    }
  }
  std::size_t k = 0;
  std::erase_if(vLines_, [&](const tRulingLine&) { return remove[k++]; });
}

void TableDetector::MergeCoincidentLines() {
  // V lines with equal top and bottom that share a side or touch; H lines
  // with equal left and right likewise. A merge changes only the pair at i,
  // so the sweep resumes one pair earlier, which is the same as restarting.
  auto sweep = [](RulingLines& lines, bool vertical) {
    std::size_t i = 0;
    while (i + 1 < lines.size()) {
      tRulingLine& a = lines[i];
      const tRulingLine& b = lines[i + 1];
      bool merged = false;
      if (vertical && a.top == b.top && a.bottom == b.bottom) {
        if (b.left == a.left) {
          a.right = std::max(a.right, b.right);
          merged = true;
        } else if (b.right == a.right) {
          a.left = std::min(a.left, b.left);
          merged = true;
        } else if (b.right == a.left || b.left == a.right) {
          // Lines that merely touch become one: 100 to 110 and 110 to 120 give 100 to 120.
          a.left = std::min(a.left, b.left);
          a.right = std::max(a.right, b.right);
          merged = true;
        }
      } else if (!vertical && a.left == b.left && a.right == b.right) {
        if (b.top == a.top) {
          a.bottom = std::max(a.bottom, b.bottom);
          merged = true;
        } else if (b.bottom == a.bottom) {
          a.top = std::min(a.top, b.top);
          merged = true;
        } else if (b.bottom == a.top || b.top == a.bottom) {
          a.top = std::min(a.top, b.top);
          a.bottom = std::max(a.bottom, b.bottom);
          merged = true;
        }
      }
      if (merged) {
        // b refers to an element of lines, so its references must be taken over before the erase.
        AppendRefs(a, b);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        // a may have grown, so the pair made of its predecessor and a can match now even if it did
        // not before.
        if (i > 0) --i;
      } else {
        ++i;
      }
    }
  };
  sweep(vLines_, true);
  sweep(hLines_, false);
}

// Compares each line with the last one kept, so the result depends on the order of the lists.
// Lines of length 40 or less go first, which also keeps the divisor of the percentage above zero.
void TableDetector::MergeStackedLines() {
  RulingLines hOut;
  for (tRulingLine& s : hLines_) {
    if (HLength(s) <= 40) continue;
    if (hOut.empty()) {
      hOut.push_back(std::move(s));
      continue;
    }
    tRulingLine& p = hOut.back();
    // Lines whose ends merely meet do not overlap and count as apart, as does a previous line of
    // 30 percent or less of the length of s.
    const bool apart = std::max(p.left, s.left) >= std::min(p.right, s.right) ||
                       std::int64_t{s.top} - p.bottom > 40 || HLength(p) * 100 / HLength(s) <= 30;
    if (apart) {
      hOut.push_back(std::move(s));
    } else if (SameColour(s, p)) {
      p.right = std::max(p.right, s.right);
      p.bottom = std::max(p.bottom, s.bottom);
      p.left = std::min(p.left, s.left);
      AppendRefs(p, s);
    }
    // A stacked line of another colour is dropped.
  }
  hLines_ = std::move(hOut);

  RulingLines vOut;
  for (tRulingLine& s : vLines_) {
    if (VLength(s) <= 40) continue;
    if (vOut.empty()) {
      vOut.push_back(std::move(s));
      continue;
    }
    tRulingLine& p = vOut.back();
    // Vertical lines need a real overlap in height and lefts less than 45 apart; unlike above,
    // neither colour nor relative length matters.
    if (std::max(p.top, s.top) < std::min(p.bottom, s.bottom) && std::int64_t{s.left} - p.left < 45) {
      p.bottom = std::max(p.bottom, s.bottom);
      p.right = std::max(p.right, s.right);
      p.top = std::min(p.top, s.top);
      AppendRefs(p, s);
    } else {
      vOut.push_back(std::move(s));
    }
  }
  vLines_ = std::move(vOut);
}

void TableDetector::DropTinyLines(RulingLines& lines) {
  std::erase_if(lines, [this](const tRulingLine& l) {
    // Lines of width 1 or less are kept whatever their area, and an area of exactly 675 is
    // dropped. The indices are copied out before returning true, because the erase destroys the
    // line.
    if (l.Area() > 675 || l.Width() <= 1) return false;
    droppedRefs_.insert(droppedRefs_.end(), l.indices.begin(), l.indices.end());
    return true;
  });
}
