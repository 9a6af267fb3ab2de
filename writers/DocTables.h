// Tables of the .doc writer. A Word table is ordinary text of the current
// story: each cell's content is followed by a cell mark (7) and each row by
// a row mark (7) whose paragraph properties carry the row's table
// properties (cell edges and widths, borders, shading, row height and the
// table's position on the page). DocTables keeps the state of the open
// table and writes the marks through DocTextStories.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "writers/DocGrpprl.h"
#include "writers/MSWordWriter.h"

class DocTextStories;

class DocTables {
 public:
  // The cell and row mark.
  static constexpr char16_t kCellMark = 7;

  // Starts a table whose top left corner is at (x, y), page twips.
  void BeginTable(int x, int y);
  void BeginRow();
  void BeginCell() { cellBegun_ = true; }
  // Keeps a copy of the cell's record for its row and writes the cell mark
  // into the current story.
  void EndCell(DocTextStories& stories, const MSWordTableCell& cell);
  // Writes the row mark with the row's table properties (an exact height of
  // `height` twips). A row without cells writes nothing.
  void EndRow(DocTextStories& stories, int height);
  void EndTable();
  // For a writer closed in the middle of a table: ends a row that has cells
  // (with an automatic height) so that the document does not end inside an
  // unterminated row, then ends the table.
  void FinishOpenTable(DocTextStories& stories);
  void Reset() { *this = DocTables(); }

  bool InTable() const { return inTable_; }
  bool RowBegun() const { return rowBegun_; }
  bool CellBegun() const { return cellBegun_; }
  int RowsEnded() const { return rowsEnded_; }
  int CellsEnded() const { return cellsEnded_; }
  const std::vector<MSWordTableCell>& RowCells() const { return cells_; }

 private:
  bool inTable_ = false;
  bool rowBegun_ = false;
  bool cellBegun_ = false;
  int x_ = 0;
  int y_ = 0;
  int cellsEnded_ = 0;
  int rowsEnded_ = 0;
  std::vector<MSWordTableCell> cells_;
};

// Encoders of the table properties, for the row mark and for tests.
namespace doctable {

// Word's table rows have at most 63 cells; the shading sprm covers at most
// 22 of them, the two that follow it the next 22 and the rest.
inline constexpr std::size_t kShdCellsPerSprm = 22;

// A BRC80: line width in eighths of a point (width × 2 / 5, 0 to 255),
// single line, the colour's ico, no spacing. Four zero bytes without border.
std::uint32_t Brc80(bool present, std::int32_t widthTwips, COLORREF color);
// The sprmTDefTable operand (without its 16-bit size): itcMac, the cell
// edges and one TC80 per cell.
std::vector<std::uint8_t> DefTableOperand(std::span<const MSWordTableCell> cells);
// All table sprms of a row, in Word's order, appended to the row's PAPX.
void AddRowSprms(DocGrpprl& papx, std::span<const MSWordTableCell> cells, int height, int x, int y);

}  // namespace doctable
