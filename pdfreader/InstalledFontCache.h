// What the installed-font catalogue read from each font file, kept on disk
// between runs so that a run does not open every installed font again.
//
// The cache holds, per font file, the faces as FreeType reported them (before
// the catalogue adds the Windows names it serves and the style words of the
// PostScript names), keyed by the file's path and its size, modification and
// change times and inode: a file that changes in any of these is read again.
// A cache that is missing, damaged or of another format is ignored and
// written anew; a cache folder that cannot be written only costs the saving.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pdfreader/WindowsFont.h"

// One scalable face of a font file as read from the file: its names, and
// every other field of its catalogue record in face (whose string pointers
// stay null; the catalogue's records get their own copies).
struct ScannedFontFace {
  std::optional<std::string> postScriptName;
  std::optional<std::string> macFullName;
  std::optional<std::string> familyName;
  WINDOWS_FONT face;
};

// The identity of a font file on disk; two stamps differ when the file was
// replaced or rewritten.
struct FontFileStamp {
  int64_t size = -1;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds
  uint64_t inode = 0;

  friend bool operator==(const FontFileStamp&, const FontFileStamp&) = default;
};

// The stamp of the file at path; nullopt when it cannot be read.
std::optional<FontFileStamp> StampFontFile(const std::string& path);

class InstalledFontCache {
 public:
  struct Entry {
    FontFileStamp stamp;
    std::vector<ScannedFontFace> faces;
  };

  // The cache file for a font folder: the folder setting's value (empty for
  // the system's fonts) picks one file of the user's cache folder
  // ($XDG_CACHE_HOME, else ~/.cache, then "quarnel"). Empty when no home
  // folder is known.
  static std::string DefaultPath(const std::string& folderSetting);

  // Reads the cache file; an unreadable or damaged file gives an empty
  // cache.
  static InstalledFontCache Load(const std::string& path);
  // Writes the cache file (a temporary file renamed into place, so readers
  // never see half a file). False when it cannot be written.
  bool Save(const std::string& path) const;

  // The faces recorded for path when its stamp is still stamp.
  const std::vector<ScannedFontFace>* Find(const std::string& path, const FontFileStamp& stamp) const;
  void Put(const std::string& path, const FontFileStamp& stamp, std::vector<ScannedFontFace> faces);

  const std::map<std::string, Entry>& entries() const { return entries_; }

  // The bytes of the cache and the cache read from bytes (nullopt when they
  // are not a cache of this format).
  std::string Serialize() const;
  static std::optional<InstalledFontCache> Parse(const std::string& bytes);

 private:
  std::map<std::string, Entry> entries_;
};
