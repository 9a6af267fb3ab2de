// Degenerate and hostile input: no crash, no hang, bounded work.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "TableDetectSupport.h"
#include "tabledetect/TableDetector.h"

namespace {

// A fixed seed repeats the same mix from run to run: odd indexes give H rules, even ones V rules.
// The span bounds only where a rule starts, so a span of 2000 packs the starts together while
// lengths still run up to 3000 beyond. Length and thickness may both come out 0.
std::vector<tRulingLine> RandomLines(std::size_t count, std::uint32_t seed, std::int32_t span) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> pos(0, span);
  std::uniform_int_distribution<std::int32_t> len(0, 3000);
  std::uniform_int_distribution<std::int32_t> thick(0, 40);
  std::vector<tRulingLine> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t x = pos(rng), y = pos(rng);
    const auto ref = static_cast<std::int32_t>(i);
    lines.push_back(i % 2 ? HLine(y, x, x + len(rng), ref, thick(rng)) : VLine(x, y, y + len(rng), ref, thick(rng)));
  }
  return lines;
}

// Every record must be readable the way the page code reads it.
void WalkRecords(const std::vector<tTableDesc>& tables) {
  for (const tTableDesc& t : tables) {
    for (const tSpanMatrix* m : {t.matrix, t.spanMatrix}) {
      if (m == nullptr) continue;
      for (const auto& row : m->rows) {
        for (const auto& cell : row->cells) {
          // Zero-size cells pass; a cell whose sides have changed places does not.
          EXPECT_LE(cell->left, cell->right);
          EXPECT_LE(cell->top, cell->bottom);
        }
      }
    }
  }
}

// Reaching the end of each case is the main check: the result of Detect is ignored, and whatever
// tables come out must be walkable.
TEST(DegenerateInputTest, OddInputsFinishCleanly) {
  const struct {
    const char* name;
    std::vector<tRulingLine> lines;
  } cases[] = {
      {"no lines", {}},
      {"zero-length lines", [] {
         std::vector<tRulingLine> l;
         for (std::int32_t i = 0; i < 100; ++i) l.push_back(Line(100 * i, 100 * i, 100 * i, 100 * i, i));
         return l;
       }()},
      {"one rule drawn 3000 times", [] {
         std::vector<tRulingLine> l;
         // Odd i gives the H rule and even i the V rule, so two rules sharing the corner (1000,
         // 1000) are drawn 1500 times each.
         for (std::int32_t i = 0; i < 3000; ++i) l.push_back(i % 2 ? HLine(1000, 1000, 5000, i) : VLine(1000, 1000, 5000, i));
         return l;
       }()},
      {"grid drawn 200 times", [] {
         std::vector<tRulingLine> l;
         for (std::int32_t k = 0; k < 200; ++k) {
           // Six rules per copy make 1200 lines in exact piles. Starting each copy at 10 * k keeps
           // the references distinct: 0 to 5, then 10 to 15.
           auto g = GridLines({1000, 3000, 5000}, {1000, 2000, 3000}, 10 * k);
           l.insert(l.end(), g.begin(), g.end());
         }
         return l;
       }()},
      {"inverted rectangles", [] {
         auto l = GridLines({1000, 3000, 5000}, {1000, 2000, 3000});
         for (auto& x : l) {
           std::swap(x.top, x.bottom);
           std::swap(x.left, x.right);
         }
         return l;
       }()},
      {"huge coordinates", [] {
         // GridLines adds 10 to the last edges and to each rule's thickness, so stopping at
         // INT_MAX - 20 keeps the builder itself from overflowing. The widths, close to 2^32, no
         // longer fit 32 bits.
         auto l = GridLines({INT_MIN + 10, -5, INT_MAX - 20}, {INT_MIN + 10, 0, INT_MAX - 20});
         l.push_back(Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 99));
         l.push_back(Line(INT_MAX, INT_MAX, INT_MIN, INT_MIN, 98));
         return l;
       }()},
      {"no references", [] {
         auto l = GridLines({1000, 3000, 5000}, {1000, 2000, 3000});
         for (auto& x : l) x.indices.clear();
         return l;
       }()},
      {"5000 random lines", RandomLines(5000, 1, 15000)},
      {"5000 lines crowded together", RandomLines(5000, 2, 2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableDetector d;
    d.Detect(12240, 15840, c.lines, 1.0);
    WalkRecords(d.GetTables());
  }
}

TEST(DegenerateInputTest, CoordinatesFarOffThePageAreClamped) {
  // Rules beyond the clamping limit collapse onto it instead of wrapping
  // around into a table somewhere else.
  auto lines = GridLines({2000000000, 2000002000, 2000004000}, {1000, 1500, 2000});
  TableDetector d;
  d.Detect(INT_MAX, INT_MAX, lines, 1.0);
  // Holds for an empty list too: finding nothing is as good as finding something that is no grid.
  for (const tTableDesc& t : d.GetTables()) EXPECT_NE(t.type, TD_GRID);
}

TEST(DegenerateInputTest, DenseGridIsBounded) {
  // 300 x 300 full rules 200 twips apart: a mesh of 90000 cells, more than
  // any table; the cell stage gives up instead of running for hours.
  std::vector<std::int32_t> xs, ys;
  // The last rule starts at 1000 + 200 * 299 = 60800, well inside the 100000 page, so the size of
  // the mesh is what gets tested and not its position.
  for (std::int32_t i = 0; i < 300; ++i) {
    xs.push_back(1000 + 200 * i);
    ys.push_back(1000 + 200 * i);
  }
  TableDetector d;
  d.Detect(100000, 100000, GridLines(xs, ys), 1.0);
  for (const tTableDesc& t : d.GetTables()) EXPECT_NE(t.type, TD_GRID);
}

TEST(DegenerateInputTest, TooManySegmentsAreNotExamined) {
  auto lines = GridLines({1000, 3000, 5000}, {1000, 2000, 3000});
  // The random lines alone fill the limit and the grid's six go over it. The same grid by itself
  // is detected in the next test, so the empty result comes from the count.
  const auto extra = RandomLines(TableDetector::kMaxSegments, 3, 15000);
  lines.insert(lines.end(), extra.begin(), extra.end());
  TableDetector d;
  EXPECT_FALSE(d.Detect(12240, 15840, lines, 1.0));
  EXPECT_TRUE(d.GetTables().empty());
}

TEST(DegenerateInputTest, UnusableScaleFallsBackToOne) {
  // 1e-300 is positive and finite, so checking for those two properties alone would let it
  // through.
  for (double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300}) {
    SCOPED_TRACE(scale);
    TableDetector d;
    d.Detect(12240, 15840, GridLines({1000, 3000, 5000}, {1000, 2000, 3000}), scale);
    const auto tables = d.GetTables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].type, TD_GRID);
  }
}

TEST(DegenerateInputTest, SecondDetectionStartsAfresh) {
  TableDetector d;
  d.Detect(12240, 15840, GridLines({1000, 3000, 5000}, {1000, 2000, 3000}), 1.0);
  // Makes sure there is a table to forget before the second, empty run.
  ASSERT_EQ(d.GetTables().size(), 1u);
  d.Detect(12240, 15840, {}, 1.0);
  EXPECT_TRUE(d.GetTables().empty());
  EXPECT_EQ(d.Status(), TD_NONE);
}

}  // namespace
