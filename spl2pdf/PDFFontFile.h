// One face of an installed TrueType or OpenType file, read with FreeType
// for the spool converter's text: glyph count, advance widths, character
// maps, vertical metrics, the VDMX table and the descriptor values that the
// PDF font is built from. The file's bytes are not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdfreader/FontServices.h"
#include "pdfreader/PDFFontCharMap.h"

namespace spl2pdf {

// The character map is the same record that the PDF reading keeps for its
// font programs.
using PDFFontCharMap = ::PDFFontCharMap;

class PDFFontFile {
 public:
  PDFFontFile();
  virtual ~PDFFontFile();
  PDFFontFile(const PDFFontFile&) = delete;
  PDFFontFile& operator=(const PDFFontFile&) = delete;

  // Reads face faceIndex of the file. False when the file cannot be opened,
  // is empty or too large (pdfl::kMaxFontProgramBytes), cannot be read whole
  // or cannot be parsed.
  bool LoadFromFile(const char* path, int faceIndex);
  // Parses face faceIndex (as kept by LoadFromFile, else 0) of the bytes.
  bool LoadFromMemory(const void* data, int size);
  // Glyph of a character code: -1 not in the map used, -2 negative code, -3
  // no usable map.
  int GlyphForChar(int code) const;
  // Advance width in em; 0 outside the glyphs or without widths.
  double GetAdvance(int glyph) const;
  // ppem size for a height from the VDMX table (0 when it does not answer);
  // yMax and yMin are set when an entry answers.
  int LookupVdmx(int height, std::int16_t* yMax, std::int16_t* yMin) const;
  // Back to the state of a new object.
  void Reset();

  std::string path;  // at most 259 bytes
  int faceIndex = 0;
  std::string formatName;  // FreeType's ("TrueType", "CFF", ...); empty when unknown
  std::int32_t glyphCount = 0;
  std::vector<std::int32_t> advances;  // font units; empty without units per em or glyphs
  std::vector<std::unique_ptr<PDFFontCharMap>> charMaps;
  std::int32_t unitsPerEm = 1000;
  std::int32_t winAscent = -1;
  std::int32_t winDescent = -1;  // negative
  std::int32_t avgCharWidth = -1;
  std::int32_t xHeight = 0;    // 1000 units per em
  std::int32_t capHeight = 0;  // 1000 units per em
  std::int32_t italicAngle = 0;
  std::int32_t fontBox[4] = {};  // xMin, yMax, xMax, yMin in 1000 units per em
  std::vector<std::uint8_t> vdmx;
};

// The VDMX lookup over the table's bytes (all reads bounded by them).
int LookupVdmxTable(std::span<const std::uint8_t> table, int height, std::int16_t* yMax, std::int16_t* yMin);

// True when more than 6 pairs of the map have a symbol-range code and every
// one of them has the glyph of the standard symbol-font order.
using ::IsSymbolCharMap;

}  // namespace spl2pdf
