/*
 * Turns one face of a font file into plain values, so that FreeType is needed during loading and
 * the later lookups work on copied fields. LoadFromFile reads the bytes and passes them to
 * LoadFromMemory, with the faceIndex member carrying the face number between them. LoadFromMemory
 * resets the object, opens the face and fills in box, metrics, advances and character maps, with
 * fallbacks where a table is absent. On an object that holds no font, GlyphForChar, GetAdvance and
 * LookupVdmx give their no-answer values.
 */
#include "spl2pdf/PDFFontFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TYPE1_TABLES_H

#include "platform/pdfl/PdfWriterFont.h"
#include "spl2pdf/EmfRecords.h"

namespace spl2pdf {

namespace {

constexpr std::size_t kMaxPathBytes = 259;

// Big-endian, as font tables are stored. The caller must have checked that both bytes exist.
std::uint16_t U16(std::span<const std::uint8_t> t, std::size_t at) {
  return static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]);
}

// Subtracts instead of adding at + n, so a large offset cannot overflow and pass the test.
bool Fits(std::span<const std::uint8_t> t, std::size_t at, std::size_t n) {
  return at <= t.size() && n <= t.size() - at;
}

// The first pair with the code in a map whose pairs FreeType gave in
// ascending code order; -1 when absent.
int Lookup(const PDFFontCharMap& map, std::uint32_t code) {
  const auto& pairs = map.pairs();
  // With duplicate codes, lower_bound lands on the first pair of the run.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), code,
                             [](const PDFFontCharMap::Pair& p, std::uint32_t c) { return p.code < c; });
  if (it != pairs.end() && it->code == code) return static_cast<int>(it->glyph);
  // A map out of order (never from FreeType's walk) is searched in full.
  for (const auto& p : pairs)
    if (p.code == code) return static_cast<int>(p.glyph);
  return -1;
}

}  // namespace

PDFFontFile::PDFFontFile() = default;
PDFFontFile::~PDFFontFile() = default;

void PDFFontFile::Reset() {
  path.clear();
  faceIndex = 0;
  formatName.clear();
  glyphCount = 0;
  advances.clear();
  charMaps.clear();
  unitsPerEm = 1000;
  winAscent = -1;
  winDescent = -1;
  avgCharWidth = -1;
  xHeight = 0;
  capHeight = 0;
  italicAngle = 0;
  std::fill(std::begin(fontBox), std::end(fontBox), 0);
  vdmx.clear();
}

// When the file cannot be read, the object keeps its former contents; when parsing fails, they
// have been reset already.
bool PDFFontFile::LoadFromFile(const char* filePath, int index) {
  if (!filePath) return false;
  std::string bytes, error;
  if (!pdfl::ReadFontFile(filePath, bytes, error) || bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return false;
  // Copied before loading, because Reset clears the path member and filePath may point into it.
  const std::string keptPath(filePath, std::min(std::strlen(filePath), kMaxPathBytes));
  faceIndex = index;
  if (!LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()))) return false;
  // LoadFromMemory starts from a reset object; the path and face stay.
  path = keptPath;
  faceIndex = index;
  return true;
}

bool PDFFontFile::LoadFromMemory(const void* data, int size) {
  // Reset would set the face number back to 0, so it is carried across.
  const int index = faceIndex;
  Reset();
  faceIndex = index;
  if (!data || size <= 0 || index < 0) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), size, index, &face) != 0) {
    FT_Done_FreeType(library);
    return false;
  }
  // FreeType opens the only face of a plain font file for any index.
  if (index >= face->num_faces) {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return false;
  }
  if (const char* format = FT_Get_Font_Format(face)) formatName = format;
  glyphCount = static_cast<std::int32_t>(face->num_glyphs);
  unitsPerEm = face->units_per_EM;
  // A face with 0 units per em is scaled as if it had 1000, which avoids a zero divisor. The
  // unitsPerEm member itself stays 0, and that switches off the advances.
  const std::int32_t upem = unitsPerEm ? unitsPerEm : 1000;
  // Font units to thousandths of an em: with 2048 units per em, a yMax of 1854 becomes 905.
  fontBox[0] = MulDiv(static_cast<std::int32_t>(face->bbox.xMin), 1000, upem);
  fontBox[1] = MulDiv(static_cast<std::int32_t>(face->bbox.yMax), 1000, upem);
  fontBox[2] = MulDiv(static_cast<std::int32_t>(face->bbox.xMax), 1000, upem);
  fontBox[3] = MulDiv(static_cast<std::int32_t>(face->bbox.yMin), 1000, upem);
  italicAngle = 0;

  PS_FontInfoRec info;
  if (FT_Get_PS_Font_Info(face, &info) == 0) italicAngle = static_cast<std::int32_t>(info.italic_angle);

  FT_ULong length = 0;
  // The first call, without a buffer, asks for the table's length; the second one loads it. A
  // failed load leaves the table empty, which LookupVdmxTable takes as no answer.
  if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, nullptr, &length) == 0 && length > 0) {
    vdmx.resize(length);
    if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, vdmx.data(), &length) != 0) vdmx.clear();
  }

  if (FT_IS_SFNT(face)) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
      avgCharWidth = os2->xAvgCharWidth;
      winAscent = os2->usWinAscent;
      // The table stores the descent as a positive distance below the baseline; 434 is kept as
      // -434.
      winDescent = -static_cast<std::int32_t>(os2->usWinDescent);
      // The two height fields exist in the table from version 2 on.
      if (os2->version >= 2) {
        xHeight = MulDiv(os2->sxHeight, 1000, upem);
        capHeight = MulDiv(os2->sCapHeight, 1000, upem);
      }
      if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
        italicAngle = MulDiv(static_cast<std::int32_t>(post->italicAngle), 1, 65536);
    }
  }
  // Both still at their reset value means that no OS/2 table supplied them. The face's own
  // descender is signed already, so it is not negated.
  if (winAscent == -1 && winDescent == -1) {
    winAscent = face->ascender;
    winDescent = face->descender;
  }

  if (unitsPerEm != 0 && glyphCount > 0) {
    // Unscaled advances straight from the metrics tables; a glyph FreeType
    // cannot measure keeps 0.
    std::vector<FT_Fixed> raw(static_cast<std::size_t>(glyphCount), 0);
    // One glyph that fails makes the whole range call fail, so the glyphs are then asked for
    // singly and a bad one costs just its own width.
    if (FT_Get_Advances(face, 0, static_cast<FT_UInt>(glyphCount), FT_LOAD_NO_SCALE, raw.data()) != 0) {
      for (std::int32_t g = 0; g < glyphCount; ++g)
        if (FT_Get_Advance(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE, &raw[g]) != 0) raw[g] = 0;
    }
    advances.assign(raw.begin(), raw.end());
  }

  ReadFontCharMaps(face, charMaps);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}

int PDFFontFile::GlyphForChar(int code) const {
  if (code < 0) return -2;
  for (const auto& map : charMaps) {
    // The first symbol map decides alone: 'A' (0x41) is looked up as 0xF041, and a miss returns -1
    // without trying the Unicode maps.
    if (map->IsSymbolRange()) return Lookup(*map, static_cast<std::uint32_t>(code) | 0xF000);
  }
  for (const auto& map : charMaps) {
    // Without a symbol map, the first map in list order that counts as Unicode by its ids or by
    // FreeType's encoding answers, again with no second try.
    const int p = map->platformId(), e = map->encodingId();
    if ((p == 0 && e < 4) || (p == 2 && e == 1) || (p == 3 && (e == 0 || e == 1)) ||
        map->encoding() == FT_ENCODING_UNICODE)
      return Lookup(*map, static_cast<std::uint32_t>(code));
  }
  return -3;
}

double PDFFontFile::GetAdvance(int glyph) const {
  if (glyph < 0 || glyph >= glyphCount || advances.empty() ||
      static_cast<std::size_t>(glyph) >= advances.size() || unitsPerEm == 0)
    return 0;
  // An advance of 1024 in a font of 2048 units per em gives 0.5.
  return static_cast<double>(advances[static_cast<std::size_t>(glyph)]) / unitsPerEm;
}

int PDFFontFile::LookupVdmx(int height, std::int16_t* yMax, std::int16_t* yMin) const {
  return LookupVdmxTable(vdmx, height, yMax, yMin);
}

int LookupVdmxTable(std::span<const std::uint8_t> t, int height, std::int16_t* yMax, std::int16_t* yMin) {
  if (t.size() < 6) return 0;
  const std::uint16_t numRatios = U16(t, 4);
  if (numRatios == 0) return 0;
  // Ratio records follow the header; their group offsets follow them.
  int chosen = -1;
  for (int i = 0; i < numRatios; ++i) {
    const std::size_t at = 6 + 4 * static_cast<std::size_t>(i);
    if (!Fits(t, at, 4)) return 0;
    const std::uint8_t x = t[at + 1], y0 = t[at + 2], y1 = t[at + 3];
    // Takes the first ratio range that covers square pixels (1:1), or the all-zero record that
    // stands for any ratio.
    if ((x == 1 && y0 <= 1 && 1 <= y1) || (x == 0 && y0 == 0 && y1 == 0)) {
      chosen = i;
      break;
    }
  }
  if (chosen < 0) return 0;
  // With 2 ratios and the second chosen, the offset is at 6 + 8 + 2 = 16. It counts from the start
  // of the table.
  const std::size_t offsetAt =
      6 + 4 * static_cast<std::size_t>(numRatios) + 2 * static_cast<std::size_t>(chosen);
  if (!Fits(t, offsetAt, 2)) return 0;
  const std::size_t group = U16(t, offsetAt);
  if (!Fits(t, group, 4)) return 0;
  const int recs = U16(t, group);
  const int startsz = t[group + 2], endsz = t[group + 3];
  // Entries are 6 bytes each after the group's 4-byte header; false means that the table ends
  // before entry i.
  auto entry = [&](int i, std::uint16_t& pel, std::int16_t& hi, std::int16_t& lo) {
    const std::size_t at = group + 4 + 6 * static_cast<std::size_t>(i);
    if (!Fits(t, at, 6)) return false;
    pel = U16(t, at);
    hi = static_cast<std::int16_t>(U16(t, at + 2));
    lo = static_cast<std::int16_t>(U16(t, at + 4));
    return true;
  };
  // A height of zero or below names the em size directly: -12 means 12 ppem. That size is returned
  // even without a matching entry, and yMax and yMin then keep the caller's values.
  if (height <= 0) {
    const int ppem = -height;
    if (startsz <= ppem && ppem <= endsz) {
      for (int i = 0; i < recs; ++i) {
        std::uint16_t pel;
        std::int16_t hi, lo;
        // Entries ascend by size, so a larger one ends the search.
        if (!entry(i, pel, hi, lo) || pel > ppem) break;
        if (pel == ppem) {
          *yMax = hi;
          *yMin = lo;
          break;
        }
      }
    }
    return ppem;
  }
  // A positive height is a cell height, matched against yMax - yMin. An exact match wins,
  // otherwise the last entry before the first taller one: with cells of 13 (11 ppem) and 15 (12
  // ppem), height 14 gives 11. If the first entry is too tall already, or none reaches the height,
  // there is no answer.
  int result = 0;
  bool gave = false;
  for (int i = 0; i < recs; ++i) {
    std::uint16_t pel;
    std::int16_t hi, lo;
    if (!entry(i, pel, hi, lo)) break;
    const int cell = hi - lo;
    if (cell == height) {
      *yMax = hi;
      *yMin = lo;
      result = pel;
      gave = true;
      break;
    }
    if (cell > height) {
      std::uint16_t prevPel;
      std::int16_t prevHi, prevLo;
      if (i > 0 && entry(i - 1, prevPel, prevHi, prevLo)) {
        *yMax = prevHi;
        *yMin = prevLo;
        result = prevPel;
        gave = true;
      }
      break;
    }
  }
  // gave is tested first because the caller's yMax may be unset when no entry answered. An entry
  // with a yMax of 0 also counts as no answer.
  if (!gave || *yMax == 0) return 0;
  return result;
}

}  // namespace spl2pdf
