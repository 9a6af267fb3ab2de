/*
 * Makes composite PDF fonts whose character codes are glyph indices, from font bytes or from an
 * installed font found through FreeType. Creation writes a linked Type0 font, CID font and
 * descriptor without widths, Unicode map or program. UseGlyph then records what the content draws,
 * and the ...Now methods fill in the rest from that record. Each of these steps takes effect once,
 * so all glyphs must be recorded first, and SubsetNow must come before EmbedNow if only the used
 * glyphs are to be embedded. HarfBuzz supplies metrics, character maps and subsets.
 */
#include "platform/pdfl/PdfWriterFont.h"

#include "platform/pdfl/PdfWriterInternal.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/fonts/FontFolder.h"

namespace pdfl {

namespace {

// A font collection holds few faces; this bounds the walk over a damaged
// file whose face count is nonsense.
constexpr FT_Long kMaxFacesPerFile = 256;
// Entries of one bfchar block of a CMap (the format's limit).
constexpr int kCMapBlock = 100;

// A HarfBuzz face over program bytes that stay alive as long as it does.
class HbFace {
 public:
  HbFace(const std::string& bytes, int index) {
    // The blob points into the string without copying it, so the string must not be changed or
    // moved while this object exists.
    blob_ = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                           nullptr, nullptr);
    // A negative index selects the first face.
    face_ = hb_face_create(blob_, static_cast<unsigned>(std::max(index, 0)));
  }
  ~HbFace() {
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
  }
  HbFace(const HbFace&) = delete;
  HbFace& operator=(const HbFace&) = delete;
  hb_face_t* get() const { return face_; }
  // HarfBuzz returns an empty blob for a table that is not there, so the length is the test. The
  // reference has to be released either way.
  bool HasTable(hb_tag_t tag) const {
    hb_blob_t* table = hb_face_reference_table(face_, tag);
    const bool present = hb_blob_get_length(table) > 0;
    hb_blob_destroy(table);
    return present;
  }

 private:
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
};

// The face as a font of its own with only the glyphs of the set (all glyphs
// when it is null), glyph indices unchanged; empty when the subsetter fails.
std::string SubsetProgram(const std::string& program, int faceIndex, const std::set<std::uint16_t>* glyphs) {
  // The source face lives until the function returns; the result is copied into a string of its
  // own, so nothing returned points into HarfBuzz memory.
  HbFace face(program, faceIndex);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return {};
  // This set belongs to the input and goes away with it, so it is not destroyed separately.
  hb_set_t* keep = hb_subset_input_glyph_set(input);
  if (glyphs) {
    // Glyph 0 is the missing-glyph shape and is kept even when the content does not use it.
    hb_set_add(keep, 0);
    for (std::uint16_t g : *glyphs) hb_set_add(keep, g);
  } else {
    // The set starts empty, so inverting it selects every glyph.
    hb_set_invert(keep);
  }
  // Glyph indices are the codes of the content, so they must not move.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* result = hb_subset_or_fail(face.get(), input);
  hb_subset_input_destroy(input);
  if (!result) return {};
  hb_blob_t* blob = hb_face_reference_blob(result);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  // Copied before the blob is released below, because data points into it.
  std::string bytes(data ? data : "", data ? length : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(result);
  return bytes;
}

QPDFObjectHandle IntArray(std::initializer_list<int> values) {
  QPDFObjectHandle a = QPDFObjectHandle::newArray();
  for (int v : values) a.appendItem(QPDFObjectHandle::newInteger(v));
  return a;
}

// Six capitals that name one subset: a hash of the font and its glyphs.
std::string SubsetTag(const std::string& base, const std::set<std::uint16_t>& glyphs) {
  // The glyphs come from an ordered set and go in high byte first, so the same font name and
  // glyphs give the same tag whatever the order of drawing.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (char c : base) mix(static_cast<std::uint8_t>(c));
  for (std::uint16_t g : glyphs) {
    mix(static_cast<std::uint8_t>(g >> 8));
    mix(static_cast<std::uint8_t>(g));
  }
  std::string tag(6, 'A');
  for (char& c : tag) {
    // Takes base-26 digits from the low end: a hash of 27 would give B, then B, then four times A.
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

// Four capital hex digits, as the CMap's codes and UTF-16 units need: 0x41 gives 0041. The mask
// keeps the text within the buffer.
std::string Hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// The descriptor values of a face, as a system font's are derived.
PdfFontAttributes AttributesOfFace(FT_Face face, const std::string& name) {
  PdfFontAttributes a;
  a.name = name;
  // Guards the division in scale against a face that states no em size.
  const int upem = face->units_per_EM ? face->units_per_EM : 1000;
  // Descriptor values are in thousandths of the em. 1434 units of a 2048-unit em give 1434000 /
  // 2048 = 700, the fraction being dropped.
  auto scale = [&](long v) { return static_cast<int>(v * 1000 / upem); };
  a.bbox = {scale(face->bbox.xMin), scale(face->bbox.yMin), scale(face->bbox.xMax), scale(face->bbox.yMax)};
  a.stemV = 136;
  a.ascent = scale(face->ascender);
  a.descent = scale(face->descender);
  // This and the x-height below are fallbacks that stay in place when the OS/2 table has no
  // positive value for them.
  a.capHeight = 700;
  a.xHeight = 500;
  // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer alone is not
  // enough. When the table is there, its Windows metrics replace the ascent and descent taken from
  // the face.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    a.ascent = scale(os2->usWinAscent);
    // The table counts the descent as a positive distance below the baseline, while the PDF
    // descriptor wants it negative.
    a.descent = -scale(os2->usWinDescent);
    a.avgWidth = scale(os2->xAvgCharWidth);
    // The cap height and x-height fields exist only from table version 2 on.
    if (os2->version >= 2 && os2->sCapHeight > 0) a.capHeight = scale(os2->sCapHeight);
    if (os2->version >= 2 && os2->sxHeight > 0) a.xHeight = scale(os2->sxHeight);
  }
  // The angle is 16.16 fixed point; dividing by 65536 leaves whole degrees, so -12.5 becomes -12.
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    a.italicAngle = static_cast<int>(post->italicAngle / 65536);
  const char* format = FT_Get_Font_Format(face);
  a.packageType = format && std::strcmp(format, "CFF") == 0 ? kPackageCff : kPackageTrueType;
  return a;
}

// Pitch and family byte of a LOGFONT from the face's OS/2 classes.
std::uint8_t PitchAndFamily(FT_Face face, const TT_OS2* os2) {
  constexpr std::uint8_t kFixed = 1, kVariable = 2;
  constexpr std::uint8_t kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40, kDecorative = 0x50;
  // A fixed-width face is settled here without looking at its family class.
  if (FT_IS_FIXED_WIDTH(face)) return kFixed | kModern;
  std::uint8_t family = 0;
  if (os2 && os2->version != 0xFFFF) {
    // The class is the high byte and the subclass the low one: 0x0805 gives class 8, which is
    // Swiss, and the function returns 0x22.
    const int cls = (os2->sFamilyClass >> 8) & 0xFF;
    // Classes are tried first. PANOSE is asked only when none of the listed classes fits, for
    // instance when the class is 0.
    if ((cls >= 1 && cls <= 5) || cls == 7)
      family = kRoman;
    else if (cls == 8)
      family = kSwiss;
    else if (cls == 10)
      family = kScript;
    else if (cls == 9 || cls == 12)
      family = kDecorative;
    else if (os2->panose[0] == 2)
      family = os2->panose[1] >= 11 && os2->panose[1] <= 13 ? kSwiss : kRoman;
  }
  return kVariable | family;
}

// Derives the Windows character set from the character maps first and the OS/2 code page bits
// second; 0 is the answer when neither decides.
std::uint8_t CharSet(FT_Face face, const TT_OS2* os2) {
  bool symbol = false, unicode = false;
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    const FT_CharMap m = face->charmaps[i];
    if (m->platform_id == 3 && m->encoding_id == 0) symbol = true;
    if (m->platform_id == 3 && m->encoding_id == 1) unicode = true;
  }
  // A face that also has a Unicode map counts as an ordinary text font, not as a symbol font.
  if (symbol && !unicode) return 2;
  // The East Asian bits matter only if bit 0, Latin 1, is clear. The first match in table order
  // wins: 0x00060000 has bits 17 and 18 set and gives 128.
  if (os2 && os2->version != 0xFFFF && !(os2->ulCodePageRange1 & 1)) {
    static constexpr struct {
      int bit;
      std::uint8_t charSet;
    } kCjk[] = {{17, 128}, {18, 134}, {19, 129}, {20, 136}};
    for (const auto& row : kCjk)
      if (os2->ulCodePageRange1 >> row.bit & 1) return row.charSet;
  }
  return 0;
}

void AddFaces(FT_Library library, const std::string& path, std::vector<PdfSysFont>& out) {
  FT_Face first = nullptr;
  // Face 0 is opened just to learn how many faces the file holds. A file FreeType cannot open adds
  // nothing to the list.
  if (FT_New_Face(library, path.c_str(), 0, &first) != 0) return;
  const FT_Long count = std::min(first->num_faces, kMaxFacesPerFile);
  FT_Done_Face(first);
  for (FT_Long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    // One unreadable face does not stop the walk over the others.
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) continue;
    const char* format = FT_Get_Font_Format(face);
    // OpenType programs with TrueType or CFF outlines; Type 1 files and
    // bitmap fonts are none of the writer's.
    if (!FT_IS_SCALABLE(face) || !FT_IS_SFNT(face) || !format ||
        (std::strcmp(format, "TrueType") != 0 && std::strcmp(format, "CFF") != 0) || !face->family_name) {
      FT_Done_Face(face);
      continue;
    }
    // The table belongs to the face, so everything taken from it must be read before FT_Done_Face.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool hasOs2 = os2 && os2->version != 0xFFFF;
    const bool bold = face->style_flags & FT_STYLE_FLAG_BOLD;
    const bool italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    PdfSysFont font;
    // Not every face has a PostScript name; the family name, checked for null above, takes its
    // place.
    const char* ps = FT_Get_Postscript_Name(face);
    font.name = ps ? ps : face->family_name;
    // The low four bits must be exactly 2 to count as restricted: 0x0002 does, 0x0006 does not,
    // because another embedding permission is also set.
    const bool restricted = hasOs2 && (os2->fsType & 0x000F) == 0x0002;
    font.cantEmbed = restricted ? 1 : 0;
    font.protection = restricted ? 3 : 0;
    font.path = path;
    font.faceIndex = static_cast<int>(index);
    PdfLogFont& lf = font.logFont;
    // A weight of 0 or a missing table falls back to the style flag.
    lf.weight = hasOs2 && os2->usWeightClass ? os2->usWeightClass : (bold ? 700 : 400);
    lf.italic = italic ? 1 : 0;
    lf.charSet = CharSet(face, os2);
    lf.outPrecision = 3;  // OUT_STROKE_PRECIS, as outline fonts report it
    lf.clipPrecision = 2;
    lf.quality = 1;
    lf.pitchAndFamily = PitchAndFamily(face, os2);
    std::snprintf(lf.faceName, sizeof lf.faceName, "%s", face->family_name);
    // Stores a copy, so the loop below can reuse the record: path, face index and metrics stay,
    // and only the two names change.
    out.push_back(font);
    // The Windows families this face stands in for, each as a font of its
    // own.
    for (const fonts::ServedFontName& served : fonts::ServedWindowsNames(face->family_name, bold, italic)) {
      font.name = served.postScriptName;
      std::snprintf(font.logFont.faceName, sizeof font.logFont.faceName, "%s", served.family.c_str());
      out.push_back(font);
    }
    FT_Done_Face(face);
  }
}

}  // namespace

// Each step runs only if the ones before it succeeded, and the file is closed on both outcomes. An
// empty file, or one above kMaxFontProgramBytes, is refused before memory is set aside for it.
// After a failed read, out may hold partial data.
bool ReadFontFile(const std::string& path, std::string& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size > 0 && static_cast<unsigned long>(size) <= kMaxFontProgramBytes &&
       std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(static_cast<std::size_t>(size));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  if (!ok) error = "cannot read " + path;
  return ok;
}

// The first call scans the fonts and later ones return the same list, also when several threads
// ask at once. If FreeType cannot start, the list stays empty for the life of the process, since
// the scan is not repeated.
const std::vector<PdfSysFont>& EnumSysFonts() {
  static std::vector<PdfSysFont> fonts;
  static std::once_flag once;
  std::call_once(once, [] {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    for (const std::string& path : fonts::ListFontFiles()) AddFaces(library, path, fonts);
    FT_Done_FreeType(library);
  });
  return fonts;
}

// The font's dictionaries in the document, type0 pointing to cidFont and that to descriptor. The
// handles are kept so that later steps can add entries; pdf is needed to create their streams and
// is not owned.
struct PdfWriterFont::Objects {
  QPDF* pdf = nullptr;
  QPDFObjectHandle type0;
  QPDFObjectHandle cidFont;
  QPDFObjectHandle descriptor;
};

PdfWriterFont::PdfWriterFont() = default;
PdfWriterFont::~PdfWriterFont() = default;

// The first text recorded for a glyph is kept and later ones are ignored. A glyph without text is
// still recorded, and CreateToUnicodeNow then looks for a character for it.
void PdfWriterFont::UseGlyph(std::uint16_t glyph, std::u16string_view text) {
  used_.insert(glyph);
  if (!text.empty()) text_.emplace(glyph, std::u16string(text));
}

// Cuts the program down to the recorded glyphs and renames the font to match. With no glyphs, an
// earlier subset or embedding switched off, there is nothing to do and that counts as success.
bool PdfWriterFont::SubsetNow() {
  if (used_.empty() || subsetDone_ || (flags_ & kFontDoNotEmbed)) return true;
  subset_ = SubsetProgram(program_, faceIndex_, &used_);
  if (subset_.empty()) {
    error_ = "the font program cannot be subset";
    return false;
  }
  subsetDone_ = true;
  try {
    // The PDF format marks a subset by six capitals and a plus sign before the name, as in
    // ABCDEF+Name. The name must agree in all three dictionaries.
    baseFont_ = SubsetTag(baseFont_, used_) + "+" + baseFont_;
    const QPDFObjectHandle name = QPDFObjectHandle::newName("/" + baseFont_);
    objects_->type0.replaceKey("/BaseFont", name);
    objects_->cidFont.replaceKey("/BaseFont", name);
    objects_->descriptor.replaceKey("/FontName", name);
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  return true;
}

// Reports the steps still open as a bit mask. Widths are needed even for a font that is not
// embedded, while the other two depend on the creation flags.
int PdfWriterFont::GetCreateNeedFlags() const {
  int need = 0;
  if (!widthsDone_) need |= kFontNeedWidths;
  if ((flags_ & kFontToUnicode) && !toUnicodeDone_) need |= kFontNeedToUnicode;
  if (!(flags_ & kFontDoNotEmbed) && !embedDone_) need |= kFontNeedEmbed;
  return need;
}

bool PdfWriterFont::CreateWidthsNow() {
  if (used_.empty() || widthsDone_) return true;
  try {
    HbFace face(program_, faceIndex_);
    hb_font_t* font = hb_font_create(face.get());
    // With the scale equal to the em size, advances come back in font units.
    hb_font_set_scale(font, unitsPerEm_, unitsPerEm_);
    // Runs of consecutive glyphs share one width array: g [w1 w2 ...].
    QPDFObjectHandle w = QPDFObjectHandle::newArray();
    QPDFObjectHandle run;
    // No glyph index equals -1, so the first glyph opens a run.
    int next = -1;
    for (std::uint16_t g : used_) {
      const int advance = hb_font_get_glyph_h_advance(font, g);
      // Adds half an em before dividing, to round: an advance of 1366 in a 2048-unit em gives
      // 1367024 / 2048 = 667, where plain division would give 666.
      const int width =
          static_cast<int>((static_cast<long long>(advance) * 1000 + unitsPerEm_ / 2) / unitsPerEm_);
      // Relies on the ascending order of used_. Glyphs 3, 4 and 7 become 3 [w3 w4] 7 [w7].
      if (g != next) {
        if (run.isInitialized()) w.appendItem(run);
        w.appendItem(QPDFObjectHandle::newInteger(g));
        run = QPDFObjectHandle::newArray();
      }
      run.appendItem(QPDFObjectHandle::newInteger(width));
      next = g + 1;
    }
    // A run is appended when the next one starts, so the last one has to be added here.
    if (run.isInitialized()) w.appendItem(run);
    hb_font_destroy(font);
    objects_->cidFont.replaceKey("/W", w);
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  widthsDone_ = true;
  return true;
}

bool PdfWriterFont::CreateToUnicodeNow() {
  if (used_.empty() || toUnicodeDone_) return true;
  // Glyphs drawn without their text (by glyph index) take the character
  // that the font's own character map gives them.
  std::map<std::uint16_t, std::u16string> text = text_;
  // Walking the whole character map is skipped when every used glyph already has its text.
  if (std::any_of(used_.begin(), used_.end(), [&](std::uint16_t g) { return !text.count(g); })) {
    HbFace face(program_, faceIndex_);
    hb_font_t* font = hb_font_create(face.get());
    hb_set_t* unicodes = hb_set_create();
    hb_face_collect_unicodes(face.get(), unicodes);
    // Starting from the invalid value yields the smallest code point first, then the rest in
    // ascending order.
    for (hb_codepoint_t u = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &u);) {
      hb_codepoint_t g = 0;
      if (!hb_font_get_nominal_glyph(font, u, &g) || g > 0xFFFF ||
          !used_.count(static_cast<std::uint16_t>(g)))
        continue;
      std::u16string s;
      if (u >= 0x10000) {
        // Characters beyond the basic plane need a surrogate pair: U+1F600 leaves 0xF600, whose
        // upper bits give D83D and lower ten bits DE00.
        s += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
        s += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
      } else {
        s += static_cast<char16_t>(u);
      }
      // An existing entry is not replaced, so the caller's text wins, and among several characters
      // of one glyph the lowest does: space rather than no-break space.
      text.emplace(static_cast<std::uint16_t>(g), s);
    }
    hb_set_destroy(unicodes);
    hb_font_destroy(font);
  }
  // Gathered before writing because each block states its entry count up front. Glyphs without any
  // known text are left out. The pointers refer into text, which must not change from here on.
  std::vector<std::pair<std::uint16_t, const std::u16string*>> entries;
  for (std::uint16_t g : used_)
    if (auto it = text.find(g); it != text.end()) entries.emplace_back(g, &it->second);
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // 250 entries are written as blocks of 100, 100 and 50.
  for (std::size_t i = 0; i < entries.size(); i += kCMapBlock) {
    const std::size_t n = std::min<std::size_t>(kCMapBlock, entries.size() - i);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      cmap += "<" + Hex4(entries[k].first) + "> <";
      // One code may map to several UTF-16 units, so a ligature drawn for "fi" gets 00660069 and
      // can be searched and copied as two letters.
      for (char16_t c : *entries[k].second) cmap += Hex4(c);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  try {
    objects_->type0.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(objects_->pdf, cmap));
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  toUnicodeDone_ = true;
  return true;
}

bool PdfWriterFont::EmbedNow() {
  if (used_.empty() || embedDone_ || (flags_ & kFontDoNotEmbed)) return true;
  // Uses the subset if SubsetNow has made one, otherwise the program as it was given.
  std::string bytes = subsetDone_ ? subset_ : program_;
  // The bytes ttcf open a collection, which holds several faces; a PDF font program must be a
  // single font.
  if (!subsetDone_ && (faceIndex_ > 0 || program_.compare(0, 4, "ttcf") == 0)) {
    // One face of a collection: the subsetter writes it out as a font of its own.
    if (std::string face = SubsetProgram(program_, faceIndex_, nullptr); !face.empty())
      bytes = std::move(face);
  }
  try {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(objects_->pdf, bytes);
    // Length1 is the size of the program before any stream compression.
    stream.getDict().replaceKey("/Length1",
                                QPDFObjectHandle::newInteger(static_cast<long long>(bytes.size())));
    if (cff_) {
      // An OpenType program with CFF outlines (PDF 1.6).
      stream.getDict().removeKey("/Length1");
      stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/OpenType"));
      objects_->descriptor.replaceKey("/FontFile3", stream);
    } else {
      objects_->descriptor.replaceKey("/FontFile2", stream);
    }
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  embedDone_ = true;
  return true;
}

// Checks the program, then builds descriptor, CID font and Type0 font in that order, since each
// later dictionary refers to the one before. The document takes the font only after all of them
// exist, so a failure leaves no half-made font in its list.
PdfWriterFont* PdfWriterDocument::CreateFontFromProgram(const PdfFontAttributes& a, std::string program,
                                                        int faceIndex, int flags) {
  if (program.empty() || program.size() > kMaxFontProgramBytes) {
    error_ = "font program missing or too large";
    return nullptr;
  }
  std::unique_ptr<PdfWriterFont> font(new PdfWriterFont());
  {
    // The block ends before program is moved away below, because this face reads the string in
    // place.
    HbFace face(program, faceIndex);
    font->glyphCount_ = static_cast<int>(hb_face_get_glyph_count(face.get()));
    font->unitsPerEm_ = static_cast<int>(hb_face_get_upem(face.get()));
    font->cff_ = face.HasTable(HB_TAG('C', 'F', 'F', ' '));
    // Outlines must be in a CFF or a glyf table; a file with neither, or without glyphs, is
    // refused.
    if (font->glyphCount_ <= 0 || !(font->cff_ || face.HasTable(HB_TAG('g', 'l', 'y', 'f')))) {
      error_ = "not a TrueType or OpenType font program";
      return nullptr;
    }
    if (a.packageType == kPackageType1) {
      error_ = "Type 1 programs are not embedded";
      return nullptr;
    }
  }
  if (font->unitsPerEm_ <= 0) font->unitsPerEm_ = 1000;
  font->program_ = std::move(program);
  font->faceIndex_ = faceIndex;
  font->flags_ = flags;
  // "Some Font" becomes Some-Font. The comparison with a blank also catches a zero byte before
  // strchr sees it.
  font->baseFont_ = a.name.empty() ? std::string("Font") : a.name;
  // Blanks and delimiters have no place in a font name.
  std::replace_if(
      font->baseFont_.begin(), font->baseFont_.end(),
      [](char c) { return static_cast<unsigned char>(c) <= ' ' || std::strchr("()<>[]{}/%#", c); }, '-');
  // Numbered from the fonts already owned: the first is F1. This is the name that SetFont of the
  // content builder has to use.
  font->resourceName_ = "F" + std::to_string(impl_->fonts.size() + 1);
  try {
    QPDF& pdf = impl_->pdf;
    auto objects = std::make_unique<PdfWriterFont::Objects>();
    objects->pdf = &pdf;
    const QPDFObjectHandle name = QPDFObjectHandle::newName("/" + font->baseFont_);
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
    d.replaceKey("/FontName", name);
    d.replaceKey("/Flags", QPDFObjectHandle::newInteger(a.flags));
    d.replaceKey("/FontBBox", IntArray({a.bbox[0], a.bbox[1], a.bbox[2], a.bbox[3]}));
    d.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(a.italicAngle));
    d.replaceKey("/Ascent", QPDFObjectHandle::newInteger(a.ascent));
    d.replaceKey("/Descent", QPDFObjectHandle::newInteger(a.descent));
    d.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(a.capHeight));
    d.replaceKey("/XHeight", QPDFObjectHandle::newInteger(a.xHeight));
    d.replaceKey("/StemV", QPDFObjectHandle::newInteger(a.stemV));
    // Optional entries are written only when they carry a value.
    if (a.stemH) d.replaceKey("/StemH", QPDFObjectHandle::newInteger(a.stemH));
    if (a.leading) d.replaceKey("/Leading", QPDFObjectHandle::newInteger(a.leading));
    if (a.avgWidth > 0) d.replaceKey("/AvgWidth", QPDFObjectHandle::newInteger(a.avgWidth));
    if (a.maxWidth) d.replaceKey("/MaxWidth", QPDFObjectHandle::newInteger(a.maxWidth));
    if (a.missingWidth) d.replaceKey("/MissingWidth", QPDFObjectHandle::newInteger(a.missingWidth));
    objects->descriptor = pdf.makeIndirectObject(d);

    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
    info.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
    info.replaceKey("/Supplement", QPDFObjectHandle::newInteger(0));
    QPDFObjectHandle cid = QPDFObjectHandle::newDictionary();
    cid.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    // Codes are glyph indices: of a TrueType program through the identity
    // map, of a CFF program directly.
    cid.replaceKey("/Subtype", QPDFObjectHandle::newName(font->cff_ ? "/CIDFontType0" : "/CIDFontType2"));
    cid.replaceKey("/BaseFont", name);
    cid.replaceKey("/CIDSystemInfo", info);
    cid.replaceKey("/FontDescriptor", objects->descriptor);
    // The default width applies to glyphs that the /W array does not list.
    cid.replaceKey("/DW", QPDFObjectHandle::newInteger(a.missingWidth));
    // This entry belongs to TrueType-based CID fonts only.
    if (!font->cff_) cid.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newName("/Identity"));
    objects->cidFont = pdf.makeIndirectObject(cid);

    QPDFObjectHandle t0 = QPDFObjectHandle::newDictionary();
    t0.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    t0.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
    t0.replaceKey("/BaseFont", name);
    // Reads the content two bytes at a time and takes the value as the CID, which fits the four
    // hex digits per glyph of ShowGlyphs.
    t0.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
    QPDFObjectHandle descendants = QPDFObjectHandle::newArray();
    descendants.appendItem(objects->cidFont);
    t0.replaceKey("/DescendantFonts", descendants);
    objects->type0 = pdf.makeIndirectObject(t0);
    font->objects_ = std::move(objects);
    impl_->fonts.push_back(std::move(font));
    // The document stays the owner; the caller gets a plain pointer and must not delete it.
    return impl_->fonts.back().get();
  } catch (const std::exception& e) {
    error_ = e.what();
    return nullptr;
  }
}

// Reads the file once and uses the same bytes twice: FreeType derives the descriptor values, then
// CreateFontFromProgram takes the program over.
PdfWriterFont* PdfWriterDocument::CreateFontFromSysFont(const PdfSysFont& sys, int flags) {
  std::string program;
  if (!ReadFontFile(sys.path, program, error_)) return nullptr;
  PdfFontAttributes attributes;
  {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
      error_ = "FreeType cannot start";
      return nullptr;
    }
    FT_Face face = nullptr;
    // FreeType reads the buffer in place, so the face is closed before program is moved on.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), sys.faceIndex, &face) != 0) {
      FT_Done_FreeType(library);
      error_ = "cannot open the font " + sys.path;
      return nullptr;
    }
    attributes = AttributesOfFace(face, sys.name);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // Embedding is the flags' business; a font made without it is only named.
  if (!(flags & kFontEmbed)) flags |= kFontDoNotEmbed;
  return CreateFontFromProgram(attributes, std::move(program), sys.faceIndex, flags);
}

// Enters the font in the page's /Font resources, creating missing dictionaries and keeping what is
// already there. Adding the same font again just rewrites its entry.
bool PdfWriterDocument::AddPageFont(int page, PdfWriterFont* font) {
  if (page < 0 || page >= PageCount() || !font || !font->objects_) return false;
  try {
    QPDFObjectHandle resources = impl_->pages[page].getKey("/Resources");
    if (!resources.isDictionary()) {
      resources = QPDFObjectHandle::newDictionary();
      impl_->pages[page].replaceKey("/Resources", resources);
    }
    QPDFObjectHandle fontsDict = resources.getKey("/Font");
    if (!fontsDict.isDictionary()) {
      fontsDict = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/Font", fontsDict);
    }
    // The page refers to the indirect Type0 object, so a subset name or Unicode map added later
    // reaches it without another call.
    fontsDict.replaceKey("/" + font->resourceName_, font->objects_->type0);
    return true;
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
}

}  // namespace pdfl
