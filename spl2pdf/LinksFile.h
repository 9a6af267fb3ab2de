// The links file that carries a Word document's hyperlinks past printing:
// a uint32 record count, then that many DOC_HYPERLINK_INFO records, all
// little-endian, no header, no checksum. The application writes it before it
// prints a copy whose link texts are drawn in marker colours; the spool
// converter reads it to put the links back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spl2pdf {

// One marked piece of link text (3024 bytes, no padding). The strings are
// NUL-terminated narrow strings in the system code page; readers stop at the
// first NUL.
struct DOC_HYPERLINK_INFO {
  char text[1000];                    // the link's display text
  char address[1000];                 // its address; empty for a link into the same document
  char subAddress[1000];              // its name; for a link into the document, the target bookmark
  std::uint32_t originalColor;        // COLORREF of the text before marking
  std::uint32_t markerColor;          // COLORREF given to the text: the record's key
  std::uint32_t internal;             // 1: the link goes to a bookmark of the document
  std::uint32_t pending;              // not used by the converter
  std::uint32_t targetOriginalColor;  // the bookmark's first character before marking (internal only)
  std::uint32_t targetMarkerColor;    // the colour given to it: a second key (internal only)
};

inline constexpr std::size_t kHyperlinkInfoSize = 3024;
static_assert(sizeof(DOC_HYPERLINK_INFO) == kHyperlinkInfoSize);
static_assert(offsetof(DOC_HYPERLINK_INFO, originalColor) == 3000);
static_assert(offsetof(DOC_HYPERLINK_INFO, targetMarkerColor) == 3020);

// Reads a links file. A count larger than the records the file holds reads
// the records there are; every string is cut so that it ends within its
// field. Empty when the file cannot be opened or holds no record.
std::vector<DOC_HYPERLINK_INFO> ReadLinksFile(const std::string& path);

// Writes the count and the records in order; false when the file cannot be
// written in full.
bool WriteLinksFile(const std::string& path, const std::vector<DOC_HYPERLINK_INFO>& links);

}  // namespace spl2pdf
