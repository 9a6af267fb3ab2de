/*
 * Manages the life of one open PDF: opening it with password prompts, reading its information
 * strings, and returning to the closed state. Open begins with Close, then lets the library call
 * back into Authorize if the file is encrypted, and reads the strings once the file is open. Close
 * is also what the destructor runs, and it works on a document that was never opened. The free
 * functions supply text conversion, file naming and stream reading and touch no document state.
 */
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/pdfl/Stream.h"

namespace {

// Windows-1252 bytes 0x80..0x9F and the characters they stand for (0 where
// the code page leaves a byte undefined).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The Windows-1252 byte for a character, or nullopt.
std::optional<char> ToCp1252(char32_t c) {
  // Codes U+0080 to U+009F are left out: as characters they are control codes, while the same
  // bytes in Windows-1252 mean the characters of the table. U+2122, at index 25, becomes byte
  // 0x99.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::string InfoValueToAnsi(const std::string& raw) {
  if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0xFE || static_cast<unsigned char>(raw[1]) != 0xFF) {
    return raw;
  }
  std::string out;
  const size_t end = raw.size() - (raw.size() % 2);  // an odd last byte is dropped
  for (size_t i = 2; i < end; i += 2) {
    char32_t c = (static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]);
    // Needs a whole second unit before end. A high surrogate without its partner stays as it is,
    // finds no byte and becomes '?'.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < end) {
      const char32_t low = (static_cast<unsigned char>(raw[i + 2]) << 8) | static_cast<unsigned char>(raw[i + 3]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Skipping the second unit makes
        // the pair yield one '?' instead of two.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    out += ToCp1252(c).value_or('?');
  }
  return out;
}

std::string FileStemOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched after the folder is cut off, so a dot in a folder name does not count. "a.tar.pdf"
  // gives "a.tar", and ".pdf" gives an empty stem.
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

int32_t ReadStreamFully(pdfl::Stream* stream, std::span<uint8_t> buffer) {
  if (!stream) return 0;
  // The count is an int32; a longer stream is read no further.
  constexpr size_t kMaxStreamBytes = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  constexpr size_t kPiece = 4096;
  uint8_t piece[kPiece];
  size_t total = 0;
  while (total < kMaxStreamBytes) {
    // Limiting the last piece keeps total within int32, so the cast at the end can't overflow.
    const size_t n = stream->Read(piece, std::min(kPiece, kMaxStreamBytes - total));
    if (n == 0) break;
    // Reading goes on past a full buffer because the result is the stream's length, not the number
    // of bytes copied. With a 5000-byte buffer, a second full piece copies only 904 bytes.
    if (total < buffer.size()) {
      std::copy_n(piece, std::min(n, buffer.size() - total), buffer.begin() + static_cast<std::ptrdiff_t>(total));
    }
    total += n;
  }
  stream->Close();
  return static_cast<int32_t>(total);
}

PDFDocument::PDFDocument() {
  fonts.fontFiles = &fontFiles;
  ResetCounters();
}

PDFDocument::~PDFDocument() { Close(); }

bool PDFDocument::GetOCRPaths(std::u16string& /*dataFolder*/, std::u16string& /*libraryPath*/) { return false; }

bool PDFDocument::Open(const std::string& path, void* owner) {
  Close();
  // Set before the library opens the file, because Authorize passes it to the password callback.
  inputPath = path;
  // Close leaves the last error alone, so that it can still be asked for after a failure; a new
  // attempt has to drop it here.
  openError_.reset();
  openPassword_.clear();
  fonts.fontFiles = &fontFiles;
  try {
    pdDoc = pdfl::Document::Open(
        inputPath, [this](pdfl::Document& doc) { return Authorize(doc); }, pdfl::OpenOptions{.allowRepair = true});
    pageCount = pdDoc->PageCount();
  } catch (const pdfl::Error& e) {
    openError_ = e;
    // The document may already exist at this point, since PageCount can fail after a successful
    // open.
    pdDoc.reset();
    pageCount = -1;
    inputPath.clear();
    return false;
  }
  ownerWindow = owner;
  ReadInformation();
  fileStem = FileStemOf(inputPath);
  return true;
}

// A false from the callback is a cancel and ends the prompting at once, without the closing error
// call. A refused password starts another round with an empty string, and a library error gives up
// immediately. Only after kMaxPasswordPrompts refusals is the callback told of the failure.
bool PDFDocument::Authorize(pdfl::Document& doc) {
  if (!passwordCallback) return false;
  for (int refusals = 0; refusals < kMaxPasswordPrompts; ++refusals) {
    std::string password;
    if (!passwordCallback(password, inputPath, passwordUser)) return false;
    try {
      if (doc.PermRequest(pdfl::Permission::kOpen, password)) {
        openPassword_ = password;
        return true;
      }
    } catch (const pdfl::Error&) {
      return false;
    }
  }
  std::string error(kPasswordError);
  passwordCallback(error, inputPath, passwordUser);
  return false;
}

void PDFDocument::ReadInformation() {
  struct Entry {
    const char* key;
    // A pointer to member lets one loop fill every string; a further field needs a row here and a
    // place in the reset list of Close.
    std::optional<std::string> PDFDocument::*member;
  };
  static constexpr Entry kEntries[] = {
      {"Title", &PDFDocument::title},       {"Author", &PDFDocument::author},
      {"Subject", &PDFDocument::subject},   {"Keywords", &PDFDocument::keywords},
      {"Creator", &PDFDocument::creator},   {"Producer", &PDFDocument::producer},
      {"CreationDate", &PDFDocument::creationDate}, {"ModDate", &PDFDocument::modDate},
  };
  for (const Entry& e : kEntries) {
    std::optional<std::string> raw = pdDoc->InfoValue(e.key);
    // An empty value counts as absent.
    if (raw && !raw->empty()) this->*e.member = InfoValueToAnsi(*raw);
    else (this->*e.member).reset();
  }
}

// Options and callbacks are not touched, so those set before Open remain in force for it and for
// later files.
void PDFDocument::Close() {
  if (pdDoc) {
    pdDoc->Close();
    pdDoc.reset();
  }
  pageCount = -1;
  // Page objects go first: they hold counted references to the clips and images released further
  // down.
  pageDomain.Clear();
  clipDomain.Clear();
  // Fonts go after the page objects that point at them.
  fonts.RemoveAll();
  fontFiles.RemoveAll();
  images.clear();
  inputPath.clear();
  fileStem.clear();
  for (auto* s : {&title, &author, &subject, &keywords, &creator, &producer, &creationDate, &modDate}) s->reset();
  ownerWindow = nullptr;
  openPassword_.clear();
  nameTreeDests_.reset();
  nameTreeComplete_ = false;
  outputComplete = true;
  ResetCounters();
  continuousFlow = false;
  flowOffset = 0;
  colorTransforms.Clear();
}

void PDFDocument::ResetCounters() {
  scannedPages = 0;
  markedScannedPages = 0;
  emptyPages = 0;
}

// True means carry on. While the OCR plug-in renders, reports are swallowed, so the callback can't
// cancel through this call.
bool PDFDocument::ReportProgress(int32_t done, int32_t total, int32_t ocr) {
  if (ocrDepth > 0 || !progressCallback) return true;
  return progressCallback(progressUser, done, total, ocr);
}
