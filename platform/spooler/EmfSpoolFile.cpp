/*
 * Writes a print job's spool file: a header with the document name, an optional device mode
 * record, then one record with the metafile of each page. RecordPdfAsSpoolFile drives the whole
 * job, playing every page of a PDF into an EmfPageWriter and adding the result to the spool. Write
 * errors collect in ok_, so Create, AddPage and Close each report whether all has gone well so
 * far.
 */
#include "platform/spooler/EmfSpoolFile.h"

#include <filesystem>
#include <system_error>

#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/PagePlayer.h"
#include "platform/spooler/EmfPageWriter.h"
#include "platform/win/Unicode.h"

namespace spooler {
namespace {

// Lowest byte first whatever the host's byte order: 0x1234 is stored as 34 12 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::unique_ptr<EmfSpoolFile> EmfSpoolFile::Create(const std::string& path, const std::string& documentName,
                                                   const std::vector<std::uint8_t>& devMode) {
  std::unique_ptr<EmfSpoolFile> spool(new EmfSpoolFile);
  spool->file_ = std::fopen(path.c_str(), "wb");
  if (spool->file_ == nullptr) return nullptr;
  // Header: version, size, offset of the document name, offset of the
  // output name (none), then the name with its terminator, padded to 4.
  std::vector<std::uint8_t> header;
  PutU32(header, kEmfSpoolVersion);
  // A placeholder for the header size, filled in at bytes 4 to 7 once the name and padding are
  // known.
  PutU32(header, 0);
  // The name starts right after the four 4-byte fields.
  PutU32(header, 16);
  PutU32(header, 0);
  for (char16_t c : win::Utf8ToUtf16(documentName)) {
    header.push_back(static_cast<std::uint8_t>(c));
    header.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  header.push_back(0);
  header.push_back(0);
  while (header.size() % 4 != 0) header.push_back(0);
  // For the name "ab" this is 16 + 4 + 2 = 22, padded to 24.
  const std::uint32_t size = static_cast<std::uint32_t>(header.size());
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  spool->ok_ = std::fwrite(header.data(), 1, header.size(), spool->file_) == header.size();
  if (!devMode.empty()) {
    // Padded so that the record after it starts on a multiple of 4.
    std::vector<std::uint8_t> padded = devMode;
    while (padded.size() % 4 != 0) padded.push_back(0);
    spool->Record(kEmriDevmode, padded);
  }
  if (!spool->ok_) return nullptr;
  return spool;
}

EmfSpoolFile::~EmfSpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool EmfSpoolFile::Record(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> head;
  PutU32(head, type);
  PutU32(head, static_cast<std::uint32_t>(data.size()));
  // After one failed write the && chain skips all later ones, so nothing is added behind a broken
  // record.
  ok_ = ok_ && std::fwrite(head.data(), 1, head.size(), file_) == head.size() &&
        std::fwrite(data.data(), 1, data.size(), file_) == data.size();
  return ok_;
}

bool EmfSpoolFile::AddPage(const std::vector<std::uint8_t>& emf) {
  // An empty page means that the writer failed. Clearing ok_ makes Close fail as well.
  if (emf.empty() || emf.size() > 0xFFFFFFF0u) return ok_ = false;
  ++pages_;
  return Record(kEmriMetafileData, emf);
}

bool EmfSpoolFile::Close() {
  if (file_ == nullptr) return ok_;
  // Buffered data may fail to reach the disk only here. The calls stand before ok_ so that they
  // run even after an earlier error.
  ok_ = std::fflush(file_) == 0 && ok_;
  ok_ = std::fclose(file_) == 0 && ok_;
  file_ = nullptr;
  return ok_;
}

bool RecordPdfAsSpoolFile(const std::string& pdfPath, const std::string& documentName,
                          const std::vector<std::uint8_t>& devMode, const std::string& spoolPath,
                          std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    std::error_code ignored;
    std::filesystem::remove(spoolPath, ignored);
    return false;
  };
  std::unique_ptr<pdfl::Document> doc;
  try {
    doc = pdfl::Document::Open(pdfPath);
  } catch (const pdfl::Error& e) {
    return fail(std::string("the printed document cannot be read: ") + e.what());
  }
  // Checked before Create, so a document without pages makes no spool file.
  if (!doc || doc->PageCount() < 1) return fail("the printed document has no pages");
  auto spool = EmfSpoolFile::Create(spoolPath, documentName, devMode);
  if (!spool) return fail("the spool file " + spoolPath + " cannot be written");
  EmfPageWriter writer(spoolPath + ".page");
  pdfl::PlayOptions options;
  for (std::int32_t page = 0; page < doc->PageCount(); ++page) {
    // Pages count from 0 here and from 1 in the messages.
    if (!pdfl::PlayPage(*doc, page, options, writer)) return fail("page " + std::to_string(page + 1) + " cannot be played");
    if (!spool->AddPage(writer.TakePage())) return fail("page " + std::to_string(page + 1) + " cannot be recorded");
  }
  // Closed explicitly because the destructor drops the result of fclose.
  if (!spool->Close()) return fail("the spool file " + spoolPath + " cannot be written");
  return true;
}

}  // namespace spooler
