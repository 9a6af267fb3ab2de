// What the PDF fonts ask of the installed-font catalogue. The catalogue
// registers itself here once it is built; until one is registered (and in
// unit tests that register none) every lookup answers "not found".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pdfreader/WindowsFont.h"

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
