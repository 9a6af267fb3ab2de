// The stand-in for the Windows Fonts folder and the system's font family
// enumeration.
//
// The font folder is the folder named by the QUARNEL_FONTS_DIR setting (an
// environment variable) when it is set and not empty, so that tests and
// deployments can pin the fonts the converter sees; otherwise it is every
// font file fontconfig knows. The family list plays the part of the
// system's enumeration: the families of the scalable faces in those files,
// plus the Windows family names that metric-compatible fonts serve (the
// Liberation fonts for Arial, Times New Roman, Courier New and Arial Narrow;
// Carlito for Calibri; Caladea for Cambria).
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
// folder (fontconfig's caches, or the setting's folder).
struct FontFolderContents {
  std::vector<std::string> files;     // as ListFontFiles
  std::vector<std::string> families;  // as ListFontFamilies
};
FontFolderContents ReadFontFolder();

// The Windows names a face of a metric-compatible family serves.
struct ServedFontName {
  std::string family;          // "Arial"
  std::string fullName;        // "Arial Bold"
  std::string postScriptName;  // "Arial-BoldMT"
};

// The Windows names served by the face of family (exact, case-sensitive)
// with that style; nullopt for a family that serves none.
std::optional<ServedFontName> ServedWindowsName(const std::string& family, bool bold, bool italic);

// The Windows family served by a family, or nullopt.
std::optional<std::string> ServedWindowsFamily(const std::string& family);

}  // namespace fonts
