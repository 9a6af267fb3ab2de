// Contents and colour spaces of the content interpreter.
#include "platform/pdfl/Content.h"

#include "platform/pdfl/ContentColorSpace.h"

namespace pdfl {

Content::Content() = default;
Content::~Content() = default;

const Element* Content::GetElem(int32_t index) const {
  // The check comes before the cast, as a negative index would otherwise turn into a huge size_t.
  if (index < 0 || index >= NumElems()) return nullptr;
  return elements_[static_cast<size_t>(index)].get();
}

// Built on the first call, then the same instance is shared. Its null object is what sends
// ColorSpaceInfo::FromContent to the lookup by family name; the RGB and CMYK versions work alike.
std::shared_ptr<const ColorSpace> ColorSpace::DeviceGray() {
  static const auto space = std::make_shared<const ColorSpace>("DeviceGray", 1, CosObj());
  return space;
}

std::shared_ptr<const ColorSpace> ColorSpace::DeviceRGB() {
  static const auto space = std::make_shared<const ColorSpace>("DeviceRGB", 3, CosObj());
  return space;
}

std::shared_ptr<const ColorSpace> ColorSpace::DeviceCMYK() {
  static const auto space = std::make_shared<const ColorSpace>("DeviceCMYK", 4, CosObj());
  return space;
}

}  // namespace pdfl
