/*
 * Builds a list of the installed scalable fonts and finds the entry that best fits a requested
 * name, weight and slant. BuildFrom opens each font file with FreeType, adds one entry per face
 * plus one for each Windows name the face serves, then drops the entries whose family is not among
 * the listed face names. The entries hold C strings that belong to the list and are freed by
 * Clear. FindFont searches the finished list, so the list has to be built first, and the strings
 * in its answer last only as long as the list does.
 */
#include "spl2pdf/FontEnumerator.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "pdfreader/FontNames.h"
#include "pdfreader/FontServices.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/fonts/FontFolder.h"

namespace spl2pdf {

namespace {

// A font collection holds few faces; this bounds the walk over a damaged
// file whose face count is nonsense.
constexpr FT_Long kMaxFacesPerFile = 256;

// Uses strdup so that each entry gets a copy of its own; a null name stays null, as a font may
// lack any of them.
char* Duplicate(const char* s) { return s ? strdup(s) : nullptr; }

std::string WithoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// A null name matches nothing, so callers can test optional names directly.
bool StartsWithNoCase(const char* s, const char* prefix, std::size_t n) {
  return s && strncasecmp(s, prefix, n) == 0;
}
bool EqualsNoCase(const char* s, const char* other) { return s && strcasecmp(s, other) == 0; }

}  // namespace

CFontEnumerator::CFontEnumerator() = default;
CFontEnumerator::~CFontEnumerator() { Clear(); }

// The strings have to be freed before the vector is emptied, as the pointers to them are lost with
// the entries.
void CFontEnumerator::Clear() {
  gdiFaces_.clear();
  faceNames_.clear();
  for (InstalledFont& font : fonts_) FreeWindowsFontNames(font);
  fonts_.clear();
}

void CFontEnumerator::Build() {
  // A filled list is kept, so repeated calls cost nothing; Clear has to come first to pick up
  // changed fonts.
  if (!fonts_.empty()) return;
  BuildFrom(fonts::ListFontFiles(), fonts::ListFontFamilies());
}

void CFontEnumerator::BuildFrom(const std::vector<std::string>& files,
                                const std::vector<std::string>& faceNames) {
  if (!fonts_.empty()) return;
  // The font list is empty here, but face names may be left over from a build that kept no fonts.
  Clear();
  FT_Library library = nullptr;
  // On failure the list stays empty, so a later call tries again.
  if (FT_Init_FreeType(&library) != 0) return;
  for (const std::string& file : files) {
    // Raster fonts of ".fon" files are never used for text.
    if (EndsWithNoCase(file, ".fon")) continue;
    AddFontFile(file.c_str(), library);
  }
  // The library can go now: AddFontFile closes each face it opens, and the entries hold only
  // copied values.
  FT_Done_FreeType(library);

  gdiFaces_ = faceNames;
  for (const std::string& face : gdiFaces_) {
    // Keeps one record per face name; the comparison is case-sensitive.
    if (std::none_of(faceNames_.begin(), faceNames_.end(),
                     [&](const FaceNameRecord& r) { return r.faceName == face; }))
      faceNames_.push_back({face, WithoutBlanks(face)});
  }
  // Runs from the back so that erasing an entry does not shift those still to be visited.
  for (std::size_t i = fonts_.size(); i-- > 0;) {
    InstalledFont& font = fonts_[i];
    // The family has to equal a listed face name exactly, including case; an entry with no family
    // name is dropped too.
    auto match = font.familyName
                     ? std::find_if(faceNames_.begin(), faceNames_.end(),
                                    [&](const FaceNameRecord& r) { return r.faceName == font.familyName; })
                     : faceNames_.end();
    if (match == faceNames_.end()) {
      FreeWindowsFontNames(font);
      fonts_.erase(fonts_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Entries for served names may already carry a local face name, which is kept.
    if (!font.windowsFaceNoBlanks) font.windowsFaceNoBlanks = Duplicate(match->faceNameNoBlanks.c_str());
  }
}

void CFontEnumerator::AddFontFile(const char* path, void* ftLibrary) {
  FT_Library library = static_cast<FT_Library>(ftLibrary);
  FT_Face first = nullptr;
  // Face 0 is opened only to learn how many faces the file holds; a file FreeType cannot read adds
  // nothing.
  if (!path || FT_New_Face(library, path, 0, &first) != 0) return;
  const FT_Long count = std::min(first->num_faces, kMaxFacesPerFile);
  FT_Done_Face(first);

  for (FT_Long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    // One unreadable face does not stop the others in the collection.
    if (FT_New_Face(library, path, index, &face) != 0) continue;
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      continue;
    }
    InstalledFont font;
    font.filePath = Duplicate(path);
    font.faceIndex = static_cast<std::int32_t>(index);
    font.ascender = face->ascender;
    font.descender = face->descender;
    font.unitsPerEm = face->units_per_EM;
    // Here -1 marks the Windows metrics as not yet known; the face's own ascender and descender
    // replace them below if no OS/2 table supplies any.
    font.winAscent = -1;
    font.winDescent = -1;
    font.widthClass = 0;
    font.postScriptName = Duplicate(FT_Get_Postscript_Name(face));

    std::int64_t angle = 0;
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) == 0) {
      font.weight = InstalledFontWeight(info.weight);
      angle = info.italic_angle;
    }
    if (FT_IS_SFNT(face)) {
      if (std::optional<std::string> family = GetSfntFamilyName(face))
        font.familyName = Duplicate(family->c_str());
      font.macFullName = GetSfntMacFullName(face);
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // FreeType sets version 0xFFFF when the font has no OS/2 table.
      if (os2 && os2->version != 0xFFFF) {
        font.winAscent = os2->usWinAscent;
        // Stored negative, to match the sign of the FreeType descender used as the fallback.
        font.winDescent = -static_cast<std::int32_t>(os2->usWinDescent);
        font.weight = os2->usWeightClass;
        font.widthClass = os2->usWidthClass;
        font.codePageBits = static_cast<std::uint32_t>(os2->ulCodePageRange1);
        // A version 0 table has no code page field, so the range is inferred from the first
        // character: 0xF020 sets bit 31 for a symbol font, and 32 sets bit 0 for Latin 1.
        if (os2->version == 0) font.codePageBits |= os2->usFirstCharIndex > 255 ? 0x80000000u : 1u;
      }
      const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
      if (post && post->italicAngle != 0) angle = post->italicAngle;
    }
    // The angle may come as 16.16 fixed point or as whole degrees. A value of -786432 becomes -12,
    // while -12 divides to 0 and is kept as it is.
    if (angle / 65536 != 0) angle /= 65536;
    // Slants beyond 45 degrees either way count as upright.
    font.italic = angle != 0 && angle >= -45 && angle <= 45 ? 1 : 0;
    if (!font.familyName && face->family_name) font.familyName = Duplicate(face->family_name);
    if (font.winAscent == -1 && font.winDescent == -1) {
      font.winAscent = face->ascender;
      font.winDescent = face->descender;
    }
    // The style flags are read before the face is closed, as the face's memory goes with it.
    const bool bold = face->style_flags & FT_STYLE_FLAG_BOLD;
    const bool styleItalic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    FT_Done_Face(face);

    // Runs after the tables are read, so style words in the PostScript name start from the table
    // values and may change them.
    if (font.postScriptName) {
      bool italic = font.italic != 0;
      ParseStyleSuffix(&font.widthClass, &italic, font.postScriptName, &font.weight);
      font.italic = italic ? 1 : 0;
    }
    // Still unset after the table and the name, so it takes 5, the normal width on the OS/2 scale.
    if (font.widthClass == 0) font.widthClass = 5;
    if (font.macFullName) font.fullNameNoBlanks = Duplicate(WithoutBlanks(font.macFullName).c_str());

    // The Windows names this face serves, each as an entry of its own over
    // the same file.
    const std::vector<fonts::ServedFontName> served =
        font.familyName ? fonts::ServedWindowsNames(font.familyName, bold, styleItalic)
                        : std::vector<fonts::ServedFontName>();
    try {
      // The list takes over the strings of the entry; they are freed here only if the append
      // throws.
      fonts_.push_back(font);
    } catch (...) {
      FreeWindowsFontNames(font);
      return;
    }
    for (const fonts::ServedFontName& name : served) {
      // The copy shares the metrics and style but also the string pointers of the first entry, so
      // each string is replaced below. Sharing one would free it twice in Clear.
      InstalledFont copy = font;
      copy.postScriptName = Duplicate(name.postScriptName.c_str());
      copy.macFullName = Duplicate(name.fullName.c_str());
      copy.fullNameNoBlanks = Duplicate(WithoutBlanks(name.fullName).c_str());
      copy.familyName = Duplicate(name.family.c_str());
      copy.windowsFaceNoBlanks = name.localFaceName.empty() ? nullptr : Duplicate(WithoutBlanks(name.localFaceName).c_str());
      copy.filePath = Duplicate(path);
      try {
        fonts_.push_back(copy);
      } catch (...) {
        FreeWindowsFontNames(copy);
        return;
      }
    }
  }
}

void CFontEnumerator::NormalizeFontName(std::string& name) { StripFontNamePrefix(name, true); }

void CFontEnumerator::ParseStyleWords(std::string& text, std::int32_t* weight, std::int32_t* widthClass,
                                      bool* italic, bool* script, bool* smallCaps) {
  // The caller's values go in first, so the parser works on from them rather than from defaults.
  FontNameStyle style;
  style.weight = *weight;
  style.stretch = *widthClass;
  style.italic = *italic;
  style.script = *script;
  style.smallCaps = *smallCaps;
  ParseFontStyleWords(text, style);
  *weight = style.weight;
  *widthClass = style.stretch;
  *italic = style.italic;
  *script = style.script;
  *smallCaps = style.smallCaps;
}

// Takes the text after the last separator as the style: "Name-BoldItalic" hands "BoldItalic" to
// the word parser. Without a separator the outputs stay as they were. Script and small capitals
// are parsed but not passed on.
void CFontEnumerator::ParseStyleSuffix(std::int32_t* widthClass, bool* italic, const char* psName,
                                       std::int32_t* weight) {
  if (!psName) return;
  std::string name = psName;
  NormalizeFontName(name);
  if (const std::size_t comma = name.rfind(','); comma != std::string::npos) name[comma] = '-';
  const std::size_t last = name.find_last_of(",-._");
  if (last == std::string::npos) return;
  std::string style = name.substr(last + 1);
  bool script = false, smallCaps = false;
  ParseStyleWords(style, weight, widthClass, italic, &script, &smallCaps);
}

// Tries the name tests from strict to loose, first among the fonts that agree in weight and slant,
// then among all. On failure found is false and out is untouched. The answer is a copy whose
// strings still belong to the list.
void CFontEnumerator::FindFont(const char* name, int weight, bool italic, InstalledFont* out,
                               bool* found) const {
  *found = false;
  if (!name) return;
  const std::size_t n = std::strlen(name);
  auto answer = [&](const InstalledFont* font) {
    *out = *font;
    *found = true;
  };
  for (int pass = 0; pass < 2; ++pass) {
    auto agrees = [&](const InstalledFont& f) {
      // In the first pass weight 0 accepts any weight, but the slant has to agree; the second pass
      // ignores both.
      return pass == 1 || ((weight == 0 || f.weight == weight) && (f.italic != 0) == italic);
    };
    auto collect = [&](auto test) {
      std::vector<const InstalledFont*> hits;
      for (const InstalledFont& f : fonts_)
        if (test(f) && agrees(f)) hits.push_back(&f);
      return hits;
    };
    // PostScript name prefix.
    std::vector<const InstalledFont*> hits =
        collect([&](const InstalledFont& f) { return StartsWithNoCase(f.postScriptName, name, n); });
    // A prefix hit counts only if it is the sole one and equals the whole name, apart from case.
    if (hits.size() == 1 && EqualsNoCase(hits[0]->postScriptName, name)) return answer(hits[0]);
    // Full names are tried only when no PostScript name starts with the request.
    if (hits.empty()) {
      // Full-name prefix.
      hits = collect([&](const InstalledFont& f) {
        return StartsWithNoCase(f.macFullName, name, n) || StartsWithNoCase(f.fullNameNoBlanks, name, n);
      });
      if (hits.size() == 1 &&
          (EqualsNoCase(hits[0]->macFullName, name) || EqualsNoCase(hits[0]->fullNameNoBlanks, name)))
        return answer(hits[0]);
    }
    // PostScript name continued by '-' or "MT".
    hits = collect([&](const InstalledFont& f) {
      if (!StartsWithNoCase(f.postScriptName, name, n)) return false;
      const char* rest = f.postScriptName + n;
      // Lets "Arial" reach "ArialMT" or "Arial-BoldMT", but not "ArialNarrow"; the "MT" test is
      // case-sensitive.
      return rest[0] == '-' || std::strncmp(rest, "MT", 2) == 0;
    });
    if (hits.size() == 1) return answer(hits[0]);
    // Family or Windows face name.
    hits = collect([&](const InstalledFont& f) {
      return EqualsNoCase(f.familyName, name) || EqualsNoCase(f.windowsFaceNoBlanks, name);
    });
    if (hits.size() == 1) return answer(hits[0]);
    // Several family hits are settled only in the second pass, since in the first they already
    // agree on the request.
    if (pass == 1 && hits.size() > 1) {
      if (weight != 0) {
        // Widened to 64 bits so that an extreme weight cannot overflow the difference. For a
        // request of 600, weights 400 and 700 lie 200 and 100 away, so 700 stays.
        auto distance = [&](const InstalledFont* f) { return std::abs(std::int64_t{f->weight} - weight); };
        std::int64_t best = INT64_MAX;
        for (const InstalledFont* f : hits) best = std::min(best, distance(f));
        std::erase_if(hits, [&](const InstalledFont* f) { return distance(f) != best; });
      }
      // Filters by slant only if some hit has the wanted one, so the list is never emptied and
      // front() stays valid. Remaining ties go to the earliest entry.
      if (std::any_of(hits.begin(), hits.end(),
                      [&](const InstalledFont* f) { return (f->italic != 0) == italic; }))
        std::erase_if(hits, [&](const InstalledFont* f) { return (f->italic != 0) != italic; });
      return answer(hits.front());
    }
  }
}

}  // namespace spl2pdf
