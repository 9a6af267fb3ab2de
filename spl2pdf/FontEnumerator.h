// The installed-font list of one spool conversion: every face of every font
// file of the font folder that FreeType can open, kept when its family is
// one the system enumerates, with its names, metrics, style and code pages.
// The font choice asks it for the file behind a face name.
//
// Faces of metric-compatible families also appear under the Windows names
// they serve (a Liberation Sans face as "Arial", PostScript name "ArialMT").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdfreader/WindowsFont.h"

namespace spl2pdf {

// One face of one font file. The six strings (FontNameStrings) are heap
// strings owned by the list; copies handed out by FindFont share them.
struct InstalledFont : FontNameStrings {
  std::int32_t faceIndex = 0;
  std::int32_t ascender = 0;  // font units
  std::int32_t descender = 0;
  std::int32_t winAscent = -1;
  std::int32_t winDescent = -1;  // negative
  std::int32_t unitsPerEm = 0;
  std::uint8_t italic = 0;
  std::int32_t weight = 0;
  std::int32_t widthClass = 5;
  std::uint32_t codePageBits = 0;  // OS/2 ulCodePageRange1
};

class CFontEnumerator {
 public:
  CFontEnumerator();
  virtual ~CFontEnumerator();
  CFontEnumerator(const CFontEnumerator&) = delete;
  CFontEnumerator& operator=(const CFontEnumerator&) = delete;

  // Builds the list from the font folder once; does nothing when it has
  // faces already.
  void Build();
  // The same from the given files, keeping the faces whose family is among
  // the given face names (exact comparison).
  void BuildFrom(const std::vector<std::string>& files, const std::vector<std::string>& faceNames);
  // Sets found and, when found, copies the chosen face into out.
  void FindFont(const char* name, int weight, bool italic, InstalledFont* out, bool* found) const;
  void Clear();
  // Appends the faces of one file; library is an FT_Library.
  void AddFontFile(const char* path, void* library);

  static void NormalizeFontName(std::string& name);
  static void ParseStyleSuffix(std::int32_t* widthClass, bool* italic, const char* psName,
                               std::int32_t* weight);
  static void ParseStyleWords(std::string& text, std::int32_t* weight, std::int32_t* widthClass, bool* italic,
                              bool* script, bool* smallCaps);

  const std::vector<InstalledFont>& fonts() const { return fonts_; }

 private:
  struct FaceNameRecord {
    std::string faceName;
    std::string faceNameNoBlanks;
  };

  std::vector<std::string> gdiFaces_;  // the system's face names, in its order
  std::vector<FaceNameRecord> faceNames_;
  std::vector<InstalledFont> fonts_;
};

}  // namespace spl2pdf
