#include "platform/fonts/FontFolder.h"

#include <fontconfig/fontconfig.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "platform/fonts/FontCacheFile.h"
#include "platform/fonts/FontFolderCache.h"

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

// The Chinese, Japanese and Korean Windows families, served by the Noto CJK
// face of their script and style (Song, Ming and Mincho faces by the serif
// one). They have no italic faces. The local name is the family's name in
// its own script, which documents made on such systems carry; the Western
// family is the face that stands in for the family's Latin letters.
struct ServedEastAsianFamily {
  const char* sourceFamily;
  const char* windowsFamily;
  const char* localName;
  const char* postScriptNames[2];  // regular, bold
  const char* westernFamily;
};

constexpr ServedEastAsianFamily kServedEastAsianFamilies[] = {
    {"Noto Serif CJK SC", "SimSun", "\u5B8B\u4F53", {"SimSun", "SimSun-Bold"}, "Times New Roman"},
    {"Noto Serif CJK SC", "NSimSun", "\u65B0\u5B8B\u4F53", {"NSimSun", "NSimSun-Bold"}, "Courier New"},
    {"Noto Serif CJK SC", "FangSong", "\u4EFF\u5B8B", {"FangSong", "FangSong-Bold"}, "Times New Roman"},
    {"Noto Serif CJK SC", "KaiTi", "\u6977\u4F53", {"KaiTi", "KaiTi-Bold"}, "Times New Roman"},
    {"Noto Sans CJK SC", "SimHei", "\u9ED1\u4F53", {"SimHei", "SimHei-Bold"}, "Arial"},
    {"Noto Sans CJK SC", "Microsoft YaHei", "\u5FAE\u8F6F\u96C5\u9ED1", {"MicrosoftYaHei", "MicrosoftYaHei-Bold"},
     "Arial"},
    {"Noto Sans CJK SC", "DengXian", "\u7B49\u7EBF", {"DengXian-Regular", "DengXian-Bold"}, "Arial"},
    {"Noto Serif CJK TC", "MingLiU", "\u7D30\u660E\u9AD4", {"MingLiU", "MingLiU-Bold"}, "Courier New"},
    {"Noto Serif CJK TC", "PMingLiU", "\u65B0\u7D30\u660E\u9AD4", {"PMingLiU", "PMingLiU-Bold"}, "Times New Roman"},
    {"Noto Serif CJK JP", "MS Mincho", "\uFF2D\uFF33 \u660E\u671D", {"MS-Mincho", "MS-Mincho-Bold"}, "Courier New"},
    {"Noto Serif CJK JP", "MS PMincho", "\uFF2D\uFF33 \uFF30\u660E\u671D", {"MS-PMincho", "MS-PMincho-Bold"},
     "Times New Roman"},
    {"Noto Sans CJK JP", "MS Gothic", "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", {"MS-Gothic", "MS-Gothic-Bold"},
     "Courier New"},
    {"Noto Sans CJK JP", "MS PGothic", "\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", {"MS-PGothic", "MS-PGothic-Bold"},
     "Arial"},
    {"Noto Sans CJK JP", "Meiryo", "\u30E1\u30A4\u30EA\u30AA", {"Meiryo", "Meiryo-Bold"}, "Arial"},
    {"Noto Sans CJK JP", "Yu Gothic", "\u6E38\u30B4\u30B7\u30C3\u30AF", {"YuGothic-Regular", "YuGothic-Bold"}, "Arial"},
    {"Noto Serif CJK KR", "Batang", "\uBC14\uD0D5", {"Batang", "Batang-Bold"}, "Times New Roman"},
    {"Noto Sans CJK KR", "Gulim", "\uAD74\uB9BC", {"Gulim", "Gulim-Bold"}, "Arial"},
    {"Noto Sans CJK KR", "Dotum", "\uB3CB\uC6C0", {"Dotum", "Dotum-Bold"}, "Arial"},
    {"Noto Sans CJK KR", "Malgun Gothic", "\uB9D1\uC740 \uACE0\uB515", {"MalgunGothicRegular", "MalgunGothicBold"},
     "Arial"},
};

// A name without blanks and with ASCII letters in lower case, as family
// names are compared when they come from a document.
std::string Folded(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ') continue;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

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

// Adds every string of list to paths and frees the list.
void AddAll(FcStrList* list, std::set<std::string>& paths) {
  if (!list) return;
  while (FcChar8* s = FcStrListNext(list)) paths.insert(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The places of the user's own configuration that fontconfig's usual
// configuration includes when they exist: stamped present or not, so that
// creating one is seen.
void AddUserConfigurationPlaces(std::set<std::string>& paths) {
  const std::string home = EnvironmentValue("HOME");
  std::string config = EnvironmentValue("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    paths.insert(config + "/fontconfig");
    paths.insert(config + "/fontconfig/conf.d");
    paths.insert(config + "/fontconfig/fonts.conf");
  }
  if (!home.empty()) {
    paths.insert(home + "/.fonts.conf");
    paths.insert(home + "/.fonts.conf.d");
  }
}

void StampAll(const std::set<std::string>& paths, FontFolderListing& listing) {
  for (const std::string& path : paths) listing.stamps.emplace_back(path, StampPath(path));
}

// The scalable font files fontconfig knows and the families of their faces,
// read from fontconfig's own caches (no font file is opened), with the paths
// that decide them; nullopt when fontconfig cannot start.
std::optional<FontFolderListing> FontconfigListing() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return std::nullopt;
  FontFolderListing listing;
  bool complete = false;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_SCALABLE, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    complete = true;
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
    listing.files.assign(files.begin(), files.end());
    listing.families.assign(families.begin(), families.end());
    FcFontSetDestroy(set);

    // What fontconfig read: its configuration files and folders (conf.d
    // among them), and every font folder it scanned, sub-folders and
    // configured folders that do not exist included. The folders holding
    // the configuration files show files created beside them (an optional
    // include such as local.conf).
    std::set<std::string> paths;
    AddAll(FcConfigGetConfigFiles(config), paths);
    AddAll(FcConfigGetConfigDirs(config), paths);
    std::set<std::string> parents;
    for (const std::string& path : paths) parents.insert(fs::path(path).parent_path().string());
    paths.insert(parents.begin(), parents.end());
    AddAll(FcConfigGetFontDirs(config), paths);
    AddUserConfigurationPlaces(paths);
    StampAll(paths, listing);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  if (!complete) return std::nullopt;
  return listing;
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

// The setting's folder: its files, each queried (the folder need not be
// known to fontconfig), with the folder and the files as the paths that
// decide them.
FontFolderListing SettingFolderListing(const std::string& folder) {
  FontFolderListing listing;
  listing.files = FolderFiles(folder);
  std::sort(listing.files.begin(), listing.files.end());
  std::set<std::string> families;
  for (const std::string& file : listing.files) AddFileFamilies(file, families);
  listing.families.assign(families.begin(), families.end());
  std::set<std::string> paths(listing.files.begin(), listing.files.end());
  paths.insert(folder);
  StampAll(paths, listing);
  return listing;
}

// File times come from the coarse clock: a change made after this moment
// carries this time or a later one.
int64_t CoarseNow() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The folder's listing: the cached one while it is current, else read
// again (and kept, unless something it depends on changed while it was
// read).
std::optional<FontFolderListing> CurrentListing(const std::string& folder) {
  const std::string environment = CurrentFolderEnvironment();
  const std::string cachePath = FolderCachePath(CatalogueCachePath(), environment);
  if (const std::optional<std::string> bytes = ReadCacheFile(cachePath)) {
    std::optional<FontFolderListing> cached = FontFolderListing::Parse(*bytes);
    if (cached && cached->IsCurrent(environment)) return cached;
  }
  const int64_t started = CoarseNow();
  std::optional<FontFolderListing> listing =
      folder.empty() ? FontconfigListing() : std::optional<FontFolderListing>(SettingFolderListing(folder));
  if (!listing) return std::nullopt;
  listing->environment = environment;
  if (!cachePath.empty() && !listing->ChangedSince(started)) WriteCacheFile(cachePath, listing->Serialize());
  return listing;
}

}  // namespace

std::string CurrentFolderEnvironment() {
  static constexpr const char* kNames[] = {kFontFolderSetting, "FONTCONFIG_FILE", "FONTCONFIG_PATH",
                                           "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                           "XDG_CACHE_HOME"};
  std::string environment = "fontconfig " + std::to_string(FcGetVersion()) + "\n";
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    environment += name;
    environment += value ? "=" + std::string(value) : std::string(" unset");
    environment += '\n';
  }
  return environment;
}

std::string CurrentFolderCachePath() {
  return FolderCachePath(CatalogueCachePath(), CurrentFolderEnvironment());
}

FontFolderContents ReadFontFolder() {
  FontFolderContents contents;
  std::optional<FontFolderListing> listing = CurrentListing(SettingFolder());
  if (!listing) return contents;
  contents.files = std::move(listing->files);
  std::set<std::string> families(listing->families.begin(), listing->families.end());
  std::set<std::string> served;
  for (const ServedFamily& row : kServedFamilies) {
    if (families.count(row.sourceFamily)) served.insert(row.windowsFamily);
  }
  for (const ServedEastAsianFamily& row : kServedEastAsianFamilies) {
    if (families.count(row.sourceFamily)) served.insert(row.windowsFamily);
  }
  families.insert(served.begin(), served.end());
  contents.families.assign(families.begin(), families.end());
  return contents;
}

std::vector<std::string> ListFontFiles() { return ReadFontFolder().files; }

std::vector<std::string> ListFontFamilies() { return ReadFontFolder().families; }

std::vector<ServedFontName> ServedWindowsNames(const std::string& family, bool bold, bool italic) {
  std::vector<ServedFontName> names;
  static constexpr const char* kStyleWords[4] = {"", " Bold", " Italic", " Bold Italic"};
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  if (const ServedFamily* row = FindServed(family)) {
    names.push_back({row->windowsFamily, std::string(row->windowsFamily) + kStyleWords[style],
                     row->postScriptNames[style], ""});
  }
  // East Asian families have upright faces only.
  if (italic) return names;
  for (const ServedEastAsianFamily& row : kServedEastAsianFamilies) {
    if (family != row.sourceFamily) continue;
    names.push_back({row.windowsFamily, std::string(row.windowsFamily) + kStyleWords[style],
                     row.postScriptNames[bold ? 1 : 0], row.localName});
  }
  return names;
}

std::optional<std::string> ServedWindowsFamily(const std::string& family) {
  const ServedFamily* row = FindServed(family);
  if (!row) return std::nullopt;
  return std::string(row->windowsFamily);
}

std::optional<EastAsianFamily> FindEastAsianFamily(const std::string& name) {
  const std::string wanted = Folded(name);
  if (wanted.empty()) return std::nullopt;
  for (const ServedEastAsianFamily& row : kServedEastAsianFamilies) {
    if (wanted == Folded(row.windowsFamily) || wanted == Folded(row.localName))
      return EastAsianFamily{row.windowsFamily, row.westernFamily};
  }
  return std::nullopt;
}

}  // namespace fonts
