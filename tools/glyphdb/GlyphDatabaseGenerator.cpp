// quarnel-glyphdb-gen BIN_DIR GENERATED_DIR
//
// Makes the glyph database "RecData.bin" (into BIN_DIR) from the fonts that
// Debian's packages install, and the source the loader is built with (into
// GENERATED_DIR): GlyphDatabaseFile.h (record count, sizes and the two
// CRC-32 values the loader checks) and GlyphDatabaseTables.cpp (the font-set
// table and the glyph-name list).
//
// Every reference glyph is rendered with FreeType as the reader renders an
// unknown glyph: 48 pixels per em, monochrome, unhinted, cropped. A font set
// is one face; its row takes weight, italic angle, names and PANOSE from the
// font file. The output depends only on the font files: the same fonts give
// the same bytes. A font file that is missing is left out (its set with it).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pdfreader/Crc32.h"
#include "pdfreader/FontWeights.h"
#include "pdfreader/GlyphList.h"

namespace {

namespace fs = std::filesystem;

// Rendering size: 48 points at 72 dpi (1/64 point), 48 pixels per em.
constexpr FT_F26Dot6 kCharSize = 3072;
// FT_LOAD_RENDER makes FT_Load_Glyph fill the slot's bitmap in the same call, and
// FT_LOAD_MONOCHROME with it gives one bit a pixel, which Render relies on when it copies bits.
constexpr FT_Int32 kLoadFlags =
    FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_NO_HINTING | FT_LOAD_CROP_BITMAP;

// Picks the walk AddFace makes over a face. kRepertoire needs a Unicode charmap in the face, kAll
// needs glyph names in it.
enum class Glyphs {
  kRepertoire,  // the characters of kRepertoire that the face maps
  kAll,         // every named glyph (TeX's and the symbol fonts' own encodings)
};

struct FontFile {
  const char* path;
  Glyphs glyphs;
};

// These are macros, not constants, because the table below joins them to the file name as adjacent
// string literals, which the compiler merges into one path.
#define LIB "/usr/share/fonts/truetype/liberation/"
#define CRX "/usr/share/fonts/truetype/crosextra/"
#define DJV "/usr/share/fonts/truetype/dejavu/"
#define URW "/usr/share/fonts/type1/urw-base35/"
#define AMS "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/"
#define CMS "/usr/share/texmf/fonts/type1/public/cm-super/"

// The font sets, numbered in this order. The faces stand in for the
// families that PDF producers use most: the Windows core fonts (through
// their metric-compatible Liberation, Carlito and Caladea faces, and
// DejaVu for the Verdana/Tahoma kind), the PostScript base fonts (URW base
// 35) and TeX's Computer Modern (the AMS Type 1 versions and cm-super's EC
// fonts).
constexpr FontFile kFontFiles[] = {
    {LIB "LiberationSans-Regular.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSans-Bold.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSans-Italic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSans-BoldItalic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSerif-Regular.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSerif-Bold.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSerif-Italic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSerif-BoldItalic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationMono-Regular.ttf", Glyphs::kRepertoire},
    {LIB "LiberationMono-Bold.ttf", Glyphs::kRepertoire},
    {LIB "LiberationMono-Italic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationMono-BoldItalic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSansNarrow-Regular.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSansNarrow-Bold.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSansNarrow-Italic.ttf", Glyphs::kRepertoire},
    {LIB "LiberationSansNarrow-BoldItalic.ttf", Glyphs::kRepertoire},
    {CRX "Carlito-Regular.ttf", Glyphs::kRepertoire},
    {CRX "Carlito-Bold.ttf", Glyphs::kRepertoire},
    {CRX "Carlito-Italic.ttf", Glyphs::kRepertoire},
    {CRX "Carlito-BoldItalic.ttf", Glyphs::kRepertoire},
    {CRX "Caladea-Regular.ttf", Glyphs::kRepertoire},
    {CRX "Caladea-Bold.ttf", Glyphs::kRepertoire},
    {CRX "Caladea-Italic.ttf", Glyphs::kRepertoire},
    {CRX "Caladea-BoldItalic.ttf", Glyphs::kRepertoire},
    {DJV "DejaVuSans.ttf", Glyphs::kRepertoire},
    {DJV "DejaVuSans-Bold.ttf", Glyphs::kRepertoire},
    {DJV "DejaVuSerif.ttf", Glyphs::kRepertoire},
    {DJV "DejaVuSerif-Bold.ttf", Glyphs::kRepertoire},
    {DJV "DejaVuSansMono.ttf", Glyphs::kRepertoire},
    {DJV "DejaVuSansMono-Bold.ttf", Glyphs::kRepertoire},
    {URW "NimbusSans-Regular.t1", Glyphs::kRepertoire},
    {URW "NimbusSans-Bold.t1", Glyphs::kRepertoire},
    {URW "NimbusSans-Italic.t1", Glyphs::kRepertoire},
    {URW "NimbusSans-BoldItalic.t1", Glyphs::kRepertoire},
    {URW "NimbusSansNarrow-Regular.t1", Glyphs::kRepertoire},
    {URW "NimbusSansNarrow-Bold.t1", Glyphs::kRepertoire},
    {URW "NimbusRoman-Regular.t1", Glyphs::kRepertoire},
    {URW "NimbusRoman-Bold.t1", Glyphs::kRepertoire},
    {URW "NimbusRoman-Italic.t1", Glyphs::kRepertoire},
    {URW "NimbusRoman-BoldItalic.t1", Glyphs::kRepertoire},
    {URW "NimbusMonoPS-Regular.t1", Glyphs::kRepertoire},
    {URW "NimbusMonoPS-Bold.t1", Glyphs::kRepertoire},
    {URW "NimbusMonoPS-Italic.t1", Glyphs::kRepertoire},
    {URW "NimbusMonoPS-BoldItalic.t1", Glyphs::kRepertoire},
    {URW "P052-Roman.t1", Glyphs::kRepertoire},
    {URW "P052-Bold.t1", Glyphs::kRepertoire},
    {URW "P052-Italic.t1", Glyphs::kRepertoire},
    {URW "P052-BoldItalic.t1", Glyphs::kRepertoire},
    {URW "URWBookman-Light.t1", Glyphs::kRepertoire},
    {URW "URWBookman-Demi.t1", Glyphs::kRepertoire},
    {URW "URWBookman-LightItalic.t1", Glyphs::kRepertoire},
    {URW "URWBookman-DemiItalic.t1", Glyphs::kRepertoire},
    {URW "C059-Roman.t1", Glyphs::kRepertoire},
    {URW "C059-Bold.t1", Glyphs::kRepertoire},
    {URW "URWGothic-Book.t1", Glyphs::kRepertoire},
    {URW "URWGothic-Demi.t1", Glyphs::kRepertoire},
    {URW "StandardSymbolsPS.t1", Glyphs::kAll},
    {URW "D050000L.t1", Glyphs::kAll},
    {AMS "cmr10.pfb", Glyphs::kAll},
    {AMS "cmr12.pfb", Glyphs::kAll},
    {AMS "cmr9.pfb", Glyphs::kAll},
    {AMS "cmr8.pfb", Glyphs::kAll},
    {AMS "cmr7.pfb", Glyphs::kAll},
    {AMS "cmr17.pfb", Glyphs::kAll},
    {AMS "cmbx10.pfb", Glyphs::kAll},
    {AMS "cmbx12.pfb", Glyphs::kAll},
    {AMS "cmti10.pfb", Glyphs::kAll},
    {AMS "cmti12.pfb", Glyphs::kAll},
    {AMS "cmsl10.pfb", Glyphs::kAll},
    {AMS "cmcsc10.pfb", Glyphs::kAll},
    {AMS "cmss10.pfb", Glyphs::kAll},
    {AMS "cmssbx10.pfb", Glyphs::kAll},
    {AMS "cmtt10.pfb", Glyphs::kAll},
    {AMS "cmmi10.pfb", Glyphs::kAll},
    {AMS "cmsy10.pfb", Glyphs::kAll},
    {AMS "cmex10.pfb", Glyphs::kAll},
    {CMS "sfrm1000.pfb", Glyphs::kAll},
    {CMS "sfbx1000.pfb", Glyphs::kAll},
    {CMS "sfti1000.pfb", Glyphs::kAll},
};

// Characters rendered from the faces of the repertoire kind: Latin with its
// European extensions, Greek, Cyrillic, the common punctuation and symbols,
// and the f-ligatures.
constexpr std::pair<uint32_t, uint32_t> kRepertoire[] = {
    {0x0020, 0x007E}, {0x00A0, 0x017F}, {0x0192, 0x0192}, {0x0218, 0x021B}, {0x02C6, 0x02C7},
    {0x02D8, 0x02DD}, {0x0386, 0x03CE}, {0x0401, 0x045F}, {0x2013, 0x2014}, {0x2018, 0x201E},
    {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2039, 0x203A}, {0x2044, 0x2044},
    {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2212, 0x2212}, {0xFB00, 0xFB04},
};


// One reference glyph before the file is laid out.
struct Reference {
  // Advance width in 1/64 pixel, taken from the rendered glyph. At 48 pixels per em a glyph half
  // an em wide has 24 * 64 = 1536. It is the first sort key of the file.
  int16_t sizeKey;
  // Index of the face's row in the generated kGlyphFontSets table.
  int16_t fontSet;
  int32_t order;  // glyph order within the set, for a stable file order
  // Position of the bitmap's left edge and top row relative to the glyph origin, in pixels, with
  // the top counted upwards from the baseline. Both are 0 for a blank glyph.
  int8_t xOffset, yOffset;
  uint8_t width, height;
  uint16_t code;
  // Index into NameList, and so into the generated kGlyphDatabaseNames.
  int16_t nameIndex;
  std::vector<uint8_t> bitmap;  // rows padded to 16 bits
};

// One row of the generated font-set table. The initial values stay in force for whatever the font
// file does not supply: weight 400 is the regular weight on the OS/2 scale, and a zero PANOSE is
// what a Type 1 face keeps.
struct SetRow {
  int weight = 400;
  int italicAngle = 0;
  std::string fullName, familyName, postScriptName, styleName;
  uint8_t panose[10] = {};
  int32_t glyphCount = 0;
};

// Names of the glyphs, in order of first use; index 0 is ".notdef".
class NameList {
 public:
  NameList() { Index(".notdef"); }
  // Gives a name its number, adding it on first use. The candidate number is the current list
  // size, and emplace leaves an existing entry alone, so a repeated name gets its old number back.
  // After construction Index("A") gives 1, and a second Index("A") gives 1 again with the list
  // still two long.
  int16_t Index(const std::string& name) {
    auto [it, added] = index_.emplace(name, static_cast<int16_t>(names_.size()));
    if (added) names_.push_back(name);
    return it->second;
  }
  // The position in this list is the number that Index handed out, so main must write the names in
  // this order.
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::map<std::string, int16_t> index_;
  std::vector<std::string> names_;
};

// Looks for one name ID in the font's name table. The first US English Microsoft entry wins at
// once, wherever it stands; the first English Macintosh entry is kept as a fallback. The result is
// empty when the font has neither, and DescribeFace then keeps the name it already had.
std::string SfntEnglishName(FT_Face face, FT_UShort nameId) {
  std::string mac;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != nameId) continue;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == 0x409) {
      std::string text;
      // Microsoft names are UTF-16 with the high byte first, so two bytes make one unit; the bound
      // drops an odd last byte. Units outside printable ASCII become '?': 00 41 gives 'A', 00 E9
      // gives '?', and a surrogate pair gives two of them.
      for (FT_UInt k = 0; k + 1 < n.string_len; k += 2) {
        const unsigned c = (unsigned{n.string[k]} << 8) | n.string[k + 1];
        text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
      }
      return text;
    }
    // Macintosh language 0 is English. The bytes are taken as they are, with their length, because
    // FreeType does not end these strings with a zero; CString later replaces the ones that are
    // not ASCII.
    if (n.platform_id == TT_PLATFORM_MACINTOSH && n.language_id == 0 && mac.empty())
      mac.assign(reinterpret_cast<const char*>(n.string), n.string_len);
  }
  return mac;
}

// Fills the row from the most general source to the most specific, later ones overwriting earlier
// ones: FreeType's own face fields, then the PostScript font info, then the SFNT tables. Changing
// the order changes which value wins. The strings are copied, since the row outlives the face.
SetRow DescribeFace(FT_Face face) {
  SetRow row;
  if (const char* ps = FT_Get_Postscript_Name(face)) row.postScriptName = ps;
  if (face->family_name) row.familyName = face->family_name;
  if (face->style_name) row.styleName = face->style_name;
  PS_FontInfoRec info;
  if (FT_Get_PS_Font_Info(face, &info) == 0) {
    if (info.full_name) row.fullName = info.full_name;
    if (info.family_name) row.familyName = info.family_name;
    row.italicAngle = static_cast<int>(info.italic_angle);
    if (info.weight) {
      // A zero result means no weight was found for the name, and the row keeps its 400.
      if (const int32_t weight = WeightFromWeightName(info.weight)) row.weight = weight;
    }
  }
  if (FT_IS_SFNT(face)) {
    if (std::string full = SfntEnglishName(face, TT_NAME_ID_FULL_NAME); !full.empty()) row.fullName = full;
    if (std::string family = SfntEnglishName(face, TT_NAME_ID_FONT_FAMILY); !family.empty())
      row.familyName = family;
    // FreeType marks a missing OS/2 table with version 0xFFFF, so such a table must not supply the
    // weight or the PANOSE bytes.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
      row.weight = os2->usWeightClass;
      std::memcpy(row.panose, os2->panose, 10);
    }
    // The post table holds the angle as 16.16 fixed point. The division drops the fraction towards
    // zero: -12.5 degrees is stored as -819200 and becomes -12.
    if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
      row.italicAngle = static_cast<int>(post->italicAngle / 65536);
  }
  if (row.fullName.empty()) row.fullName = row.familyName + " " + row.styleName;
  return row;
}

// The glyph name a reference glyph gets: the face's own name when the glyph
// list gives it the character the face maps it to, else the list's name for
// the character, else "uni" and four hexadecimal digits.
std::string NameForCharacter(FT_Face face, FT_UInt glyph, uint32_t unicode) {
  // The face's own name has to lead back to the same character through the glyph list, so a face
  // with private or misleading glyph names does not bring them into the shared name list. The
  // buffer starts zeroed and own[0] rejects an empty name.
  char own[128] = {};
  if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, glyph, own, sizeof own) == 0 && own[0] &&
      LookupGlyphList(own) == static_cast<int32_t>(unicode))
    return own;
  if (const char* listed = UnicodeToGlyphName(static_cast<int32_t>(unicode))) return listed;
  char uni[16];
  // At least four digits, padded with zeros: U+00A0 gives "uni00A0". The repertoire ends at
  // U+FB04, so four are enough.
  std::snprintf(uni, sizeof uni, "uni%04X", unicode);
  return uni;
}

// Renders one glyph; false when FreeType cannot or the bitmap does not fit
// a record.
bool Render(FT_Face face, FT_UInt glyph, Reference* out) {
  // Null arguments reset the face to the identity matrix and no shift, so nothing but the
  // character size set in AddFace scales the glyph.
  FT_Set_Transform(face, nullptr, nullptr);
  if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  // The pixel mode matters only when there are pixels. A blank glyph such as the space passes and
  // becomes a record with an advance and no bitmap bytes.
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  // Width and height take one unsigned byte each in the record, the two offsets below one signed
  // byte each. A glyph beyond these ranges is refused, since a cast would silently wrap it.
  if (bm.width > 255 || bm.rows > 255) return false;
  const int left = bm.width ? slot->bitmap_left : 0, top = bm.rows ? slot->bitmap_top : 0;
  if (left < -128 || left > 127 || top < -128 || top > 127) return false;
  const long advance = slot->advance.x;
  // The size key is a signed 16-bit value. 32767 is nearly 512 pixels, more than ten ems at this
  // size, so ordinary glyphs are far below the limit.
  if (advance < 0 || advance > 32767) return false;
  out->sizeKey = static_cast<int16_t>(advance);
  out->xOffset = static_cast<int8_t>(left);
  out->yOffset = static_cast<int8_t>(top);
  out->width = static_cast<uint8_t>(bm.width);
  out->height = static_cast<uint8_t>(bm.rows);
  // Bytes in an output row, rounded up to whole 16-bit words: width 16 gives 31 / 16 * 2 = 2,
  // width 17 gives 32 / 16 * 2 = 4. FreeType's own pitch may differ, which is why source and
  // target rows are addressed separately.
  const size_t pitch = (bm.width + 15) / 16 * 2;
  out->bitmap.assign(pitch * bm.rows, 0);
  for (unsigned r = 0; r < bm.rows; ++r) {
    // With a negative pitch the rows are taken from the end of the buffer, so the output always
    // starts with the top row. For 10 rows, r = 0 reads the tenth row in memory.
    const uint8_t* src = bm.pitch >= 0
                             ? bm.buffer + size_t{r} * bm.pitch
                             : bm.buffer + (size_t{bm.rows} - 1 - r) * static_cast<size_t>(-bm.pitch);
    // Copying bit by bit leaves the padding to the right of the width at zero, so the bytes and
    // their CRC depend on the glyph's pixels alone. The leftmost pixel is the highest bit: x = 10
    // is byte 1, mask 0x20.
    for (unsigned x = 0; x < bm.width; ++x)
      if (src[x >> 3] & (0x80 >> (x & 7)))
        out->bitmap[r * pitch + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  return true;
}

// The code of each glyph in the face's own encoding (Type 1 fonts), else -1.
std::vector<int32_t> OwnEncodingCodes(FT_Face face) {
  std::vector<int32_t> codes(static_cast<size_t>(face->num_glyphs), -1);
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    const FT_Encoding e = face->charmaps[i]->encoding;
    // Skips other charmaps, such as the Unicode one FreeType builds for Type 1 fonts from the
    // glyph names. The first charmap that passes is used and the loop ends there.
    if (e != FT_ENCODING_ADOBE_CUSTOM && e != FT_ENCODING_ADOBE_STANDARD && e != FT_ENCODING_ADOBE_EXPERT)
      continue;
    // The character walk works on the active charmap, so it must be selected first. It stays
    // selected on return, and AddFace has to select the Unicode one itself afterwards.
    FT_Set_Charmap(face, face->charmaps[i]);
    FT_UInt g = 0;
    // FreeType sets g to 0 when there are no more characters. Codes come in rising order and a
    // filled entry is not overwritten, so a glyph encoded twice, say at 45 and 173, keeps 45.
    for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g))
      if (g < codes.size() && codes[g] < 0 && c < 65536) codes[g] = static_cast<int32_t>(c);
    break;
  }
  return codes;
}

// Appends the face's references and counts them in its row. An early return leaves the face with
// no glyphs, but main still adds its row, so the set number it was given remains valid.
void AddFace(FT_Face face, const FontFile& file, int16_t set, NameList& names, std::vector<Reference>& refs,
             SetRow& row) {
  // A width of 0 takes the height's value and zero resolutions mean 72 dpi, which makes 3072 / 64
  // = 48 pixels per em. Rendering depends on this size, so it comes before any glyph is loaded.
  if (FT_Set_Char_Size(face, 0, kCharSize, 0, 0) != 0) return;
  const bool sfnt = FT_IS_SFNT(face);
  const std::vector<int32_t> ownCodes = sfnt ? std::vector<int32_t>() : OwnEncodingCodes(face);
  // Renders first and registers the name afterwards, so a glyph that Render refuses leaves no
  // unused name, no reference and no count behind.
  auto add = [&](FT_UInt glyph, const std::string& name, int32_t order) {
    Reference ref{};
    if (!Render(face, glyph, &ref)) return;
    ref.fontSet = set;
    ref.order = order;
    // The code of a glyph in its set: the glyph index of a TrueType face,
    // the code of a Type 1 face's own encoding (else its glyph index).
    int32_t code = static_cast<int32_t>(glyph);
    if (!sfnt && glyph < ownCodes.size() && ownCodes[glyph] >= 0) code = ownCodes[glyph];
    ref.code = static_cast<uint16_t>(code);
    ref.nameIndex = names.Index(name);
    refs.push_back(std::move(ref));
    ++row.glyphCount;
  };
  if (file.glyphs == Glyphs::kAll) {
    char name[128];
    // Glyph 0 is the missing-glyph shape by convention and is passed over; the name test below
    // catches a ".notdef" at another index. The glyph index itself serves as the order.
    for (FT_Long g = 1; g < face->num_glyphs; ++g) {
      if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) != 0 || !name[0]) continue;
      if (std::strcmp(name, ".notdef") == 0) continue;
      add(static_cast<FT_UInt>(g), name, static_cast<int32_t>(g));
    }
    return;
  }
  // For a Type 1 face this also undoes the charmap choice made in OwnEncodingCodes; without it the
  // lookups below would take Unicode values as font codes.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return;
  // Each glyph once, under the first character of the repertoire it shows.
  std::vector<bool> done(static_cast<size_t>(face->num_glyphs), false);
  int32_t order = 0;
  for (const auto& range : kRepertoire) {
    for (uint32_t u = range.first; u <= range.second; ++u) {
      const FT_UInt g = FT_Get_Char_Index(face, u);
      // Index 0 means the face does not map the character. The done flag handles shared glyphs:
      // where U+0020 and U+00A0 show the same glyph, it is recorded once, for U+0020, because the
      // ranges are walked upwards.
      if (g == 0 || g >= done.size() || done[g]) continue;
      done[g] = true;
      add(g, NameForCharacter(face, g, u), order++);
    }
  }
}

// Makes a C string literal for the generated source. Quotes and backslashes get a backslash, and
// bytes outside printable ASCII become '?'. The casts matter where char is signed: byte 0xE9 would
// otherwise compare as a negative number.
std::string CString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) ? '?' : c;
  }
  return out + "\"";
}

// An identical file is left untouched and counts as success, so its modification time stays and a
// build that goes by file times has nothing to redo. Binary mode keeps the comparison and the
// output free of line-end conversion.
bool WriteIfChanged(const fs::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Collects rows, names and references from the fonts, sorts the references, packs them into the
// data file, then writes the sources. Font set numbers and name indexes in the records point into
// the generated tables, so the three outputs belong together and must come from one run. A missing
// font does not change the exit code.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BIN_DIR GENERATED_DIR\n", argv[0]);
    return 2;
  }
  const fs::path binDir = argv[1], genDir = argv[2];
  // Taking the error code keeps std::filesystem from throwing. A directory that could not be made
  // shows up later as a failed write.
  std::error_code ec;
  fs::create_directories(binDir, ec);
  fs::create_directories(genDir, ec);

  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "glyph database: FreeType cannot start\n");
    return 1;
  }
  NameList names;
  std::vector<Reference> refs;
  std::vector<SetRow> sets;
  for (const FontFile& file : kFontFiles) {
    FT_Face face;
    if (!fs::exists(file.path, ec) || FT_New_Face(library, file.path, 0, &face) != 0) {
      std::fprintf(stderr, "glyph database: %s is not installed, its font set is left out\n", file.path);
      continue;
    }
    SetRow row = DescribeFace(face);
    // The set number is the index the row gets in the push_back below, so a skipped file leaves no
    // gap: if the second font is missing, the third becomes set 1. Names are shared by the sets
    // and carry on from face to face.
    AddFace(face, file, static_cast<int16_t>(sets.size()), names, refs, row);
    FT_Done_Face(face);
    sets.push_back(std::move(row));
  }
  FT_Done_FreeType(library);

  // Sorted by advance first, so glyphs of equal width stand together whatever their font. Set and
  // order then settle ties, which makes the file order independent of the sort algorithm.
  std::stable_sort(refs.begin(), refs.end(), [](const Reference& a, const Reference& b) {
    if (a.sizeKey != b.sizeKey) return a.sizeKey < b.sizeKey;
    if (a.fontSet != b.fontSet) return a.fontSet < b.fontSet;
    return a.order < b.order;
  });

  std::vector<uint8_t> records, bitmaps;
  for (const Reference& r : refs) {
    // Taken before the bitmap is appended and counted from the start of the bitmap area, not of
    // the file. If the first glyph has 10 rows of 2 bytes, the offsets begin 0, 20. A blank glyph
    // adds nothing, so the next record has the same offset.
    const int32_t offset = static_cast<int32_t>(bitmaps.size());
    bitmaps.insert(bitmaps.end(), r.bitmap.begin(), r.bitmap.end());
    // The 16-byte record is put together byte by byte, low byte first, so it does not depend on
    // the host's byte order or struct padding. Negative values go in as two's complement: an x
    // offset of -1 is 0xFF. A reader of the file must use the same layout.
    const uint8_t rec[16] = {static_cast<uint8_t>(r.xOffset),
                             static_cast<uint8_t>(r.yOffset),
                             r.width,
                             r.height,
                             static_cast<uint8_t>(r.sizeKey & 0xFF),
                             static_cast<uint8_t>(r.sizeKey >> 8),
                             static_cast<uint8_t>(r.code & 0xFF),
                             static_cast<uint8_t>(r.code >> 8),
                             static_cast<uint8_t>(r.fontSet & 0xFF),
                             static_cast<uint8_t>(r.fontSet >> 8),
                             static_cast<uint8_t>(r.nameIndex & 0xFF),
                             static_cast<uint8_t>(r.nameIndex >> 8),
                             static_cast<uint8_t>(offset),
                             static_cast<uint8_t>(offset >> 8),
                             static_cast<uint8_t>(offset >> 16),
                             static_cast<uint8_t>(offset >> 24)};
    records.insert(records.end(), rec, rec + 16);
  }
  const uint32_t recordCrc = Crc32Update(records.size(), records.data());
  const uint32_t bitmapCrc = Crc32Update(bitmaps.size(), bitmaps.data());

  {
    std::vector<uint8_t> file = records;
    // Bitmaps follow the records directly, so a glyph's bitmap lies at kGlyphRecordBytes plus its
    // offset. The two CRC values were taken over the parts separately and do not cover the joined
    // file as one.
    file.insert(file.end(), bitmaps.begin(), bitmaps.end());
    std::string text(file.begin(), file.end());
    if (!WriteIfChanged(binDir / "RecData.bin", text)) {
      std::fprintf(stderr, "glyph database: cannot write %s\n", (binDir / "RecData.bin").c_str());
      return 1;
    }
  }

  char line[256];
  std::string header =
      "// Made by quarnel-glyphdb-gen with RecData.bin: what the loader checks the file against.\n"
      "#pragma once\n\n#include <cstdint>\n\n";
  std::snprintf(line, sizeof line, "inline constexpr int32_t kGlyphRecordCount = %zu;\n", refs.size());
  header += line;
  // 16 times the record count: 1000 glyphs give 16000 bytes.
  std::snprintf(line, sizeof line, "inline constexpr uint32_t kGlyphRecordBytes = %zu;\n", records.size());
  header += line;
  std::snprintf(line, sizeof line, "inline constexpr uint32_t kGlyphBitmapBytes = %zu;\n", bitmaps.size());
  header += line;
  std::snprintf(line, sizeof line, "inline constexpr uint32_t kGlyphRecordCrc = 0x%08X;\n", recordCrc);
  header += line;
  std::snprintf(line, sizeof line, "inline constexpr uint32_t kGlyphBitmapCrc = 0x%08X;\n", bitmapCrc);
  header += line;

  std::string tables =
      "// Made by quarnel-glyphdb-gen with RecData.bin: its font sets and glyph names.\n"
      "#include \"pdfreader/GlyphDatabase.h\"\n\n"
      "const FONT_SET_INFO kGlyphFontSets[] = {\n";
  for (const SetRow& s : sets) {
    // The initializers go by position, so their order has to match the fields of FONT_SET_INFO.
    tables += "    {" + std::to_string(s.weight) + ", " + std::to_string(s.italicAngle) + ", " +
              CString(s.fullName) + ", " + CString(s.familyName) + ", " + CString(s.postScriptName) + ", " +
              CString(s.styleName) + ", {";
    for (int i = 0; i < 10; ++i) tables += (i ? ", " : "") + std::to_string(s.panose[i]);
    tables += "}, " + std::to_string(s.glyphCount) + "},\n";
  }
  tables += "};\nconst int32_t kGlyphFontSetCount = " + std::to_string(sets.size()) + ";\n\n";
  tables += "const char* const kGlyphDatabaseNames[] = {\n";
  // Written in index order, which is what makes a record's name index valid for this array.
  for (const std::string& n : names.names()) tables += "    " + CString(n) + ",\n";
  tables += "};\nconst int32_t kGlyphDatabaseNameCount = " + std::to_string(names.names().size()) + ";\n";

  if (!WriteIfChanged(genDir / "GlyphDatabaseFile.h", header) ||
      !WriteIfChanged(genDir / "GlyphDatabaseTables.cpp", tables)) {
    std::fprintf(stderr, "glyph database: cannot write into %s\n", genDir.c_str());
    return 1;
  }
  std::printf("glyph database: %zu glyphs of %zu font sets, %zu names, %zu bytes\n", refs.size(), sets.size(),
              names.names().size(), records.size() + bitmaps.size());
  return 0;
}
