// The hyperlink maps of a spool conversion: the links file's records by
// marker colour, where bookmarks' texts were drawn, and the link annotations
// still waiting for their destination.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "spl2pdf/LinksFile.h"

namespace spl2pdf {

// A text's box in PDF page space, 16.16 fixed-point points.
struct LinkBox {
  std::int32_t left = 0, bottom = 0, right = 0, top = 0;
};

// Hyperlinks restored from the links file, keyed by marker colour.
using LinkMap = std::map<std::uint32_t, DOC_HYPERLINK_INFO>;
// Where a bookmark's text was first drawn: page index and 16.16 points.
struct LinkTarget {
  int page = -1;
  std::int32_t left = 0, top = 0;
};
using LinkTargetMap = std::map<std::uint32_t, LinkTarget>;
// Link annotations (ids of the PDF writer) made before their target was drawn.
using PendingLinkMap = std::map<std::uint32_t, std::vector<int>>;

}  // namespace spl2pdf
