// Ruled tables on whole pages: grids of stroked rules with text in their
// cells go through the ruled-table detector and come back as tables, or
// stay as shapes and text when the detection does not run or the table is
// refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTable.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

constexpr int32_t kRuleWidthEmu = 20 * 635;  // one point

json VLine(const std::string& id, double x, double y1, double y2, int color = 0) {
  return {{"type", "shape"}, {"id", id}, {"paintOp", 1}, {"stroke", color},
          {"path", {{"m", Xpt(x), Ypt(y1)}, {"l", Xpt(x), Ypt(y2)}}}};
}

// The rules of a grid with columns at xs and rows at ys (twips).
json GridRules(const std::vector<double>& xs, const std::vector<double>& ys, int color = 0) {
  json out = json::array();
  for (size_t i = 0; i < ys.size(); ++i)
    out.push_back(HLine("h" + std::to_string(i), xs.front(), xs.back(), ys[i], color));
  for (size_t i = 0; i < xs.size(); ++i)
    out.push_back(VLine("v" + std::to_string(i), xs[i], ys.front(), ys.back(), color));
  return out;
}

// Every shape of the page gets a one-point stroke.
PageFixture RuledPage(json objects) {
  PageFixture fx = MakePage(objects);
  fx.page->pageWidth = 12240;
  fx.page->pageHeight = 15840;
  for (int32_t i = 0; i < fx.page->GetCount(); ++i) {
    PDFObject* o = fx.page->GetObjectAt(i);
    if (o && o->GetType() == PDFOBJ_SHAPE) o->strokeWidth = kRuleWidthEmu;
  }
  return fx;
}

json Concat(json a, const json& b) {
  for (const json& o : b) a.push_back(o);
  return a;
}

// Three columns and three rows: 4 horizontal and 4 vertical rules.
const std::vector<double> kXs{1000, 3000, 5000, 7000};
const std::vector<double> kYs{1000, 1600, 2200, 2800};

json SixWords() {
  return json{TextRun("a", "Alpha", 1200, 1400, 1000), TextRun("b", "Beta", 3200, 1400, 800),
              TextRun("c", "Gamma", 5200, 1400, 1000), TextRun("d", "Delta", 1200, 2000, 1000),
              TextRun("e", "Eps", 3200, 2000, 600), TextRun("f", "Zeta", 5200, 2000, 800)};
}

}  // namespace

TEST(RuledTables, GridOfRulesWithTextBecomesATable) {
  // Grey rules (COLORREF 0x336699).
  PageFixture fx = RuledPage(Concat(GridRules(kXs, kYs, 0x336699), SixWords()));
  EXPECT_EQ(fx.page->DetectRuledTables(), 1);
  PDFTable* table = FindTable(*fx.page);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount, 3);
  EXPECT_EQ(table->GetUniformCellCount(), 3);
  EXPECT_EQ(CellText(*table, 0, 0), "Alpha");
  EXPECT_EQ(CellText(*table, 0, 2), "Gamma");
  EXPECT_EQ(CellText(*table, 1, 1), "Eps");
  // The rules became the table's borders and draw no more.
  EXPECT_EQ(CountShapes(*fx.page), 0);
  for (const auto& cell : table->cells) {
    EXPECT_TRUE(cell->hasLeft && cell->hasTop && cell->hasRight && cell->hasBottom);
    EXPECT_EQ(cell->colSpan, 1);
    EXPECT_EQ(cell->rowSpan, 1);
  }
  const CTableCell& first = *table->cells[static_cast<size_t>(table->FindCell(0, 0))];
  EXPECT_EQ(first.leftBorder.x, 990);
  EXPECT_EQ(first.leftBorder.width, 20);
  EXPECT_EQ(first.topBorder.y, 990);
  EXPECT_EQ(first.leftBorder.color, 0x336699);
  EXPECT_EQ(first.bottomBorder.color, 0x336699);
}

TEST(RuledTables, DetectionNeedsEightLines) {
  // Seven rules: the last vertical one is missing.
  json rules = GridRules(kXs, kYs);
  rules.erase(rules.end() - 1);
  PageFixture fx = RuledPage(Concat(rules, SixWords()));
  EXPECT_EQ(fx.page->DetectRuledTables(), 0);
  EXPECT_EQ(FindTable(*fx.page), nullptr);
  EXPECT_EQ(CountShapes(*fx.page), 7);
}

TEST(RuledTables, RefusedTableLeavesItsRulesAsShapes) {
  // Four characters in all: too little text for a ruled table.
  PageFixture fx = RuledPage(
      Concat(GridRules(kXs, kYs), json{TextRun("a", "ab", 1200, 1400, 400), TextRun("b", "cd", 3200, 1400, 400)}));
  EXPECT_EQ(fx.page->DetectRuledTables(), 0);
  EXPECT_EQ(FindTable(*fx.page), nullptr);
  EXPECT_EQ(CountShapes(*fx.page), 8);
  EXPECT_EQ(Chains(*fx.page).size(), 2u);
}

TEST(RuledTables, MergedCellsTakeTheSpansOfTheSpanGrid) {
  // The first row's left two cells are one: the inner vertical rule at
  // x 3000 only runs through the second row.
  json rules = json::array();
  for (size_t i = 0; i < kYs.size(); ++i) rules.push_back(HLine("h" + std::to_string(i), 1000, 7000, kYs[i]));
  rules.push_back(VLine("v0", 1000, 1000, 2800));
  rules.push_back(VLine("v1", 3000, 1600, 2800));
  rules.push_back(VLine("v2", 5000, 1000, 2800));
  rules.push_back(VLine("v3", 7000, 1000, 2800));
  json words{TextRun("a", "Alphabet", 2000, 1400, 1600), TextRun("c", "Gamma", 5200, 1400, 1000),
             TextRun("d", "Delta", 1200, 2000, 1000), TextRun("e", "Eps", 3200, 2000, 600),
             TextRun("f", "Zeta", 5200, 2000, 800)};
  PageFixture fx = RuledPage(Concat(rules, words));
  EXPECT_EQ(fx.page->DetectRuledTables(), 1);
  PDFTable* table = FindTable(*fx.page);
  ASSERT_NE(table, nullptr);
  const int32_t spanning = table->FindCell(0, 0);
  ASSERT_GE(spanning, 0);
  EXPECT_EQ(table->cells[static_cast<size_t>(spanning)]->colSpan, 2);
  EXPECT_EQ(table->cells[static_cast<size_t>(spanning)]->rowSpan, 1);
  EXPECT_EQ(CellText(*table, 0, 0), "Alphabet");
  EXPECT_EQ(CellText(*table, 1, 1), "Eps");
}

TEST(RuledTables, LongRuleRunningPastTheTableStaysAShape) {
  // The top rule starts 2000 twips left of the table.
  json rules = GridRules(kXs, kYs);
  rules[0] = HLine("h0", 0, 7000, kYs[0]);
  PageFixture overhang = RuledPage(Concat(rules, SixWords()));
  EXPECT_EQ(overhang.page->DetectRuledTables(), 1);
  ASSERT_NE(FindTable(*overhang.page), nullptr);
  ASSERT_EQ(CountShapes(*overhang.page), 1);
  EXPECT_FALSE(static_cast<PDFShape*>(overhang.byId.at("h0"))->IsPathEmpty());
}

TEST(RuledTables, PagesWithTooManyRulesAreNotExamined) {
  for (const int count : {6000, 12000}) {
    SCOPED_TRACE(count);
    json objects = SixWords();
    // A grid first, so that a detection would find a table.
    objects = Concat(objects, GridRules(kXs, kYs));
    for (int i = 0; i < count; ++i) {
      // Short rules (100 twips) that no merging joins.
      const double y = 3000 + (i % 500) * 20;
      const double x = 1000 + (i / 500) * 150;
      objects.push_back(HLine("r" + std::to_string(i), x, x + 100, y));
    }
    PageFixture fx = RuledPage(objects);
    EXPECT_EQ(fx.page->DetectRuledTables(), 0);
    EXPECT_EQ(FindTable(*fx.page), nullptr);
  }
}
