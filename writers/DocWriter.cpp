#include "writers/DocWriter.h"

#include <chrono>
#include <cstring>

#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySet.h"
#include "writers/DocWriterFormat.h"
#include "writers/OfficePropertySets.h"
#include "writers/Windows1252.h"

using namespace docformat;

namespace {

// "\1CompObj": version, byte order, format version, reserved; the class id
// of a Word document; user type, clipboard format and program id (each with a
// 32-bit length that counts its terminating zero); the Unicode marker and
// three empty Unicode strings.
std::vector<std::uint8_t> CompObjBlock() {
  std::vector<std::uint8_t> b = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x46};
  for (const char* s : {"Microsoft Word Document", "MSWordDoc", "Word.Document.8"}) {
    std::size_t n = std::strlen(s) + 1;
    Append32(b, static_cast<std::uint32_t>(n));
    b.insert(b.end(), s, s + n);
  }
  b.insert(b.end(), {0xF4, 0x39, 0xB2, 0x71});
  b.insert(b.end(), 12, 0);
  return b;
}

// Appends a style name: its length, the UTF-16 characters and a zero.
void AppendStyleName(std::vector<std::uint8_t>& b, std::u16string_view name) {
  Append16(b, static_cast<std::uint16_t>(name.size()));
  for (char16_t c : name) Append16(b, c);
  Append16(b, 0);
}

// The style sheet: "Normal" (istd 0) and "Default Paragraph Font" (istd 10),
// the other 13 slots empty. Each STD is its 10-byte base, its name and its
// UPXs, all of even length, so no padding follows: 48 and 60 bytes, 158 in
// all.
std::vector<std::uint8_t> StyleSheet() {
  std::vector<std::uint8_t> b;
  Append16(b, 18);  // lcbStshi
  for (std::uint16_t w : {15, 10, 0x0001, 91, 15, 2, 0, 0, 0}) Append16(b, w);

  std::vector<std::uint8_t> normal;
  for (std::uint16_t w : {0x4000, 0xFFF1, 0x0002, 48, 0x140C}) Append16(normal, w);
  AppendStyleName(normal, u"Normal");
  for (std::uint16_t w : {2, 0}) Append16(normal, w);  // paragraph UPX: istd 0, no sprms
  Append16(normal, 16);                                  // character UPX: four language sprms
  for (std::uint16_t w : {0x485F, 0x0401, 0x486D, 0x0409, 0x4873, 0x0409, 0x4874, 0x0409}) Append16(normal, w);

  std::vector<std::uint8_t> defaultFont;
  for (std::uint16_t w : {0x4041, 0xFFF2, 0x00A1, 60, 0x0D0C}) Append16(defaultFont, w);
  AppendStyleName(defaultFont, u"Default Paragraph Font");
  Append16(defaultFont, 0);  // empty character UPX

  auto addStyle = [&](const std::vector<std::uint8_t>& std) {
    Append16(b, static_cast<std::uint16_t>(std.size()));
    b.insert(b.end(), std.begin(), std.end());
  };
  addStyle(normal);
  for (int i = 1; i <= 9; ++i) Append16(b, 0);
  addStyle(defaultFont);
  for (int i = 11; i <= 14; ++i) Append16(b, 0);
  return b;
}

std::uint64_t Now() { return storage::DocumentFileTime(); }

}  // namespace

DocWriter::DocWriter() { ResetFib(); }

DocWriter::~DocWriter() { Close(); }

void DocWriter::SetFib16(std::size_t offset, std::uint16_t value) { Put16(fib_.data() + offset, value); }
void DocWriter::SetFib32(std::size_t offset, std::uint32_t value) { Put32(fib_.data() + offset, value); }
void DocWriter::SetFibPair(FibPair pair, std::uint32_t fc, std::uint32_t lcb) {
  SetFib32(pair, fc);
  SetFib32(pair + 4u, lcb);
}

void DocWriter::ResetFib() {
  fib_.fill(0);
  SetFib16(0x00, 0xA5EC);  // wIdent
  SetFib16(0x02, 193);     // nFib
  SetFib16(0x04, 0x0047);
  SetFib16(0x06, 0x0409);  // lid
  SetFib16(0x0A, 0x1200);  // fWhichTblStm ("1Table"), fExtChar
  SetFib16(0x0C, 191);     // nFibBack
  fib_[0x13] = 0x10;
  SetFib32(0x18, static_cast<std::uint32_t>(kFibBlockSize));  // the text begins at byte 1024
  SetFib16(0x20, 14);      // csw
  SetFib16(0x22, 0x6A62);
  SetFib16(0x24, 0x6A62);
  SetFib16(0x26, 0xD98E);
  SetFib16(0x28, 0xD98E);
  SetFib16(0x3C, 0x0409);  // lidFE
  SetFib16(0x3E, 22);      // cslw
  SetFib32(0x44, 0x0001B3EC);
  SetFib32(0x48, 0x0001B3EC);
  SetFib32(0x6C, 0x000FFFFF);
  SetFib32(0x78, 0x000FFFFF);
  SetFib32(0x84, 0x000FFFFF);
  SetFib16(0x98, 93);      // cbRgFcLcb
  std::uint64_t now = Now();
  SetFib32(0x352, static_cast<std::uint32_t>(now));
  SetFib32(0x356, static_cast<std::uint32_t>(now >> 32));
}

void DocWriter::WriteFib() {
  std::vector<std::uint8_t> block(kFibBlockSize, 0);
  std::memcpy(block.data(), fib_.data(), fib_.size());
  wordDocument_->Seek(0);
  wordDocument_->Write(block.data(), block.size());
}

bool DocWriter::Open(const std::string& path) {
  Close();
  auto file = storage::CompoundFile::Create(path);
  if (!file) return false;
  storage::Storage& root = file->Root();
  compObj_ = root.CreateStream(u"\u0001CompObj");
  table_ = root.CreateStream(u"1Table");
  wordDocument_ = root.CreateStream(u"WordDocument");
  data_ = root.CreateStream(u"Data");
  if (!compObj_ || !table_ || !wordDocument_ || !data_) {
    compObj_ = table_ = wordDocument_ = data_ = nullptr;
    return false;
  }
  file_ = std::move(file);
  auto compObj = CompObjBlock();
  compObj_->Write(compObj.data(), compObj.size());
  created_ = Now();

  auto stsh = StyleSheet();
  table_->Write(stsh.data(), stsh.size());
  SetFibPair(kFibStshfOrig, 0, static_cast<std::uint32_t>(kStyleSheetSize));
  SetFibPair(kFibStshf, 0, static_cast<std::uint32_t>(kStyleSheetSize));
  WriteFib();
  AddFixedFonts();
  return true;
}

void DocWriter::Close() {
  if (file_) {
    WriteDocument();
    // Runs lost in their temporary file would make a damaged document: the
    // target is then left as it was, and the write reported as failed.
    lastWriteOk_ = !stories_.Failed() && !drawings_.Drawing().Failed() && file_->Commit();
  }
  ResetFib();
  ResetState();
}

void DocWriter::ResetState() {
  file_.reset();
  compObj_ = table_ = wordDocument_ = data_ = nullptr;
  title_.reset();
  subject_.reset();
  author_.reset();
  keywords_.reset();
  creator_.reset();
  created_ = 0;
  pageCount_ = 0;
  outputComplete_ = true;
  stories_.Reset();
  inFlowArea_ = textBoxOpen_ = false;
  tables_.Reset();
  // Shape ids and the picture store start again with each document.
  drawings_.Reset();
  textFc_ = textFcEnd_ = 0;
  chpxBinTable_.clear();
  papxBinTable_.clear();
}

namespace {
std::optional<std::string> Copy(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}
}  // namespace

void DocWriter::SetCreator(const char* text) { creator_ = Copy(text); }
void DocWriter::SetKeywords(const char* text) { keywords_ = Copy(text); }
void DocWriter::SetAuthor(const char* text) { author_ = Copy(text); }
void DocWriter::SetSubject(const char* text) { subject_ = Copy(text); }
void DocWriter::SetTitle(const char* text) { title_ = Copy(text); }
bool DocWriter::IsOutputComplete() { return outputComplete_ && drawings_.Drawing().IsComplete(); }

void DocWriter::WriteDocument() {
  // A table or text box left open by a cancel keeps its text; an open row
  // is ended so that the table stays whole.
  tables_.FinishOpenTable(stories_);
  EndTextBox();
  FinishText();
  WriteFormattingPages();
  WriteSections();
  WriteBlips();
  SetFib32(0x40, static_cast<std::uint32_t>(wordDocument_->Size()));  // cbMac

  table_->SeekToEnd();
  WriteTextBoxTables();
  WriteFieldsAndBookmarks();
  WritePlcfSed();
  WriteBinTables();
  WriteDrawingTables();
  WriteClx();
  WriteFontTable();
  WriteDop();
  WriteAssociatedStrings();
  WriteFib();
  if (data_->Size() == 0) file_->Root().Remove(u"Data");
  data_ = nullptr;
  WritePropertySets();
}

void DocWriter::WriteDop() {
  std::vector<std::uint8_t> dop(kDopSize, 0);
  static const std::pair<std::uint16_t, std::uint16_t> kWords[] = {
      {0x000, 0x0022}, {0x002, 0x0004}, {0x004, 0x0800}, {0x006, 0x1888}, {0x008, 0xF000}, {0x00A, 0x02D0},
      {0x00E, 0x0168}, {0x014, 0x641B}, {0x016, 0x86E8}, {0x018, 0x641B}, {0x01A, 0x86E8}, {0x020, 0x0002},
      {0x02A, 0x0003}, {0x02E, 0x0001}, {0x030, 0x0001}, {0x034, 0x0004}, {0x036, 0x0003}, {0x038, 0x0001},
      {0x040, 0x0003}, {0x044, 0x0001}, {0x046, 0x0001}, {0x04A, 0x0001}, {0x052, 0x0321}, {0x054, 0xF000},
      {0x056, 0x0010}, {0x05A, 0x0003}, {0x190, 0x06A5}, {0x192, 0x07C0}, {0x194, 0x0078}, {0x196, 0x0078},
      {0x198, 0x0083}, {0x19A, 0x0012}, {0x1AA, 0x0003}, {0x1AE, 0x0003}, {0x1EE, 0x0002}};
  for (auto [offset, value] : kWords) Put16(dop.data() + offset, value);
  std::uint32_t fc = static_cast<std::uint32_t>(table_->Tell());
  table_->Write(dop.data(), dop.size());
  SetFibPair(kFibDop, fc, static_cast<std::uint32_t>(kDopSize));
}

void DocWriter::WriteAssociatedStrings() {
  // 18 strings; 2 title, 3 subject, 4 keywords, 6 author.
  std::vector<std::uint8_t> b;
  Append16(b, 0xFFFF);
  Append16(b, 18);
  Append16(b, 0);
  for (int i = 0; i < 18; ++i) {
    const std::optional<std::string>* s = i == 2 ? &title_ : i == 3 ? &subject_ : i == 4 ? &keywords_ : i == 6 ? &author_ : nullptr;
    std::u16string text = s && *s ? Windows1252ToUtf16(**s) : std::u16string();
    // The count is 16 bits; longer strings are cut.
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    Append16(b, static_cast<std::uint16_t>(text.size()));
    for (char16_t c : text) Append16(b, c);
  }
  std::uint32_t fc = static_cast<std::uint32_t>(table_->Tell());
  table_->Write(b.data(), b.size());
  SetFibPair(kFibSttbfAssoc, fc, static_cast<std::uint32_t>(b.size()));
}

void DocWriter::WritePropertySets() {
  storage::PropertySet summary = SummaryInformation(
      {.title = title_, .subject = subject_, .author = author_, .keywords = keywords_, .creator = creator_,
       .created = created_});
  summary.SetString(6, "");  // comments
  summary.SetString(7, "");  // template
  summary.SetString(9, "1");  // revision
  summary.SetInt32(14, pageCount_);
  summary.SetInt32(15, 0);  // words
  summary.SetInt32(16, 0);  // characters

  storage::PropertySet docSummary(storage::kFmtidDocSummaryInformation);
  docSummary.SetString(15, "");
  docSummary.SetInt32(5, 0);
  docSummary.SetInt32(6, 0);

  WritePropertySetStreams(file_->Root(), summary, docSummary);
}
