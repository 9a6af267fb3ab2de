// DocWriter: pages and sections, the main story's text, its formatting pages,
// the piece table and the font table.
#include "writers/DocWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/storage/CompoundFile.h"
#include "writers/DocWriterFormat.h"

using namespace docformat;

namespace {

constexpr char16_t kParagraphMark = 13;
constexpr char16_t kSectionMark = 12;
constexpr std::size_t kPageSize = 512;
// Paragraphs per paragraph FKP: each takes a 4-byte FC and a 13-byte BX, all
// share one 4-byte PapxInFkp, and the page ends with its count byte.
constexpr std::size_t kParagraphsPerFkp = 29;

struct FixedFont {
  const char16_t* name;
  std::uint8_t flags;  // prq, fTrueType, ff
  std::uint8_t chs;
  std::uint8_t panose[10];
  std::uint32_t usb[4];
  std::uint32_t csb[2];
};

constexpr FixedFont kFixedFonts[] = {
    {u"Times New Roman", 0x16, 204, {2, 2, 6, 3, 5, 4, 5, 2, 3, 4}, {0x00007A87, 0x80000000, 0x00000008, 0}, {0xFF, 0}},
    {u"Symbol", 0x10, 2, {}, {0, 0x10000000, 0, 0}, {0x80000000, 0}},
    {u"Arial", 0x26, 204, {2, 11, 6, 4, 2, 2, 2, 2, 2, 4}, {0x00007A87, 0x80000000, 0x00000008, 0}, {0xFF, 0}},
};

void PadTo(storage::Stream* s, std::uint64_t multiple) {
  std::uint64_t size = s->Size();
  std::uint64_t padded = (size + multiple - 1) / multiple * multiple;
  s->SetSize(padded);
  s->SeekToEnd();
}

}  // namespace

void DocWriter::AddFixedFonts() {
  fonts_.clear();
  for (const FixedFont& f : kFixedFonts) {
    std::u16string_view name = f.name;
    std::vector<std::uint8_t> ffn;
    ffn.push_back(static_cast<std::uint8_t>(41 + 2 * name.size()));  // cbFfnM1
    ffn.push_back(f.flags);
    Append16(ffn, 400);  // wWeight
    ffn.push_back(f.chs);
    ffn.push_back(0);    // ixchSzAlt
    ffn.insert(ffn.end(), f.panose, f.panose + 10);
    for (std::uint32_t w : f.usb) Append32(ffn, w);
    for (std::uint32_t w : f.csb) Append32(ffn, w);
    for (char16_t c : name) Append16(ffn, c);
    Append16(ffn, 0);
    fonts_.push_back(std::move(ffn));
  }
}

void DocWriter::BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight, int marginBottom) {
  if (!file_) return;
  ++pageCount_;
  pageWidth_ = width;
  pageHeight_ = height;
  // Page dimensions are 16-bit operands; clamp what a page could exceed.
  auto u16 = [](int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0x7FFF)); };
  Section s;
  s.cpStart = static_cast<std::int32_t>(text_.size());
  AppendSprm8(s.sprms, 0x3012, 0);        // sprmSFEndnote
  AppendSprm16(s.sprms, 0x501C, 1);       // sprmSPgnStart97
  AppendSprm16(s.sprms, 0xB01F, u16(width));
  AppendSprm16(s.sprms, 0xB020, u16(height));
  AppendSprm16(s.sprms, 0xB021, u16(marginLeft));
  AppendSprm16(s.sprms, 0xB022, u16(marginRight));
  AppendSprm16(s.sprms, 0x9023, u16(marginTop));
  AppendSprm16(s.sprms, 0x9024, u16(marginBottom));
  AppendSprm16(s.sprms, 0xB025, 0);       // sprmSDzaGutter
  openSection_ = std::move(s);
}

void DocWriter::EndPage(bool last) {
  if (!file_) return;
  text_.push_back(last ? kParagraphMark : kSectionMark);
  if (openSection_) {
    openSection_->cpEnd = static_cast<std::int32_t>(text_.size());
    sections_.push_back(std::move(*openSection_));
    openSection_.reset();
  }
  pageWidth_ = pageHeight_ = 0;
}

void DocWriter::FinishText() {
  // A page left open (a cancel in mid-page) is closed as the last one.
  if (openSection_) EndPage(true);
  // The document ends with a paragraph mark: a cancelled conversion's last
  // page ended with a section break, which would open a section that has no
  // properties.
  if (!text_.empty() && text_.back() == kSectionMark) text_.back() = kParagraphMark;
  // A document without pages still holds one paragraph mark.
  if (text_.empty()) text_.push_back(kParagraphMark);

  PadTo(wordDocument_, kPageSize);
  textFc_ = static_cast<std::uint32_t>(wordDocument_->Tell());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * text_.size());
  for (char16_t c : text_) Append16(bytes, c);
  wordDocument_->Write(bytes.data(), bytes.size());
  textFcEnd_ = static_cast<std::uint32_t>(wordDocument_->Tell());
  SetFib32(0x4C, static_cast<std::uint32_t>(text_.size()));  // ccpText
  SetFib32(0x1C, textFcEnd_);                                 // fcMac
  PadTo(wordDocument_, kPageSize);
}

void DocWriter::WriteFormattingPages() {
  // Character runs: one run over the whole text, with no properties.
  {
    std::vector<std::uint8_t> page(kPageSize, 0);
    Put32(page.data(), textFc_);
    Put32(page.data() + 4, textFcEnd_);
    page[8] = 0;  // rgb: no CHPX
    page[kPageSize - 1] = 1;
    std::uint32_t pn = static_cast<std::uint32_t>(wordDocument_->Tell() / kPageSize);
    wordDocument_->Write(page.data(), page.size());
    chpxPages_.push_back({textFc_, textFcEnd_, pn});
  }
  // Paragraphs: one entry per paragraph or section mark, all sharing one
  // PapxInFkp of style 0 without sprms.
  std::vector<std::uint32_t> ends;
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == kParagraphMark || text_[i] == kSectionMark)
      ends.push_back(textFc_ + static_cast<std::uint32_t>(2 * (i + 1)));
  std::uint32_t start = textFc_;
  for (std::size_t first = 0; first < ends.size(); first += kParagraphsPerFkp) {
    std::size_t count = std::min(kParagraphsPerFkp, ends.size() - first);
    std::vector<std::uint8_t> page(kPageSize, 0);
    Put32(page.data(), start);
    for (std::size_t i = 0; i < count; ++i) Put32(page.data() + 4 * (i + 1), ends[first + i]);
    constexpr std::size_t kPapxOffset = 506;
    const std::uint8_t papx[4] = {0x00, 0x01, 0x00, 0x00};  // cb 0, cb' 1, istd 0
    std::memcpy(page.data() + kPapxOffset, papx, sizeof papx);
    std::size_t bx = 4 * (count + 1);
    for (std::size_t i = 0; i < count; ++i) page[bx + 13 * i] = kPapxOffset / 2;
    page[kPageSize - 1] = static_cast<std::uint8_t>(count);
    std::uint32_t pn = static_cast<std::uint32_t>(wordDocument_->Tell() / kPageSize);
    wordDocument_->Write(page.data(), page.size());
    std::uint32_t end = ends[first + count - 1];
    papxPages_.push_back({start, end, pn});
    start = end;
  }
  PadTo(wordDocument_, kPageSize);
}

void DocWriter::WriteSections() {
  for (const Section& s : sections_) {
    sectionFcs_.push_back(static_cast<std::uint32_t>(wordDocument_->Tell()));
    std::vector<std::uint8_t> b;
    Append16(b, static_cast<std::uint16_t>(s.sprms.size()));
    b.insert(b.end(), s.sprms.begin(), s.sprms.end());
    wordDocument_->Write(b.data(), b.size());
  }
}

void DocWriter::WritePlcfSed() {
  std::uint32_t fc = static_cast<std::uint32_t>(table_->Tell());
  std::vector<std::uint8_t> b;
  if (!sections_.empty()) {
    for (const Section& s : sections_) Append32(b, static_cast<std::uint32_t>(s.cpStart));
    Append32(b, static_cast<std::uint32_t>(text_.size()));
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      Append16(b, 5);  // fn
      Append32(b, sectionFcs_[i]);
      Append16(b, 0);  // fnMpr
      Append32(b, 0xFFFFFFFF);
    }
  }
  table_->Write(b.data(), b.size());
  SetFibPair(kFibPlcfSed, fc, static_cast<std::uint32_t>(b.size()));
}

void DocWriter::WriteBinTables() {
  for (auto [pair, pages] : {std::pair{kFibPlcfBteChpx, &chpxPages_}, std::pair{kFibPlcfBtePapx, &papxPages_}}) {
    std::uint32_t fc = static_cast<std::uint32_t>(table_->Tell());
    std::vector<std::uint8_t> b;
    if (!pages->empty()) {
      for (const BinTableEntry& e : *pages) Append32(b, e.fcFirst);
      Append32(b, pages->back().fcLim);
      for (const BinTableEntry& e : *pages) Append32(b, e.pn);
    }
    table_->Write(b.data(), b.size());
    SetFibPair(pair, fc, static_cast<std::uint32_t>(b.size()));
  }
}

void DocWriter::WriteClx() {
  // One piece: CP 0 maps to the text FC, two bytes per character.
  std::vector<std::uint8_t> b;
  b.push_back(2);  // clxt: Pcdt
  Append32(b, 16);
  Append32(b, 0);
  Append32(b, static_cast<std::uint32_t>(text_.size()));
  Append16(b, 0x0050);
  Append32(b, textFc_);  // bit 30 clear: UTF-16 text
  Append16(b, 0);        // prm
  std::uint32_t fc = static_cast<std::uint32_t>(table_->Tell());
  table_->Write(b.data(), b.size());
  SetFibPair(kFibClx, fc, static_cast<std::uint32_t>(b.size()));
}

void DocWriter::WriteFontTable() {
  std::vector<std::uint8_t> b;
  Append16(b, static_cast<std::uint16_t>(fonts_.size()));
  Append16(b, 0);  // cbExtra
  for (const auto& ffn : fonts_) b.insert(b.end(), ffn.begin(), ffn.end());
  std::uint32_t fc = static_cast<std::uint32_t>(table_->Tell());
  table_->Write(b.data(), b.size());
  SetFibPair(kFibSttbfFfn, fc, static_cast<std::uint32_t>(b.size()));
}

// Text, paragraphs and character formats are collected by the text stories.
void DocWriter::SetCharFormat(MSWordCharFormat*) {}
bool DocWriter::BeginParagraph(const MSWordParaFormat* format) {
  if (!format || format->direction < 0 || format->direction > 2) return false;
  // The box must lie at least partly on the page.
  if (format->right < 0 || format->bottom < 0 || format->left > pageWidth_ || format->top > pageHeight_)
    return false;
  return true;
}
int DocWriter::WriteText(const char16_t*) { return 0; }
void DocWriter::EndParagraph(bool) {}
