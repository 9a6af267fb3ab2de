// The glyph database: a read-only catalogue of reference glyphs, each a
// 1-bit bitmap of a known character of a known font rendered at 48 pixels
// per em, with its advance, its character code in its font set and its glyph
// name. Glyph recognition renders an unknown glyph the same way and looks for
// a reference glyph of the same size and shape.
//
// The catalogue lives in "RecData.bin" beside the program (made by the build
// from Debian's fonts, tools/glyphdb), is loaded once per process and shared
// by every conversion. Every operation but CompareGlyphBitmaps and
// Crc32Update holds the database's lock (re-entrant) for its whole length,
// and the lookups load the database first when it is not loaded; a failed
// load leaves it unloaded, so the next lookup tries again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// One reference glyph of the file, 16 bytes, little-endian.
struct GLYPH_RECORD {
  int8_t xOffset;        // left edge of the bitmap from the glyph origin (pixels)
  int8_t yOffset;        // top row of the bitmap above the baseline (pixels)
  uint8_t width;         // pixels
  uint8_t height;        // rows
  int16_t sizeKey;       // advance at 48 pixels per em in 1/64 pixel; the file is sorted by it
  uint16_t code;         // character code of the glyph in its font set
  int16_t fontSet;       // index into the font-set table
  int16_t nameIndex;     // index into the glyph-name list
  int32_t bitmapOffset;  // from the start of the bitmap area
};
static_assert(sizeof(GLYPH_RECORD) == 16);

// One font set: the face the reference glyphs of one set were rendered from.
struct FONT_SET_INFO {
  int16_t weight;
  int16_t italicAngle;  // degrees
  const char* fullName;
  const char* familyName;
  const char* postScriptName;
  const char* styleName;
  uint8_t panose[10];
  int32_t glyphCount;  // records of the set (informative)
};

// The font-set table and the glyph-name list of our database file (made by
// the generator with the file).
extern const FONT_SET_INFO kGlyphFontSets[];
extern const int32_t kGlyphFontSetCount;
extern const char* const kGlyphDatabaseNames[];
extern const int32_t kGlyphDatabaseNameCount;

// Bytes per bitmap row: rows are padded to 16 bits.
constexpr int32_t GlyphBitmapPitch(int32_t width) { return (width + 15) / 16 * 2; }

// Loads and checks the database; true when it is loaded (now or before).
bool LoadGlyphDatabase();
// Frees the file image and the pixel-count table; runs at process exit.
void FreeGlyphDatabase();
// Where the database is read from: "RecData.bin" in the program's folder,
// unless a path was set (tests and tools point it elsewhere; an empty path
// goes back to the program's folder). Setting it frees a loaded database.
void SetGlyphDatabasePath(const std::string& path);

// A rendered glyph as FindGlyphByBitmap takes it: the bitmap's rows padded
// to 16 bits, most significant bit first, 1 is ink.
struct RenderedGlyph {
  int32_t advance = 0;  // 1/64 pixel
  std::span<const uint8_t> bitmap;
  int32_t left = 0;  // bitmap's left edge from the origin
  int32_t top = 0;   // bitmap's top row above the baseline
  int32_t width = 0;
  int32_t height = 0;
};

// Finds the next reference glyph that matches glyph: same advance within
// 5 %, ink pixel count within P / tolerance and a bitmap distance of at most
// that. fontSet: in -1 for any set, out the match's set; resume: in 0 to
// start, else the index to go on from; out the index after the match, or -1
// when there are no more. Returns the match's glyph name (static) or null.
const char* FindGlyphByBitmap(const RenderedGlyph& glyph, int32_t* fontSet, int32_t* code, int32_t* resume,
                              int32_t* distance, int32_t tolerance);
// The distance test of FindGlyphByBitmap: the number of pixels where exactly
// one of the two bitmaps (both placed at the glyph origin) has ink; false
// when a geometry value differs by more than 1 or the distance exceeds
// allowed.
bool CompareGlyphBitmaps(const RenderedGlyph& glyph, const GLYPH_RECORD& record, const uint8_t* recordBitmap,
                         int32_t allowed, int32_t* distance);
// The name of the first record with that code in that set, or null.
const char* GetGlyphName(int32_t code, int32_t fontSet);
// The code of the first record of the set with that name; -1 when none.
int32_t FindGlyphCode(int32_t fontSet, const char* name);
// The width of the set's "space" glyph in 1/1000 em; -1 when the set has
// none or the database cannot be loaded.
int32_t GetSpaceWidth(int32_t fontSet);
