// Cleaning of font names: subset tags, vendor prefixes, encoding endings and
// style words run into the name. Shared by the PDF fonts, the installed-font
// catalogue and the spool converter; everything works in place on 8-bit
// names.
#pragma once

#include <cstdint>
#include <string>

// Style properties named by the words of a font name. Fields that no word
// names keep what the caller put there (0 = unknown for weight and stretch).
struct FontNameStyle {
  int32_t weight = 0;   // 100..1000
  int32_t stretch = 0;  // 1 ultra-condensed .. 5 normal .. 9 ultra-expanded
  bool italic = false;
  bool script = false;
  bool smallCaps = false;
};

// Removes prefixes ("pdf-", "TeX-", ...), subset tags ("ABCDEF+"), encoding
// endings ("Identity-H", "+T42", ...) and, when stripMtPs is set, a final
// "MT" and "PS" from name.
void StripFontNamePrefix(std::string& name, bool stripMtPs);

// Removes the recognised style words from style and applies what they name
// to the properties. A string that is exactly one of the short forms "R",
// "BI", "O", "NBI", "I", "B" is emptied as a whole.
void ParseFontStyleWords(std::string& style, FontNameStyle& properties);

// The weight of an installed Type 1 face's weight string ("Bold" 700, ...),
// case-insensitive after removing trailing blanks; 0 when the installed-font
// table does not have it.
int32_t InstalledFontWeight(const char* weightName);

// One row of the TeX font-name table.
struct TeXFontName {
  const char* word;  // lower case
  bool serif;
  bool sans;
  bool bold;
  bool italic;
  bool fixed;
  bool smallCaps;
  int32_t stretch;
};

// The first row whose word the lower-cased name contains, or null.
const TeXFontName* FindTeXFontName(const std::string& lowerName);
