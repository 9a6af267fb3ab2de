/*
 * Builds a workbook in memory from page-drawing calls, one worksheet per page, and writes it when
 * the writer is closed. Positions in page coordinates are turned into columns and rows through the
 * sheet's margins, column widths and row heights. Text collects in one of three buffers, for the
 * open table cell, the open text box or the current paragraph; finished cell and paragraph strings
 * move to a shared table and cells keep their index. Opening a file clears all earlier content,
 * and text and shapes need a page to land on. Character format, indent and spacing are shared
 * state that each text call uses up in part.
 */
#include "writers/ExcelWriter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySet.h"

namespace {

std::size_t Length16(const char16_t* text) {
  // Counts UTF-16 units, so a surrogate pair counts as two. The text must be non-null and end in a
  // zero unit; WriteText tests for null before it calls this.
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Height of the default fonts, twips (10 points).
constexpr std::uint16_t kDefaultFontHeight = 200;
// Colour index meaning "the window text colour".
constexpr std::uint16_t kAutomaticColor = 0x7FFF;
// Character sets written in FONT records.
constexpr std::uint8_t kDefaultFontCharset = 204;
constexpr std::uint8_t kFormatFontCharset = 1;
// An offset into a column of at least this many twips gets its own
// placeholder column in front of a table.
constexpr std::int64_t kMinTableLead = 40;

}  // namespace

// --- Model -------------------------------------------------------------------

bool ExcelWorksheetRichTextString::Append(std::u16string_view add, std::uint16_t font) {
  // All or nothing: a piece that would pass the limit is refused whole, never cut. On success
  // fonts grows by one entry per UTF-16 unit, which keeps it parallel to text.
  if (text.size() + add.size() > kMaxLength) return false;
  text.append(add);
  fonts.insert(fonts.end(), add.size(), font);
  return true;
}

// A cell has no column number of its own here: its column is its position in the row. Callers
// therefore add empty cells first to reach a column further right.
bool ExcelWorksheetRow::AddCell(const ExcelWorksheetCell& cell) {
  if (cells.size() >= kMaxCells) return false;
  cells.push_back(cell);
  return true;
}

// Returns null once the sheet is full. Rows are held by pointer, so a returned row stays valid
// while later rows are added.
ExcelWorksheetRow* ExcelWorksheet::AddRow(std::uint16_t rowHeight) {
  if (rows.size() >= kMaxRows) return nullptr;
  auto row = std::make_unique<ExcelWorksheetRow>();
  row->height = rowHeight;
  rows.push_back(std::move(row));
  return rows.back().get();
}

// A stored width of zero or less stands for the default width. The column is not range-checked, so
// callers must stay inside the array.
std::int32_t ExcelWorksheet::ColumnWidth(std::size_t column) const {
  const std::int32_t w = columnWidths[column];
  return w > 0 ? w : ExcelWriter::kDefaultColumnWidth;
}

// Nine 16-bit words, each low byte first, in a fixed order: the left column is the second word and
// so fills bytes 2 and 3.
std::array<std::uint8_t, 18> ExcelWriter::Anchor::Bytes() const {
  const std::uint16_t words[9] = {0x0003,      leftColumn,  leftOffset, topRow,      topOffset,
                                  rightColumn, rightOffset, bottomRow,  bottomOffset};
  std::array<std::uint8_t, 18> b{};
  for (std::size_t i = 0; i < 9; ++i) {
    b[2 * i] = static_cast<std::uint8_t>(words[i]);
    b[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  return b;
}

namespace {

// The column holding x (twips from the sheet's left edge) and the offset
// inside it in 1/1024 of its width.
std::optional<std::pair<std::uint16_t, std::uint16_t>> FindColumn(const ExcelWorksheet& sheet, std::int64_t x) {
  // Columns are half-open ranges, so an x on a border belongs to the column on its right with
  // offset 0. With columns 1000 wide, x = 2500 gives column 2 and offset 512. A negative x, or one
  // past the last column, gives no result.
  std::int64_t start = 0;
  for (std::size_t c = 0; c < ExcelWorksheet::kColumns; ++c) {
    const std::int64_t w = sheet.ColumnWidth(c);
    if (x >= start && x < start + w)
      return std::pair{static_cast<std::uint16_t>(c), static_cast<std::uint16_t>((x - start) * 1024 / w)};
    start += w;
  }
  return std::nullopt;
}

// The row holding y and the offset inside it in 1/256 of its height; rows
// beyond the last one count as default-height rows.
std::pair<std::uint16_t, std::uint16_t> FindRow(const ExcelWorksheet& sheet, std::int64_t y) {
  std::int64_t start = 0;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const std::int64_t h = sheet.rows[r]->height;
    // A row of height 0 can hold no position; the test also keeps the division below from dividing
    // by zero.
    if (h > 0 && y >= start && y < start + h)
      return {static_cast<std::uint16_t>(r), static_cast<std::uint16_t>((y - start) * 256 / h)};
    start += h;
  }
  // With three rows, a y two default heights below the last one gives row 5, offset 0. The cap at
  // 0xFFFF keeps a distant y from wrapping round to a low row number.
  const std::int64_t beyond = std::max<std::int64_t>(0, y - start);
  const std::int64_t row = static_cast<std::int64_t>(sheet.rows.size()) + beyond / ExcelWorksheetRow::kDefaultHeight;
  return {static_cast<std::uint16_t>(std::min<std::int64_t>(row, 0xFFFF)),
          static_cast<std::uint16_t>((beyond % ExcelWorksheetRow::kDefaultHeight) * 256 /
                                     ExcelWorksheetRow::kDefaultHeight)};
}

}  // namespace

ExcelWriter::Anchor ExcelWriter::ComputeAnchor(const ExcelWorksheet& sheet, std::int32_t left, std::int32_t top,
                                               std::int32_t right, std::int32_t bottom) {
  Anchor a;
  // A shape that starts left of the margin is moved to the sheet's edge and keeps its width: with
  // margin 300, left 100 and right 700 become 0 and 600. The 64-bit sums cannot overflow.
  const std::int64_t x1Raw = std::int64_t{left} - sheet.marginLeft;
  const std::int64_t x1 = std::max<std::int64_t>(0, x1Raw);
  const std::int64_t x2 = x1Raw < 0 ? std::int64_t{right} - left : std::int64_t{right} - sheet.marginLeft;
  const auto c1 = FindColumn(sheet, x1), c2 = FindColumn(sheet, x2);
  if (c1 && c2) {
    std::tie(a.leftColumn, a.leftOffset) = *c1;
    std::tie(a.rightColumn, a.rightOffset) = *c2;
  } else {
    // If either edge lies outside the columns, both are replaced: the shape then fills the last
    // column, even when its left edge was found.
    a.leftColumn = a.rightColumn = 255;
    a.leftOffset = 0;
    a.rightOffset = 1023;
  }
  // The same shift as for x, keeping the height. No fallback is needed here because FindRow gives
  // a row for positions below the last one too.
  const std::int64_t y1Raw = std::int64_t{top} - sheet.marginTop;
  const std::int64_t y1 = std::max<std::int64_t>(0, y1Raw);
  const std::int64_t y2 = y1Raw < 0 ? std::int64_t{bottom} - top : std::int64_t{bottom} - sheet.marginTop;
  std::tie(a.topRow, a.topOffset) = FindRow(sheet, y1);
  std::tie(a.bottomRow, a.bottomOffset) = FindRow(sheet, y2);
  return a;
}

// --- Open and close ------------------------------------------------------------

ExcelWriter::ExcelWriter() : drawing_(std::make_unique<OfficeDrawing>()) {}

// A workbook still open is written here, so dropping the writer also saves the file.
ExcelWriter::~ExcelWriter() { Close(); }

void ExcelWriter::AddDefaults() {
  fonts_.clear();
  // The order matters: regular, bold, italic and bold italic become fonts 0 to 3, and the style
  // records below refer to them by these numbers.
  for (auto [weight, options] : {std::pair<std::uint16_t, std::uint16_t>{400, 0},
                                 {700, 0},
                                 {400, biff8::kFontItalic},
                                 {700, biff8::kFontItalic}})
    fonts_.push_back(biff8::MakeFont(kDefaultFontHeight, options, kAutomaticColor, weight, 0, kDefaultFontCharset,
                                     "Arial"));
  currentFont_ = 0;
  xfs_.clear();
  // One font number per style record: styles 1 and 2 use the bold font, 3 and 4 the italic one,
  // the rest the regular one. These fifteen come first, so the cell format added after them has
  // index 15.
  const std::uint16_t styleFonts[15] = {0, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < std::size(styleFonts); ++i) xfs_.push_back(biff8::MakeStyleXF(styleFonts[i], i == 0));
  xfs_.push_back(biff8::MakeCellXF(0));
}

bool ExcelWriter::Open(const std::string& path) {
  // Saves and clears a workbook that is still open. Properties such as the title are cleared as
  // well, so they must be set after this call.
  Close();
  auto file = storage::CompoundFile::Create(path);
  if (!file) return false;
  workbook_ = file->Root().CreateStream(u"Workbook");
  if (!workbook_) return false;
  // The file is kept only once its stream exists; after a failure file_ stays null and a later
  // Close writes nothing.
  file_ = std::move(file);
  created_ = storage::DocumentFileTime();
  AddDefaults();
  return true;
}

// The workbook must be written before the commit, and both before the reset that drops the file.
// The result stays readable afterwards, since the reset leaves lastWriteOk_ alone; a call with no
// open file does not change it either.
void ExcelWriter::Close() {
  if (file_) {
    WriteWorkbook();
    lastWriteOk_ = file_->Commit();
  }
  ResetState();
}

void ExcelWriter::ResetState() {
  file_.reset();
  // The stream was obtained from the file just released, so the pointer must not outlive it.
  workbook_ = nullptr;
  fonts_.clear();
  xfs_.clear();
  sheets_.clear();
  strings_.clear();
  stringReferences_ = 0;
  title_.reset();
  subject_.reset();
  keywords_.reset();
  author_.reset();
  creator_.reset();
  paragraph_.reset();
  textBox_.reset();
  cellText_.reset();
  inTable_ = false;
  cellAlignment_ = -1;
  currentFont_ = 0;
  charWidth_ = indent_ = letterSpacing_ = 0;
  drawing_ = std::make_unique<OfficeDrawing>();
}

namespace {
// Null removes the property, while an empty string is kept as a value that is present.
void Keep(std::optional<std::string>& slot, const char* text) {
  if (text) slot = text;
  else slot.reset();
}
}  // namespace

void ExcelWriter::SetCreator(const char* text) { Keep(creator_, text); }
void ExcelWriter::SetKeywords(const char* text) { Keep(keywords_, text); }
void ExcelWriter::SetAuthor(const char* text) { Keep(author_, text); }
void ExcelWriter::SetSubject(const char* text) { Keep(subject_, text); }
void ExcelWriter::SetTitle(const char* text) { Keep(title_, text); }

// --- Pages ------------------------------------------------------------------------

void ExcelWriter::BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight,
                            int marginBottom) {
  pageWidth_ = width;
  pageHeight_ = height;
  marginLeft_ = marginLeft;
  marginTop_ = marginTop;
  marginRight_ = marginRight;
  marginBottom_ = marginBottom;
  // The sheet gets its own copy of the margins, because ComputeAnchor measures from the sheet
  // while the writer's fields change with the next page.
  auto sheet = std::make_unique<ExcelWorksheet>();
  sheet->width = width;
  sheet->height = height;
  sheet->marginLeft = marginLeft;
  sheet->marginTop = marginTop;
  sheet->marginRight = marginRight;
  sheet->marginBottom = marginBottom;
  sheets_.push_back(std::move(sheet));
}

void ExcelWriter::EndPage(bool) {
  ExcelWorksheet* sheet = Sheet();
  // A page that produced no rows, even one with drawings, gets a single cell holding a space. The
  // space is needed because AddSharedString gives no index for an empty string.
  if (!sheet || !sheet->rows.empty()) return;
  ExcelWorksheetRow* row = sheet->AddRow(ExcelWorksheetRow::kDefaultHeight);
  auto text = std::make_unique<ExcelWorksheetRichTextString>();
  text->Append(u" ", currentFont_);
  ExcelWorksheetCell cell;
  cell.stringIndex = AddSharedString(std::move(text));
  row->AddCell(cell);
}

// --- Drawing objects ------------------------------------------------------------------

void ExcelWriter::AddDrawingObject(const officeart::Fspa& fspa, std::int32_t kind,
                                   std::unique_ptr<ExcelWorksheetTextBox> box) {
  // Takes over the text box, if there is one; without a sheet it is destroyed on return. The
  // bounds stay in page coordinates here and are not yet tied to cells.
  ExcelWorksheet* sheet = Sheet();
  if (!sheet) return;
  auto object = std::make_unique<ExcelOfficeDrawingObject>();
  object->left = fspa.xaLeft;
  object->top = fspa.yaTop;
  object->right = fspa.xaRight;
  object->bottom = fspa.yaBottom;
  object->shapeId = fspa.spid;
  object->kind = kind;
  object->textBox = std::move(box);
  sheet->drawings.push_back(std::move(object));
}

void ExcelWriter::BeginPath() { drawing_->ResetPath(); }
void ExcelWriter::MoveTo(int x, int y) { drawing_->MoveTo(x, y); }
void ExcelWriter::LineTo(int x, int y) { drawing_->LineTo(x, y); }
void ExcelWriter::CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) {
  drawing_->CurveTo(x1, y1, x2, y2, x3, y3);
}
void ExcelWriter::ClosePath() { drawing_->ClosePath(); }

void ExcelWriter::EndPath(bool behindText, const char* hyperlink) {
  // Nothing is added when the drawing returns no shape. Position is never relative to a paragraph
  // here, hence the false and the zero reference top.
  if (auto fspa = drawing_->BuildFreeform(false, 0, behindText, hyperlink, {}))
    AddDrawingObject(*fspa, ExcelOfficeDrawingObject::kShape, nullptr);
}

void ExcelWriter::SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on,
                               COLORREF color, int opacity) {
  drawing_->SetLineStyle(widthEmu, dashing, join, cap, miterLimit, on, color, opacity);
}

void ExcelWriter::SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight,
                               int pictureKind, const unsigned char* pictureData, int pictureSize) {
  drawing_->SetFillStyle(on, color, opacity, pictureWidth, pictureHeight, pictureKind, pictureData, pictureSize);
}

void ExcelWriter::DrawPicture(MSWordPicture* picture, const char* hyperlink) {
  if (!picture || !picture->data || picture->size <= 0) return;
  // These fields are set in the caller's own record, overwriting what it held; only inFront
  // decides whether the picture goes behind the text.
  picture->relative = 0;
  picture->referenceTop = 0;
  picture->behindText = picture->inFront ? 0 : 1;
  if (auto fspa = drawing_->BuildPicture(*picture, hyperlink))
    AddDrawingObject(*fspa, ExcelOfficeDrawingObject::kPicture, nullptr);
}

// Only opens a buffer. The shape is built in EndTextBox, so there is no shape id to return yet and
// the result is -1 in every case.
int ExcelWriter::BeginTextBox(const MSWordTextBox* box) {
  textBox_ = std::make_unique<ExcelWorksheetTextBox>();
  if (box) {
    textBox_->box = *box;
  } else {
    // Zeroed bounds make textLeft 0, so paragraph indents in such a box are measured from x = 0.
    std::memset(static_cast<void*>(&textBox_->box), 0, sizeof textBox_->box);
  }
  return -1;
}

void ExcelWriter::EndTextBox() {
  if (!textBox_) return;
  // Moved out before the build, so the box counts as closed even when no shape results, and later
  // text outside a table goes to the sheet again.
  std::unique_ptr<ExcelWorksheetTextBox> box = std::move(textBox_);
  if (auto fspa = drawing_->BuildTextBox(box->box, false, 0, {}, -1))
    AddDrawingObject(*fspa, ExcelOfficeDrawingObject::kTextBox, std::move(box));
}

// --- Text --------------------------------------------------------------------------------

void ExcelWriter::SetCharFormat(MSWordCharFormat* format) {
  if (!format) return;
  std::uint16_t options = 0;
  if (format->italic) options |= biff8::kFontItalic;
  if (format->strike) options |= biff8::kFontStrikeOut;
  if (format->shadow) options |= biff8::kFontShadow;
  // The name may fill its whole array with no terminator, so the length is bounded by the array's
  // size.
  const std::string_view name(format->faceName, strnlen(format->faceName, sizeof format->faceName));
  const std::uint8_t family = name == "Times New Roman" ? 1 : name == "Arial" ? 2 : 0;
  // Font heights are in twips and a point is 20 of them, so size counts half points: 24 gives 240,
  // which is 12 points.
  const tBiffFONT font =
      biff8::MakeFont(static_cast<std::uint16_t>(format->size * 10), options, biff8::PaletteIndex(format->color),
                      format->bold ? 700 : 400, family, kFormatFontCharset, name);
  // The search starts behind the default fonts, so a format equal to one of them still gets a
  // record of its own. That also keeps every position found here past the skipped index.
  std::size_t position = kDefaultFonts;
  while (position < fonts_.size() && !(fonts_[position] == font)) ++position;
  if (position == fonts_.size()) fonts_.push_back(font);
  // BIFF8 has no font index 4: the fifth record is index 5.
  currentFont_ = static_cast<std::uint16_t>(position + 1);
  // Only the first format after a paragraph start or a text call sets the width; later ones before
  // the text leave it. Negative spacing counts as none.
  if (charWidth_ == 0) charWidth_ = format->fontMetric;
  letterSpacing_ = std::max(0, format->spacing);
}

void ExcelWriter::AppendText(ExcelWorksheetRichTextString& target, std::u16string_view text) {
  std::u16string all;
  // Indent and spacing are imitated with spaces, rounded down: with width 120, an indent of 600
  // gives five in front and a spacing of 240 two behind. Without a positive width no padding is
  // added. The padding counts towards the string's limit, and a piece that does not fit is dropped
  // with it.
  if (charWidth_ > 0) {
    all.append(static_cast<std::size_t>(indent_ / charWidth_), u' ');
    all.append(text);
    all.append(static_cast<std::size_t>(letterSpacing_ / charWidth_), u' ');
  } else {
    all.append(text);
  }
  target.Append(all, currentFont_);
}

bool ExcelWriter::BeginParagraph(const MSWordParaFormat* format) {
  paragraph_.reset();
  // Cleared even when there is no format, so an earlier paragraph's indent cannot leak into this
  // one.
  charWidth_ = 0;
  indent_ = 0;
  if (!format) return true;
  if (inTable_) {
    if (format->alignment >= 0 && format->alignment <= 3) {
      // -1 means no alignment seen yet and -2 means mixed. Paragraphs aligned 1 and 1 leave 1,
      // while 1 and 2 leave -2, which no later paragraph can undo.
      if (cellAlignment_ == -1) cellAlignment_ = format->alignment;
      else if (cellAlignment_ != format->alignment) cellAlignment_ = -2;
    }
    // A cell holds all its paragraphs in one string, so a break is added only between them, never
    // in front of the first. The indent applies only while the cell is purely left-aligned.
    if (cellText_ && !cellText_->Empty()) cellText_->Append(u"\n", currentFont_);
    if (cellAlignment_ == 0) indent_ = std::max(0, format->leftIndent + format->firstIndent);
  } else if (textBox_) {
    indent_ = std::max(0, format->left - textBox_->box.textLeft);
    if (textBox_->text && !textBox_->text->Empty()) textBox_->text->Append(u"\r", currentFont_);
  } else if (ExcelWorksheet* sheet = Sheet()) {
    // A row needs a height to show its text; an unusable sum gets the
    // default height.
    auto height = static_cast<std::uint16_t>(format->lineSpacing + format->spaceAfter);
    // Sums from 32768 to 65535 turn negative in this test: 40000 reads as -25536 and so gets the
    // default height.
    if (static_cast<std::int16_t>(height) <= 0) height = ExcelWorksheetRow::kDefaultHeight;
    ExcelWorksheetRow* row = sheet->AddRow(height);
    const Anchor anchor = ComputeAnchor(*sheet, format->left, format->top, format->right, format->bottom);
    indent_ = anchor.leftOffset * kDefaultColumnWidth / 1024;
    if (row) {
      // Empty cells push the text to its column: for left column 3, cells 0 to 2 are filled here
      // and EndParagraph adds the text as cell 3.
      for (std::uint16_t c = 0; c < anchor.leftColumn; ++c) row->AddCell(ExcelWorksheetCell{});
    }
  }
  return true;
}

int ExcelWriter::WriteText(const char16_t* text) {
  if (!text || text[0] == 0) return 0;
  const std::u16string_view view(text, Length16(text));
  // An open table wins over an open text box. Text that arrives in a table between cells goes into
  // no buffer.
  if (!inTable_) {
    if (textBox_) {
      if (!textBox_->text) textBox_->text = std::make_unique<ExcelWorksheetRichTextString>();
      AppendText(*textBox_->text, view);
    } else {
      if (!paragraph_) paragraph_ = std::make_unique<ExcelWorksheetRichTextString>();
      AppendText(*paragraph_, view);
    }
  } else if (cellText_) {
    AppendText(*cellText_, view);
  }
  // The indent belongs to the first piece of a paragraph only. With the width at 0, the next piece
  // gets no padding unless SetCharFormat is called before it.
  indent_ = 0;
  charWidth_ = 0;
  // Counts the caller's units without the added spaces, and does not show whether the text was
  // stored.
  return static_cast<int>(view.size());
}

void ExcelWriter::EndParagraph(bool) {
  // The buffer is emptied before any early return, so text that finds no place cannot run into the
  // next paragraph. Cells and text boxes keep their strings open across paragraphs, so nothing is
  // finished for them here.
  std::unique_ptr<ExcelWorksheetRichTextString> text = std::move(paragraph_);
  if (textBox_ || cellText_ || !text || text->Empty()) return;
  ExcelWorksheet* sheet = Sheet();
  if (!sheet || sheet->rows.empty()) return;
  ExcelWorksheetCell cell;
  cell.stringIndex = AddSharedString(std::move(text));
  sheet->LastRow()->AddCell(cell);
}

std::int32_t ExcelWriter::AddSharedString(std::unique_ptr<ExcelWorksheetRichTextString> text) {
  if (!text || text->Empty()) return -1;
  // Counts uses, not distinct strings: adding A, B and A returns 0, 1 and 0, leaving two strings
  // and a count of three. An empty string returns -1 and is not counted. The search is linear, so
  // many different strings make each call slower.
  ++stringReferences_;
  for (std::size_t i = 0; i < strings_.size(); ++i)
    if (*strings_[i] == *text) return static_cast<std::int32_t>(i);
  strings_.push_back(std::move(text));
  return static_cast<std::int32_t>(strings_.size() - 1);
}

std::uint16_t ExcelWriter::AddXF(const tBiffXF& xf) {
  // Equal formats share one record once the defaults are in place; before that, records are
  // appended unsearched so that their positions stay fixed.
  if (xfs_.size() >= kDefaultXFs) {
    auto it = std::find(xfs_.begin(), xfs_.end(), xf);
    if (it != xfs_.end()) return static_cast<std::uint16_t>(it - xfs_.begin());
  }
  xfs_.push_back(xf);
  return static_cast<std::uint16_t>(xfs_.size() - 1);
}

// --- Tables -------------------------------------------------------------------------------

void ExcelWriter::BeginTable(int x, int y) {
  inTable_ = true;
  tableX_ = x;
  tableY_ = y;
  ExcelWorksheet* sheet = Sheet();
  if (!sheet) return;
  // A box of no size, used only to find the row and column of the table's corner.
  const Anchor anchor = ComputeAnchor(*sheet, x, y, x, y);
  // Fills the space above the table with default rows; none are added if the sheet already reaches
  // that far, and a full sheet ends the loop.
  while (sheet->rows.size() < anchor.topRow && sheet->AddRow(ExcelWorksheetRow::kDefaultHeight)) {
  }
  // A remainder of at least half a row becomes a shorter row: offset 128 gives half the default
  // height. Smaller remainders are dropped.
  if (anchor.topOffset >= 128)
    sheet->AddRow(static_cast<std::uint16_t>(anchor.topOffset * ExcelWorksheetRow::kDefaultHeight / 256));
}

void ExcelWriter::BeginTableRow() {
  ExcelWorksheet* sheet = Sheet();
  if (!sheet) return;
  // The height is provisional; EndTableRow replaces it once the real one is known.
  ExcelWorksheetRow* row = sheet->AddRow(ExcelWorksheetRow::kDefaultHeight);
  if (!row) return;
  const Anchor anchor = ComputeAnchor(*sheet, tableX_, tableY_, tableX_, tableY_);
  const std::uint16_t c = anchor.leftColumn;
  for (std::uint16_t i = 0; i < c; ++i) row->AddCell(ExcelWorksheetCell{});
  const std::int64_t d = sheet->ColumnWidth(c);
  // With a column 1000 wide and offset 512 the lead is 500, so the row gets one more empty cell
  // and the table starts in the next column. A column still at its default width takes the lead as
  // its width; one already set wider is not narrowed.
  const std::int64_t lead = d * anchor.leftOffset / 1024;
  if (lead >= kMinTableLead) {
    row->AddCell(ExcelWorksheetCell{});
    sheet->columnWidths[c] = static_cast<std::int32_t>(std::max<std::int64_t>(sheet->columnWidths[c], lead));
  }
}

void ExcelWriter::BeginTableCell() {
  // A non-null buffer is what marks a cell as open for the text calls, so it is created even if
  // the cell stays empty.
  cellText_ = std::make_unique<ExcelWorksheetRichTextString>();
  cellAlignment_ = -1;
}

void ExcelWriter::EndTableCell(const MSWordTableCell* cellFormat) {
  // Taken out and reset before the sheet is checked, so the cell is closed on every path.
  std::unique_ptr<ExcelWorksheetRichTextString> text = std::move(cellText_);
  const std::int32_t alignment = cellAlignment_;
  cellAlignment_ = -1;
  ExcelWorksheet* sheet = Sheet();
  if (!sheet) return;
  static constexpr std::uint8_t kHorizontal[] = {biff8::kLeft, biff8::kCentre, biff8::kRight, biff8::kJustify};
  // Cells with no alignment or a mixed one fall outside the table and get the general alignment.
  const std::uint8_t horizontal = alignment >= 0 && alignment <= 3 ? kHorizontal[alignment] : std::uint8_t{biff8::kGeneral};
  const MSWordTableCell format = cellFormat ? *cellFormat : MSWordTableCell{};
  ExcelWorksheetCell cell;
  // The cell's format uses the font current at its end; the string keeps a font for each
  // character.
  cell.xf = AddXF(biff8::MakeTableCellXF(currentFont_, horizontal, format));
  cell.stringIndex = AddSharedString(std::move(text));
  ExcelWorksheetRow* row = sheet->LastRow();
  if (!row) return;
  // The position this cell is about to take, hence its column; it must be read before the cell is
  // added below.
  const std::size_t k = row->cells.size();
  if (k <= 255) {
    const std::int64_t width = std::int64_t{format.right} - format.left;
    // Columns only grow. A stored 0, meaning default, is replaced by the first positive width,
    // even one narrower than the default.
    if (width > sheet->columnWidths[k])
      sheet->columnWidths[k] = static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX));
  }
  // A cell at row 4, column 2 spanning two rows and three columns merges rows 4 to 5 and columns 2
  // to 4. Spans below 1 count as 1, and a range that would leave the sheet is not recorded, though
  // the cell itself is still added.
  if (format.rowSpan > 1 || format.colSpan > 1) {
    const std::int64_t firstRow = static_cast<std::int64_t>(sheet->rows.size()) - 1;
    const std::int64_t lastRow = firstRow + std::max(1, format.rowSpan) - 1;
    const std::int64_t lastColumn = static_cast<std::int64_t>(k) + std::max(1, format.colSpan) - 1;
    if (lastColumn < 256 && lastRow < static_cast<std::int64_t>(ExcelWorksheet::kMaxRows))
      sheet->merged.push_back(Ref8{static_cast<std::uint16_t>(firstRow), static_cast<std::uint16_t>(lastRow),
                                   static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(lastColumn)});
  }
  row->AddCell(cell);
}

void ExcelWriter::EndTableRow(int height, bool) {
  ExcelWorksheet* sheet = Sheet();
  if (!sheet || sheet->rows.empty()) return;
  // A height outside this range leaves the row at the default given by BeginTableRow.
  if (height >= 0 && height <= 65534) sheet->LastRow()->height = static_cast<std::uint16_t>(height);
}

// From here on, text goes to an open text box or to sheet paragraphs again.
void ExcelWriter::EndTable() { inTable_ = false; }
