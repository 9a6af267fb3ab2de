// The stand-in for the Windows Fonts folder and the system's font family
// enumeration.
//
// The font folder is the folder named by the QUARNEL_FONTS_DIR setting (an
// environment variable) when it is set and not empty, so that tests and
// deployments can pin the fonts the converter sees; otherwise it is every
// font file fontconfig knows. The family list plays the part of the
// system's enumeration: the families of the scalable faces in those files,
// plus the Windows family names that installed fonts serve: metric-compatible
// fonts (the Liberation fonts for Arial, Times New Roman, Courier New and
// Arial Narrow; Carlito for Calibri; Caladea for Cambria) and the Noto CJK
// faces for the Chinese, Japanese and Korean families (SimSun, SimHei,
// Microsoft YaHei, DengXian, MingLiU, MS Mincho, MS Gothic, Meiryo, Batang,
// Gulim, Malgun Gothic and others).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fonts {

inline constexpr const char* kFontFolderSetting = "QUARNEL_FONTS_DIR";

// Every font file of the font folder (full paths, sorted, no folders); for
// the setting's folder every regular file of it, fontconfig's scalable font
// files otherwise. Empty when fontconfig cannot start.
std::vector<std::string> ListFontFiles();

// The distinct family names of the scalable faces of the font folder, and
// the Windows family names served from them; sorted. Bitmap-only families
// are left out, as the system leaves out raster fonts.
std::vector<std::string> ListFontFamilies();

// The font folder's files and families together, from one look at the
// folder (fontconfig's caches, or the setting's folder). The look is kept in
// a cache file beside the installed-font catalogue's (FontFolderCache.h) and
// taken from there while nothing it was read from has changed.
struct FontFolderContents {
  std::vector<std::string> files;     // as ListFontFiles
  std::vector<std::string> families;  // as ListFontFamilies
};
FontFolderContents ReadFontFolder();

// The Windows names a served face stands for.
struct ServedFontName {
  std::string family;          // "Arial"
  std::string fullName;        // "Arial Bold"
  std::string postScriptName;  // "Arial-BoldMT"
  // The face name that a system working in the family's own script lists
  // (SimSun's Chinese name, in UTF-8); empty for Western families.
  std::string localFaceName;
};

// Every Windows family that the face of family (exact, case-sensitive) with
// that style serves, in table order; empty for a family that serves none.
// A Noto CJK face serves several East Asian families, none of them italic.
std::vector<ServedFontName> ServedWindowsNames(const std::string& family, bool bold, bool italic);

// The Windows family served by a metric-compatible family, or nullopt.
std::optional<std::string> ServedWindowsFamily(const std::string& family);

// A Chinese, Japanese or Korean Windows family of the table, and the
// Western family that stands in for its Latin letters (for SimSun, Times
// New Roman).
struct EastAsianFamily {
  std::string windowsFamily;
  std::string westernFamily;
};

// The East Asian family named name: its Windows family name or its name in
// its own script (UTF-8), blanks and the case of ASCII letters ignored
// ("SimSun", "simsun", "MS Gothic", "MSGothic"); nullopt for any other name.
// Whether a face that serves it is installed does not matter.
std::optional<EastAsianFamily> FindEastAsianFamily(const std::string& name);

}  // namespace fonts
