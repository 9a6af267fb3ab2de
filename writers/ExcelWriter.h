// The Excel 97-2003 (.xls) implementation of MSWordWriter: one worksheet per
// page, one row per paragraph with the paragraph's text as a shared-string
// cell in the column under its left edge, tables as rows of formatted cells
// with merged ranges, and paths, pictures and text boxes as OfficeArt
// drawing objects anchored to cells. Everything is collected in memory;
// Close writes the compound file with the BIFF8 "Workbook" stream and the
// summary and document-summary property sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/Biff8Records.h"
#include "writers/MSWordWriter.h"
#include "writers/OfficeDrawing.h"

namespace storage {
class CompoundFile;
class Stream;
}  // namespace storage

// A merged range of cells (inclusive).
struct Ref8 {
  std::uint16_t firstRow = 0;
  std::uint16_t lastRow = 0;
  std::uint16_t firstColumn = 0;
  std::uint16_t lastColumn = 0;
};

// Text with one BIFF font index per character.
class ExcelWorksheetRichTextString {
 public:
  // A BIFF8 string counts its characters in 16 bits.
  static constexpr std::size_t kMaxLength = 65535;

  virtual ~ExcelWorksheetRichTextString() = default;

  // Appends the text in one font; an append that would pass kMaxLength is
  // refused whole (false).
  bool Append(std::u16string_view text, std::uint16_t font);
  bool Empty() const { return text.empty(); }
  bool operator==(const ExcelWorksheetRichTextString& o) const { return text == o.text && fonts == o.fonts; }

  std::u16string text;
  std::vector<std::uint16_t> fonts;
  // Where the SST put the string: the stream position of the record that
  // holds its start and its offset from that record's header.
  std::uint64_t sstPosition = 0;
  std::uint16_t sstOffset = 0;
};

// One cell: a shared string and an XF; with neither it only holds a column.
class ExcelWorksheetCell {
 public:
  virtual ~ExcelWorksheetCell() = default;
  std::int32_t stringIndex = -1;
  std::uint16_t xf = 0;
};

class ExcelWorksheetRow {
 public:
  // BIFF8 column numbers end at 255.
  static constexpr std::size_t kMaxCells = 256;
  // Height of a row made without one, twips.
  static constexpr std::uint16_t kDefaultHeight = 300;

  virtual ~ExcelWorksheetRow() = default;

  // False (and nothing added) once the row holds kMaxCells cells.
  bool AddCell(const ExcelWorksheetCell& cell);

  std::uint16_t height = kDefaultHeight;
  std::vector<ExcelWorksheetCell> cells;
  std::uint64_t rowPosition = 0;
  std::uint64_t firstCellPosition = 0;
};

class ExcelWorksheetTextBox {
 public:
  virtual ~ExcelWorksheetTextBox() = default;
  MSWordTextBox box;
  std::unique_ptr<ExcelWorksheetRichTextString> text;  // made on the first append
};

class ExcelOfficeDrawingObject {
 public:
  enum Kind : std::int32_t { kShape = 1, kPicture = 2, kTextBox = 4 };
  virtual ~ExcelOfficeDrawingObject() = default;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t shapeId = 0;
  std::int32_t kind = kShape;
  std::unique_ptr<ExcelWorksheetTextBox> textBox;  // kind kTextBox only
};

class ExcelWorksheet {
 public:
  // BIFF8 row numbers are 16 bits.
  static constexpr std::size_t kMaxRows = 65536;
  static constexpr std::size_t kColumns = 256;

  virtual ~ExcelWorksheet() = default;

  // Null (nothing added) once the worksheet holds kMaxRows rows.
  ExcelWorksheetRow* AddRow(std::uint16_t height);
  ExcelWorksheetRow* LastRow() { return rows.empty() ? nullptr : rows.back().get(); }
  // The width of a column for layout: its own, or 1015 twips when not set.
  std::int32_t ColumnWidth(std::size_t column) const;

  std::int32_t width = 11520, height = 15840;
  std::int32_t marginLeft = 1440, marginTop = 1440, marginRight = 1440, marginBottom = 1440;
  std::vector<std::unique_ptr<ExcelWorksheetRow>> rows;
  std::vector<std::unique_ptr<ExcelOfficeDrawingObject>> drawings;
  std::vector<Ref8> merged;
  std::array<std::int32_t, kColumns> columnWidths;  // twips, -1 not set
  std::optional<std::uint64_t> bofPosition;
  std::optional<std::uint64_t> boundSheetField;

  ExcelWorksheet() { columnWidths.fill(-1); }
};

class ExcelWriter : public MSWordWriter {
 public:
  // Width of a column that was never given one, twips.
  static constexpr std::int32_t kDefaultColumnWidth = 1015;
  static constexpr std::size_t kDefaultFonts = 4;
  static constexpr std::size_t kDefaultXFs = 16;
  // Index of the plain cell XF among the defaults.
  static constexpr std::uint16_t kCellXF = 15;

  // An OfficeArt client anchor of a sheet: flags, then column, offset
  // (0..1023), row, offset (0..255) of the top left and the bottom right.
  struct Anchor {
    std::uint16_t leftColumn = 0, leftOffset = 0, topRow = 0, topOffset = 0;
    std::uint16_t rightColumn = 0, rightOffset = 0, bottomRow = 0, bottomOffset = 0;
    std::array<std::uint8_t, 18> Bytes() const;
  };

  ExcelWriter();
  ~ExcelWriter() override;
  ExcelWriter(const ExcelWriter&) = delete;
  ExcelWriter& operator=(const ExcelWriter&) = delete;

  bool Open(const std::string& path) override;
  void Close() override;

  void SetCreator(const char* text) override;
  void SetKeywords(const char* text) override;
  void SetAuthor(const char* text) override;
  void SetSubject(const char* text) override;
  void SetTitle(const char* text) override;

  bool IsOutputComplete() override { return true; }

  void BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight, int marginBottom) override;
  void EndPage(bool last) override;

  void BeginPath() override;
  void EndPath(bool behindText, const char* hyperlink) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) override;
  void ClosePath() override;

  void SetCharFormat(MSWordCharFormat* format) override;
  bool BeginParagraph(const MSWordParaFormat* format) override;
  int WriteText(const char16_t* text) override;
  void EndParagraph(bool continued) override;

  int BeginTextBox(const MSWordTextBox* box) override;
  void EndTextBox() override;

  void DrawPicture(MSWordPicture* picture, const char* hyperlink) override;
  void DrawWordArt(int, int, int, int, const MSWordCharFormat*, int, int, const char16_t*, const char*) override {}

  void SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on, COLORREF color,
                    int opacity) override;
  void SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight, int pictureKind,
                    const unsigned char* pictureData, int pictureSize) override;

  void BeginTable(int x, int y) override;
  void EndTable() override;
  void BeginTableRow() override;
  void EndTableRow(int height, bool lastRow) override;
  void BeginTableCell() override;
  void EndTableCell(const MSWordTableCell* cell) override;
  void SetCellPadding(int, int, int, int) override {}

  void BeginFlowArea(int, int, int, int) override {}
  void EndFlowArea() override {}

  // The sheet anchor of a box in page twips on the worksheet.
  static Anchor ComputeAnchor(const ExcelWorksheet& sheet, std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom);

  // The collected model (for inspection; emptied by Close).
  const std::vector<std::unique_ptr<ExcelWorksheet>>& Worksheets() const { return sheets_; }
  const std::vector<std::unique_ptr<ExcelWorksheetRichTextString>>& SharedStrings() const { return strings_; }
  std::uint32_t SharedStringReferences() const { return stringReferences_; }
  const std::vector<tBiffFONT>& Fonts() const { return fonts_; }
  const std::vector<tBiffXF>& XFs() const { return xfs_; }
  std::uint16_t CurrentFont() const { return currentFont_; }
  // Whether the last Close wrote its file completely.
  bool LastWriteSucceeded() const { return lastWriteOk_; }

 private:
  ExcelWorksheet* Sheet() { return sheets_.empty() ? nullptr : sheets_.back().get(); }
  // Index of the shared string equal to the text (which is then dropped),
  // or of the text appended; -1 for no text.
  std::int32_t AddSharedString(std::unique_ptr<ExcelWorksheetRichTextString> text);
  std::uint16_t AddXF(const tBiffXF& xf);
  void AppendText(ExcelWorksheetRichTextString& target, std::u16string_view text);
  void AddDrawingObject(const officeart::Fspa& fspa, std::int32_t kind, std::unique_ptr<ExcelWorksheetTextBox> box);
  void AddDefaults();
  void ResetState();

  // Writing the workbook (ExcelWriterWorkbook.cpp).
  void WriteWorkbook();
  void WriteGlobals(biff8::RecordWriter& out);
  void WriteSst(biff8::RecordWriter& out);
  void WriteExtSst(biff8::RecordWriter& out);
  void WriteWorksheet(biff8::RecordWriter& out, ExcelWorksheet& sheet);
  void WriteDrawingRecords(biff8::RecordWriter& out, ExcelWorksheet& sheet);
  void WriteTextBoxRecords(biff8::RecordWriter& out, const ExcelWorksheetRichTextString* text);
  void WriteRowBlocks(biff8::RecordWriter& out, ExcelWorksheet& sheet);
  void WritePropertySets();

  std::unique_ptr<storage::CompoundFile> file_;
  storage::Stream* workbook_ = nullptr;
  bool lastWriteOk_ = false;

  std::int32_t pageWidth_ = 11520, pageHeight_ = 15840;
  std::int32_t marginLeft_ = 1440, marginTop_ = 1440, marginRight_ = 1440, marginBottom_ = 1440;

  std::optional<std::string> title_, subject_, keywords_, author_, creator_;
  std::uint64_t created_ = 0;

  std::unique_ptr<OfficeDrawing> drawing_;
  std::vector<tBiffFONT> fonts_;
  std::uint16_t currentFont_ = 0;
  std::vector<std::unique_ptr<ExcelWorksheet>> sheets_;
  std::vector<std::unique_ptr<ExcelWorksheetRichTextString>> strings_;
  std::uint32_t stringReferences_ = 0;
  std::vector<tBiffXF> xfs_;

  std::unique_ptr<ExcelWorksheetRichTextString> paragraph_;
  std::unique_ptr<ExcelWorksheetTextBox> textBox_;
  bool inTable_ = false;
  std::int32_t tableX_ = 0, tableY_ = 0;
  std::unique_ptr<ExcelWorksheetRichTextString> cellText_;
  std::int32_t cellAlignment_ = -1;  // -1 none, -2 mixed, else the common alignment

  std::int32_t charWidth_ = 0;
  std::int32_t indent_ = 0;
  std::int32_t letterSpacing_ = 0;
};
