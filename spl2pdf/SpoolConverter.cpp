/*
 * Converts a spool file in two walks over its records, each an 8-byte head of type and data size
 * followed by the data. The first walk counts pages and keeps a resolution; the second sizes each
 * page and plays it into a PDFPrinter, and the document is saved at the end. Both walks seek to
 * the next record from the start of the current one, so it does not matter how much of a record
 * was read. CreatePdfFromSpool only adds the failure message around ConvertSpoolFile.
 */
#include "spl2pdf/SpoolConverter.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "spl2pdf/EmfRecords.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/PrintPdfSettings.h"

namespace spl2pdf {

namespace {

// DEVMODEW fields the converter reads, by byte offset.
constexpr std::size_t kDevmodeReadSize = 220;
constexpr std::size_t kDmSize = 68;
constexpr std::size_t kDmPrintQuality = 90;
constexpr std::size_t kDmYResolution = 96;

// The smallest header record that holds the document-name offset.
constexpr std::uint32_t kMinSpoolHeaderSize = 12;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

long FileSize(std::FILE* f) {
  const long here = std::ftell(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return size;
}

bool ReadRecordHead(std::FILE* f, std::uint32_t& type, std::uint32_t& size) {
  std::uint8_t head[8];
  if (std::fread(head, 1, 8, f) != 8) return false;
  type = ReadU32(head, 0);
  size = ReadU32(head, 4);
  return true;
}

// The document name's file part, prefixed with a byte-order mark; empty
// when the header holds no name.
std::u16string DocumentName(const std::vector<std::uint8_t>& header) {
  // ConvertSpoolFile admits no header under 12 bytes, so the four bytes at 8 exist.
  const std::uint32_t offset = ReadU32(header, 8);
  if (offset < 16 || offset >= header.size()) return {};
  std::u16string name;
  // Stops at a zero character or the header's end, whichever comes first; an odd last byte is left
  // out.
  for (std::size_t at = offset; at + 1 < header.size(); at += 2) {
    const char16_t c = static_cast<char16_t>(ReadU16(header, at));
    if (c == 0) break;
    name += c;
  }
  const std::size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  return u"\xFEFF" + name;
}

std::atomic<bool> pagePause{true};

void AppLog(SpoolReceiver* receiver, const char* line) {
  if (receiver) receiver->WriteAppLog(line);
}

}  // namespace

void SetConversionPagePause(bool on) { pagePause = on; }

bool ReadSpoolPageSize(std::FILE* spool, int xDpi, int* width, int* height, int yDpi) {
  std::uint8_t buf[kEmfHeaderPrefixSize];
  if (std::fread(buf, 1, sizeof buf, spool) != sizeof buf) return false;
  const EmfHeader h = EmfHeader::Parse(buf);
  if (h.type != EMR_HEADER) return false;
  // The negated test also turns NaN into 0, which the area check below rejects; large values are
  // held at the int maximum.
  auto toFixed = [](double v) -> std::int64_t {
    if (!(v > 0)) return 0;
    return v >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<std::int64_t>(v);
  };
  // The frame is in hundredths of a millimetre: a right edge of 21000 is 210 mm, about 595.28
  // points, or 39011981 in 16.16.
  std::int64_t w = toFixed(h.frame.right / 100.0 / 25.4 * 72 * 65536);
  std::int64_t ht = toFixed(h.frame.bottom / 100.0 / 25.4 * 72 * 65536);
  if (xDpi != 0 && yDpi != 0) {
    const std::int64_t devW = MulDiv(h.device.cx, 2540, xDpi);
    const std::int64_t devH = MulDiv(h.device.cy, 2540, yDpi);
    // If the device's pixel size at this resolution agrees with the frame to within 1 mm, the page
    // takes the pixel size instead. 4960 pixels at 600 dpi are 20997 against a frame of 21000, so
    // the width becomes 4960 * 72 * 65536 / 600, or 595.2 points.
    if (std::llabs(devW - h.frame.right) < 100 && std::llabs(devH - h.frame.bottom) < 100) {
      w = MulDiv(h.device.cx, 4718592, xDpi);
      ht = MulDiv(h.device.cy, 4718592, yDpi);
    }
  }
  // A page without area cannot become a PDF page.
  if (w <= 0 || ht <= 0) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(ht);
  return true;
}

bool ConvertSpoolFile(const char* outputPdf, const PrintPdfSettings* settings, const char* spoolPath,
                      const char* linksPath, SpoolReceiver* receiver) {
  File spool(spoolPath ? std::fopen(spoolPath, "rb") : nullptr);
  if (!spool) {
    AppLog(receiver, "Could not open spool file");
    return false;
  }
  std::FILE* f = spool.get();
  const long fileSize = FileSize(f);

  auto printer = std::make_unique<PDFPrinter>();
  printer->SetPagePause(pagePause);
  if (linksPath) {
    // The links file is consumed by the conversion whatever it holds.
    printer->LoadLinksFile(linksPath);
    std::remove(linksPath);
  }

  std::uint32_t version = 0, headerSize = 0;
  if (!ReadRecordHead(f, version, headerSize) || headerSize == 0 || headerSize < kMinSpoolHeaderSize) {
    AppLog(receiver, "Could not read SplHeader");
    return false;
  }
  // The header's size is checked against the file before it is allocated.
  if (fileSize < 0 || headerSize > static_cast<unsigned long>(fileSize)) {
    AppLog(receiver, "Could not read pSplHeader");
    return false;
  }
  std::vector<std::uint8_t> header(headerSize);
  // The first eight bytes were already read as a record head; they are put back in little-endian
  // order because the name offset counts from the header's start.
  header[0] = static_cast<std::uint8_t>(version);
  header[1] = static_cast<std::uint8_t>(version >> 8);
  header[2] = static_cast<std::uint8_t>(version >> 16);
  header[3] = static_cast<std::uint8_t>(version >> 24);
  header[4] = static_cast<std::uint8_t>(headerSize);
  header[5] = static_cast<std::uint8_t>(headerSize >> 8);
  header[6] = static_cast<std::uint8_t>(headerSize >> 16);
  header[7] = static_cast<std::uint8_t>(headerSize >> 24);
  if (std::fread(header.data() + 8, 1, headerSize - 8, f) != headerSize - 8) {
    AppLog(receiver, "Could not read pSplHeader");
    return false;
  }
  const std::u16string creator = DocumentName(header);

  if (!printer->CreateDocument()) {
    AppLog(receiver, "CreateDocument failed");
    return false;
  }

  // Pass 1: the page total and the resolution of the last DEVMODE.
  const long first = static_cast<long>(headerSize);
  int total = 0, xDpi = 0, yDpi = 0;
  std::fseek(f, first, SEEK_SET);
  for (;;) {
    const long start = std::ftell(f);
    std::uint32_t type, size;
    if (start < 0 || !ReadRecordHead(f, type, size)) break;
    if (type == kEmriMetafileData) {
      ++total;
    } else if (type == kEmriDevmode) {
      std::uint8_t dm[kDevmodeReadSize] = {};
      const std::size_t n = std::fread(dm, 1, std::min<std::size_t>(size, sizeof dm), f);
      const std::span<const std::uint8_t> devmode(dm, n);
      const std::int16_t yRes = ReadI16(devmode, kDmYResolution);
      // A DEVMODE that is too short or has no positive vertical resolution resets both values, and
      // ReadSpoolPageSize then uses the frame alone. The last DEVMODE decides for all pages, those
      // before it included.
      if (ReadU16(devmode, kDmSize) >= kDevmodeReadSize && yRes > 0) {
        xDpi = ReadI16(devmode, kDmPrintQuality);
        yDpi = yRes;
      } else {
        xDpi = yDpi = 0;
      }
    }
    // Seeking past the end succeeds; the next record head then fails to read and ends the loop.
    if (std::fseek(f, start + 8 + static_cast<long>(size), SEEK_SET) != 0) break;
  }

  // Pass 2: the pages.
  int pageNo = 0;
  std::fseek(f, first, SEEK_SET);
  for (;;) {
    const long start = std::ftell(f);
    std::uint32_t type, size;
    if (start < 0 || !ReadRecordHead(f, type, size)) break;
    const long next = start + 8 + static_cast<long>(size);
    if (type == kEmriMetafileData) {
      // Counted even when the page is then skipped, so that page numbers keep in step with total.
      ++pageNo;
      int width = 0, height = 0;
      if (ReadSpoolPageSize(f, xDpi, &width, &height, yDpi) && printer->BeginPage(width, height)) {
        // ReadSpoolPageSize consumed part of the EMF header, and playing has to begin at the first
        // record.
        std::fseek(f, start + 8, SEEK_SET);
        if (receiver && receiver->IsCancelled()) return false;
        if (receiver) receiver->OnSaveProgress(pageNo, total);
        // In a cut-off file the record may claim to reach past the end, so the limit is the file
        // size.
        printer->PlayRecords(f, std::min(next, fileSize));
        printer->EndPage();
      }
    }
    if (std::fseek(f, next, SEEK_SET) != 0) break;
  }

  const bool ok = printer->SaveDocument(outputPdf, settings, creator.empty() ? nullptr : creator.c_str());
  printer->CloseDocument();
  return ok;
}

bool CreatePdfFromSpool(const char* spoolPath, const char* outputPdf, const PrintPdfSettings* settings,
                        const char* linksPath, SpoolReceiver* receiver) {
  // The writing library needs no per-thread start.
  const bool ok = ConvertSpoolFile(outputPdf, settings, spoolPath, linksPath, receiver);
  if (!ok && receiver) receiver->ShowMessage("Failed to create pdf.");
  return ok;
}

}  // namespace spl2pdf
