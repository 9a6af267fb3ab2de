// DocWriter: pages and sections, the main story's text, the table calls,
// its formatting pages, the piece table and the font table.
#include "writers/DocWriter.h"

#include <iterator>

#include "platform/storage/CompoundFile.h"

namespace {

constexpr std::size_t kPageSize = 512;

// FIB offsets of ccpText, ccpFtn, ccpHdd, ccpAtn, ccpEdn, ccpTxbx and
// ccpHdrTxbx: the character counts of stories 0 to 6.
constexpr std::size_t kCcpOffsets[] = {0x4C, 0x50, 0x54, 0x5C, 0x60, 0x64, 0x68};

void PadTo(storage::Stream* s, std::uint64_t multiple) {
  std::uint64_t size = s->Size();
  std::uint64_t padded = (size + multiple - 1) / multiple * multiple;
  s->SetSize(padded);
  s->SeekToEnd();
}

void Write(storage::Stream* s, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) s->Write(bytes.data(), bytes.size());
}

}  // namespace

void DocWriter::AddFixedFonts() { stories_.Reset(); }

void DocWriter::BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight, int marginBottom) {
  if (!file_) return;
  stories_.BeginPage(width, height, marginLeft, marginTop, marginRight, marginBottom);
  pageCount_ = stories_.PageCount();
}

void DocWriter::EndPage(bool last) {
  if (!file_) return;
  stories_.EndPage(last);
}

void DocWriter::FinishText() {
  stories_.FinishText([this] { AppendFinalTextBoxEntry(); });
  PadTo(wordDocument_, kPageSize);
  textFc_ = static_cast<std::uint32_t>(wordDocument_->Tell());
  // The text goes into the stream piece by piece: a long document's text is
  // never all in memory.
  stories_.WriteText(
      [this](std::span<const std::uint8_t> bytes) { wordDocument_->Write(bytes.data(), bytes.size()); });
  textFcEnd_ = static_cast<std::uint32_t>(wordDocument_->Tell());
  for (std::size_t i = 0; i < std::size(kCcpOffsets); ++i)
    SetFib32(kCcpOffsets[i], static_cast<std::uint32_t>(stories_.StoryCharacters(static_cast<int>(i))));
  SetFib32(0x1C, textFcEnd_);  // fcMac
  PadTo(wordDocument_, kPageSize);
}

void DocWriter::WriteFormattingPages() {
  std::vector<std::uint8_t> data;
  // The pages go into the stream as they are made: a long document's pages
  // are never all in memory.
  const DocFormatPages pages = stories_.BuildFormatPages(
      static_cast<std::int32_t>(textFc_), static_cast<std::uint32_t>(wordDocument_->Tell()), data,
      [this](std::span<const std::uint8_t> page) { wordDocument_->Write(page.data(), page.size()); });
  chpxBinTable_ = DocFormatPages::BinTableBytes(pages.CharBins());
  papxBinTable_ = DocFormatPages::BinTableBytes(pages.ParaBins());
  data_->SeekToEnd();
  Write(data_, data);
  PadTo(wordDocument_, kPageSize);
}

void DocWriter::WriteSections() {
  Write(wordDocument_, stories_.BuildSections(static_cast<std::uint32_t>(wordDocument_->Tell())));
}

void DocWriter::WriteFieldsAndBookmarks() {
  auto put = [this](FibPair pair, const std::vector<std::uint8_t>& bytes) {
    const auto fc = static_cast<std::uint32_t>(table_->Tell());
    Write(table_, bytes);
    SetFibPair(pair, fc, static_cast<std::uint32_t>(bytes.size()));
  };
  put(kFibPlcfFldMom, stories_.MainFieldBytes());
  put(kFibPlcfFldTxbx, stories_.TextBoxFieldBytes());
  // The bookmark tables only when every bookmark was ended; else their
  // pairs stay 0.
  if (stories_.Bookmarks().Writable()) {
    put(kFibSttbfBkmk, stories_.SttbfBkmkBytes());
    put(kFibPlcfBkf, stories_.PlcfBkfBytes());
    put(kFibPlcfBkl, stories_.PlcfBklBytes());
  }
}

void DocWriter::WritePlcfSed() {
  const auto fc = static_cast<std::uint32_t>(table_->Tell());
  const auto b = stories_.SectionTableBytes();
  Write(table_, b);
  SetFibPair(kFibPlcfSed, fc, static_cast<std::uint32_t>(b.size()));
}

void DocWriter::WriteBinTables() {
  for (auto [pair, bytes] : {std::pair{kFibPlcfBteChpx, &chpxBinTable_}, std::pair{kFibPlcfBtePapx, &papxBinTable_}}) {
    const auto fc = static_cast<std::uint32_t>(table_->Tell());
    Write(table_, *bytes);
    SetFibPair(pair, fc, static_cast<std::uint32_t>(bytes->size()));
  }
}

void DocWriter::WriteClx() {
  const auto b = stories_.PieceTableBytes(static_cast<std::int32_t>(textFc_));
  const auto fc = static_cast<std::uint32_t>(table_->Tell());
  Write(table_, b);
  SetFibPair(kFibClx, fc, static_cast<std::uint32_t>(b.size()));
}

void DocWriter::WriteFontTable() {
  const auto b = stories_.FontTableBytes();
  const auto fc = static_cast<std::uint32_t>(table_->Tell());
  Write(table_, b);
  SetFibPair(kFibSttbfFfn, fc, static_cast<std::uint32_t>(b.size()));
}

void DocWriter::SetCharFormat(MSWordCharFormat* format) {
  if (!file_) return;
  stories_.SetCharFormat(format);
}

bool DocWriter::BeginParagraph(const MSWordParaFormat* format) {
  if (!file_ || !format || format->direction < 0 || format->direction > 2) return false;
  // The box must lie at least partly on the page.
  if (!stories_.IsBoxOnPage(format->left, format->top, format->right, format->bottom)) return false;
  stories_.BeginParagraph(*format, inFlowArea_, tables_.InTable());
  // Shapes anchored in this paragraph are measured from the flow area's top
  // in its first paragraph, from the paragraph's own top in later ones.
  if (inFlowArea_) {
    DocDrawings::FlowArea& area = drawings_.flowArea;
    if (area.paragraphBegun) area.referenceTop = format->top;
    area.paragraphBegun = true;
  }
  return true;
}

int DocWriter::WriteText(const char16_t* text) {
  if (!file_) return 0;
  return stories_.WriteText(text);
}

void DocWriter::EndParagraph(bool continued) {
  if (!file_) return;
  stories_.EndParagraph(continued, inFlowArea_, textBoxOpen_, tables_.InTable());
}

// Tables: the marks and their properties are written by DocTables into the
// current story (the text-box story inside a text box).
void DocWriter::BeginTable(int x, int y) {
  if (file_) tables_.BeginTable(x, y);
}

void DocWriter::EndTable() {
  if (file_) tables_.EndTable();
}

void DocWriter::BeginTableRow() {
  if (file_) tables_.BeginRow();
}

void DocWriter::EndTableRow(int height, bool /*lastRow*/) {
  if (file_) tables_.EndRow(stories_, height);
}

void DocWriter::BeginTableCell() {
  if (file_) tables_.BeginCell();
}

// A call without a record writes nothing: the cell's content then joins
// the next cell.
void DocWriter::EndTableCell(const MSWordTableCell* cell) {
  if (file_ && cell) tables_.EndCell(stories_, *cell);
}

// Cell padding is not written.
void DocWriter::SetCellPadding(int, int, int, int) {}
