/*
 * Answers name lookups for colour-space families and rendering intents by comparing the text with
 * fixed names, keeping no state between calls.
 */
#include "pdfreader/PDFColorFamily.h"

namespace {

// Searched in this order.
constexpr PDFColorFamilyEntry kFamilies[] = {
    {kColorFamilyDeviceGray, "DeviceGray", 1}, {kColorFamilyDeviceRGB, "DeviceRGB", 3},
    {kColorFamilyDeviceCMYK, "DeviceCMYK", 4}, {kColorFamilyCalGray, "CalGray", 1},
    {kColorFamilyCalRGB, "CalRGB", 3},         {kColorFamilyLab, "Lab", 3},
    {kColorFamilyICCBased, "ICCBased", 0},     {kColorFamilyPattern, "Pattern", 0},
    {kColorFamilyIndexed, "Indexed", 1},       {kColorFamilySeparation, "Separation", 1},
    {kColorFamilyDeviceN, "DeviceN", 0},
};

}  // namespace

// The count is that of the space's own operands: Indexed gives 1, for its index, however many
// components its base space has.
std::optional<PDFColorFamilyEntry> LookupColorSpaceFamily(std::string_view name) {
  for (const PDFColorFamilyEntry& e : kFamilies) {
    if (name == e.name) return e;
  }
  return std::nullopt;
}

int32_t RenderingIntentFromName(std::string_view name) {
  if (name == "Perceptual") return 0;
  if (name == "RelativeColorimetric") return 1;
  if (name == "Saturation") return 2;
  if (name == "AbsoluteColorimetric") return 3;
  return 1;
}
