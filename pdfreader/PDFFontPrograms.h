// What the PDF fonts ask of font programs (embedded programs and installed
// font files read with FreeType). Font programs are not read yet: every
// getter gives no program and every query answers "unknown", so fonts work
// from their dictionaries, the encodings and the glyph list alone. The
// program reader replaces the bodies in PDFFontPrograms.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pdfl/Cos.h"

class PDFDocument;
class PDFFontFile;
class PDFFontFileCollection;

namespace fontprogram {

// The program of a font stream ("FontFile", "FontFile2", "FontFile3"),
// shared per document; null when it cannot be read.
PDFFontFile* GetEmbedded(PDFFontFileCollection* files, const pdfl::CosObj& stream, int32_t fontSet, bool recognize,
                         int32_t encodingKind, PDFDocument* document);
// The program of an installed font file's face; null when it cannot be read.
PDFFontFile* GetByPath(PDFFontFileCollection* files, int32_t faceIndex, const std::string& path);

int32_t FontSet(const PDFFontFile* p);     // -1 unknown
int32_t Weight(const PDFFontFile* p);      // 0 unknown
int32_t WidthClass(const PDFFontFile* p);  // 0 unknown
bool IsFixedPitch(const PDFFontFile* p);
bool HasStraightOutlines(const PDFFontFile* p);
bool HasItalicAngle(const PDFFontFile* p);
int32_t CapHeight(const PDFFontFile* p);  // 1/1000 em, 0 unknown
int32_t XHeight(const PDFFontFile* p);    // 1/1000 em, 0 unknown
// The program's PANOSE bytes (all zero when unknown).
std::array<uint8_t, 10> Panose(const PDFFontFile* p);
// 1/1000 em; -1 unknown.
int32_t SpaceWidth(const PDFFontFile* p);

bool HasGlyphNames(const PDFFontFile* p);
// The first code whose glyph has that name; -2 when none.
int32_t GlyphNameToCode(const PDFFontFile* p, const std::string& name);
// The recognised name of the glyph named name (up to a '.' suffix).
std::optional<std::string> FindRecognizedName(const PDFFontFile* p, const std::string& name);
// The program's derived name for the glyph of that name; the name itself
// when it has none.
std::string MapGlyphName(const PDFFontFile* p, const std::string& name);
// The glyph name of a one-byte code through the code-to-glyph table.
std::optional<std::string> CodeGlyphName(const PDFFontFile* p, int32_t code);
// Derived name of a glyph, else the program's own.
std::optional<std::string> GlyphName(const PDFFontFile* p, int32_t glyph);
bool HasGlyph(const PDFFontFile* p, int32_t glyph);
// Advance in em; box {left, top, right, bottom} in 1/1000 em.
double GlyphAdvance(const PDFFontFile* p, int32_t glyph);
std::array<int32_t, 4> GlyphBox(const PDFFontFile* p, int32_t glyph);
// The glyph of a name: through the name's Unicode, else a glyph of the same
// name up to a '.' suffix; -1 when none.
int32_t GlyphOfName(const PDFFontFile* p, const std::string& name);
// -3 no Unicode map, -1 not in it.
int32_t UnicodeToGlyph(const PDFFontFile* p, int32_t unicode);
// -2 for codes from 256, -3 no symbol-range map, -1 not in it.
int32_t SymbolCodeToGlyph(const PDFFontFile* p, int32_t code);

}  // namespace fontprogram
