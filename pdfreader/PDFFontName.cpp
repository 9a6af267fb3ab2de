// The face name and the name-derived style of a PDFFont.
#include "pdfreader/PDFFont.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "pdfreader/FontNames.h"

namespace {

// Reduces a PDF font name to a bare face name and gathers the style its words state. The name is
// shortened, stripped of its prefix, searched for small-caps words and looked up as a TeX name;
// then suffixes are cut off from the end, one separator at a time, and the collected weight,
// stretch, italic, script and small-caps values go back into the font.
std::string ToLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

void PDFFont::ParseFontName() {
  boldByName = false;
  italicByName = false;
  faceName = pdfFontName.substr(0, kMaxNameLength);
  StripFontNamePrefix(faceName, true);

  if (faceName.find("SCaps") != std::string::npos) smallCaps = true;
  const std::string lower = ToLower(faceName);
  if (lower.find("smallcaps") != std::string::npos || lower.find("smcap") != std::string::npos) smallCaps = true;

  if (const TeXFontName* tex = FindTeXFontName(lower)) {
    serifByName = tex->serif;
    sansByName = tex->sans;
    boldByName = tex->bold;
    italicByName = tex->italic;
    fixedByName = tex->fixed;
    // The table entry decides outright: it replaces a small-caps flag found in the name above.
    smallCaps = tex->smallCaps;
    stretch = tex->stretch;
  }

  // The hyphen at index 2 belongs to the name: "MS-Mincho" becomes "MSMincho", or the loop below
  // would cut it to "MS".
  for (const char* prefix : {"ms-mincho", "ms-pmincho", "ms-gothic", "ms-pgothic", "ms-uigothic"}) {
    if (lower.rfind(prefix, 0) == 0) {
      faceName.erase(2, 1);
      break;
    }
  }

  FontNameStyle style;
  style.weight = weight;
  style.stretch = stretch;
  style.italic = italicByName;
  style.script = scriptByName;
  style.smallCaps = smallCaps;
  // Each pass shortens the name at its last separator, so the loop ends. "Arial-BoldMT" gives the
  // suffix "BoldMT" and leaves "Arial"; a name without a separator keeps its words.
  while (true) {
    if (size_t comma = faceName.rfind(','); comma != std::string::npos) faceName[comma] = '-';
    const size_t cut = faceName.find_last_of(",-._");
    if (cut == std::string::npos) break;
    // "Name-Style Bold": a trailing blank and "bold" also names the weight.
    if (faceName.size() > 5 && strcasecmp(faceName.c_str() + faceName.size() - 5, " bold") == 0) {
      faceName.resize(faceName.size() - 5);
      boldByName = true;
      style.weight = 700;
    }
    std::string suffix = cut < faceName.size() ? faceName.substr(cut + 1) : std::string();
    faceName.resize(std::min(cut, faceName.size()));
    ParseFontStyleWords(suffix, style);
    while (!faceName.empty() && (faceName.back() == '+' || faceName.back() == ',' || faceName.back() == '-' ||
                                 faceName.back() == '_')) {
      faceName.pop_back();
    }
    // MT goes before PS so that a name ending in "PSMT" loses both.
    if (faceName.size() > 2 && faceName.compare(faceName.size() - 2, 2, "MT") == 0) faceName.resize(faceName.size() - 2);
    if (faceName.size() > 2 && faceName.compare(faceName.size() - 2, 2, "PS") == 0) faceName.resize(faceName.size() - 2);
  }
  weight = style.weight;
  stretch = style.stretch;
  italicByName = style.italic;
  scriptByName = style.script;
  smallCaps = style.smallCaps;
}
