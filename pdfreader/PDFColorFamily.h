// Colour-space families as the converter codes them, and the family table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum PDFColorFamily : int32_t {
  kColorFamilyNone = 0,  // set after any failure
  kColorFamilyDeviceGray = 1,
  kColorFamilyDeviceRGB = 2,
  kColorFamilyDeviceCMYK = 3,
  kColorFamilyCalGray = 4,
  kColorFamilyCalRGB = 5,
  kColorFamilyLab = 6,
  kColorFamilyICCBased = 7,
  kColorFamilyPattern = 8,
  kColorFamilyIndexed = 9,
  kColorFamilySeparation = 10,
  kColorFamilyDeviceN = 11,
};

// One row of the family table: code, PDF name and component count (0 when
// it depends on the space: ICCBased, DeviceN, Pattern).
struct PDFColorFamilyEntry {
  PDFColorFamily family;
  const char* name;
  int32_t components;
};

// The row of the family with that PDF name (exact, case-sensitive), or
// nothing.
std::optional<PDFColorFamilyEntry> LookupColorSpaceFamily(std::string_view name);

// Rendering intents: "Perceptual" 0, "RelativeColorimetric" 1, "Saturation"
// 2, "AbsoluteColorimetric" 3 (exact, case-sensitive); any other name, or
// none, gives 1.
int32_t RenderingIntentFromName(std::string_view name);
