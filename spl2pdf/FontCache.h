// The fonts of one spool conversion: the cache entry that a logical font
// becomes, and the library's system fonts as the font choice scores them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pdfl/PdfWriterFont.h"
#include "spl2pdf/EmfRecords.h"
#include "spl2pdf/FontEnumerator.h"
#include "spl2pdf/PDFFontFile.h"

namespace spl2pdf {

// One distinct font of a conversion, owned by the printer's font cache.
struct FontCacheEntry {
  std::int32_t useCount = 0;              // glyphs drawn with it
  pdfl::PdfWriterFont* font = nullptr;    // owned by the printer's document
  std::unique_ptr<PDFFontFile> fontFile;  // may be null
  std::int32_t ascent = 0;                // font units
  std::int32_t descent = 0;               // font units, negative
  std::int32_t unitsPerEm = 0;
  LogFontW key;                 // the request without height, escapement, orientation
  pdfl::PdfLogFont systemFont;  // all zero for a font from the temporary folder
  char faceName[36] = {};       // the ANSI face name after the name pairs
};

// One system font of the library, matched against the installed-font list.
struct SysFontEntry {
  const pdfl::PdfSysFont* font = nullptr;  // the library's record (lives for the process)
  int cantEmbed = 0;
  int protection = 0;
  pdfl::PdfLogFont logFont;
  InstalledFont installed;  // valid when found; its strings stay the list's
  bool found = false;
  std::int32_t score = 0;
};

}  // namespace spl2pdf
