// Tables drawn with ruling lines: the page's thin ruling rectangles go to
// the ruled-table detector as lines, and every grid it reports becomes a
// PDFTable that AttachTable fills with the page's objects or refuses.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/RuleRects.h"
#include "tabledetect/TableDetector.h"

namespace {

// Collection stops once more lines than this are gathered; a page drawn
// with that many rules is no table page.
constexpr size_t kMaxCollectedLines = 10000;
// The detector runs on this many lines at least and at most; its later
// stages cost the product of line counts.
constexpr size_t kMinDetectLines = 8;
constexpr size_t kMaxDetectLines = 5000;


tRulingLine LineOf(const tRuleRect& r) {
  tRulingLine line;
  line.left = r.x;
  line.top = r.y;
  line.right = ClampToInt32(r.Right());
  line.bottom = ClampToInt32(r.Bottom());
  const auto color = static_cast<uint32_t>(r.color);
  line.r = static_cast<int32_t>(color & 0xFF);
  line.g = static_cast<int32_t>((color >> 8) & 0xFF);
  line.b = static_cast<int32_t>((color >> 16) & 0xFF);
  line.flag = 0;
  line.indices.push_back(r.index);
  return line;
}

// A cell border from a detector line: its rectangle, and its colour from
// the components' low bytes (a line without colour reads as white).
tRuleRect BorderOf(const tRulingLine& line) {
  const int32_t color = (line.r & 0xFF) | ((line.g & 0xFF) << 8) | ((line.b & 0xFF) << 16);
  return CellBorderRecord(line.left, line.top, ClampToInt32(line.Width()), ClampToInt32(line.Height()), color);
}

std::unique_ptr<PDFTable> BuildTable(const tTableDesc& desc, PDFDocument* document) {
  const tSpanMatrix* matrix = desc.hasMergedCells ? desc.spanMatrix : desc.matrix;
  if (matrix == nullptr) return nullptr;
  auto table = std::make_unique<PDFTable>();
  table->document = document;
  for (size_t r = 0; r < matrix->rows.size(); ++r) {
    const tGridRow& row = *matrix->rows[r];
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const tGridCell& grid = *row.cells[c];
      if (!table->AddCell(static_cast<int32_t>(c), static_cast<int32_t>(r))) continue;
      CTableCell* cell = table->CurrentCell();
      if (desc.hasMergedCells) {
        cell->colSpan = grid.colSpan;
        cell->rowSpan = grid.rowSpan;
        cell->gridColumn = grid.column;
        cell->gridRow = grid.row;
      }
      cell->leftBorder = BorderOf(grid.leftBorder);
      cell->hasLeft = true;
      cell->topBorder = BorderOf(grid.topBorder);
      cell->hasTop = true;
      cell->rightBorder = BorderOf(grid.rightBorder);
      cell->hasRight = true;
      table->SetBottomBorder(BorderOf(grid.bottomBorder));
    }
  }
  return table;
}

// What each ruling is to the table: a cell border (owned, drawn by the
// table), a line left alone (protruding, or part of an enclosing frame) or
// another ruling of the page, whose shape stays out of the cells.
void MarkRules(RuleRectList& rules, const tTableDesc& desc) {
  const std::unordered_set<int32_t> protruding(desc.protrudingRefs.begin(), desc.protrudingRefs.end());
  const std::unordered_set<int32_t> borders(desc.borderRefs.begin(), desc.borderRefs.end());
  const std::unordered_set<int32_t> dropped(desc.droppedRefs.begin(), desc.droppedRefs.end());
  for (tRuleRect* r = rules.head; r != nullptr; r = r->next) {
    r->tableOwned = false;
    r->tableBorder = false;
    if (protruding.count(r->index) != 0) continue;
    if (borders.count(r->index) != 0) {
      r->tableOwned = true;
      r->tableBorder = true;
    } else if (dropped.count(r->index) == 0) {
      r->tableBorder = true;
    }
  }
}

void ClearRuleMarks(RuleRectList& rules) {
  for (tRuleRect* r = rules.head; r != nullptr; r = r->next) r->tableOwned = r->tableBorder = false;
}

}  // namespace

int PDFObjectDomain::DetectRuledTables() {
  int accepted = 0;
  RuleRectList rules;
  CollectRuleRects(&rules, true, false, true);
  if (!rules.IsEmpty()) {
    // Every record goes to the detector, also those the thin filter set
    // aside: the detector needs to see frames that enclose a table.
    RulingLines lines;
    for (const tRuleRect* r = rules.head; r != nullptr && lines.size() <= kMaxCollectedLines; r = r->next)
      lines.push_back(LineOf(*r));
    if (lines.size() >= kMinDetectLines && lines.size() <= kMaxDetectLines) {
      TableDetector detector;
      detector.Detect(pageWidth, pageHeight, lines, 1.0);
      const std::vector<tTableDesc> results = detector.GetTables();
      for (const tTableDesc& desc : results) {
        if (desc.type != TD_GRID) continue;
        std::unique_ptr<PDFTable> table = BuildTable(desc, document);
        if (!table) continue;
        MarkRules(rules, desc);
        if (AttachTable(std::move(table), &rules, true))
          ++accepted;
        else
          ClearRuleMarks(rules);
      }
    }
  }
  FreeRuleRects(rules);
  RemoveEmptyPaths();
  Purge();
  SortBySequence();
  return accepted;
}
