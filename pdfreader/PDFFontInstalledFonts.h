// What the PDF fonts ask of the installed-font catalogue, and the catalogue
// itself. The catalogue registers itself here once it is built; until one is
// registered (and in unit tests that register none) every lookup answers
// "not found".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pdfreader/WindowsFont.h"
#include "platform/fonts/FontCacheFile.h"

struct ScannedFontFace;

// The setting (an environment variable) that names the catalogue's cache
// file; set but empty, no cache is used. Unset, the user's cache folder
// holds it (InstalledFontCache::DefaultPath). The font folder's own cache
// lies beside it.
inline constexpr const char* kFontCacheSetting = fonts::kFontCacheSetting;

class InstalledFontLookup {
 public:
  virtual ~InstalledFontLookup() = default;

  // The best installed face for a lookup name (blanks removed), a weight
  // (0 any), a width class (0 any) and an italic flag; variant is true when
  // a bold or italic face of a family is wanted. Returns the face's family
  // name; found and font receive the matched record (its strings stay the
  // catalogue's). nullopt when nothing matches.
  virtual std::optional<std::string> FindInstalledFont(bool& found, WINDOWS_FONT& font, const std::string& name,
                                                       int32_t weight, int32_t widthClass, bool italic,
                                                       bool variant) const = 0;

  // The file of the face whose PostScript name is exactly postScriptName,
  // with its face index; nullopt when there is none.
  virtual std::optional<std::string> FindFontFile(const std::string& postScriptName, int32_t& faceIndex) const = 0;
};

// The process-wide catalogue, or null. Not owned; the catalogue sets and
// clears it (tests set their own).
const InstalledFontLookup* GetInstalledFontLookup();
void SetInstalledFontLookup(const InstalledFontLookup* lookup);

// The catalogue of installed fonts: every scalable face of every file of the
// font folder, read with FreeType, kept when the system's family list holds
// its family. Faces of metric-compatible families also appear under the
// Windows names they serve (a Liberation Sans face as "Arial"). Owns the
// strings of its records. Build and Clear lock; the lookups do not and run
// after the build.
class CFontEnumerator : public InstalledFontLookup {
 public:
  CFontEnumerator();
  ~CFontEnumerator() override;
  CFontEnumerator(const CFontEnumerator&) = delete;
  CFontEnumerator& operator=(const CFontEnumerator&) = delete;

  // Registers the catalogue as the installed-font lookup and, when it is
  // still empty, has it filled from the font folder before the first lookup
  // answers (so a conversion that looks nothing up never reads the fonts).
  // What the font files hold comes from the on-disk cache where a file is
  // unchanged. ownerWindow is kept (opaque).
  void Build(void* ownerWindow);
  // Fills the catalogue from the given files, keeping the faces whose family
  // is among families (exact comparison), with the cache file at cachePath
  // (none when empty). Does nothing when the catalogue has faces already.
  // Registers nothing.
  void BuildFrom(const std::vector<std::string>& files, const std::vector<std::string>& families,
                 const std::string& cachePath = {});
  // Fills the catalogue from the font folder now, as the first lookup after
  // Build would, when it is still empty; registers nothing. A program can
  // have it done on a thread of its own before a conversion asks: Build and
  // the lookups wait for it meanwhile.
  void Prepare();
  void Clear();

  std::optional<std::string> FindInstalledFont(bool& found, WINDOWS_FONT& font, const std::string& name,
                                               int32_t weight, int32_t widthClass, bool italic,
                                               bool variant) const override;
  std::optional<std::string> FindFontFile(const std::string& postScriptName, int32_t& faceIndex) const override;

  const std::vector<WINDOWS_FONT>& faces() const;

 private:
  struct FontName {
    std::string faceName;
    std::string faceNameNoBlanks;
  };

  void ClearLocked();
  // Fills the catalogue from the font folder when Build asked for it and
  // that has not happened yet.
  void EnsureBuilt() const;
  // Fills the catalogue from the font folder, with the cache the settings
  // name.
  void BuildFromFolderLocked();
  // cachePath empty: no cache.
  void BuildLocked(const std::vector<std::string>& files, const std::vector<std::string>& families,
                   const std::string& cachePath);
  // Every scalable face of one file as FreeType reads it; library is an
  // FT_Library.
  static std::vector<ScannedFontFace> ScanFontFile(void* library, const std::string& path);
  // Appends the records of a file's faces, with the Windows names they
  // serve.
  void AddScannedFaces(const std::string& path, const std::vector<ScannedFontFace>& faces);

  std::vector<FontName> names_;
  std::vector<WINDOWS_FONT> fonts_;
  mutable std::mutex lock_;
  // Set by Build on an empty catalogue; cleared once the folder was read.
  mutable std::atomic<bool> armed_{false};
  void* ownerWindow_ = nullptr;
};

// The process-wide catalogue (made on first use, destroyed at exit).
CFontEnumerator& GetFontEnumerator();

// Changes weight, width class and italic flag of a record from the style
// words of its PostScript name ("Arial-BoldMT": bold).
void ParseStyleFromPostScriptName(WINDOWS_FONT& font);
