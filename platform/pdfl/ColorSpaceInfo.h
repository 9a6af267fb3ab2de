// What the colour converter needs to know of a colour space, read from its
// Cos object.
//
// A ColorSpaceInfo is made once from the space's Cos object (a family name
// such as /DeviceRGB, or an array such as [/Indexed /DeviceRGB 1 <...>]), or
// from the content interpreter's ColorSpace, and answers the questions the
// converter asks: the family, the number of components, and per family the
// base or alternate space, the lookup table, the tint transform, the profile
// stream or the calibration dictionary. Nothing is evaluated here: base and
// alternate spaces are handed out as Cos objects, and the caller makes
// ColorSpaceInfos of them as it needs (so a self-referencing space cannot
// recurse here).
//
// Immutable after construction; shareable (std::shared_ptr<const ...>).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdfl/Cos.h"
#include "platform/pdfl/ContentColorSpace.h"

namespace pdfl {

enum class ColorFamily {
  kDeviceGray,
  kDeviceRGB,
  kDeviceCMYK,
  kCalGray,
  kCalRGB,
  kLab,
  kICCBased,
  kPattern,
  kIndexed,
  kSeparation,
  kDeviceN,
};

// The family's PDF name ("DeviceGray", ..., "DeviceN").
const char* ColorFamilyName(ColorFamily family);

// The most entries an Indexed space's table is read for: the PDF limit on
// hival is 255. A larger hival is kept (the converter refuses it) but no
// more than this many entries of its table are read.
inline constexpr int32_t kMaxIndexedEntries = 256;

// The most colorants a DeviceN space may name before it is refused as
// damaged (the PDF limit is 32).
inline constexpr int32_t kMaxDeviceNComponents = 32;

class ColorSpaceInfo {
 public:
  // Resolves a name that is not a family name (a resource name used inside
  // an Indexed or Pattern array, say) to its Cos object; null when unknown.
  using NameResolver = std::function<CosObj(std::string_view name)>;

  // Makes the colour space of a family name or colour-space array. Also
  // takes the inline-image abbreviations G, RGB, CMYK and I. Null when obj is
  // not a well-formed colour space (unknown family, missing entries, wrong
  // types). Never throws.
  static std::shared_ptr<const ColorSpaceInfo> FromCosObj(const CosObj& obj, const NameResolver& resolve = {});
  // The colour space of a family name that needs no parameters (DeviceGray,
  // DeviceRGB, DeviceCMYK, Pattern); null for any other name. Never throws.
  static std::shared_ptr<const ColorSpaceInfo> FromName(std::string_view name);
  // The space of a content element: made from its Cos object, or from its
  // family name for the device spaces that g, rg and k set. Never throws.
  static std::shared_ptr<const ColorSpaceInfo> FromContent(const ColorSpace& space);

  ColorFamily family() const { return family_; }
  // The family's PDF name.
  const char* name() const { return ColorFamilyName(family_); }
  // Components of one colour value in this space: 1, 3 or 4 for the device
  // and calibrated families, N of an ICCBased profile, 1 for Indexed and
  // Separation, the number of colorants of DeviceN; for Pattern that of its
  // underlying space (0 without one).
  int32_t NumComps() const { return numComps_; }
  // The object the space was made from (a name for the plain families).
  const CosObj& cosObj() const { return cosObj_; }

  // Indexed: the highest index, the base space's Cos object, its component
  // count and the table of (min(hival, 255) + 1) * BaseNumComps bytes
  // (zero-padded when the file's table is shorter). Pattern: BaseObj is the
  // underlying space, when given. Other families: -1, null, 0, empty.
  int32_t HiVal() const { return hiVal_; }
  const CosObj& BaseObj() const { return base_; }
  int32_t BaseNumComps() const { return baseNumComps_; }
  const std::vector<uint8_t>& CTable() const { return table_; }

  // Separation and DeviceN: the alternate space's Cos object and the tint
  // transform; ICCBased: AlternateObj is the "Alternate" entry (null when
  // absent). Null for other families.
  const CosObj& AlternateObj() const { return alternate_; }
  const CosObj& TintTransform() const { return tint_; }
  // Separation: the colorant name; DeviceN: the colorant names.
  const std::vector<std::string>& Colorants() const { return colorants_; }

  // ICCBased: the profile stream. CalGray, CalRGB, Lab: the parameter
  // dictionary. Null for other families.
  const CosObj& ICCStream() const { return family_ == ColorFamily::kICCBased ? params_ : null_; }
  const CosObj& ParamDict() const { return family_ == ColorFamily::kICCBased ? null_ : params_; }

 private:
  friend class ColorSpaceMaker;
  ColorSpaceInfo() = default;

  ColorFamily family_ = ColorFamily::kDeviceGray;
  int32_t numComps_ = 1;
  CosObj cosObj_;
  int32_t hiVal_ = -1;
  CosObj base_;
  int32_t baseNumComps_ = 0;
  std::vector<uint8_t> table_;
  CosObj alternate_;
  CosObj tint_;
  std::vector<std::string> colorants_;
  CosObj params_;
  CosObj null_;
};

}  // namespace pdfl
