// Reading a font program with FreeType: the tables PDFFontFile keeps.
#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "pdfreader/FontEncodingTables.h"
#include "pdfreader/FontServices.h"
#include "pdfreader/FontWeights.h"
#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/PDFFontCharMap.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/fonts/MappedFontFile.h"

// Owns FreeType's library and one face: for the length of a parse, or for
// the life of a program whose glyph metrics are read on demand.
struct FreeTypeFace {
  std::unique_ptr<fonts::MappedFontFile> file;  // an installed face's file; outlives the face
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face must be closed before the library that made it. The mapping is a member, released
  // after this body has run, so the bytes FreeType reads are still there while it closes the face.
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {


// The glyph's name buffer as FreeType fills it.
constexpr size_t kGlyphNameBuffer = 256;
// Character size for glyph recognition: 48 points in 1/64 point.
constexpr FT_F26Dot6 kRecognitionCharSize = 3072;
// Longest sfnt name record read as a family or style name.
constexpr FT_UInt kMaxSfntNameBytes = 255;

// Accepts US English records (language 1033) in the symbol or Unicode BMP encoding, both stored as
// two-byte characters; longer records are passed over, not cut.
bool IsWindowsNameRecord(const FT_SfntName& name) {
  return name.platform_id == TT_PLATFORM_MICROSOFT && name.language_id == 1033 &&
         (name.encoding_id == 0 || name.encoding_id == 1) && name.string_len <= kMaxSfntNameBytes;
}

// The text of a Windows record when every big-endian character is
// 0x20..0x7F.
std::optional<std::string> WindowsRecordText(const FT_SfntName& name) {
  std::string text;
  // The bound drops a lone last byte of an odd length. The bytes 00 41 give "A"; an empty record
  // gives an empty string, not nullopt.
  for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
    const unsigned c = (unsigned{name.string[i]} << 8) | name.string[i + 1];
    if (c < 0x20 || c > 0x7F) return std::nullopt;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Walks all name records and lets a later match replace an earlier one. A Windows text wins over a
// Macintosh one wherever they stand; a Windows record with characters outside the accepted range
// is ignored, so the Macintosh text can still serve. Macintosh bytes are taken without conversion.
std::optional<std::string> SfntName(FT_Face face, FT_UShort nameId, bool macFallback) {
  if (!face || !FT_IS_SFNT(face)) return std::nullopt;
  std::optional<std::string> windows, mac;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) continue;
    if (IsWindowsNameRecord(name)) {
      if (std::optional<std::string> text = WindowsRecordText(name)) windows = std::move(text);
    } else if (macFallback && name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == 0 &&
               name.language_id == 0 && name.string_len <= kMaxSfntNameBytes) {
      mac = std::string(reinterpret_cast<const char*>(name.string), name.string_len);
    }
  }
  return windows ? windows : mac;
}

// Class 0 is a capital letter, 1 a small letter, 2 a digit name, and any other number the
// punctuation list. DetectFixedPitch asks for 0 to 3.
bool IsClassName(const std::string& n, int cls) {
  static constexpr const char* kDigits[] = {"zero", "one", "two",   "three", "four",
                                            "five", "six", "seven", "eight", "nine"};
  static constexpr const char* kPunctuation[] = {
      "space", "exclam", "universal", "numbersign", "existential", "percent",   "ampersand", "suchtha",
      "parenleft", "parenright", "asteriskmath", "plus", "comma", "minus", "period", "slash",
      "colon", "semicolon", "less", "equal", "greater", "question"};
  switch (cls) {
    case 0: return n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z';
    case 1: return n.size() == 1 && n[0] >= 'a' && n[0] <= 'z';
    case 2: return std::any_of(std::begin(kDigits), std::end(kDigits), [&](const char* d) { return n == d; });
    default:
      return std::any_of(std::begin(kPunctuation), std::end(kPunctuation), [&](const char* p) { return n == p; });
  }
}

}  // namespace


std::optional<std::string> GetSfntFamilyName(FT_Face face) { return SfntName(face, TT_NAME_ID_FONT_FAMILY, true); }
// Without the Macintosh fallback, a style named only in a Macintosh record gives nullopt.
std::optional<std::string> GetSfntStyleName(FT_Face face) {
  return SfntName(face, TT_NAME_ID_FONT_SUBFAMILY, false);
}

GlyphMetricsTable::GlyphMetricsTable() = default;
GlyphMetricsTable::~GlyphMetricsTable() = default;

// With a count of zero, Advance and Box answer zeros and never reach the blocks or the face. Takes
// no lock, so no reader may be active.
void GlyphMetricsTable::Clear() {
  count_ = 0;
  blocks_.clear();
  ready_.reset();
  face_.reset();
}

// Sizes the block list but allocates no block. An em of zero is refused because ReadGlyphs divides
// by it.
bool GlyphMetricsTable::Start(FT_Face face) {
  Clear();
  if (!face || face->num_glyphs <= 0 || face->units_per_EM == 0) return false;
  count_ = static_cast<size_t>(face->num_glyphs);
  // Rounds up, so one glyph beyond a full block gets a second block.
  blocks_.resize((count_ + kBlockGlyphs - 1) / kBlockGlyphs);
  return true;
}

// Reads every glyph at once and does not keep the face, which the caller may close afterwards.
// ready_ stays null, which tells Ensure that nothing is left to load.
bool GlyphMetricsTable::Fill(FT_Face face) {
  if (!Start(face)) return false;
  for (std::unique_ptr<Metrics[]>& block : blocks_) block = std::make_unique<Metrics[]>(kBlockGlyphs);
  ReadGlyphs(face, 0, count_);
  return true;
}

// Takes the face over even when it returns false, because ParseFace goes on using its raw pointer.
// Start must run before face_ is set: its Clear would otherwise destroy the face just stored.
bool GlyphMetricsTable::Attach(std::unique_ptr<FreeTypeFace> face) {
  const bool any = face && Start(face->face);
  face_ = std::move(face);
  if (!any) return false;
  const size_t blocks = (count_ + kBlockGlyphs - 1) / kBlockGlyphs;
  ready_ = std::make_unique<std::atomic<bool>[]>(blocks);
  for (size_t b = 0; b < blocks; ++b) ready_[b].store(false, std::memory_order_relaxed);
  return true;
}

// Loads the block of a glyph on first use. The glyph must be below count_, which Advance and Box
// check first. The lock also keeps two threads from loading through the same face at once, since
// each FT_Load_Glyph overwrites the face's single glyph slot.
void GlyphMetricsTable::Ensure(size_t glyph) const {
  if (!ready_) return;
  const size_t block = glyph / kBlockGlyphs;
  // Pairs with the release store below: a reader that sees true also sees the finished block,
  // without the lock.
  if (ready_[block].load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have filled the block while this one waited for the lock.
  if (ready_[block].load(std::memory_order_relaxed)) return;
  blocks_[block] = std::make_unique<Metrics[]>(kBlockGlyphs);
  // The last block may be partly used, so the end is held to the glyph count.
  ReadGlyphs(face_->face, block * kBlockGlyphs, std::min(count_, (block + 1) * kBlockGlyphs));
  ReleaseFilePages();
  ready_[block].store(true, std::memory_order_release);
}

// The advance is a fraction of the em: 1024 units in an em of 2048 give 0.5.
double GlyphMetricsTable::Advance(size_t glyph) const {
  if (glyph >= count_) return 0;
  Ensure(glyph);
  return At(glyph).advance;
}

// Order is left, top, right, bottom, in thousandths of the em with y upwards.
std::array<int32_t, 4> GlyphMetricsTable::Box(size_t glyph) const {
  if (glyph >= count_) return {0, 0, 0, 0};
  Ensure(glyph);
  return At(glyph).box;
}

void GlyphMetricsTable::ReadGlyphs(FT_Face face, size_t first, size_t end) const {
  const int64_t upem = face->units_per_EM;
  // One load a glyph gives both: for a CFF face every load interprets the
  // glyph's charstring.
  for (size_t g = first; g < end; ++g) {
    // A glyph that fails to load keeps the initial values of its entry, and the rest are still
    // read. Unscaled loading gives font units, which the divisions below rely on.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) != 0) continue;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    Metrics& out = At(g);
    out.advance = static_cast<double>(m.horiAdvance) / static_cast<double>(upem);
    int64_t left = m.horiBearingX, top = m.horiBearingY;
    int64_t right = m.horiBearingX + m.width, bottom = m.horiBearingY - m.height;
    // A glyph without width, such as a space, gets a box from 0 to its advance, so that it still
    // covers horizontal room.
    if (left == right) {
      left = 0;
      right = m.horiAdvance;
    }
    // Multiplying first, in 64 bits, keeps the precision; the division cuts towards zero. With an
    // em of 2048, 1434 becomes 700 and -431 becomes -210.
    out.box = {static_cast<int32_t>(left * 1000 / upem), static_cast<int32_t>(top * 1000 / upem),
                 static_cast<int32_t>(right * 1000 / upem), static_cast<int32_t>(bottom * 1000 / upem)};
  }
}

void PDFFontFile::ReadCharMaps(FT_Face face) { ReadFontCharMaps(face, charMaps); }

void PDFFontFile::ReadGlyphNamesFrom(FT_Face face) {
  if (!FT_HAS_GLYPH_NAMES(face) || glyphCount <= 0) return;
  // The list is indexed by glyph number, so a glyph whose name cannot be read keeps an empty
  // string in its place.
  glyphNames.assign(static_cast<size_t>(glyphCount), std::string());
  char buffer[kGlyphNameBuffer];
  for (int32_t g = 0; g < glyphCount; ++g) {
    if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), buffer, sizeof buffer) == 0) {
      buffer[sizeof buffer - 1] = '\0';
      glyphNames[g] = buffer;
    }
  }
}

// Only ever sets the flag. All advances must agree in whole thousandths: 1229 and 1230 units of
// 2048 both count as 600. It needs names and metrics, so it runs after both are read; for an
// installed face the first differing advance ends the walk before further blocks are loaded.
void PDFFontFile::DetectFixedPitch() {
  if (glyphNames.empty() || MetricsCount() == 0 || fixedPitch) return;
  const int32_t first = static_cast<int32_t>(Advance(0) * 1000);
  for (size_t g = 1; g < MetricsCount(); ++g) {
    if (static_cast<int32_t>(Advance(static_cast<int32_t>(g)) * 1000) != first) return;
  }
  bool seen[4] = {};
  for (const std::string& n : glyphNames) {
    for (int cls = 0; cls < 4; ++cls) {
      if (IsClassName(n, cls)) seen[cls] = true;
    }
  }
  // Equal widths within one kind of character prove little, as digits often share a width in
  // proportional fonts; two kinds are required.
  if (std::count(std::begin(seen), std::end(seen), true) >= 2) fixedPitch = true;
}

// Looks at characters that are normally drawn with straight strokes. One off-curve point in any of
// them, or a failed load, rules the font out; empty glyphs are not counted, and with no glyph
// tested the flag stays as it was.
void PDFFontFile::DetectStraightOutlines(FT_Face face) {
  static constexpr const char* kTestNames[] = {"period", "colon", "A", "E", "F", "H", "I", "K", "L",
                                               "M",      "N",     "T", "V", "W", "X", "Y", "Z"};
  int tested = 0;
  bool allStraight = true;
  for (int32_t g = 0; g < glyphCount && allStraight; ++g) {
    std::optional<std::string> name = GlyphName(g);
    if (!name || std::none_of(std::begin(kTestNames), std::end(kTestNames), [&](const char* t) { return *name == t; }))
      continue;
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) {
      ++tested;
      allStraight = false;
      break;
    }
    const FT_Outline& outline = face->glyph->outline;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_contours == 0) continue;
    ++tested;
    for (short p = 0; p < outline.n_points; ++p) {
      if (FT_CURVE_TAG(outline.tags[p]) != FT_CURVE_TAG_ON) {
        allStraight = false;
        break;
      }
    }
  }
  if (tested > 0 && allStraight) straightOutlines = true;
}

// Tries in turn: no character map, where code equals glyph number; a Windows symbol map;
// FreeType's Adobe custom map (7, 2); the default map. If none applies the table stays empty. It
// may also set symbolOrder and recognize, which ParseFace reads afterwards.
void PDFFontFile::BuildCodeMap() {
  codeToGlyph.assign(0, kNoGlyph);
  if (charMaps.empty()) {
    codeToGlyph.assign(static_cast<size_t>(std::max(glyphCount, 0)), kNoGlyph);
    for (size_t g = 0; g < codeToGlyph.size(); ++g) codeToGlyph.Set(g, static_cast<int32_t>(g));
    return;
  }
  for (const auto& map : charMaps) {
    if (map->platformId() == 3 && map->encodingId() == 0 && map->IsSymbolRange()) {
      symbolOrder = IsSymbolCharMap(*map);
      recognize = true;
      codeToGlyph.assign(256, kNoGlyph);
      // Only the low byte counts, so 0xF041 is stored under 0x41; when two codes share a low byte,
      // the later pair wins.
      for (const PDFFontCharMap::Pair& pair : map->pairs())
        codeToGlyph.Set(pair.code & 0xFF, static_cast<int32_t>(pair.glyph));
      return;
    }
  }
  const PDFFontCharMap* chosen = nullptr;
  for (const auto& map : charMaps) {
    if (map->platformId() == 7 && map->encodingId() == 2) {
      chosen = map.get();
      break;
    }
  }
  if (!chosen) {
    for (const auto& map : charMaps) {
      if (map->isDefault()) {
        chosen = map.get();
        break;
      }
    }
  }
  if (!chosen) return;
  // Codes come from the font's own map; a full 32-bit code would ask for an
  // absurd table, so the table stops at the Unicode range.
  constexpr uint32_t kMaxTableCode = 0x10FFFF;
  uint32_t largest = 0;
  bool any = false;
  for (const PDFFontCharMap::Pair& pair : chosen->pairs()) {
    if (pair.code > kMaxTableCode) continue;
    largest = std::max(largest, pair.code);
    any = true;
  }
  if (!any) return;
  // One more than the largest code, so that code is itself a valid index: 0xFF gives 256 entries.
  // Codes above the limit are left out, not clamped.
  codeToGlyph.assign(size_t{largest} + 1, kNoGlyph);
  for (const PDFFontCharMap::Pair& pair : chosen->pairs()) {
    if (pair.code <= kMaxTableCode) codeToGlyph.Set(pair.code, static_cast<int32_t>(pair.glyph));
  }
}

// Leaves spaceWidth alone unless a blank glyph is found, so that ParseFace can fall back on the
// font set's space.
void PDFFontFile::ReadSpaceWidth(FT_Face face) {
  int32_t glyph = -1;
  if (!glyphNames.empty()) {
    for (size_t g = 0; g < glyphNames.size(); ++g) {
      if (glyphNames[g] == "space") {
        glyph = static_cast<int32_t>(g);
        break;
      }
    }
  }
  // Some programs name their space glyph otherwise ("uni0020", "uni00A0");
  // the character map still knows it.
  if (glyph < 0) glyph = UnicodeToGlyph(0x20);
  if (glyph < 0 || face->units_per_EM == 0) return;
  if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE) != 0) return;
  // A glyph with contours is visible and cannot be the space, whatever its name or code says.
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours != 0) return;
  spaceWidth = static_cast<int32_t>(int64_t{face->glyph->metrics.horiAdvance} * 1000 / face->units_per_EM);
}

// FreeType reads a memory face in place, so data must stay valid for as long as the face is open.
// A negative faceIndex marks an embedded program and opens face 0.
bool PDFFontFile::ParseProgram(std::span<const uint8_t> data) {
  // Done first so that a failed parse leaves no metrics of an earlier program.
  metrics_.Clear();
  auto ft = std::make_unique<FreeTypeFace>();
  if (FT_Init_FreeType(&ft->library) != 0) {
    ft->library = nullptr;
    return false;
  }
  if (FT_New_Memory_Face(ft->library, data.data(), static_cast<FT_Long>(data.size()), std::max(faceIndex, 0),
                         &ft->face) != 0) {
    // Null keeps the FreeTypeFace destructor from closing a face that was never opened.
    ft->face = nullptr;
    return false;
  }
  return ParseFace(std::move(ft));
}

bool PDFFontFile::ParseInstalledFile(const std::string& path) {
  metrics_.Clear();
  auto ft = std::make_unique<FreeTypeFace>();
  if (FT_Init_FreeType(&ft->library) != 0) {
    ft->library = nullptr;
    return false;
  }
  // The file is mapped: the tables are read where they lie, and only the
  // pages touched come into memory, given back once a parse or a block of
  // glyph metrics is read. A file that cannot be mapped is opened by
  // FreeType itself.
  ft->file = fonts::MappedFontFile::Open(path);
  // The mapping is held by the same object as the face, so it lasts as long as the face reads from
  // it.
  const int error = ft->file ? FT_New_Memory_Face(ft->library, ft->file->data(), static_cast<FT_Long>(ft->file->size()),
                                                  std::max(faceIndex, 0), &ft->face)
                             : FT_New_Face(ft->library, path.c_str(), std::max(faceIndex, 0), &ft->face);
  if (error != 0) {
    ft->face = nullptr;
    return false;
  }
  return ParseFace(std::move(ft));
}

// Fills the font's tables from an open face, and the order matters: metrics and names come before
// the detectors, the code map before the steps that use symbolOrder, and recognition last among
// the name sources. Weights already known are kept when the font's own tables are read.
bool PDFFontFile::ParseFace(std::unique_ptr<FreeTypeFace> ft) {
  FT_Face face = ft->face;
  const int64_t upem = face->units_per_EM;

  glyphCount = static_cast<int32_t>(std::max<FT_Long>(face->num_glyphs, 0));
  if (face->family_name) familyName = face->family_name;
  if (const char* ps = FT_Get_Postscript_Name(face)) postScriptName = ps;

  PS_FontInfoRec info;
  if (FT_Get_PS_Font_Info(face, &info) == 0) {
    fixedPitch = info.is_fixed_pitch != 0;
    if (info.full_name) fullName = info.full_name;
    if (info.family_name) familyName = info.family_name;
    if (weight == 0 && info.weight) weight = WeightFromWeightName(info.weight);
    italic = info.italic_angle != 0;
  }

  if (FT_IS_SFNT(face)) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
      if (weight == 0 && os2->usWeightClass != 0) weight = os2->usWeightClass;
      // A PANOSE of ten zeros classifies nothing, so the earlier value stays.
      if (std::any_of(std::begin(os2->panose), std::end(os2->panose), [](FT_Byte b) { return b != 0; }))
        std::memcpy(panose, os2->panose, 10);
      widthClass = os2->usWidthClass;
      if (upem != 0) {
        // The x-height and capital height fields exist only from version 2 of the table on.
        if (os2->version >= 2) {
          xHeight = static_cast<int32_t>(os2->sxHeight * 1000 / upem);
          capHeight = static_cast<int32_t>(os2->sCapHeight * 1000 / upem);
        }
        if (os2->ySubscriptXSize >= 1) subscriptXSize = static_cast<int32_t>(os2->ySubscriptXSize * 1000 / upem);
        if (os2->ySuperscriptXSize >= 1)
          superscriptXSize = static_cast<int32_t>(os2->ySuperscriptXSize * 1000 / upem);
      }
    }
  }

  // An installed face stays open and reads glyph metrics on demand; an
  // embedded program is read whole and its face closed when the parse ends.
  if (faceIndex >= 0) {
    // face stays usable after the move because Attach keeps its owner even when it refuses the
    // metrics.
    metrics_.Attach(std::move(ft));
  } else {
    metrics_.Fill(face);
  }
  ReadCharMaps(face);
  ReadGlyphNamesFrom(face);
  DetectFixedPitch();
  DetectStraightOutlines(face);

  if (fullName == "Franklin Gothic No. 2 Roman") {
    // Replaces the weight found above, known or not.
    weight = 900;
  } else if (fullName == "Franklin Gothic Extra Condensed") {
    widthClass = 2;
    weight = 900;
  }

  // Glyphs named G and a number: their shapes may be recognised (at 48
  // points); the numbers are read as WinAnsiEncoding codes unless
  // recognition found them to be codes of a font set.
  const bool numericNames = derivedNames.empty() && !glyphNames.empty() && HasNumericGlyphNames();
  if (numericNames && FT_Set_Char_Size(face, 0, kRecognitionCharSize, 0, 0) == 0) {
    recognize = true;
    // -1 means no font set is known yet; a set given earlier is kept.
    if (fontSet == -1 && !textFromToUnicode) fontSet = DetectFontSet(face);
  }
  if (numericNames && !hexSetCodes && !decimalSetCodes && !hexWinAnsi) {
    derivedNames.assign(glyphNames.size(), std::string());
    // Starts at 1, so glyph 0 keeps an empty derived name.
    for (size_t g = 1; g < glyphNames.size(); ++g) {
      const std::string& n = glyphNames[g];
      if (n.size() >= 2 && n[0] == 'G' &&
          std::all_of(n.begin() + 1, n.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int32_t code = 0;
        // Stops once the code passes 255, so a long number cannot overflow. "G65" gives 65 and the
        // name "A"; "G99999" stops at 999 and keeps its own name.
        for (size_t i = 1; i < n.size() && code <= 255; ++i) code = code * 10 + (n[i] - '0');
        if (code <= 255) {
          if (const char* winAnsi = GetWinAnsiGlyphName(code)) {
            derivedNames[g] = winAnsi;
            continue;
          }
        }
      }
      derivedNames[g] = n;
    }
    encodingKind = kKindWinAnsi;
  }

  BuildCodeMap();

  if (derivedNames.empty() && symbolOrder && glyphCount > 0) {
    derivedNames.assign(static_cast<size_t>(glyphCount), std::string());
    for (int32_t code = 0; code < 256 && static_cast<size_t>(code) < codeToGlyph.size(); ++code) {
      const int32_t glyph = codeToGlyph[code];
      // Keeps the index within derivedNames. When several codes lead to one glyph, the highest
      // code with a name decides.
      if (glyph < 0 || glyph >= glyphCount) continue;
      if (const char* name = GetWinAnsiGlyphName(code)) derivedNames[glyph] = name;
    }
    encodingKind = kKindWinAnsi;
  }

  // Runs only when nothing above chose an encoding; map (1, 0) is Macintosh Roman.
  if (encodingKind == kKindNone && !glyphNames.empty()) {
    for (const auto& map : charMaps) {
      if (map->platformId() == 1 && map->encodingId() == 0) {
        encodingKind = kKindMacRoman;
        break;
      }
    }
  }

  if (charMaps.empty() || (encodingKind == kKindNone && fontSet != -1)) recognize = true;
  // Must follow BuildCodeMap and the lines above, which may switch recognition on; an installed
  // face is never recognised in the step below.
  if (faceIndex >= 0) recognize = false;

  // Programs without usable names get them from the glyph shapes. (Without
  // the recognition flag nothing would be recognised: skip the rendering;
  // a font whose ToUnicode map gives its text needs none.)
  if (derivedNames.empty() && recognize && !textFromToUnicode &&
      FT_Set_Char_Size(face, 0, kRecognitionCharSize, 0, 0) == 0) {
    if (fontSet == -1) fontSet = DetectFontSet(face);
    RecognizeAllGlyphs(face);
  }
  // A known font set overrides the WinAnsi or MacRoman kind chosen above.
  if (fontSet != -1) encodingKind = kKindNone;

  ReadSpaceWidth(face);
  // Without a space glyph of its own, the font set's space.
  if (spaceWidth < 0 && fontSet >= 0) {
    const int32_t setSpace = GetSpaceWidth(fontSet);
    if (setSpace >= 1) spaceWidth = setSpace;
  }
  // Comes last because the steps above touch the mapped file again.
  metrics_.ReleaseFilePages();
  return true;
}

// Does nothing for an embedded program, whose face is not kept, or for a file FreeType opened
// itself.
void GlyphMetricsTable::ReleaseFilePages() const {
  if (face_ && face_->file) face_->file->ReleaseResidentPages();
}
