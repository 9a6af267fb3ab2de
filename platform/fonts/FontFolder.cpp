#include "platform/fonts/FontFolder.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace fonts {
namespace {

namespace fs = std::filesystem;

// A font collection file holds few faces; this bounds the walk over a
// damaged file whose face count is nonsense.
constexpr int kMaxFacesPerFile = 256;

// One metric-compatible family and the Windows family it serves. The
// PostScript names follow the Windows fonts' own: base name and, per style,
// its ending (regular, bold, italic, bold italic).
struct ServedFamily {
  const char* sourceFamily;
  const char* windowsFamily;
  const char* postScriptNames[4];
};

constexpr ServedFamily kServedFamilies[] = {
    {"Liberation Sans", "Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Liberation Serif",
     "Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"}},
    {"Liberation Mono",
     "Courier New",
     {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"Liberation Sans Narrow",
     "Arial Narrow",
     {"ArialNarrow", "ArialNarrow-Bold", "ArialNarrow-Italic", "ArialNarrow-BoldItalic"}},
    {"Carlito", "Calibri", {"Calibri", "Calibri-Bold", "Calibri-Italic", "Calibri-BoldItalic"}},
    {"Caladea", "Cambria", {"Cambria", "Cambria-Bold", "Cambria-Italic", "Cambria-BoldItalic"}},
};

const ServedFamily* FindServed(const std::string& family) {
  for (const ServedFamily& row : kServedFamilies) {
    if (family == row.sourceFamily) return &row;
  }
  return nullptr;
}

std::string SettingFolder() {
  const char* value = std::getenv(kFontFolderSetting);
  return value ? std::string(value) : std::string();
}

std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    files.push_back(it->path().string());
  }
  return files;
}

// The scalable font files fontconfig knows and the families of their faces,
// read from fontconfig's own caches (no font file is opened).
FontFolderContents FontconfigContents() {
  FontFolderContents contents;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return contents;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_SCALABLE, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    std::set<std::string> files;
    std::set<std::string> families;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      files.insert(reinterpret_cast<const char*>(file));
      // Named instances of a variable font stand for the face they belong
      // to, which is listed in its own right.
      int index = 0;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch &&
          (index >> 16 != 0 || index >= kMaxFacesPerFile))
        continue;
      FcBool scalable = FcFalse;
      if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
      FcChar8* family = nullptr;
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
        if (family && *family) families.insert(reinterpret_cast<const char*>(family));
      }
    }
    contents.files.assign(files.begin(), files.end());
    contents.families.assign(families.begin(), families.end());
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return contents;
}

// Adds the families of the scalable faces of one file.
void AddFileFamilies(const std::string& path, std::set<std::string>& families) {
  int count = 1;
  for (int face = 0; face < count && face < kMaxFacesPerFile; ++face) {
    int faces = 0;
    FcPattern* pattern =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), static_cast<unsigned>(face), nullptr, &faces);
    if (face == 0) count = faces;
    if (!pattern) continue;
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable) {
      FcChar8* family = nullptr;
      for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
        if (family && *family) families.insert(reinterpret_cast<const char*>(family));
      }
    }
    FcPatternDestroy(pattern);
  }
}

}  // namespace

FontFolderContents ReadFontFolder() {
  const std::string folder = SettingFolder();
  FontFolderContents contents;
  std::set<std::string> families;
  if (folder.empty()) {
    contents = FontconfigContents();
    families.insert(contents.families.begin(), contents.families.end());
  } else {
    // The setting's folder need not be known to fontconfig: its files are
    // queried one by one.
    contents.files = FolderFiles(folder);
    std::sort(contents.files.begin(), contents.files.end());
    for (const std::string& file : contents.files) AddFileFamilies(file, families);
  }
  for (const ServedFamily& row : kServedFamilies) {
    if (families.count(row.sourceFamily)) families.insert(row.windowsFamily);
  }
  contents.families.assign(families.begin(), families.end());
  return contents;
}

std::vector<std::string> ListFontFiles() { return ReadFontFolder().files; }

std::vector<std::string> ListFontFamilies() { return ReadFontFolder().families; }

std::optional<ServedFontName> ServedWindowsName(const std::string& family, bool bold, bool italic) {
  const ServedFamily* row = FindServed(family);
  if (!row) return std::nullopt;
  static constexpr const char* kStyleWords[4] = {"", " Bold", " Italic", " Bold Italic"};
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  return ServedFontName{row->windowsFamily, std::string(row->windowsFamily) + kStyleWords[style],
                        row->postScriptNames[style]};
}

std::optional<std::string> ServedWindowsFamily(const std::string& family) {
  const ServedFamily* row = FindServed(family);
  if (!row) return std::nullopt;
  return std::string(row->windowsFamily);
}

}  // namespace fonts
