// One installed font face of the installed-font catalogue. The six strings
// are heap strings (C run-time allocation) owned by the catalogue and freed
// with FreeWindowsFontNames; copies handed out by lookups share them.
#pragma once

#include <cstdint>

// The six name strings that open every installed-font record, of the PDF
// reading's catalogue and of the spool converter's list alike.
struct FontNameStrings {
  char* postScriptName = nullptr;
  char* macFullName = nullptr;          // sfnt name id 4, Macintosh platform
  char* fullNameNoBlanks = nullptr;     // macFullName without blanks
  char* familyName = nullptr;
  char* windowsFaceNoBlanks = nullptr;  // the system's face name without blanks
  char* filePath = nullptr;
};

struct WINDOWS_FONT : FontNameStrings {
  int32_t faceIndex = 0;
  int32_t ascender = 0;  // font units
  int32_t descender = 0;
  int32_t winAscent = 0;
  int32_t winDescent = 0;  // negative
  int32_t unitsPerEm = 0;
  int32_t glyphCount = 0;
  uint8_t panose[10] = {};
  uint8_t reserved = 0;
  uint8_t italicByAngle = 0;
  uint8_t italicByStyle = 0;
  uint8_t boldByStyle = 0;
  int32_t weight = 0;
  int32_t widthClass = 0;
  int32_t charSet = 1;
  uint32_t unicodeRanges[4] = {};
  uint32_t codePageRanges[2] = {};
};
