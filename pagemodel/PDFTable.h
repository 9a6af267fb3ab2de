// PDFTable: a detected table, a page object of type 3 that holds its cells.
// Each CTableCell has its grid position, spans, up to four border lines (as
// ruling rectangles) and a content domain with the cell's objects.
//
// The table passes (ruled tables, box grids) build a table cell by cell and
// hand it to PDFObjectDomain::AttachTable, which moves the page objects that
// lie in it into its cells, analyses every cell and either appends the
// table to the page or gives the objects back. The emission writes an
// accepted table row by row. An accepted table has no children of its own:
// its content lives in the cells.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/RuleRects.h"

struct MSWordTableCell;

class CTableCell {
 public:
  CTableCell();
  virtual ~CTableCell();
  CTableCell(const CTableCell&) = delete;
  CTableCell& operator=(const CTableCell&) = delete;

  // A copy with its records, flags, content, spans and grid position; null
  // when the content cannot be copied.
  std::unique_ptr<CTableCell> Clone() const;

  // Widens box by the rectangles of the present records (corner pieces
  // included); false, box unchanged, when the cell has none. An empty box
  // (IntRect::Empty()) takes the first rectangle as it is.
  bool GrowByBorders(IntRect* box) const;
  // The bounds with each present border's inner edge as its side.
  bool GetInnerBox(IntRect* box) const;
  // The bounds with each present border's centre line as its side.
  bool GetBorderCentres(IntRect* box) const;
  // From the top border's y (or the bounds' top) to the bottom border's y
  // (or the bounds' bottom); 0 without any record.
  int32_t GetHeight() const;
  // The writer's record of the cell: edges from the border centres (not yet
  // relative to the table), border flags, widths and colours, background,
  // spans and the covered flag.
  void GetBorderInfo(MSWordTableCell* info) const;
  // Box grids: whether the corner pieces join the left and top borders.
  bool IsCornerJoined() const;

  int32_t row = 0;
  int32_t column = 0;
  tRuleRect upperLeftPiece;  // box grids: vertical piece above the left border
  tRuleRect leftTopPiece;    // box grids: horizontal piece left of the top border
  tRuleRect leftBorder;      // a vertical border's thickness is its width,
  tRuleRect topBorder;       // a horizontal one's its height
  tRuleRect rightBorder;
  tRuleRect bottomBorder;
  bool hasCornerPieces = false;
  bool hasTop = false;
  bool hasLeft = false;
  bool hasRight = false;
  bool hasBottom = false;
  // The cell's objects, owned; never null. Its shadingColor is the cell's
  // background.
  std::unique_ptr<PDFObjectDomain> content;
  PDFDocument* document = nullptr;  // not owned; also set in content
  int32_t colSpan = 1;
  int32_t rowSpan = 1;
  int32_t gridColumn = 0;  // position in the detector's grid (ruled tables)
  int32_t gridRow = 0;
  bool covered = false;  // under a cell of an earlier row that spans into it
};

// A border record as a cell keeps it: the rectangle and colour of the
// ruling, without list links or path elements.
tRuleRect CellBorderRecord(const tRuleRect& rule);
tRuleRect CellBorderRecord(int32_t x, int32_t y, int32_t width, int32_t height, int32_t color);

class PDFTable : public PDFObjectDomain {
 public:
  // Most rows a table may have, and fewer cells than this in a row.
  static constexpr int32_t kMaxRows = 65536;
  static constexpr int32_t kMaxRowCells = 64;

  PDFTable();
  ~PDFTable() override;

  // Copies the object state, the current cell, the row count, the document,
  // the children and every cell; null when any part cannot be copied.
  std::unique_ptr<PDFObject> Clone() const override;

  // ---- Building ----

  // Makes the cell at (row, column) current, creating and appending it when
  // there is none; false, and no current cell, when it cannot be made.
  bool AddCell(int32_t column, int32_t row);
  // The current cell, or null.
  CTableCell* CurrentCell() const;
  // Setters on the current cell; nothing without one.
  void SetCornerPieces(const tRuleRect& upper, const tRuleRect& left);
  void SetLeftBorder(const tRuleRect& line);
  void SetRightBorder(const tRuleRect& line);
  // Also cuts a top border that reaches down to the bottom border so that
  // it ends 30 twips above it.
  void SetBottomBorder(const tRuleRect& line);
  // Box grids: bottom borders for cells whose lower neighbour has a top
  // border, then every cell needs a left border and joined corner pieces.
  bool CompleteBottomBorders();

  // ---- Lookup and measures ----

  // 1 + the highest column among the row's cells; 0 for an empty row.
  int32_t GetRowCellCount(int32_t row) const;
  // Index into cells, or -1.
  int32_t FindCell(int32_t row, int32_t column) const;
  // The cell count of row 0 when every row has as many (and the table has
  // 1..kMaxRows rows, row 0 fewer than kMaxRowCells cells); otherwise 0.
  int32_t GetUniformCellCount() const;
  // The uniform-count conditions, every cell present, and every cell's
  // content a single-column flow.
  bool IsValid() const;
  // The union of all cells' bounds; false when no cell has any record.
  bool GetCellsExtent(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
  bool GetCellsExtent(IntRect* box) const;
  // The largest cell height of the row (cells 0..count-1, each made
  // current on the way).
  int32_t GetRowHeight(int32_t row);
  void GetCurrentBorderInfo(MSWordTableCell* info) const;
  // Inner box (GetCurrentCellBox) or bounds (GetCurrentCellBounds) of the
  // current cell; false without a current cell or records.
  bool GetCurrentCellBox(IntRect* box) const;
  bool GetCurrentCellBounds(IntRect* box) const;
  // For a current cell that spans, the cell at its last spanned grid row
  // and column; null otherwise.
  CTableCell* GetSpanEndCell() const;
  // The current cell's bounds, right and bottom taken from its span-end
  // cell when it has one.
  bool GetCurrentCellArea(IntRect* box) const;
  // The left border's x and the top border's y of the cell at (0, 0), when
  // it has both.
  bool GetOriginCellBorders(int32_t* x, int32_t* y) const;
  // The widest present border of all cells (twips).
  int32_t GetMaxBorderWidth() const;
  // Cells under a cell that spans rows take its column span (same grid
  // column) or become covered (later grid rows).
  void PropagateSpans();

  // ---- Filling and cell analysis (run by AttachTable) ----

  // Moves the table's objects into the cells whose area holds them: first
  // whole objects, then horizontal text by half of its glyph box.
  void FillCells();
  // Row shading, then a small layout analysis in every cell; what is not
  // text goes back to the table.
  void AnalyseCells(bool chainShapesSwitch, bool plainLayoutSwitch, bool continuousOrderSwitch);
  void BuildCellParagraphs();

  // ---- Per-cell passes for the later page passes ----

  void LayoutCellFlows();
  // True when any cell changed.
  bool RemoveCellBlankLines(bool includeNoUnicode);
  void RemoveCellLeadingBlanks();
  void TrimCellTrailingBlanks();
  // Every cell's content becomes a flow block fitted to the cell's area.
  void FitCellLineWidths();
  // The area a cell's content is laid out in: its inner box, right and
  // bottom extended to the span-end cell's inner box. Makes the cell
  // current.
  bool GetCellLayoutArea(int32_t index, IntRect* box);

  // Owned, in creation order.
  std::vector<std::unique_ptr<CTableCell>> cells;
  int32_t currentCell = -1;
  int32_t rowCount = 0;
};
