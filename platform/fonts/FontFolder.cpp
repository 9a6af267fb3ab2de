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

std::vector<std::string> FontconfigFiles() {
  std::vector<std::string> files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return files;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    std::set<std::string> unique;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
        unique.insert(reinterpret_cast<const char*>(file));
      }
    }
    files.assign(unique.begin(), unique.end());
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return files;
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

std::vector<std::string> ListFontFiles() {
  const std::string folder = SettingFolder();
  std::vector<std::string> files = folder.empty() ? FontconfigFiles() : FolderFiles(folder);
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ListFontFamilies() {
  std::set<std::string> families;
  for (const std::string& file : ListFontFiles()) AddFileFamilies(file, families);
  for (const ServedFamily& row : kServedFamilies) {
    if (families.count(row.sourceFamily)) families.insert(row.windowsFamily);
  }
  return {families.begin(), families.end()};
}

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
