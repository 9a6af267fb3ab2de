/*
 * Small checks and extractions on font names, character maps and FreeType faces, each independent
 * of the others and without shared state.
 */
#include "pdfreader/FontServices.h"

#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include "pdfreader/PDFFontCharMap.h"

bool HasSubsetTag(const char* name) {
  if (!name) return false;
  for (int i = 0; i < 6; ++i) {
    // A name shorter than six characters ends here, because its terminating zero is below 'A'.
    if (name[i] < 'A' || name[i] > 'Z') return false;
  }
  return true;
}

void FreeWindowsFontNames(FontNameStrings& font) {
  char** names[] = {&font.postScriptName, &font.macFullName,         &font.fullNameNoBlanks,
                    &font.familyName,     &font.windowsFaceNoBlanks, &font.filePath};
  for (char** name : names) {
    if (*name) {
      std::free(*name);
      *name = nullptr;
    }
  }
}

bool IsSymbolCharMap(const PDFFontCharMap& map) {
  int inRange = 0;
  int inOrder = 0;
  for (const PDFFontCharMap::Pair& pair : map.pairs()) {
    const uint32_t c = pair.code;
    if ((c >= 0xF030 && c <= 0xF039) || (c >= 0xF041 && c <= 0xF05A) || (c >= 0xF061 && c <= 0xF07A)) {
      ++inRange;
      // Code 0xF041 must have glyph 0x24 (36).
      if (pair.glyph == c - 0xF01D) ++inOrder;
    }
  }
  // The minimum count keeps an empty map, where both counters are 0, from passing as a symbol map.
  return inRange > 6 && inOrder == inRange;
}

char* GetSfntMacFullName(FT_Face face) {
  if (!face) return nullptr;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName record;
    if (FT_Get_Sfnt_Name(face, i, &record) != 0) continue;
    if (record.platform_id != 1 || record.encoding_id != 0 || record.language_id != 0 || record.name_id != 4) {
      continue;
    }
    // FreeType's record string has no terminating zero, hence the extra byte. A record of length 0
    // gives an empty string, not null.
    char* copy = static_cast<char*>(std::malloc(record.string_len + 1));
    if (!copy) return nullptr;
    if (record.string_len > 0) std::memcpy(copy, record.string, record.string_len);
    copy[record.string_len] = '\0';
    return copy;
  }
  return nullptr;
}
