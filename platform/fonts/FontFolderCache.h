// The font folder's listing kept on disk between runs, so that a run does
// not load fontconfig's configuration (tens of files parsed, some ten
// milliseconds) or query every file of the setting's folder again.
//
// A listing records what it was read under: the settings that choose the
// configuration (the environment variables fontconfig and the font-folder
// setting read, fontconfig's version) and a stamp of every path whose change
// could change it. For fontconfig's fonts these are the configuration files
// and folders fontconfig read, the folders holding them, the user's
// configuration places (present or not), and every font folder fontconfig
// scanned, sub-folders included (present or not): a font file added or
// removed, a new sub-folder or a changed conf.d shows as a changed stamp.
// For the setting's folder they are the folder and each of its files. A
// listing is used only while every stamp is unchanged, so that checking it
// costs one stat call per path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fonts {

// A path on disk at one moment: missing, or its kind, size, times and inode.
struct PathStamp {
  bool exists = false;
  bool folder = false;
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds
  uint64_t inode = 0;

  friend bool operator==(const PathStamp&, const PathStamp&) = default;
};

// The stamp of path now (symbolic links followed).
PathStamp StampPath(const std::string& path);

// The settings the font folder is listed under now (the folder setting,
// the variables that choose fontconfig's configuration and its user places,
// fontconfig's version), as one string, and the cache file of its listing.
std::string CurrentFolderEnvironment();
std::string CurrentFolderCachePath();

struct FontFolderListing {
  // The settings the listing was read under, as one string.
  std::string environment;
  // Every path that decides the listing, with its stamp when it was read.
  std::vector<std::pair<std::string, PathStamp>> stamps;
  // The listed font files, and the families of their scalable faces (without
  // the Windows families they serve); both sorted.
  std::vector<std::string> files;
  std::vector<std::string> families;

  // True when environment is the listing's and every path still has its
  // stamp.
  bool IsCurrent(const std::string& currentEnvironment) const;
  // True when a path was changed at or after time (nanoseconds since the
  // epoch, as file times are): the listing may have been read while it
  // changed, and is not worth keeping.
  bool ChangedSince(int64_t time) const;

  std::string Serialize() const;
  // Nullopt for bytes that are not a listing of this format.
  static std::optional<FontFolderListing> Parse(const std::string& bytes);
};

}  // namespace fonts
