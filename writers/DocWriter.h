// The Word 97-2003 (.doc) implementation of MSWordWriter. Everything a
// conversion describes is collected in memory; MSWordWriter::Close writes
// the compound file: "\1CompObj", "WordDocument" (the file information block,
// the text, formatting pages and section properties), "1Table" (style sheet,
// bin tables, piece table, font table, document properties, associated
// strings), "Data" (only when something was written to it) and the summary
// and document-summary property sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "writers/DocDrawings.h"
#include "writers/DocTables.h"
#include "writers/DocTextStories.h"
#include "writers/MSWordWriter.h"

namespace storage {
class CompoundFile;
class Stream;
}  // namespace storage

class DocWriter : public MSWordWriter {
 public:
  // The file information block image: 154 bytes of fixed part and 93 FC/LCB
  // pairs of 8 bytes. Written padded with zeros to kFibBlockSize.
  static constexpr std::size_t kFibSize = 898;
  static constexpr std::size_t kFibBlockSize = 1024;
  static constexpr std::size_t kStyleSheetSize = 158;
  static constexpr std::size_t kDopSize = 500;
  static constexpr std::size_t kCompObjSize = 106;

  // FIB offsets of the FC/LCB pairs this writer fills.
  enum FibPair : std::uint16_t {
    kFibStshfOrig = 0x9A,
    kFibStshf = 0xA2,
    kFibPlcfSed = 0xCA,
    kFibPlcfBteChpx = 0xFA,
    kFibPlcfBtePapx = 0x102,
    kFibSttbfFfn = 0x112,
    kFibPlcfFldMom = 0x11A,
    kFibSttbfBkmk = 0x142,
    kFibPlcfBkf = 0x14A,
    kFibPlcfBkl = 0x152,
    kFibDop = 0x192,
    kFibSttbfAssoc = 0x19A,
    kFibClx = 0x1A2,
    kFibPlcSpaMom = 0x1DA,
    kFibDggInfo = 0x22A,
    kFibPlcftxbxTxt = 0x25A,
    kFibPlcfFldTxbx = 0x262,
    kFibPlcfTxbxBkd = 0x2F2,
  };

  DocWriter();
  // Runs Close, so a writer destroyed while open still writes its file.
  ~DocWriter() override;
  DocWriter(const DocWriter&) = delete;
  DocWriter& operator=(const DocWriter&) = delete;

  bool Open(const std::string& path) override;
  void Close() override;
  void SetCreator(const char* text) override;
  void SetKeywords(const char* text) override;
  void SetAuthor(const char* text) override;
  void SetSubject(const char* text) override;
  void SetTitle(const char* text) override;
  bool IsOutputComplete() override;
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
  void DrawWordArt(int left, int top, int right, int bottom, const MSWordCharFormat* format, int rotation,
                   int zOrder, const char16_t* text, const char* hyperlink) override;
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
  void SetCellPadding(int left, int top, int right, int bottom) override;
  void BeginFlowArea(int left, int top, int right, int bottom) override;
  void EndFlowArea() override;

  bool IsOpen() const { return file_ != nullptr; }
  // False when the last Close could not write the file (the target path then
  // keeps what it held before, an empty file after Open). True before any.
  bool LastWriteSucceeded() const { return lastWriteOk_; }
  const std::array<std::uint8_t, kFibSize>& Fib() const { return fib_; }
  // The stories with their formatting, sections, bookmarks and fields, for
  // the tables, text boxes and drawings that add to them.
  DocTextStories& TextStories() { return stories_; }
  // The anchored shapes, the text-box entries and the OfficeArt drawing.
  const DocDrawings& Drawings() const { return drawings_; }
  // The state of the open table.
  const DocTables& Tables() const { return tables_; }

 private:
  // The part of Close that writes the file; only while a file is open.
  void WriteDocument();
  void ResetFib();
  void ResetState();
  void SetFib16(std::size_t offset, std::uint16_t value);
  void SetFib32(std::size_t offset, std::uint32_t value);
  void SetFibPair(FibPair pair, std::uint32_t fc, std::uint32_t lcb);
  void WriteFib();

  // Text of the main story, formatting pages, sections, piece table and
  // font table (DocWriterText.cpp).
  void AddFixedFonts();
  void FinishText();
  void WriteFormattingPages();
  void WriteSections();
  void WriteFieldsAndBookmarks();
  void WritePlcfSed();
  void WriteBinTables();
  void WriteClx();
  void WriteFontTable();
  void WriteDop();
  void WriteAssociatedStrings();
  void WritePropertySets();

  // Shapes and text boxes (DocWriterDrawing.cpp).
  // A shape made now is placed relative to the current paragraph.
  bool PlacedInParagraph() const;
  // Appends the anchor character and the PlcSpaMom entry of a shape.
  void AnchorShape(const officeart::Fspa& fspa);
  void EnterTextBoxStory(const MSWordTextBox& box, std::int32_t lid);
  void AppendFinalTextBoxEntry();
  void WriteBlips();
  void WriteTextBoxTables();
  void WriteDrawingTables();

  std::array<std::uint8_t, kFibSize> fib_{};
  std::unique_ptr<storage::CompoundFile> file_;
  storage::Stream* compObj_ = nullptr;
  storage::Stream* table_ = nullptr;
  storage::Stream* wordDocument_ = nullptr;
  storage::Stream* data_ = nullptr;
  bool lastWriteOk_ = true;

  std::optional<std::string> title_, subject_, author_, keywords_, creator_;
  std::uint64_t created_ = 0;  // FILETIME taken by Open
  int pageCount_ = 0;
  bool outputComplete_ = true;

  // The eight stories, their runs, fonts, sections, bookmarks and fields.
  DocTextStories stories_;
  // Where the current paragraph goes: flowing in a flow area (else framed
  // on the page), inside a text box, inside a table (tables_.InTable()).
  bool inFlowArea_ = false;
  bool textBoxOpen_ = false;
  // The open table: its position, the current row's cells, the marks.
  DocTables tables_;
  // Shapes, text-box entries and the flow area's rectangle and reference top.
  DocDrawings drawings_;
  // FC of the text in "WordDocument", fcMac, and the bin tables of the
  // formatting pages written.
  std::uint32_t textFc_ = 0;
  std::uint32_t textFcEnd_ = 0;
  std::vector<std::uint8_t> chpxBinTable_, papxBinTable_;
};
