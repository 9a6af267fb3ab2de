// A colour space as the content interpreter prepares it for the graphic
// state: its family name, component count and the Cos object it came from.
//
// Made once per colour-space resource and shared by every graphic state
// that uses it. Nothing here is converted: the colour code reads the Cos
// object (ICC profile, tint transform, lookup table) itself.
#pragma once

#include <memory>
#include <string>

#include "platform/pdfl/Cos.h"

namespace pdfl {

class ColorSpace {
 public:
  // family: "DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB",
  // "Lab", "ICCBased", "Indexed", "Pattern", "Separation" or "DeviceN" (or
  // whatever name the file gave, for a space of unknown family).
  ColorSpace(std::string family, int components, CosObj object, std::shared_ptr<const ColorSpace> base = {})
      : family_(std::move(family)), components_(components), object_(std::move(object)), base_(std::move(base)) {}

  const std::string& family() const { return family_; }
  bool IsFamily(std::string_view name) const { return family_ == name; }
  // Number of components of a colour value in this space: 1 for Indexed
  // and Separation, 0 for a coloured Pattern, the base's for an uncoloured
  // one.
  int components() const { return components_; }
  // The space as the content or resources wrote it: a name for the device
  // families, an array otherwise. Null for device spaces set by g/rg/k.
  const CosObj& object() const { return object_; }
  // The base space of Indexed and of an uncoloured Pattern, the alternate
  // of ICCBased, Separation and DeviceN when given; null otherwise.
  const std::shared_ptr<const ColorSpace>& base() const { return base_; }

  static std::shared_ptr<const ColorSpace> DeviceGray();
  static std::shared_ptr<const ColorSpace> DeviceRGB();
  static std::shared_ptr<const ColorSpace> DeviceCMYK();

 private:
  std::string family_;
  int components_;
  CosObj object_;
  std::shared_ptr<const ColorSpace> base_;
};

}  // namespace pdfl
