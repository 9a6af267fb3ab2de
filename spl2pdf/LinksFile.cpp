/*
 * Converts hyperlink records between memory and a flat file that has the struct's own layout,
 * field offset for field offset. Reading limits the stated count by the file's size, loads the
 * records as one block and unpacks them one by one. Writing builds the complete file image in
 * memory first and puts it out with a single call.
 */
#include "spl2pdf/LinksFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "spl2pdf/EmfRecords.h"

namespace spl2pdf {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The last byte is overwritten whatever it held: a field filled with 1000 characters loses its
// final one, and later string reads still end inside it.
void CopyString(char (&field)[1000], const std::uint8_t* from) {
  std::memcpy(field, from, sizeof field);
  field[sizeof field - 1] = '\0';
}

// Lowest byte first whatever the host's byte order: 0x00000102 becomes 02 01 00 00.
void PutU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<DOC_HYPERLINK_INFO> ReadLinksFile(const std::string& path) {
  std::vector<DOC_HYPERLINK_INFO> links;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return links;
  std::uint8_t head[4];
  if (std::fread(head, 1, 4, f.get()) != 4) return links;
  const std::uint32_t count = ReadU32(head, 0);
  // The count is believed only as far as the file holds records.
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return links;
  const long size = std::ftell(f.get());
  // ftell gives -1 on failure, and a size below 4 would wrap to a huge number in the unsigned
  // division below.
  if (size < 4 || std::fseek(f.get(), 4, SEEK_SET) != 0) return links;
  // The division drops a partial record at the end: 6100 bytes hold (6100 - 4) / 3024 = 2 records,
  // so a count of 5 is cut to 2.
  const std::size_t present = static_cast<std::size_t>(size - 4) / kHyperlinkInfoSize;
  const std::size_t n = std::min<std::size_t>(count, present);
  std::vector<std::uint8_t> bytes(n * kHyperlinkInfoSize);
  // A short read yields an empty list, not the records read so far.
  if (n == 0 || std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return links;
  links.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* r = bytes.data() + i * kHyperlinkInfoSize;
    const std::span<const std::uint8_t> rec(r, kHyperlinkInfoSize);
    DOC_HYPERLINK_INFO& l = links[i];
    CopyString(l.text, r);
    CopyString(l.address, r + 1000);
    CopyString(l.subAddress, r + 2000);
    l.originalColor = ReadU32(rec, 3000);
    l.markerColor = ReadU32(rec, 3004);
    l.internal = ReadU32(rec, 3008);
    l.pending = ReadU32(rec, 3012);
    l.targetOriginalColor = ReadU32(rec, 3016);
    l.targetMarkerColor = ReadU32(rec, 3020);
  }
  return links;
}

bool WriteLinksFile(const std::string& path, const std::vector<DOC_HYPERLINK_INFO>& links) {
  std::vector<std::uint8_t> bytes(4 + links.size() * kHyperlinkInfoSize);
  PutU32(bytes.data(), static_cast<std::uint32_t>(links.size()));
  for (std::size_t i = 0; i < links.size(); ++i) {
    std::uint8_t* r = bytes.data() + 4 + i * kHyperlinkInfoSize;
    const DOC_HYPERLINK_INFO& l = links[i];
    std::memcpy(r, l.text, 1000);
    std::memcpy(r + 1000, l.address, 1000);
    std::memcpy(r + 2000, l.subAddress, 1000);
    const std::uint32_t words[] = {l.originalColor, l.markerColor,         l.internal,
                                   l.pending,       l.targetOriginalColor, l.targetMarkerColor};
    for (int w = 0; w < 6; ++w) PutU32(r + 3000 + 4 * w, words[w]);
  }
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  // fclose writes out what is still buffered, so its result counts too. It stands before ok so
  // that the file is closed even after a short write, and release() keeps FileCloser from closing
  // it again.
  return std::fclose(f.release()) == 0 && ok;
}

}  // namespace spl2pdf
