/*
 * Maps glyph names to Unicode by binary search and back by a linear scan, both over one static
 * table sorted by name.
 */
#include "pdfreader/GlyphList.h"

#include <cstring>

int32_t LookupGlyphList(const char* name) {
  if (!name) return -1;
  int lo = 0;
  int hi = glyphlist::kGlyphListRowCount - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    // strcmp compares as unsigned char: the byte-wise order of the table.
    const int cmp = std::strcmp(name, glyphlist::kGlyphListRows[mid].name);
    if (cmp == 0) return glyphlist::kGlyphListRows[mid].values[0];
    if (cmp < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

// The first row in name order wins, and a match on a later value counts too, so LookupGlyphList on
// the result can give another code.
const char* UnicodeToGlyphName(int32_t unicode) {
  for (int i = 0; i < glyphlist::kGlyphListRowCount; ++i) {
    const glyphlist::GlyphListRow& row = glyphlist::kGlyphListRows[i];
    for (int k = 0; k < row.count; ++k) {
      if (row.values[k] == unicode) return row.name;
    }
  }
  return nullptr;
}
