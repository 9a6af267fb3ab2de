// Box-grid tables: grids whose lines are drawn as small corner boxes and
// bars in one drawing order become tables with one cell per corner box;
// the same rectangles in another order, or rows of unequal length, stay
// shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pagemodel/BoxGridTables.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/RuleRects.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

constexpr double kLine = 20;  // thickness of the grid's lines (twips)

// The rectangles of a grid with column lines at xs and row lines at ys
// (twips), in the order a box-grid producer draws them: for the first row
// a pair of stacked boxes at the left, a top bar and a corner box per
// further cell, a closing pair; then the row's vertical bars. Every later
// row: a corner box and a top bar per cell, a closing box, the vertical
// bars. The last row's bars come with its bottom: a pair, then per cell a
// bottom bar, a vertical bar and a corner box, and a closing pair.
// dropBox removes the corner box of that cell of the second row.
json BoxGrid(const std::vector<double>& xs, const std::vector<double>& ys, int dropBox = -1) {
  json out = json::array();
  int n = 0;
  auto rect = [&](double l, double t, double w, double h) {
    out.push_back(FilledRect("g" + std::to_string(n++), l, t, w, h));
  };
  auto pair = [&](double x, double y) {  // the lower box first, then the one above it
    rect(x, y + kLine, kLine, kLine);
    rect(x, y, kLine, kLine);
  };
  const size_t columns = xs.size() - 1, rows = ys.size() - 1;
  for (size_t r = 0; r < rows; ++r) {
    const double y = ys[r];
    const bool first = r == 0, last = r + 1 == rows;
    for (size_t c = 0; c < columns; ++c) {
      if (first && c == 0)
        pair(xs[0], y);
      else if (!(r == 1 && static_cast<int>(c) == dropBox))
        rect(xs[c], y, kLine, kLine);
      rect(xs[c] + kLine, y, xs[c + 1] - xs[c] - kLine, kLine);
    }
    if (first)
      pair(xs[columns], y);
    else
      rect(xs[columns], y, kLine, kLine);
    // Vertical bars start below the corner boxes (two boxes at the pairs).
    auto barTop = [&](size_t k) { return y + (first && (k == 0 || k == columns) ? 2 * kLine : kLine); };
    if (!last) {
      for (size_t k = 0; k <= columns; ++k) rect(xs[k], barTop(k), kLine, ys[r + 1] - barTop(k));
      continue;
    }
    const double bottom = ys[rows];
    rect(xs[0], barTop(0), kLine, bottom - kLine - barTop(0));
    pair(xs[0], bottom - kLine);
    for (size_t c = 0; c < columns; ++c) {
      rect(xs[c] + kLine, bottom, xs[c + 1] - xs[c] - kLine, kLine);
      const size_t k = c + 1;
      rect(xs[k], barTop(k), kLine, bottom - (k == columns ? kLine : 0) - barTop(k));
      if (k < columns) rect(xs[k], bottom, kLine, kLine);
    }
    pair(xs[columns], bottom - kLine);
  }
  return out;
}

json Concat(json a, const json& b) {
  for (const json& o : b) a.push_back(o);
  return a;
}

const std::vector<double> kXs{1000, 3000, 5000, 7000};
const std::vector<double> kYs{1000, 1600, 2200};

json Words() {
  return json{TextRun("a", "Alpha", 1200, 1400, 1000), TextRun("b", "Beta", 3200, 1400, 800),
              TextRun("c", "Gamma", 5200, 1400, 1000), TextRun("d", "Delta", 1200, 2000, 1000),
              TextRun("e", "Eps", 3200, 2000, 600), TextRun("f", "Zeta", 5200, 2000, 800)};
}

TEST(BoxGridTables, GridOfBoxesAndBarsBecomesATable) {
  const json grid = BoxGrid(kXs, kYs);
  PageFixture fx = MakePage(Concat(grid, Words()));
  EXPECT_EQ(fx.page->DetectBoxGridTables(), 1);
  PDFTable* table = FindTable(*fx.page);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount, 2);
  EXPECT_EQ(table->GetUniformCellCount(), 3);
  EXPECT_EQ(CellText(*table, 0, 0), "Alpha");
  EXPECT_EQ(CellText(*table, 0, 2), "Gamma");
  EXPECT_EQ(CellText(*table, 1, 1), "Eps");
  EXPECT_EQ(CellText(*table, 1, 2), "Zeta");
  // The rectangles are the table's borders and draw no more.
  EXPECT_EQ(CountShapes(*fx.page), 0);
  const CTableCell& first = *table->cells[static_cast<size_t>(table->FindCell(0, 0))];
  EXPECT_TRUE(first.hasLeft && first.hasTop && first.hasRight && first.hasBottom);
  EXPECT_EQ(first.leftBorder.x, 1000);
  EXPECT_EQ(first.topBorder.y, 1000);
  // The first row's bottom borders are completed from the second row's tops.
  EXPECT_EQ(first.bottomBorder.y, 1600);
  EXPECT_EQ(first.bottomBorder.height, kLine);
  const CTableCell& lastCell = *table->cells[static_cast<size_t>(table->FindCell(1, 2))];
  EXPECT_TRUE(lastCell.hasBottom);
  EXPECT_EQ(lastCell.bottomBorder.y, 2200);
}

TEST(BoxGridTables, OtherDrawingOrdersAndUnevenRowsStayShapes) {
  struct Case {
    const char* name;
    json grid;
  };
  json reversed = BoxGrid(kXs, kYs);
  std::reverse(reversed.begin(), reversed.end());
  json barsFirst = json::array();
  json boxesAfter = json::array();
  for (const json& o : BoxGrid(kXs, kYs)) {
    // The rectangle's corners in points, y up.
    const auto& p = o["path"][0];
    const double w = static_cast<double>(p[3]) - static_cast<double>(p[1]);
    const double h = static_cast<double>(p[2]) - static_cast<double>(p[6]);
    const bool box = w <= kLine / 20 && h <= kLine / 20;
    (box ? boxesAfter : barsFirst).push_back(o);
  }
  const Case cases[] = {
      {"drawn backwards", reversed},
      {"bars before boxes", Concat(barsFirst, boxesAfter)},
      {"second row short of a corner box", BoxGrid(kXs, kYs, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage(Concat(c.grid, Words()));
    EXPECT_EQ(fx.page->DetectBoxGridTables(), 0);
    EXPECT_EQ(FindTable(*fx.page), nullptr);
    EXPECT_EQ(CountShapes(*fx.page), static_cast<int>(c.grid.size()));
    EXPECT_EQ(Chains(*fx.page).size(), 6u);
  }
}

TEST(ClassifyRuleRect, ClassesAndTheRecordAfter) {
  struct Rect {
    int32_t x, y, width, height;
    bool used;
  };
  struct Case {
    const char* name;
    std::vector<Rect> list;  // the first is classified
    tBoxGridClass cls;
    int after;  // index of the record after it, -1 none
  } const cases[] = {
      {"small box", {{0, 0, 20, 20, false}, {100, 0, 20, 20, false}}, kBoxGridBox, 1},
      {"box below a box of its x and width", {{0, 20, 20, 20, false}, {0, 0, 20, 20, false}, {0, 0, 300, 20, false}},
       kBoxGridPair, 2},
      {"box at the next box's y", {{0, 0, 20, 20, false}, {0, 0, 20, 20, false}}, kBoxGridPair, -1},
      {"box above the next one", {{0, 0, 20, 20, false}, {0, 20, 20, 20, false}}, kBoxGridBox, 1},
      {"next box of another width", {{0, 20, 20, 20, false}, {0, 0, 30, 20, false}}, kBoxGridBox, 1},
      {"horizontal bar", {{0, 0, 151, 150, false}}, kBoxGridHorizontal, -1},
      {"vertical bar", {{0, 0, 150, 151, false}}, kBoxGridVertical, -1},
      {"large box", {{0, 0, 151, 151, false}}, kBoxGridOther, -1},
      {"used records are skipped", {{0, 0, 20, 20, true}, {0, 0, 5, 5, true}, {9, 9, 9, 9, false}}, kBoxGridOther, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuleRectList list;
    std::vector<tRuleRect*> records;
    for (const Rect& r : c.list) {
      auto record = std::make_unique<tRuleRect>();
      record->x = r.x;
      record->y = r.y;
      record->width = r.width;
      record->height = r.height;
      record->used = r.used;
      records.push_back(record.get());
      AppendRuleRect(list, std::move(record));
    }
    tRuleRect* after = reinterpret_cast<tRuleRect*>(&list);  // overwritten
    EXPECT_EQ(ClassifyRuleRect(records[0], &after), c.cls);
    EXPECT_EQ(after, c.after < 0 ? nullptr : records[static_cast<size_t>(c.after)]);
  }
  tRuleRect* after = nullptr;
  EXPECT_EQ(ClassifyRuleRect(nullptr, &after), kBoxGridOther);
}

}  // namespace
