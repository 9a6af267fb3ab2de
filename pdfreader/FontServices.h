// Small font helpers shared by the PDF reader's font code and the spool
// converter.
#pragma once

#include "pdfreader/WindowsFont.h"

class PDFFontCharMap;
// FreeType's face handle, as <freetype/freetype.h> declares it.
typedef struct FT_FaceRec_* FT_Face;

// True when the first six characters of name are capitals A-Z (reads no
// further than the first one that is not). The seventh character is not
// looked at. A null name gives false.
bool HasSubsetTag(const char* name);

// Frees (free()) and nulls the six name strings of the record: PostScript
// name, Macintosh full name, full name without blanks, family name, Windows
// face name without blanks, file path.
void FreeWindowsFontNames(FontNameStrings& font);

// True when more than 6 pairs of the map have a code in 0xF030..0xF039,
// 0xF041..0xF05A or 0xF061..0xF07A and every such pair has the glyph
// code - 0xF01D (the standard glyph order of symbol fonts).
bool IsSymbolCharMap(const PDFFontCharMap& map);

// The bytes of the face's first sfnt name record with platform 1, encoding 0,
// language 0 and name id 4 (full name), as a new zero-terminated string from
// malloc() that the caller frees; null when there is none.
char* GetSfntMacFullName(FT_Face face);
