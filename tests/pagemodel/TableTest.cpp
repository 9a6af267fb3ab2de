// Tables and cells: building, the cell boxes and the writer's cell record,
// the uniform-grid checks, spans, and attaching a table to a page (its
// objects go into the cells, or come back when the table is refused).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTable.h"
#include "tests/pagemodel/LayoutTestPage.h"
#include "writers/MSWordWriter.h"

using namespace layouttest;
using nlohmann::json;

namespace {

// An even value, so that half of it is exactly 10 and a border on edge 500 runs from 490 to 510.
// The expected numbers in the tests rest on this.
constexpr int32_t kLine = 20;  // border thickness, twips

// A grid of cells with columns and rows at the given edges (twips), every
// cell with four borders of kLine centred on its edges.
std::unique_ptr<PDFTable> GridTable(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
                                    int32_t color = 0) {
  auto table = std::make_unique<PDFTable>();
  // Comparing r + 1 with the size keeps an empty edge list from wrapping around. N edges give N -
  // 1 rows, and the columns follow the same rule.
  for (size_t r = 0; r + 1 < ys.size(); ++r) {
    for (size_t c = 0; c + 1 < xs.size(); ++c) {
      // AddCell takes the column first and makes the new cell current, which is what the border
      // setters below write to.
      EXPECT_TRUE(table->AddCell(static_cast<int32_t>(c), static_cast<int32_t>(r)));
      const int32_t l = xs[c], rt = xs[c + 1], t = ys[r], b = ys[r + 1];
      CTableCell* cell = table->CurrentCell();
      // The top border is stored directly, so its flag has to be set by hand. It comes before
      // SetBottomBorder, which compares the new bottom border with the top one and may shorten it.
      cell->topBorder = CellBorderRecord(l, t - kLine / 2, rt - l, kLine, color);
      cell->hasTop = true;
      table->SetLeftBorder(CellBorderRecord(l - kLine / 2, t, kLine, b - t, color));
      table->SetRightBorder(CellBorderRecord(rt - kLine / 2, t, kLine, b - t, color));
      table->SetBottomBorder(CellBorderRecord(l, b - kLine / 2, rt - l, kLine, color));
    }
  }
  return table;
}

// Takes the row first, the reverse of AddCell. Callers must name a cell that exists, because the
// check records a miss without stopping the index that follows.
CTableCell& CellAt(PDFTable& table, int32_t row, int32_t column) {
  const int32_t index = table.FindCell(row, column);
  EXPECT_GE(index, 0) << row << "," << column;
  return *table.cells[static_cast<size_t>(index)];
}

// Joins the chains of a domain with single spaces, so two separate lines "ab" and "cd" read "ab
// cd" and a domain without text gives an empty string.
std::string Text(const PDFObjectDomain& domain) {
  std::string out;
  for (const std::string& chain : Chains(domain)) out += (out.empty() ? "" : " ") + chain;
  return out;
}

}  // namespace

TEST(PDFTable, AddCellMakesOrFindsTheCurrentCell) {
  PDFTable table;
  EXPECT_EQ(table.GetType(), PDFOBJ_TABLE);
  EXPECT_TRUE(table.synthetic);
  EXPECT_EQ(table.CurrentCell(), nullptr);
  // The cells are added out of order on purpose: the list keeps creation order, so column 2 of row
  // 1 has index 0 and column 0 of row 0 has index 1.
  ASSERT_TRUE(table.AddCell(2, 1));
  ASSERT_TRUE(table.AddCell(0, 0));
  EXPECT_EQ(table.rowCount, 2);
  EXPECT_EQ(table.currentCell, 1);
  // Adding a position that is already there selects the existing cell, so the current index goes
  // back to 0 and the list stays at two cells.
  ASSERT_TRUE(table.AddCell(2, 1));
  EXPECT_EQ(table.currentCell, 0);
  EXPECT_EQ(table.cells.size(), 2u);
  // A row's count is its highest column plus one, not the number of cells in it: row 1 holds a
  // single cell at column 2 and reports 3. A row that does not exist reports 0.
  EXPECT_EQ(table.GetRowCellCount(1), 3);
  EXPECT_EQ(table.GetRowCellCount(5), 0);
  EXPECT_EQ(table.FindCell(1, 1), -1);
  // Setters need a current cell.
  table.currentCell = -1;
  table.SetLeftBorder(CellBorderRecord(0, 0, 10, 10, 0));
  for (const auto& cell : table.cells) EXPECT_FALSE(cell->hasLeft);
}

TEST(PDFTable, BottomBorderCutsATopBorderThatReachesIt) {
  struct Case {
    const char* name;
    int32_t topHeight;
    int32_t expected;
  };
  // The cut leaves the top border ending 30 twips above the bottom border. In the first case it
  // would end at 1600, so its height becomes 1500 - 30 - 1000 = 470. In the last case the same sum
  // is 1020 - 30 - 1000 = -10, so the height is kept.
  const Case cases[] = {
      {"reaches below the bottom border", 600, 470},  // ends 30 above y 1500
      {"ends above it", 100, 100},
      {"a cut would leave nothing", 1500, 1500},  // the bottom border at y 1020
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFTable table;
    ASSERT_TRUE(table.AddCell(0, 0));
    CTableCell* cell = table.CurrentCell();
    // The top border has to be in place before the bottom one is set, since the cut happens inside
    // SetBottomBorder.
    cell->topBorder = CellBorderRecord(1000, 1000, 2000, c.topHeight, 0);
    cell->hasTop = true;
    const int32_t bottomY = c.topHeight == 1500 ? 1020 : 1500;
    table.SetBottomBorder(CellBorderRecord(1000, bottomY, 2000, 20, 0));
    EXPECT_TRUE(cell->hasBottom);
    EXPECT_EQ(cell->topBorder.height, c.expected);
  }
}

TEST(PDFTable, CellBoxesAndTheWritersRecord) {
  std::unique_ptr<PDFTable> table = GridTable({1000, 3000}, {500, 1500}, 0x0000FF);
  CTableCell& cell = CellAt(*table, 0, 0);
  // Only the width changes, so x stays at 990 and the centre of the line moves from 1000 to 1010.
  // This separates the inner edge, the centre and the outer edge in the checks below.
  cell.leftBorder.width = 40;  // a wider left line: x 990, right edge 1030
  cell.content->shadingColor = 0x00FFFF;
  IntRect box{};
  // The inner box lies between the facing edges of the borders: left is 990 + 40, top is 490 + 20,
  // while right and bottom are the x and y of their borders.
  ASSERT_TRUE(cell.GetInnerBox(&box));
  EXPECT_EQ(box, (IntRect{1030, 510, 2990, 1490}));
  ASSERT_TRUE(cell.GetBorderCentres(&box));
  EXPECT_EQ(box, (IntRect{1010, 500, 3000, 1500}));
  // The height runs from the y of the top border to the y of the bottom border, so it includes one
  // border thickness and comes to 1000.
  EXPECT_EQ(cell.GetHeight(), 1490 - 490);
  IntRect extent{};
  // The extent is measured to the outer edges, so right is 2990 + 20 and bottom is 1490 + 20.
  ASSERT_TRUE(table->GetCellsExtent(&extent));
  EXPECT_EQ(extent, (IntRect{990, 490, 3010, 1510}));

  MSWordTableCell info;
  // The writer's record takes its left and right from the border centres, not from the inner box,
  // hence 1010 and 3000.
  cell.GetBorderInfo(&info);
  EXPECT_EQ(info.left, 1010);
  EXPECT_EQ(info.right, 3000);
  EXPECT_TRUE(info.hasLeft && info.hasTop && info.hasRight && info.hasBottom);
  EXPECT_EQ(info.leftWidth, 40);
  EXPECT_EQ(info.topWidth, kLine);
  EXPECT_EQ(info.bottomColor, 0x0000FFu);
  EXPECT_EQ(info.background, 0x00FFFFu);
  EXPECT_EQ(info.rowSpan, 1);
  EXPECT_EQ(info.colSpan, 1);
  EXPECT_EQ(table->GetMaxBorderWidth(), 40);
  int32_t x = 0, y = 0;
  // These are the outer left and top of the origin cell, the plain x and y of its borders, not the
  // centres.
  ASSERT_TRUE(table->GetOriginCellBorders(&x, &y));
  EXPECT_EQ(x, 990);
  EXPECT_EQ(y, 490);

  // A cell without records has no boxes.
  PDFTable empty;
  // The cell exists and is current, so the failures below come from its missing borders and not
  // from a missing cell.
  ASSERT_TRUE(empty.AddCell(0, 0));
  EXPECT_FALSE(empty.GetCellsExtent(&extent));
  EXPECT_FALSE(empty.GetCurrentCellBox(&box));
  EXPECT_EQ(empty.CurrentCell()->GetHeight(), 0);
}

TEST(PDFTable, UniformRowsAndValidity) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> cells;  // (column, row)
    int32_t uniform;
    bool valid;
  };
  // The uniform count compares rows by their highest column only. With columns 0 and 2 in both
  // rows it returns 3, although only four of the six places are filled; IsValid is the check that
  // notices the gap.
  const Case cases[] = {
      {"two by two", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2, true},
      {"one row with three cells", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}}, 0, false},
      {"a missing cell", {{0, 0}, {2, 0}, {0, 1}, {2, 1}}, 3, false},
      {"no cells", {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFTable table;
    for (auto [column, row] : c.cells) ASSERT_TRUE(table.AddCell(column, row));
    EXPECT_EQ(table.GetUniformCellCount(), c.uniform);
    EXPECT_EQ(table.IsValid(), c.valid);
  }
  // Row 0 may not reach the cell limit.
  PDFTable wide;
  // A single cell in the last allowed column already makes the row count equal kMaxRowCells, and
  // that is enough for the result to be 0.
  ASSERT_TRUE(wide.AddCell(PDFTable::kMaxRowCells - 1, 0));
  EXPECT_EQ(wide.GetUniformCellCount(), 0);
}

TEST(PDFTable, SpanningCellCoversTheCellsBelowItWithinItsColumns) {
  // A 4 x 3 grid; the cell at (0, 1) spans 2 rows and 3 columns.
  std::unique_ptr<PDFTable> table = GridTable({0, 1000, 2000, 3000, 4000}, {0, 500, 1000, 1500});
  // Each cell takes its own row and column as its grid position before the spans are set, so span
  // offsets and cell indices agree in this test.
  for (const auto& cell : table->cells) {
    cell->gridColumn = cell->column;
    cell->gridRow = cell->row;
  }
  CTableCell& spanning = CellAt(*table, 0, 1);
  spanning.colSpan = 3;
  spanning.rowSpan = 2;
  // Works from the spans set just above, so it has to run after them and before the covered flags
  // are read.
  table->PropagateSpans();
  for (const auto& cell : table->cells) {
    SCOPED_TRACE(std::to_string(cell->row) + "," + std::to_string(cell->column));
    // Two rows from row 0 reach row 1, and three columns from column 1 reach column 3. The
    // neighbours in row 0 lie within the column span too, but they are not marked as covered.
    const bool inside = cell->row == 1 && cell->column >= 1 && cell->column <= 3;
    EXPECT_EQ(cell->covered, inside);
  }
  // The first covered cell below the spanning one takes over its column span, while the next one
  // keeps 1.
  EXPECT_EQ(CellAt(*table, 1, 1).colSpan, 3);
  EXPECT_EQ(CellAt(*table, 1, 2).colSpan, 1);
  EXPECT_FALSE(CellAt(*table, 2, 1).covered);

  // The span's end cell gives the area's right and bottom.
  table->currentCell = table->FindCell(0, 1);
  // The end cell is found from the current cell: row 0 + 2 - 1 and column 1 + 3 - 1. The area then
  // joins the outer left and top of the spanning cell with the outer right and bottom of this one.
  ASSERT_EQ(table->GetSpanEndCell(), &CellAt(*table, 1, 3));
  IntRect area{};
  ASSERT_TRUE(table->GetCurrentCellArea(&area));
  EXPECT_EQ(area, (IntRect{990, -10, 4010, 1010}));
  // A current cell without a span has no end cell, so the result is null and not the cell itself.
  table->currentCell = table->FindCell(2, 0);
  EXPECT_EQ(table->GetSpanEndCell(), nullptr);
}

TEST(PDFTable, RowHeightIsTheTallestCell) {
  std::unique_ptr<PDFTable> table = GridTable({0, 1000, 2000}, {0, 500, 1000});
  // Lowers the bottom of one cell only. Its neighbour in the row still measures 990 - 490 = 500,
  // so the row height of 810 has to come from the taller cell.
  CellAt(*table, 1, 1).bottomBorder.y = 1300;
  EXPECT_EQ(table->GetRowHeight(0), 500);
  EXPECT_EQ(table->GetRowHeight(1), 1300 - 490);
}

TEST(PDFTable, CloneCopiesCellsAndTheirContent) {
  std::unique_ptr<PDFTable> table = GridTable({0, 1000, 2000}, {0, 500});
  CellAt(*table, 0, 1).colSpan = 2;
  CellAt(*table, 0, 1).content->shadingColor = 0x123456;
  // A value other than the first index, so that the copy must carry over the selection.
  table->currentCell = 1;
  std::unique_ptr<PDFObject> copy = table->Clone();
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetType(), PDFOBJ_TABLE);
  auto& t = static_cast<PDFTable&>(*copy);
  EXPECT_EQ(t.rowCount, 1);
  EXPECT_EQ(t.currentCell, 1);
  ASSERT_EQ(t.cells.size(), 2u);
  // The content must be a separate object with equal values; if it were shared, changing the copy
  // would change the source table as well.
  EXPECT_NE(t.cells[1]->content.get(), table->cells[1]->content.get());
  EXPECT_EQ(t.cells[1]->content->shadingColor, 0x123456);
  EXPECT_EQ(t.cells[1]->colSpan, 2);
  EXPECT_EQ(t.cells[1]->rightBorder.x, 1990);
}

// ---- Attaching a table to a page ----

namespace {

// Three columns of 2000 twips and two rows of 500 from (1000, 1000).
std::unique_ptr<PDFTable> ThreeByTwo() { return GridTable({1000, 3000, 5000, 7000}, {1000, 1500, 2000}); }

}  // namespace

TEST(AttachTable, FewCharactersRefuseARuledTableAndTheTextStays) {
  struct Case {
    const char* name;
    std::vector<json> runs;
    bool accepted;
  };
  // A ruled table is refused with four characters and accepted with six. The third run sits at
  // baseline 1800, between the row edges 1500 and 2000, and at x 5200, so it belongs to row 1,
  // column 2.
  const Case cases[] = {
      {"four characters", {TextRun("a", "ab", 1200, 1300, 400), TextRun("b", "cd", 3200, 1300, 400)}, false},
      {"six characters",
       {TextRun("a", "ab", 1200, 1300, 400), TextRun("b", "cd", 3200, 1300, 400),
        TextRun("c", "ef", 5200, 1800, 400)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage(json(c.runs));
    EXPECT_EQ(fx.page->AttachTable(ThreeByTwo(), nullptr, true), c.accepted);
    const PDFTable* table = FindTable(*fx.page);
    // Stops the test on a mismatch, so the code below does not use a null table.
    ASSERT_EQ(table != nullptr, c.accepted);
    if (!c.accepted) {
      // After a refusal both lines must be back on the page, unchanged and in their order.
      EXPECT_EQ(Text(*fx.page), "ab cd");
      continue;
    }
    // The runs go into the content of the cells and not into the table's own object list, so both
    // the table and the page's text are empty while the cells hold the words.
    EXPECT_EQ(table->GetCount(), 0);
    EXPECT_EQ(Text(*fx.page), "");
    auto& t = const_cast<PDFTable&>(*table);
    EXPECT_EQ(Text(*CellAt(t, 0, 0).content), "ab");
    EXPECT_EQ(Text(*CellAt(t, 0, 1).content), "cd");
    EXPECT_EQ(Text(*CellAt(t, 1, 2).content), "ef");
    EXPECT_EQ(Text(*CellAt(t, 1, 0).content), "");
  }
}

TEST(AttachTable, BoxGridTablesAreAnalysedWhateverTheirText) {
  // One character is fewer than the four that a ruled table is refused with, so acceptance here
  // depends on the last argument being false.
  PageFixture fx = MakePage(json{TextRun("a", "x", 1200, 1300, 200)});
  EXPECT_TRUE(fx.page->AttachTable(ThreeByTwo(), nullptr, false));
  ASSERT_NE(FindTable(*fx.page), nullptr);
}

TEST(AttachTable, TextRunAcrossTwoCellsGoesToTheFirstCell) {
  // The first run spans x 2500 to 3500 and crosses the column edge at 3000. It is not split: the
  // whole text goes to the cell where it starts.
  PageFixture fx = MakePage(json{TextRun("a", "abcdef", 2500, 1300, 1000), TextRun("b", "gh", 5200, 1800, 400)});
  ASSERT_TRUE(fx.page->AttachTable(ThreeByTwo(), nullptr, true));
  auto& table = const_cast<PDFTable&>(*FindTable(*fx.page));
  EXPECT_EQ(Text(*CellAt(table, 0, 0).content), "abcdef");
  EXPECT_EQ(Text(*CellAt(table, 0, 1).content), "");
}

TEST(AttachTable, FramedTextBoxInsideRefusesTheTable) {
  // Six characters are enough for a ruled table, so the refusal has to come from the text box.
  PageFixture fx = MakePage(json{TextRun("a", "abcdef", 1200, 1300, 1000)});
  auto box = std::make_unique<PDFObjectDomain>();
  box->isTextBox = 1;
  // The corners lie wholly inside the cell at row 0, column 1. The bounds are recomputed from them
  // before the box is added to the page.
  box->corners = {IntPoint{3200, 1100}, IntPoint{4000, 1100}, IntPoint{4000, 1400}, IntPoint{3200, 1400}};
  box->RecomputeBounds();
  ASSERT_TRUE(fx.page->AddObject(box));
  EXPECT_FALSE(fx.page->AttachTable(ThreeByTwo(), nullptr, true));
  EXPECT_EQ(FindTable(*fx.page), nullptr);
  EXPECT_EQ(Text(*fx.page), "abcdef");
  EXPECT_EQ(fx.page->CountTextBoxes(), 1);
}

TEST(AttachTable, BorderShapesStayOnThePageAndOwnedRulesStopDrawing) {
  PageFixture fx = MakePage(json{TextRun("a", "abcdef", 1200, 1300, 1000), HLine("owned", 1000, 7000, 1500),
                                 HLine("inner", 3100, 3900, 1200)});
  PDFObjectDomain& page = *fx.page;
  auto* owned = static_cast<PDFShape*>(fx.byId.at("owned"));
  auto* inner = static_cast<PDFShape*>(fx.byId.at("inner"));
  // A recognisable number: the table must take over the sequence id of the rule it owns, which the
  // last check reads back.
  owned->sequenceId = 40;
  RuleRectList rules;
  page.CollectRuleRects(&rules, true, false, true);
  // Both rules must have been collected, because the flags are written through head and
  // head->next.
  ASSERT_NE(rules.head, nullptr);
  ASSERT_NE(rules.head->next, nullptr);
  // The first rule is both owned and a border, the second a border only. Both shapes stay on the
  // page, but only the owned one loses its path.
  rules.head->tableOwned = rules.head->tableBorder = true;
  rules.head->next->tableBorder = true;
  ASSERT_TRUE(page.AttachTable(ThreeByTwo(), &rules, true));
  // Both shapes are still children of the page, not of a cell.
  bool ownedHere = false, innerHere = false;
  // Compares pointers, so a copy left on the page in place of the original shape would not pass.
  for (int32_t i = 0; i < page.GetCount(); ++i) {
    ownedHere = ownedHere || page.GetObjectAt(i) == owned;
    innerHere = innerHere || page.GetObjectAt(i) == inner;
  }
  EXPECT_TRUE(ownedHere);
  EXPECT_TRUE(innerHere);
  EXPECT_TRUE(owned->IsPathEmpty());
  EXPECT_FALSE(inner->IsPathEmpty());
  EXPECT_TRUE(rules.head->used);
  EXPECT_EQ(FindTable(page)->sequenceId, 40);
}

TEST(AttachTable, RowBackgroundBecomesTheShadingOfTheRowsCells) {
  // A grey rectangle behind the first row's three cells (their inner boxes).
  PageFixture fx = MakePage(json{FilledRect("shade", 1010, 1010, 5980, 480, 0xCCCCCC),
                                 TextRun("a", "abcdef", 1200, 1300, 1000), TextRun("b", "gh", 5200, 1800, 400)});
  // The rectangle runs from 1010 to 6990 across and from 1010 to 1490 down, which is the left
  // inner edge of the first cell to the right inner edge of the third.
  ASSERT_TRUE(fx.page->AttachTable(ThreeByTwo(), nullptr, true));
  auto& table = const_cast<PDFTable&>(*FindTable(*fx.page));
  for (int32_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(CellAt(table, 0, c).content->shadingColor, 0xCCCCCC);
    // The second row must keep the no-colour value, which shows that the shading is limited to the
    // row behind which the rectangle lies.
    EXPECT_EQ(CellAt(table, 1, c).content->shadingColor, kNoColorValue);
  }
  // The rectangle is the shading now and draws no more.
  for (int32_t i = 0; i < fx.page->GetCount(); ++i)
    EXPECT_NE(fx.page->GetObjectAt(i)->GetType(), PDFOBJ_SHAPE);
  EXPECT_EQ(table.GetCount(), 0);
}

TEST(AttachTable, CellLinesAreLaidOutInTheirCells) {
  PageFixture fx = MakePage(json{TextRun("a", "abcdef", 1200, 1300, 1000), TextRun("b", "gh", 5200, 1800, 400)});
  ASSERT_TRUE(fx.page->AttachTable(ThreeByTwo(), nullptr, true));
  auto& table = const_cast<PDFTable&>(*FindTable(*fx.page));
  // Attaching only distributes the runs; this call is made before the line records are read.
  table.LayoutCellFlows();
  // These are the two cells that received text: x 1200 at baseline 1300, and x 5200 at baseline
  // 1800.
  for (const auto& [row, column] : {std::pair{0, 0}, std::pair{1, 2}}) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    const PDFObjectDomain& content = *CellAt(table, row, column).content;
    ASSERT_EQ(Chains(content).size(), 1u);
    EXPECT_TRUE(content.HasAllLineDescs());
    // The line lies inside the cell's inner box.
    IntRect inner{};
    ASSERT_TRUE(CellAt(table, row, column).GetInnerBox(&inner));
    for (const auto& child : content.objects) {
      // Only a chain head is examined for its line record, so runs with a predecessor are skipped,
      // as are empty slots and objects other than text.
      if (!child || child->GetType() != PDFOBJ_TEXTRUN || child->prev) continue;
      const FLOWING_LINE_DESC& line = *static_cast<const PDFTextRun&>(*child).lineDesc;
      EXPECT_GE(line.left, inner.left);
      EXPECT_LE(line.right, inner.right);
      EXPECT_GE(line.top, inner.top);
    }
  }
}

// The page passes reach into the cells: blank runs are trimmed, lines laid
// out, fitted and formatted as paragraphs inside their cells.
TEST(AttachTable, PagePassesWorkOnTheCells) {
  // The blank run starts at 2200, exactly where the first run ends (1200 + 1000), and is chained
  // to it, so it is the trailing blank of that line.
  PageFixture fx = MakePage(json{TextRun("a", "abcdef", 1200, 1300, 1000), TextRun("s", " ", 2200, 1300, 100),
                                 TextRun("b", "gh", 5200, 1800, 400)},
                            json{{"a", "s"}});
  ASSERT_TRUE(fx.page->AttachTable(ThreeByTwo(), nullptr, true));
  auto& table = const_cast<PDFTable&>(*FindTable(*fx.page));
  const IntRect textArea{720, 720, 11520, 15120};
  // Blanks are trimmed first so that the layout does not see them, and the paragraph pass comes
  // last because it formats lines that are already laid out and fitted.
  fx.page->TrimTrailingBlanks();
  fx.page->LayoutFlows(textArea);
  fx.page->FitLineWidths(textArea);
  fx.page->BuildParagraphs(textArea);
  const PDFObjectDomain& content = *CellAt(table, 0, 0).content;
  std::vector<const PDFTextRun*> chains;
  // Removed objects may still be in the list, so they are filtered out before the heads are
  // counted.
  for (const auto& child : content.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_TEXTRUN && child->prev == nullptr)
      chains.push_back(static_cast<const PDFTextRun*>(child.get()));
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0]->text, u"abcdef");
  EXPECT_EQ(chains[0]->next, nullptr) << "the trailing blank run of the cell's line is trimmed";
  EXPECT_TRUE(content.flowBlock) << "a cell's content is fitted as a flow block";
  ASSERT_TRUE(content.HasAllLineDescs());
  const FLOWING_LINE_DESC& line = *chains[0]->lineDesc;
  EXPECT_GE(line.alignment, 0) << "the paragraph pass formatted the cell's line";
  EXPECT_TRUE(line.startsParagraph && line.endsParagraph);
}

TEST(PDFTable, CompleteBottomBordersClosesBoxGridRows) {
  // One column of two box-grid cells: corner pieces, a left and a top
  // border each, no bottom borders; the lower top border is red.
  struct Case {
    const char* name;
    int32_t pieceShift;  // moves the second cell's corner pieces off the corner
    bool completes;
  };
  const Case cases[] = {{"joined corners", 0, true}, {"a corner piece 2 twips off", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFTable table;
    for (int32_t r = 0; r < 2; ++r) {
      const int32_t y = 1000 + 500 * r;
      const int32_t color = r == 1 ? 0x0000FF : 0;
      // Only the second cell is shifted. Its first corner piece moves up by the shift and its
      // second one moves left.
      const int32_t shift = r == 1 ? c.pieceShift : 0;
      ASSERT_TRUE(table.AddCell(0, r));
      table.SetCornerPieces(CellBorderRecord(990, y - 10 - shift, 20, 20, color),
                            CellBorderRecord(990 - shift, y - 10, 20, 20, color));
      // The left border starts where the corner piece ends, at y + 10, and its length of 490 takes
      // it to y + 500, the corner of the next row.
      table.SetLeftBorder(CellBorderRecord(990, y + 10, 20, 490, color));
      CTableCell* cell = table.CurrentCell();
      cell->topBorder = CellBorderRecord(1010, y - 10, 1980, 20, color);
      cell->hasTop = true;
    }
    // The result reports whether the corners joined, but the upper cell has its bottom border
    // either way, so the checks below hold for both cases.
    EXPECT_EQ(table.CompleteBottomBorders(), c.completes);
    const CTableCell& upper = *table.cells[0];
    ASSERT_TRUE(upper.hasBottom);
    EXPECT_EQ(upper.bottomBorder.x, 1010);
    // The y is where the upper cell's left border ends, 1010 + 490, and not the 1490 of the lower
    // top border. The red colour shows that the lower cell's top border is the source.
    EXPECT_EQ(upper.bottomBorder.y, 1500);
    EXPECT_EQ(upper.bottomBorder.width, 1980);
    EXPECT_EQ(upper.bottomBorder.height, 20);
    EXPECT_EQ(upper.bottomBorder.color, 0x0000FF);
    // No row follows the last one to take a border from, so it stays without a bottom border.
    EXPECT_FALSE(table.cells[1]->hasBottom);
  }
}
