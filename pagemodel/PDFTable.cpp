/*
 * Keeps a table as a flat list of cells with their borders, fills the cells from the table's own
 * objects, and attaches the finished table to a page. AddCell selects a cell through currentCell,
 * and the border setters and current-cell queries act on that cell; several measuring and filling
 * methods move the same cursor, so select a cell again after calling them. AttachTable drives the
 * rest: page objects move into the table, a clone of it runs FillCells, AnalyseCells and
 * BuildCellParagraphs in that order, and IsValid helps decide whether it is kept. A refused table
 * gives its objects back to the page.
 */
#include "pagemodel/PDFTable.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "pagemodel/PDFShape.h"
#include "writers/MSWordWriter.h"

namespace {

// How far above the bottom border a top border that reaches down to it is
// cut back (twips).
constexpr int32_t kTopBorderClearance = 30;
// A ruled table needs more characters than this in its line chains.
constexpr int32_t kMinRuledTableChars = 5;


IntRect RectOf(const tRuleRect& r) { return {r.x, r.y, ClampToInt32(r.Right()), ClampToInt32(r.Bottom())}; }

void Unite(IntRect& box, const IntRect& r) {
  box.left = std::min(box.left, r.left);
  box.top = std::min(box.top, r.top);
  box.right = std::max(box.right, r.right);
  box.bottom = std::max(box.bottom, r.bottom);
}

// The sum is made in 64 bits and then clamped, so extreme coordinates do not overflow. An odd
// width rounds down: x = 100 with width 15 gives 107.
int32_t CentreX(const tRuleRect& r) { return ClampToInt32(static_cast<int64_t>(r.x) + r.width / 2); }
int32_t CentreY(const tRuleRect& r) { return ClampToInt32(static_cast<int64_t>(r.y) + r.height / 2); }

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// A text-box domain without border, fill or shadow, as cell contents and
// the row-shading domain are.
void MakePlainTextBox(PDFObjectDomain& domain) {
  domain.SetTextBox(false, kNoColorValue, 0, false, kNoColorValue, false, kNoColorValue, 0, 0);
}

}  // namespace

// Takes over position, size and colour alone. The links, segments and flags that a rule carries in
// its list keep their defaults, so a border does not depend on the rule list.
tRuleRect CellBorderRecord(const tRuleRect& rule) {
  return CellBorderRecord(rule.x, rule.y, rule.width, rule.height, rule.color);
}

tRuleRect CellBorderRecord(int32_t x, int32_t y, int32_t width, int32_t height, int32_t color) {
  tRuleRect r;
  r.x = x;
  r.y = y;
  r.width = width;
  r.height = height;
  r.color = color;
  return r;
}

// ---- CTableCell ----

CTableCell::CTableCell() : content(std::make_unique<PDFObjectDomain>()) {}

CTableCell::~CTableCell() = default;

// Returns null if the content cannot be cloned. A failed allocation of the cell itself is thrown
// on to PDFTable::Clone, which catches it.
std::unique_ptr<CTableCell> CTableCell::Clone() const {
  auto copy = std::make_unique<CTableCell>();
  std::unique_ptr<PDFObject> contentCopy = content->Clone();
  if (!contentCopy) return nullptr;
  // Replaces the empty content made by the constructor; release hands the ownership over to the
  // more specific pointer.
  copy->content.reset(static_cast<PDFObjectDomain*>(contentCopy.release()));
  copy->row = row;
  copy->column = column;
  copy->upperLeftPiece = CellBorderRecord(upperLeftPiece);
  copy->leftTopPiece = CellBorderRecord(leftTopPiece);
  copy->leftBorder = CellBorderRecord(leftBorder);
  copy->topBorder = CellBorderRecord(topBorder);
  copy->rightBorder = CellBorderRecord(rightBorder);
  copy->bottomBorder = CellBorderRecord(bottomBorder);
  copy->hasCornerPieces = hasCornerPieces;
  copy->hasTop = hasTop;
  copy->hasLeft = hasLeft;
  copy->hasRight = hasRight;
  copy->hasBottom = hasBottom;
  copy->document = document;
  copy->content->document = document;
  copy->colSpan = colSpan;
  copy->rowSpan = rowSpan;
  copy->gridColumn = gridColumn;
  copy->gridRow = gridRow;
  copy->covered = covered;
  return copy;
}

// Widens the given box rather than replacing it, so one box can gather several cells, starting
// from IntRect::Empty(). Without any border or corner piece the box is untouched and the result is
// false.
bool CTableCell::GrowByBorders(IntRect* box) const {
  if (box == nullptr) return false;
  IntRect r = *box;
  bool any = false;
  auto add = [&](bool present, const tRuleRect& rect) {
    if (!present) return;
    Unite(r, RectOf(rect));
    any = true;
  };
  add(hasCornerPieces, upperLeftPiece);
  add(hasCornerPieces, leftTopPiece);
  add(hasLeft, leftBorder);
  add(hasTop, topBorder);
  add(hasRight, rightBorder);
  add(hasBottom, bottomBorder);
  if (any) *box = r;
  return any;
}

// The space between the borders: from the left border's right edge to the right border's x, and
// from the top border's lower edge to the bottom border's y. A side without a border falls back to
// the extent of the pieces that exist, so one piece is enough for a result.
bool CTableCell::GetInnerBox(IntRect* box) const {
  IntRect r = IntRect::Empty();
  if (box == nullptr || !GrowByBorders(&r)) return false;
  if (hasLeft) r.left = ClampToInt32(leftBorder.Right());
  if (hasTop) r.top = ClampToInt32(topBorder.Bottom());
  if (hasRight) r.right = rightBorder.x;
  if (hasBottom) r.bottom = bottomBorder.y;
  *box = r;
  return true;
}

// Like GetInnerBox, but each present border gives its centre line. Neighbouring cells are compared
// and written by these positions, whatever the thickness of their lines.
bool CTableCell::GetBorderCentres(IntRect* box) const {
  IntRect r = IntRect::Empty();
  if (box == nullptr || !GrowByBorders(&r)) return false;
  if (hasLeft) r.left = CentreX(leftBorder);
  if (hasTop) r.top = CentreY(topBorder);
  if (hasRight) r.right = CentreX(rightBorder);
  if (hasBottom) r.bottom = CentreY(bottomBorder);
  *box = r;
  return true;
}

// Measured from the top of the top border to the top of the bottom border, so the bottom line,
// which the next row can share, is not counted: y 200 and y 500 give 300. A missing border is
// replaced by the extent of the others, and a cell without any gives 0.
int32_t CTableCell::GetHeight() const {
  IntRect bounds = IntRect::Empty();
  if (!GrowByBorders(&bounds)) return 0;
  const int64_t bottom = hasBottom ? bottomBorder.y : bounds.bottom;
  const int64_t top = hasTop ? topBorder.y : bounds.top;
  return ClampToInt32(bottom - top);
}

void CTableCell::GetBorderInfo(MSWordTableCell* info) const {
  if (info == nullptr) return;
  // Filled as a local record and copied at the end, so sides without a border report the defaults
  // and not what the caller had there.
  MSWordTableCell r;
  IntRect centres{};
  if (GetBorderCentres(&centres)) {
    r.left = centres.left;
    r.right = centres.right;
  }
  r.hasLeft = hasLeft;
  r.hasTop = hasTop;
  r.hasRight = hasRight;
  r.hasBottom = hasBottom;
  if (hasLeft) {
    r.leftWidth = leftBorder.width;
    r.leftColor = static_cast<COLORREF>(leftBorder.color);
  }
  if (hasTop) {
    // The thickness of a horizontal line is its height; for the left and right borders it is the
    // width.
    r.topWidth = topBorder.height;
    r.topColor = static_cast<COLORREF>(topBorder.color);
  }
  if (hasRight) {
    r.rightWidth = rightBorder.width;
    r.rightColor = static_cast<COLORREF>(rightBorder.color);
  }
  if (hasBottom) {
    r.bottomWidth = bottomBorder.height;
    r.bottomColor = static_cast<COLORREF>(bottomBorder.color);
  }
  r.background = static_cast<COLORREF>(content->shadingColor);
  r.rowSpan = rowSpan;
  r.colSpan = colSpan;
  r.covered = covered ? 1 : 0;
  *info = r;
}

// True if both corner pieces continue the top and left borders in position and colour. The ends
// may miss by one twip either way: with the top border at x = 100, a horizontal piece ending at 99
// to 101 passes and one ending at 102 does not.
bool CTableCell::IsCornerJoined() const {
  if (!hasCornerPieces || !hasTop || !hasLeft) return false;
  // The horizontal piece lies on the top border's y and ends at its x.
  const tRuleRect& h = leftTopPiece;
  if (h.y != topBorder.y || Distance(h.Right(), topBorder.x) > 1 || h.color != topBorder.color) return false;
  // The vertical piece lies on the left border's x, as wide, and ends at
  // its y.
  const tRuleRect& v = upperLeftPiece;
  if (v.x != leftBorder.x || v.width != leftBorder.width || Distance(v.Bottom(), leftBorder.y) > 1 ||
      v.color != leftBorder.color)
    return false;
  return true;
}

// ---- PDFTable ----

PDFTable::PDFTable() : PDFObjectDomain(PDFOBJ_TABLE) { synthetic = 1; }

PDFTable::~PDFTable() = default;

std::unique_ptr<PDFObject> PDFTable::Clone() const {
  try {
    auto copy = std::make_unique<PDFTable>();
    if (!CloneInto(*copy)) return nullptr;
    // An index, not a pointer, so it selects the matching cell in the copy, whose cells are added
    // in the same order.
    copy->currentCell = currentCell;
    copy->rowCount = rowCount;
    copy->cells.reserve(cells.size());
    for (const auto& cell : cells) {
      std::unique_ptr<CTableCell> c = cell->Clone();
      if (!c) return nullptr;  // the partial copy goes with `copy`
      copy->cells.push_back(std::move(c));
    }
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The column comes first here, but the row comes first in FindCell. A position that exists already
// is selected again, so no duplicate arises. After a failure no cell is current, and the border
// setters then do nothing.
bool PDFTable::AddCell(int32_t column, int32_t row) {
  const int32_t found = FindCell(row, column);
  if (found >= 0) {
    currentCell = found;
    return true;
  }
  currentCell = -1;
  if (row < 0 || column < 0) return false;
  try {
    auto cell = std::make_unique<CTableCell>();
    cell->row = row;
    cell->column = column;
    cell->document = document;
    cell->content->document = document;
    cells.push_back(std::move(cell));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The highest row plus one, clamped for a row at the int32_t limit. Rows skipped on the way are
  // not created; IsValid refuses such gaps.
  rowCount = std::max(rowCount, ClampToInt32(static_cast<int64_t>(row) + 1));
  currentCell = static_cast<int32_t>(cells.size()) - 1;
  return true;
}

CTableCell* PDFTable::CurrentCell() const {
  if (currentCell < 0 || currentCell >= static_cast<int32_t>(cells.size())) return nullptr;
  return cells[static_cast<size_t>(currentCell)].get();
}

void PDFTable::SetCornerPieces(const tRuleRect& upper, const tRuleRect& left) {
  CTableCell* cell = CurrentCell();
  if (cell == nullptr) return;
  cell->upperLeftPiece = CellBorderRecord(upper);
  cell->leftTopPiece = CellBorderRecord(left);
  cell->hasCornerPieces = true;
}

void PDFTable::SetLeftBorder(const tRuleRect& line) {
  CTableCell* cell = CurrentCell();
  if (cell == nullptr) return;
  cell->leftBorder = CellBorderRecord(line);
  cell->hasLeft = true;
}

void PDFTable::SetRightBorder(const tRuleRect& line) {
  CTableCell* cell = CurrentCell();
  if (cell == nullptr) return;
  cell->rightBorder = CellBorderRecord(line);
  cell->hasRight = true;
}

// Set the top border first: the check against a top border that is too thick runs only here, not
// when the top border is set.
void PDFTable::SetBottomBorder(const tRuleRect& line) {
  CTableCell* cell = CurrentCell();
  if (cell == nullptr) return;
  cell->bottomBorder = CellBorderRecord(line);
  cell->hasBottom = true;
  // A top border thick enough to reach the bottom border would hide the
  // cell: it ends a little above the bottom border instead.
  if (cell->hasTop && cell->topBorder.Bottom() >= line.y) {
    // With the top border at y 100 and this line at y 200, the height is cut to 200 - 100 - 30 =
    // 70. If the two are 30 twips apart or less, nothing would be left and the height stays.
    const int64_t height = static_cast<int64_t>(line.y) - cell->topBorder.y - kTopBorderClearance;
    if (height > 0) cell->topBorder.height = ClampToInt32(height);
  }
}

// Gives a cell without a bottom border one made from the top border of the cell below. The result
// does not tell whether a border was added: it is true only if every cell has a left border and a
// joined corner. Borders added before a false return stay.
bool PDFTable::CompleteBottomBorders() {
  const int32_t count = GetUniformCellCount();
  if (count < 1) return false;
  for (int32_t r = 1; r < rowCount; ++r) {
    for (int32_t c = 0; c < GetRowCellCount(r); ++c) {
      const int32_t upperIndex = FindCell(r - 1, c);
      const int32_t lowerIndex = FindCell(r, c);
      if (upperIndex < 0 || lowerIndex < 0) return false;
      CTableCell& upper = *cells[static_cast<size_t>(upperIndex)];
      const CTableCell& lower = *cells[static_cast<size_t>(lowerIndex)];
      IntRect upperCentres{}, lowerCentres{};
      if (!upper.GetBorderCentres(&upperCentres) || !lower.GetBorderCentres(&lowerCentres)) continue;
      // Different right edges mean that the two cells do not share the line, so it is not carried
      // over.
      if (upperCentres.right != lowerCentres.right || upper.hasBottom || !lower.hasTop) continue;
      if (!upper.hasLeft || !upper.hasTop) continue;
      // Position and length come from the upper cell, beginning where its left border ends;
      // thickness and colour come from the lower cell's line.
      upper.bottomBorder =
          CellBorderRecord(ClampToInt32(upper.leftBorder.Right()), ClampToInt32(upper.leftBorder.Bottom()), upper.topBorder.width,
                           lower.topBorder.height, lower.topBorder.color);
      upper.hasBottom = true;
    }
  }
  for (const auto& cell : cells)
    if (!cell->hasLeft || !cell->IsCornerJoined()) return false;
  return true;
}

// The highest column plus one, not the number of cells: a row with columns 0 and 2 gives 3, and
// FindCell then returns -1 for column 1. An unknown row gives 0.
int32_t PDFTable::GetRowCellCount(int32_t row) const {
  int32_t count = 0;
  for (const auto& cell : cells)
    if (cell->row == row) count = std::max(count, ClampToInt32(static_cast<int64_t>(cell->column) + 1));
  return count;
}

int32_t PDFTable::FindCell(int32_t row, int32_t column) const {
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i]->row == row && cells[i]->column == column) return static_cast<int32_t>(i);
  return -1;
}

// Returns 0 when the rows differ or a limit is passed. kMaxRows itself is still allowed, but
// kMaxRowCells is not. Gaps within a row go unnoticed here.
int32_t PDFTable::GetUniformCellCount() const {
  if (rowCount < 1 || rowCount > kMaxRows) return 0;
  const int32_t first = GetRowCellCount(0);
  if (first >= kMaxRowCells) return 0;
  for (int32_t r = 1; r < rowCount; ++r)
    if (GetRowCellCount(r) != first) return 0;
  return first;
}

// Stricter than GetUniformCellCount: each grid position needs a cell, and the content of each cell
// must form a single column.
bool PDFTable::IsValid() const {
  if (rowCount < 1 || rowCount > kMaxRows) return false;
  const int32_t first = GetRowCellCount(0);
  if (first >= kMaxRowCells) return false;
  for (int32_t r = 0; r < rowCount; ++r) {
    if (GetRowCellCount(r) != first) return false;
    for (int32_t c = 0; c < first; ++c)
      if (FindCell(r, c) < 0) return false;
  }
  for (const auto& cell : cells)
    if (!cell->content->IsSingleColumn()) return false;
  return true;
}

bool PDFTable::GetCellsExtent(IntRect* box) const {
  if (box == nullptr) return false;
  IntRect r = IntRect::Empty();
  bool any = false;
  // GrowByBorders stands before the || so that it runs for each cell; the other way round, the
  // first hit would stop the box from growing.
  for (const auto& cell : cells) any = cell->GrowByBorders(&r) || any;
  if (!any) return false;
  *box = r;
  return true;
}

bool PDFTable::GetCellsExtent(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
  IntRect box{};
  if (!GetCellsExtent(&box)) return false;
  if (left) *left = box.left;
  if (top) *top = box.top;
  if (right) *right = box.right;
  if (bottom) *bottom = box.bottom;
  return true;
}

// The tallest cell sets the height. The cursor moves along the row and ends on its last column, or
// on -1 if that cell does not exist.
int32_t PDFTable::GetRowHeight(int32_t row) {
  int32_t height = 0;
  const int32_t count = GetRowCellCount(row);
  for (int32_t c = 0; c < count; ++c) {
    currentCell = FindCell(row, c);
    const CTableCell* cell = CurrentCell();
    if (cell != nullptr) height = std::max(height, cell->GetHeight());
  }
  return height;
}

void PDFTable::GetCurrentBorderInfo(MSWordTableCell* info) const {
  if (const CTableCell* cell = CurrentCell()) cell->GetBorderInfo(info);
}

bool PDFTable::GetCurrentCellBox(IntRect* box) const {
  const CTableCell* cell = CurrentCell();
  return cell != nullptr && cell->GetInnerBox(box);
}

bool PDFTable::GetCurrentCellBounds(IntRect* box) const {
  const CTableCell* cell = CurrentCell();
  if (cell == nullptr || box == nullptr) return false;
  IntRect r = IntRect::Empty();
  if (!cell->GrowByBorders(&r)) return false;
  *box = r;
  return true;
}

// The cell at the lower right of the current cell's span, found by grid position and not by row
// and column: gridColumn 1 with colSpan 3 ends at column 3. Null for a cell without a span or when
// that position has no cell; callers then keep to the current cell.
CTableCell* PDFTable::GetSpanEndCell() const {
  const CTableCell* cell = CurrentCell();
  if (cell == nullptr || (cell->colSpan <= 1 && cell->rowSpan <= 1)) return nullptr;
  const int64_t column = static_cast<int64_t>(cell->gridColumn) + cell->colSpan - 1;
  const int64_t row = static_cast<int64_t>(cell->gridRow) + cell->rowSpan - 1;
  for (const auto& other : cells)
    if (other->gridColumn == column && other->gridRow == row) return other.get();
  return nullptr;
}

// The area including the borders. Left and top come from the cell itself, right and bottom from
// the cell that ends its span.
bool PDFTable::GetCurrentCellArea(IntRect* box) const {
  IntRect r{};
  if (box == nullptr || !GetCurrentCellBounds(&r)) return false;
  if (const CTableCell* end = GetSpanEndCell()) {
    IntRect endBounds = IntRect::Empty();
    if (end->GrowByBorders(&endBounds)) {
      r.right = endBounds.right;
      r.bottom = endBounds.bottom;
    }
  }
  *box = r;
  return true;
}

// The counterpart of GetCurrentCellArea without the borders, used for layout. It moves the cursor
// to index, because the helpers it calls read currentCell. The box is written only on success; a
// cell without borders or corner pieces has no area.
bool PDFTable::GetCellLayoutArea(int32_t index, IntRect* box) {
  if (index < 0 || index >= static_cast<int32_t>(cells.size()) || box == nullptr) return false;
  currentCell = index;
  IntRect r{};
  if (!GetCurrentCellBox(&r)) return false;
  if (const CTableCell* end = GetSpanEndCell()) {
    IntRect endBox{};
    if (end->GetInnerBox(&endBox)) {
      r.right = endBox.right;
      r.bottom = endBox.bottom;
    }
  }
  *box = r;
  return true;
}

bool PDFTable::GetOriginCellBorders(int32_t* x, int32_t* y) const {
  if (rowCount < 1) return false;
  const int32_t index = FindCell(0, 0);
  if (index < 0) return false;
  const CTableCell& cell = *cells[static_cast<size_t>(index)];
  if (!cell.hasLeft || !cell.hasTop) return false;
  if (x) *x = cell.leftBorder.x;
  if (y) *y = cell.topBorder.y;
  return true;
}

int32_t PDFTable::GetMaxBorderWidth() const {
  int32_t widest = 0;
  for (const auto& cell : cells) {
    // GetBorderInfo already reports thickness for all four sides, so height and width need no
    // separate treatment here.
    MSWordTableCell info;
    cell->GetBorderInfo(&info);
    if (info.hasLeft) widest = std::max(widest, info.leftWidth);
    if (info.hasTop) widest = std::max(widest, info.topWidth);
    if (info.hasRight) widest = std::max(widest, info.rightWidth);
    if (info.hasBottom) widest = std::max(widest, info.bottomWidth);
  }
  return widest;
}

// Carries each vertical span over to the other cells it contains. A span at column 1, row 2 with
// colSpan 2 and rowSpan 3 takes in columns 1 to 2 and rows 2 to 4. Cells that span columns only
// are left alone.
void PDFTable::PropagateSpans() {
  for (const auto& spanning : cells) {
    if (spanning->rowSpan <= 1) continue;
    const int64_t firstColumn = spanning->gridColumn;
    // A colSpan below 1 counts as 1, so the range contains at least the cell's own column.
    const int64_t lastColumn = firstColumn + std::max(spanning->colSpan, 1) - 1;
    const int64_t firstRow = spanning->gridRow;
    const int64_t lastRow = firstRow + spanning->rowSpan - 1;
    for (const auto& other : cells) {
      if (other == spanning) continue;
      if (other->gridColumn < firstColumn || other->gridColumn > lastColumn) continue;
      if (other->gridRow < firstRow || other->gridRow > lastRow) continue;
      // The lower cells in the first column take the same colSpan, so that each row of the merge
      // is equally wide. Cells in the rows below the first are marked covered; those beside the
      // spanning cell in its own row are not.
      if (other->gridColumn == firstColumn) other->colSpan = spanning->colSpan;
      if (other->gridRow > firstRow) other->covered = true;
    }
  }
}

void PDFTable::FillCells() {
  // Two full sweeps over the cells: objects wholly inside one cell are handed out first, then text
  // is shared out without that condition. Doing both steps cell by cell would let an early cell
  // take text that lies wholly in a later one.
  for (const bool wholeSweep : {true, false}) {
    for (size_t i = 0; i < cells.size(); ++i) {
      CTableCell& cell = *cells[i];
      MakePlainTextBox(*cell.content);
      cell.content->document = document;
      // GetCurrentCellArea works on the current cell. The area includes the borders and reaches to
      // the end of a span.
      currentCell = static_cast<int32_t>(i);
      IntRect area{};
      if (!GetCurrentCellArea(&area)) continue;
      MoveInBoxOptions options;
      options.wholeOnly = wholeSweep;
      options.textOnly = !wholeSweep;
      MoveObjectsInBox(*this, *cell.content, options, area);
    }
  }
  Purge();
}

// Needs FillCells to have run, as it works on the contents of the cells and on what was left in
// the table. The row step comes before the cell step, so that the shading rectangles are still at
// table level when they are looked for.
void PDFTable::AnalyseCells(bool chainShapesSwitch, bool plainLayoutSwitch, bool continuousOrderSwitch) {
  // Row shading: a rectangle of one colour behind a whole row (left in the
  // table by FillCells, as no single cell holds it) shades every cell of
  // the row.
  for (int32_t r = 0; r < rowCount; ++r) {
    const int32_t count = GetRowCellCount(r);
    const int32_t firstIndex = FindCell(r, 0);
    const int32_t lastIndex = FindCell(r, count - 1);
    // A row without cells asks for column -1, which is not found, so it is skipped here as well.
    if (count < 1 || firstIndex < 0 || lastIndex < 0) continue;
    const CTableCell& first = *cells[static_cast<size_t>(firstIndex)];
    const CTableCell& last = *cells[static_cast<size_t>(lastIndex)];
    IntRect inner{}, lastInner{};
    IntRect outer = IntRect::Empty();
    if (!first.GetInnerBox(&inner) || !last.GetInnerBox(&lastInner)) continue;
    // Two boxes for the row: inner, between the outermost borders, is what the shading is judged
    // against; outer, with the borders, is where objects are gathered.
    Unite(inner, lastInner);
    first.GrowByBorders(&outer);
    last.GrowByBorders(&outer);
    // A temporary domain that holds the row's objects just for the shading test.
    PDFObjectDomain row;
    MakePlainTextBox(row);
    MoveInBoxOptions options;
    options.wholeOnly = true;
    MoveObjectsInBox(*this, row, options, outer);
    Purge();
    row.chainShapes = chainShapesSwitch;
    row.plainLayout = plainLayoutSwitch;
    row.continuousOrder = continuousOrderSwitch;
    row.SetRootDomain(&row);
    row.SetParentLinks();
    row.DetectShading(inner);
    // What remains goes back to the table before the temporary domain ends, and before the early
    // continue, or a row without shading would lose its objects.
    TakeAllObjects(*this, row);
    if (row.shadingColor == kNoColorValue) continue;
    for (const auto& cell : cells)
      if (cell->row == r) cell->content->shadingColor = row.shadingColor;
  }

  for (size_t i = 0; i < cells.size(); ++i) {
    IntRect area{};
    // A cell without an area still goes through the text steps below; only the shading test needs
    // the box.
    const bool hasArea = GetCellLayoutArea(static_cast<int32_t>(i), &area);
    PDFObjectDomain& content = *cells[i]->content;
    content.chainShapes = chainShapesSwitch;
    content.plainLayout = plainLayoutSwitch;
    content.continuousOrder = continuousOrderSwitch;
    content.pageLevel = 0;
    // Each content is its own root, so its lines are built apart from the page and from the other
    // cells.
    content.SetRootDomain(&content);
    content.SetParentLinks();
    content.CutCrossDomainChains();
    if (hasArea) content.DetectShading(area);
    content.BuildLines();
    content.RemoveBlankLines(false);
    content.FitToContent(false);
    content.SplitFreeStandingChains();
    content.flowBlock = 1;
    content.CollapseBlankRuns();
    content.TrimLineEnds();
    content.FitToContent(true);
    content.RedecodeRunText();
    // The second pass, with the flag set, follows RedecodeRunText, because that step can change
    // which lines count as blank.
    content.RemoveBlankLines(true);
    content.RemoveInvisibleRects();
    content.RemoveLeadingBlanks();
    content.BringImagesToFront();
    // Pictures, shapes and free-standing runs are written at the table's
    // level, not inside the cell's text.
    MoveObjectsFrom(content);
  }
}

// Runs after AnalyseCells, which builds the lines that the paragraphs are made from. Cells without
// an area are skipped; a spanning cell uses the area of its whole span.
void PDFTable::BuildCellParagraphs() {
  for (size_t i = 0; i < cells.size(); ++i) {
    IntRect area{};
    if (!GetCellLayoutArea(static_cast<int32_t>(i), &area)) continue;
    cells[i]->content->BuildParagraphs(area, true);
  }
}

void PDFTable::LayoutCellFlows() {
  for (size_t i = 0; i < cells.size(); ++i) {
    IntRect area{};
    if (!GetCellLayoutArea(static_cast<int32_t>(i), &area)) continue;
    cells[i]->content->LayoutFlows(false, true, &area);
  }
}

bool PDFTable::RemoveCellBlankLines(bool includeNoUnicode) {
  bool changed = false;
  // The call stands before the || so that each cell is processed even after one has reported a
  // change.
  for (const auto& cell : cells) changed = cell->content->RemoveBlankLines(includeNoUnicode) || changed;
  return changed;
}

void PDFTable::RemoveCellLeadingBlanks() {
  for (const auto& cell : cells) cell->content->RemoveLeadingBlanks();
}

void PDFTable::TrimCellTrailingBlanks() {
  for (const auto& cell : cells) cell->content->TrimTrailingBlanks();
}

void PDFTable::FitCellLineWidths() {
  for (size_t i = 0; i < cells.size(); ++i) {
    IntRect area{};
    if (!GetCellLayoutArea(static_cast<int32_t>(i), &area)) continue;
    cells[i]->content->flowBlock = 1;
    cells[i]->content->FitLineWidths(area);
  }
}

// ---- Attaching a table to the page ----

bool PDFObjectDomain::AttachTable(std::unique_ptr<PDFTable> table, RuleRectList* rules, bool ruled) {
  if (!table) return false;
  IntRect extent{};
  // A table without any border is refused before an object has moved, so the page stays as it was.
  if (!table->GetCellsExtent(&extent)) return false;
  table->document = document;
  table->root = root;

  // The shapes that draw the table's lines stay on the page.
  std::vector<const PDFObject*> borderShapes;
  if (rules != nullptr)
    for (const tRuleRect* r = rules->head; r != nullptr; r = r->next)
      if (r->tableBorder)
        for (const tRuleRectSegment& s : r->segments)
          if (s.shape != nullptr) borderShapes.push_back(s.shape);
  MoveInBoxOptions options;
  options.exclude = &borderShapes;
  // The whole extent is emptied into the table, except for the shapes collected above; until the
  // table is accepted or refused, the page lacks these objects.
  MoveObjectsInBox(*this, *table, options, extent);
  Purge();

  // The analysis runs on a copy, so that a refused table can give back its
  // objects as they were.
  std::unique_ptr<PDFObject> copy = table->Clone();
  if (!copy) {
    TakeAllObjects(*this, *table);
    return false;
  }
  std::unique_ptr<PDFTable> analysed(static_cast<PDFTable*>(copy.release()));

  bool accepted = false;
  // A ruled table with five characters or fewer is refused without analysis, six are enough;
  // tables that are not ruled skip this test.
  if (!ruled || analysed->CountChainChars() > kMinRuledTableChars) {
    analysed->FillCells();
    analysed->AnalyseCells(chainShapes != 0, plainLayout != 0, continuousOrder != 0);
    analysed->BuildCellParagraphs();
    // Boxes of vertical writing (a cell's vertical label) go back to the
    // page with the table's other loose objects; other text boxes refuse.
    int32_t verticalBoxes = 0;
    for (const auto& child : analysed->objects)
      if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN &&
          static_cast<const PDFObjectDomain&>(*child).verticalText)
        ++verticalBoxes;
    // The two counts agree only if every text box is a vertical one: two boxes with one vertical
    // refuse the table. A nested table refuses it too, and so does an incomplete grid.
    accepted = analysed->CountTextBoxes() == verticalBoxes && analysed->CountTables() == 0 && analysed->IsValid();
  }

  if (!accepted) {
    // The table itself was not analysed, so its objects go back unchanged, and the analysed copy
    // is dropped with its own.
    TakeAllObjects(*this, *table);
    return false;
  }

  // From here on the copies replace the objects first moved off the page, which end with the
  // table. Whatever the analysis left outside the cells is then handed to the page.
  table.reset();
  TakeAllObjects(*this, *analysed);
  if (rules != nullptr) {
    // Only shapes that are still children here are touched: a ruling's
    // shape may have gone into an earlier table's cells.
    std::unordered_set<const PDFObject*> live;
    // Built after the loose objects have come back, so that the set matches the current children.
    for (const auto& child : objects)
      if (child) live.insert(child.get());
    int32_t firstSequence = -1;
    for (tRuleRect* r = rules->head; r != nullptr; r = r->next) {
      if (!r->tableOwned) continue;
      for (const tRuleRectSegment& s : r->segments)
        if (s.shape != nullptr && live.count(s.shape) != 0) s.shape->NeutralizeSegment(s.index);
      r->used = true;
      // Keeps the lowest sequenceId of the table's own rulings: 12, 7 and 9 give 7, which the
      // table then takes. It stays -1 without such rulings, and the table keeps its own value.
      if (firstSequence < 0 || r->sequenceId < firstSequence) firstSequence = r->sequenceId;
    }
    if (firstSequence >= 0) analysed->sequenceId = firstSequence;
  }
  // The table must know its parent and root before AddObject makes it a child of this domain.
  analysed->parent = this;
  analysed->root = root;
  std::unique_ptr<PDFObject> object(analysed.release());
  if (!AddObject(object)) return false;
  return true;
}
