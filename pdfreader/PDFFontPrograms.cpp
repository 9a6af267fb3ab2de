#include "pdfreader/PDFFontPrograms.h"

// No font program is read yet: see the header.

namespace fontprogram {

PDFFontFile* GetEmbedded(PDFFontFileCollection*, const pdfl::CosObj&, int32_t, bool, int32_t, PDFDocument*) {
  return nullptr;
}
PDFFontFile* GetByPath(PDFFontFileCollection*, int32_t, const std::string&) { return nullptr; }

int32_t FontSet(const PDFFontFile*) { return -1; }
int32_t Weight(const PDFFontFile*) { return 0; }
int32_t WidthClass(const PDFFontFile*) { return 0; }
bool IsFixedPitch(const PDFFontFile*) { return false; }
bool HasStraightOutlines(const PDFFontFile*) { return false; }
bool HasItalicAngle(const PDFFontFile*) { return false; }
int32_t CapHeight(const PDFFontFile*) { return 0; }
int32_t XHeight(const PDFFontFile*) { return 0; }
std::array<uint8_t, 10> Panose(const PDFFontFile*) { return {}; }
int32_t SpaceWidth(const PDFFontFile*) { return -1; }

bool HasGlyphNames(const PDFFontFile*) { return false; }
int32_t GlyphNameToCode(const PDFFontFile*, const std::string&) { return -2; }
std::optional<std::string> FindRecognizedName(const PDFFontFile*, const std::string&) { return std::nullopt; }
std::string MapGlyphName(const PDFFontFile*, const std::string& name) { return name; }
std::optional<std::string> CodeGlyphName(const PDFFontFile*, int32_t) { return std::nullopt; }
std::optional<std::string> GlyphName(const PDFFontFile*, int32_t) { return std::nullopt; }
bool HasGlyph(const PDFFontFile*, int32_t) { return false; }
double GlyphAdvance(const PDFFontFile*, int32_t) { return 0; }
std::array<int32_t, 4> GlyphBox(const PDFFontFile*, int32_t) { return {}; }
int32_t GlyphOfName(const PDFFontFile*, const std::string&) { return -1; }
int32_t UnicodeToGlyph(const PDFFontFile*, int32_t) { return -3; }
int32_t SymbolCodeToGlyph(const PDFFontFile*, int32_t code) { return code >= 256 ? -2 : -3; }

}  // namespace fontprogram
