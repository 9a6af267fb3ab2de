/*
 * Catalogues the faces of installed font files and finds them by name and style. Build only arms
 * the catalogue, and the first lookup then fills it under the lock; Prepare and BuildFrom fill it
 * at once. Filling takes each file's faces from the cache or scans them with FreeType, adds
 * records for the Windows names they serve, and drops families that are not listed. Lookups walk
 * the records without holding the lock, so Clear must not run beside them. The records hold plain
 * C strings, which the catalogue owns and frees.
 */
#include "pdfreader/PDFFontInstalledFonts.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "pdfreader/FontNames.h"
#include "pdfreader/FontServices.h"
#include "pdfreader/InstalledFontCache.h"
#include "pdfreader/PDFFontPrograms.h"
#include "platform/fonts/FontFolder.h"

namespace {

// A font collection holds few faces; this bounds the walk over a damaged
// file whose face count is nonsense.
constexpr FT_Long kMaxFacesPerFile = 256;

// Character sets of the code-page bits of the OS/2 table (the system's
// translation of a font signature); bits not listed translate to none.
struct CodePageCharset {
  int bit;
  int32_t charset;
};
constexpr CodePageCharset kCodePageCharsets[] = {
    {0, 0},    {1, 238},  {2, 204},  {3, 161},  {4, 162},  {5, 177},  {6, 178},  {7, 186},
    {8, 163},  {16, 222}, {17, 128}, {18, 134}, {19, 129}, {20, 136}, {21, 130}, {31, 2},
};
constexpr int32_t kDefaultCharset = 1;

// Not owned. The catalogue registered here takes itself out in its destructor.
const InstalledFontLookup* g_installedFonts = nullptr;

// The copy belongs to the record it is stored in and is released with it by FreeWindowsFontNames.
char* Duplicate(const std::string& s) { return strdup(s.c_str()); }
char* Duplicate(const std::optional<std::string>& s) { return s ? strdup(s->c_str()) : nullptr; }

std::optional<std::string> CopyName(const char* s) {
  if (!s) return std::nullopt;
  return std::string(s);
}

std::string WithoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// A null string never matches, while an empty prefix matches every string that is not null.
bool StartsWithNoCase(const char* s, const std::string& prefix) {
  return s && strncasecmp(s, prefix.c_str(), prefix.size()) == 0;
}
bool EqualsNoCase(const char* s, const std::string& other) { return s && strcasecmp(s, other.c_str()) == 0; }

int32_t TranslateCodePageBit(int bit) {
  for (const CodePageCharset& row : kCodePageCharsets) {
    if (row.bit == bit) return row.charset;
  }
  return kDefaultCharset;
}

// Finishes a record and appends it: style from the PostScript name, width
// class default, the full name without blanks.
void AppendRecord(std::vector<WINDOWS_FONT>& fonts, WINDOWS_FONT& font) {
  if (font.postScriptName) ParseStyleFromPostScriptName(font);
  if (font.widthClass == 0) font.widthClass = 5;
  if (font.macFullName) font.fullNameNoBlanks = Duplicate(WithoutBlanks(font.macFullName));
  try {
    // The list takes over the name pointers of font. If it cannot grow, they are freed instead, so
    // a caller must not use or free them afterwards.
    fonts.push_back(font);
  } catch (...) {
    FreeWindowsFontNames(font);
  }
}

}  // namespace

const InstalledFontLookup* GetInstalledFontLookup() { return g_installedFonts; }
void SetInstalledFontLookup(const InstalledFontLookup* lookup) { g_installedFonts = lookup; }

// Reads the style words after the last separator: "Name-BoldItalic" leaves "BoldItalic". The
// record's present weight, width and slant go in as the starting values, and a name without a
// separator changes nothing.
void ParseStyleFromPostScriptName(WINDOWS_FONT& font) {
  if (!font.postScriptName) return;
  std::string name = font.postScriptName;
  StripFontNamePrefix(name, true);
  const size_t comma = name.rfind(',');
  if (comma != std::string::npos) name[comma] = '-';
  const size_t last = name.find_last_of(",-._");
  if (last == std::string::npos) return;
  std::string style = name.substr(last + 1);
  FontNameStyle properties;
  properties.weight = font.weight;
  properties.stretch = font.widthClass;
  properties.italic = font.italicByAngle != 0;
  ParseFontStyleWords(style, properties);
  font.weight = properties.weight;
  font.widthClass = properties.stretch;
  font.italicByAngle = properties.italic ? 1 : 0;
}

CFontEnumerator::CFontEnumerator() = default;

CFontEnumerator::~CFontEnumerator() {
  // Withdrawn before the records are freed, so the global lookup does not keep pointing to a
  // destroyed catalogue.
  if (GetInstalledFontLookup() == this) SetInstalledFontLookup(nullptr);
  Clear();
}

CFontEnumerator& GetFontEnumerator() {
  static CFontEnumerator catalogue;
  return catalogue;
}

// Also disarms, so later lookups find an empty catalogue until it is built again.
void CFontEnumerator::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  ClearLocked();
  armed_.store(false, std::memory_order_release);
}

// The caller holds the lock. The names are freed first, because clearing the vector does not
// release the strings behind its plain pointers.
void CFontEnumerator::ClearLocked() {
  names_.clear();
  for (WINDOWS_FONT& font : fonts_) FreeWindowsFontNames(font);
  fonts_.clear();
}

// Reads no font; it only arms the first lookup, and a catalogue that already has records is not
// armed again. The inner block releases the lock before the lookup is registered.
void CFontEnumerator::Build(void* ownerWindow) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (fonts_.empty()) {
      ownerWindow_ = ownerWindow;
      armed_.store(true, std::memory_order_release);
    }
  }
  SetInstalledFontLookup(this);
}

void CFontEnumerator::EnsureBuilt() const {
  // Once the catalogue is filled, lookups stop here without taking the lock. The acquire pairs
  // with the release store below, so a thread that sees false also sees the finished records.
  if (!armed_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have filled the catalogue while this one waited for the lock.
  if (!armed_.load(std::memory_order_relaxed)) return;
  // The catalogue's contents are filled once, under the lock, before any
  // lookup reads them; lookups after this see them complete.
  const_cast<CFontEnumerator*>(this)->BuildFromFolderLocked();
  armed_.store(false, std::memory_order_release);
}

void CFontEnumerator::BuildFromFolderLocked() {
  const fonts::FontFolderContents folder = fonts::ReadFontFolder();
  BuildLocked(folder.files, folder.families, fonts::CatalogueCachePath());
}

void CFontEnumerator::Prepare() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!fonts_.empty()) return;
  BuildFromFolderLocked();
  // Disarming keeps the next lookup from reading the folder a second time.
  armed_.store(false, std::memory_order_release);
}

void CFontEnumerator::BuildFrom(const std::vector<std::string>& files, const std::vector<std::string>& families,
                                const std::string& cachePath) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fonts_.empty()) BuildLocked(files, families, cachePath);
  armed_.store(false, std::memory_order_release);
}

const std::vector<WINDOWS_FONT>& CFontEnumerator::faces() const {
  EnsureBuilt();
  return fonts_;
}

// Runs with the lock held, in three steps: match the files with the cache, collect the faces of
// all files in the given order, then keep the records of listed families.
void CFontEnumerator::BuildLocked(const std::vector<std::string>& files, const std::vector<std::string>& families,
                                  const std::string& cachePath) {
  ClearLocked();
  const InstalledFontCache cache = InstalledFontCache::Load(cachePath);
  // Which files the cache still knows (most, in most runs: then the cache
  // is used as it stands and not written again).
  std::vector<std::optional<FontFileStamp>> stamps(files.size());
  std::vector<const std::vector<ScannedFontFace>*> known(files.size(), nullptr);
  // A differing count reveals files that have gone: with 10 cached entries and 9 files, all 9 may
  // be known and the cache still has to be rewritten.
  bool changed = cache.entries().size() != files.size();
  for (size_t i = 0; i < files.size(); ++i) {
    stamps[i] = StampFontFile(files[i]);
    // The pointers lead into cache, which must therefore outlive the loop below. A file without a
    // stamp stays unknown and is scanned on every build.
    if (stamps[i]) known[i] = cache.Find(files[i], *stamps[i]);
    if (!known[i]) changed = true;
  }
  InstalledFontCache updated;
  FT_Library library = nullptr;
  bool libraryFailed = false;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    if (known[i]) {
      AddScannedFaces(file, *known[i]);
      if (changed) updated.Put(file, *stamps[i], *known[i]);
      continue;
    }
    // FreeType is started at the first file that needs a scan, so a run served wholly by the cache
    // does without it.
    if (!library && !libraryFailed) libraryFailed = FT_Init_FreeType(&library) != 0;
    if (libraryFailed) {
      // Without FreeType the catalogue is left empty rather than half filled, and the saved cache
      // is not touched.
      ClearLocked();
      return;
    }
    std::vector<ScannedFontFace> faces = ScanFontFile(library, file);
    AddScannedFaces(file, faces);
    // The faces are moved only after AddScannedFaces has read them.
    if (stamps[i]) updated.Put(file, *stamps[i], std::move(faces));
  }
  if (library) FT_Done_FreeType(library);
  if (changed && !cachePath.empty()) updated.Save(cachePath);

  // The families, each once, in the order given; records of a family not
  // among them are dropped, the others keep their order.
  std::unordered_map<std::string, size_t> familyIndex;
  familyIndex.reserve(families.size());
  for (const std::string& family : families) {
    // A repeated family fails to insert and is skipped. The stored index is the size before the
    // push, which is the place the new name takes.
    if (familyIndex.emplace(family, names_.size()).second) names_.push_back({family, WithoutBlanks(family)});
  }
  size_t kept = 0;
  for (size_t i = 0; i < fonts_.size(); ++i) {
    WINDOWS_FONT& font = fonts_[i];
    const auto match = font.familyName ? familyIndex.find(font.familyName) : familyIndex.end();
    if (match == familyIndex.end()) {
      FreeWindowsFontNames(font);
      continue;
    }
    if (!font.windowsFaceNoBlanks) font.windowsFaceNoBlanks = Duplicate(names_[match->second].faceNameNoBlanks);
    // Moves the record down over the dropped ones, names included: if the second of three goes,
    // the third is copied to slot 1. The leftover slots hold pointers already freed or now owned
    // by a kept record, so they are erased without being freed.
    fonts_[kept++] = font;
  }
  fonts_.erase(fonts_.begin() + static_cast<std::ptrdiff_t>(kept), fonts_.end());
}

// Reads every scalable face of a file into records that own their strings, so they can go to the
// cache. Face 0 is opened first only for the face count. An unreadable file gives an empty list,
// and a face that fails to open is passed over.
std::vector<ScannedFontFace> CFontEnumerator::ScanFontFile(void* ftLibrary, const std::string& path) {
  std::vector<ScannedFontFace> faces;
  FT_Library library = static_cast<FT_Library>(ftLibrary);
  FT_Face first = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &first) != 0) return faces;
  const FT_Long faceCount = std::min(first->num_faces, kMaxFacesPerFile);
  FT_Done_Face(first);

  for (FT_Long index = 0; index < faceCount; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) continue;
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      continue;
    }
    ScannedFontFace scanned;
    // FreeType's string lives only as long as the face, so it is copied before FT_Done_Face.
    scanned.postScriptName = CopyName(FT_Get_Postscript_Name(face));
    WINDOWS_FONT& font = scanned.face;
    font.faceIndex = static_cast<int32_t>(index);
    font.ascender = face->ascender;
    font.descender = face->descender;
    font.unitsPerEm = face->units_per_EM;
    font.glyphCount = static_cast<int32_t>(face->num_glyphs);
    // Both at -1 mean that no OS/2 table has set them; the face's own ascender and descender then
    // take their place below.
    font.winAscent = -1;
    font.winDescent = -1;
    font.charSet = kDefaultCharset;

    int64_t italicAngle = 0;
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) == 0) {
      italicAngle = info.italic_angle;
      font.weight = InstalledFontWeight(info.weight);
    }
    bool bold = false, italic = false;
    if (FT_IS_SFNT(face)) {
      scanned.familyName = GetSfntFamilyName(face);
      if (char* full = GetSfntMacFullName(face)) {
        scanned.macFullName = std::string(full);
        std::free(full);
      }
      if (std::optional<std::string> style = GetSfntStyleName(face)) {
        bold = *style == "Bold" || *style == "Bold Italic";
        italic = *style == "Italic" || *style == "Bold Italic";
      }
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // FreeType marks a missing OS/2 table with version 0xFFFF.
      if (os2 && os2->version != 0xFFFF) {
        std::memcpy(font.panose, os2->panose, 10);
        font.weight = os2->usWeightClass;
        font.widthClass = os2->usWidthClass;
        font.unicodeRanges[0] = static_cast<uint32_t>(os2->ulUnicodeRange1);
        font.unicodeRanges[1] = static_cast<uint32_t>(os2->ulUnicodeRange2);
        font.unicodeRanges[2] = static_cast<uint32_t>(os2->ulUnicodeRange3);
        font.unicodeRanges[3] = static_cast<uint32_t>(os2->ulUnicodeRange4);
        font.codePageRanges[0] = static_cast<uint32_t>(os2->ulCodePageRange1);
        font.codePageRanges[1] = static_cast<uint32_t>(os2->ulCodePageRange2);
        font.winAscent = os2->usWinAscent;
        // The table counts the descent as positive below the baseline; the sign is turned to agree
        // with face->descender.
        font.winDescent = -static_cast<int32_t>(os2->usWinDescent);
        // Version 0 of the table has no code-page fields, so one bit is derived from the first
        // character. Above 255 it is bit 31, which becomes charset 2 below; otherwise it is bit 0,
        // which becomes charset 0.
        if (os2->version == 0) font.codePageRanges[0] |= os2->usFirstCharIndex > 255 ? 0x80000000u : 1u;
      }
      const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
      if (post && post->italicAngle != 0) italicAngle = post->italicAngle;
    }
    font.italicByStyle = italic ? 1 : 0;
    font.boldByStyle = bold ? 1 : 0;
    // The post table gives the angle in 16.16 fixed point, so -786432 becomes -12. Small values
    // are taken as whole degrees already and stay as they are.
    if (italicAngle >= 65536 || italicAngle <= -65536) italicAngle /= 65536;
    font.italicByAngle = italicAngle != 0 && italicAngle >= -45 && italicAngle <= 45 ? 1 : 0;
    if (!scanned.familyName && face->family_name) scanned.familyName = std::string(face->family_name);
    if (font.winAscent == -1 && font.winDescent == -1) {
      font.winAscent = face->ascender;
      font.winDescent = face->descender;
    }
    int32_t charset = kDefaultCharset;
    for (int bit = 0; bit < 32; ++bit) {
      if ((font.codePageRanges[0] >> bit & 1) == 0) continue;
      const int32_t translated = TranslateCodePageBit(bit);
      // The highest listed bit wins: with bits 0 and 17 set, the charset is 128. With no listed
      // bit it stays 1.
      if (translated != kDefaultCharset) charset = translated;
    }
    font.charSet = charset;
    FT_Done_Face(face);
    faces.push_back(std::move(scanned));
  }
  return faces;
}

// Each record gets its own copies of the strings, as faces may belong to the cache and each
// record's names are freed separately.
void CFontEnumerator::AddScannedFaces(const std::string& path, const std::vector<ScannedFontFace>& faces) {
  for (const ScannedFontFace& scanned : faces) {
    WINDOWS_FONT font = scanned.face;
    font.postScriptName = Duplicate(scanned.postScriptName);
    font.macFullName = Duplicate(scanned.macFullName);
    font.familyName = Duplicate(scanned.familyName);
    font.filePath = Duplicate(path);

    // The Windows names this face serves, each as a record of its own over
    // the same file. A family listed under its name in its own script keeps
    // that name as its Windows face name.
    const std::vector<fonts::ServedFontName> served =
        font.familyName
            ? fonts::ServedWindowsNames(font.familyName, font.boldByStyle != 0, font.italicByStyle != 0)
            : std::vector<fonts::ServedFontName>();
    const size_t before = fonts_.size();
    AppendRecord(fonts_, font);
    // The size did not grow if appending failed. The names are freed by then, so no further
    // records are made from them.
    if (fonts_.size() > before) {
      // Copied by value, because appending in the loop may move the vector's storage and leave a
      // reference dangling.
      const WINDOWS_FONT original = fonts_.back();
      for (const fonts::ServedFontName& name : served) {
        WINDOWS_FONT copy = original;
        copy.postScriptName = Duplicate(name.postScriptName);
        copy.macFullName = Duplicate(name.fullName);
        // Cleared so that the copy does not share the original's string, which would then be freed
        // twice.
        copy.fullNameNoBlanks = nullptr;
        copy.familyName = Duplicate(name.family);
        copy.windowsFaceNoBlanks = name.localFaceName.empty() ? nullptr : Duplicate(WithoutBlanks(name.localFaceName));
        copy.filePath = Duplicate(path);
        AppendRecord(fonts_, copy);
      }
    }
  }
}

// Compares the PostScript name exactly, including case, and sets faceIndex only when a file is
// found.
std::optional<std::string> CFontEnumerator::FindFontFile(const std::string& postScriptName,
                                                         int32_t& faceIndex) const {
  if (postScriptName.empty()) return std::nullopt;
  EnsureBuilt();
  for (const WINDOWS_FONT& font : fonts_) {
    if (font.postScriptName && postScriptName == font.postScriptName && font.filePath) {
      faceIndex = font.faceIndex;
      return std::string(font.filePath);
    }
  }
  return std::nullopt;
}

// Tries PostScript name, full name, name with a "-" or "MT" ending, and family, first among faces
// of the wanted style and then among all. variant skips the first two steps. On failure found and
// out are not touched, so the caller must set found to false beforehand.
std::optional<std::string> CFontEnumerator::FindInstalledFont(bool& found, WINDOWS_FONT& out, const std::string& name,
                                                              int32_t weight, int32_t widthClass, bool italic,
                                                              bool variant) const {
  EnsureBuilt();
  auto answer = [&](const WINDOWS_FONT* font) -> std::optional<std::string> {
    found = true;
    // The strings in out still belong to the catalogue, so the caller must not free them.
    out = *font;
    return std::string(font->familyName ? font->familyName : "");
  };
  for (int pass = 0; pass < 2; ++pass) {
    auto qualifies = [&](const WINDOWS_FONT& f) {
      if (pass == 1) return true;
      // A weight or width class of 0 accepts every face, but the slant must always agree in this
      // pass.
      return (weight == 0 || f.weight == weight) && (widthClass == 0 || f.widthClass == widthClass) &&
             (f.italicByAngle != 0) == italic;
    };
    auto collect = [&](auto test) {
      std::vector<const WINDOWS_FONT*> hits;
      for (const WINDOWS_FONT& f : fonts_) {
        if (test(f) && qualifies(f)) hits.push_back(&f);
      }
      return hits;
    };

    bool tryStep2 = false;
    if (!variant) {
      std::vector<const WINDOWS_FONT*> hits =
          collect([&](const WINDOWS_FONT& f) { return StartsWithNoCase(f.postScriptName, name); });
      // An exact match is taken only if no other qualifying face begins with the name. Full names
      // are tried only if no PostScript name begins with it.
      if (hits.size() == 1 && EqualsNoCase(hits[0]->postScriptName, name)) return answer(hits[0]);
      tryStep2 = hits.empty();
    }
    if (tryStep2) {
      std::vector<const WINDOWS_FONT*> hits = collect([&](const WINDOWS_FONT& f) {
        return StartsWithNoCase(f.macFullName, name) || StartsWithNoCase(f.fullNameNoBlanks, name);
      });
      if (hits.size() == 1 && (EqualsNoCase(hits[0]->macFullName, name) || EqualsNoCase(hits[0]->fullNameNoBlanks, name)))
        return answer(hits[0]);
    }
    {
      std::vector<const WINDOWS_FONT*> hits = collect([&](const WINDOWS_FONT& f) {
        if (!StartsWithNoCase(f.postScriptName, name)) return false;
        // Stays inside the string, since the prefix test has shown that it has at least
        // name.size() characters.
        const char* rest = f.postScriptName + name.size();
        return rest[0] == '-' || std::strncmp(rest, "MT", 2) == 0;
      });
      if (hits.size() == 1) return answer(hits[0]);
    }
    std::vector<const WINDOWS_FONT*> hits = collect([&](const WINDOWS_FONT& f) {
      return EqualsNoCase(f.familyName, name) || EqualsNoCase(f.windowsFaceNoBlanks, name);
    });
    if (hits.size() == 1) return answer(hits[0]);
    if (pass == 1 && hits.size() > 1) {
      auto keepNearest = [&](auto distance) {
        int64_t best = INT64_MAX;
        for (const WINDOWS_FONT* f : hits) best = std::min(best, distance(*f));
        // The nearest face always remains, so hits is never emptied. For weight 600, faces of 400
        // and 700 are 200 and 100 away, and the 700 is kept.
        std::erase_if(hits, [&](const WINDOWS_FONT* f) { return distance(*f) != best; });
      };
      if (weight != 0) keepNearest([&](const WINDOWS_FONT& f) { return std::abs(int64_t{f.weight} - weight); });
      if (widthClass != 0)
        keepNearest([&](const WINDOWS_FONT& f) { return std::abs(int64_t{f.widthClass} - widthClass); });
      // Filtered only when some face has the wanted slant; otherwise nothing would be left for
      // hits.front().
      if (std::any_of(hits.begin(), hits.end(), [&](const WINDOWS_FONT* f) { return (f->italicByAngle != 0) == italic; }))
        std::erase_if(hits, [&](const WINDOWS_FONT* f) { return (f->italicByAngle != 0) != italic; });
      return answer(hits.front());
    }
  }
  return std::nullopt;
}
