// Turns PDF colours into COLORREF values (R + 256 G + 65536 B).
//
// A PDFColorCollector is prepared for one colour space and then converts
// colour values given as up to seven 16.16 components, or whole image
// sample arrays into 24-bit packed DIBs. It covers every PDF colour-space
// family: device, calibrated and ICC-based spaces (through the document's
// transform cache, when it has one), Lab, Pattern (always white), Indexed
// (the whole table is converted once), Separation and DeviceN (through their
// tint transforms). Base and alternate spaces get nested collectors, owned by
// their parent.
//
// Transforms are borrowed from the PDFColorTransformCollection given at
// construction (not owned; may be null, and then no profiles are used).
// Nothing here throws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "pdfreader/NumericHelpers.h"
#include "pdfreader/PDFColorFamily.h"
#include "pdfreader/PDFColorTransformCollection.h"
#include "platform/image/Image.h"
#include "platform/pdfl/ColorSpaceInfo.h"
#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/GraphicState.h"

namespace pdfl {
class ColorTransform;
class Function;
}  // namespace pdfl

// The Lab fallback formula (D65 white point): integer L, a and b to sRGB.
int32_t LabToSRGB(int32_t L, int32_t a, int32_t b);

class PDFColorCollector {
 public:
  // Components of one colour value (the library's colour record).
  static constexpr int kMaxComponents = 7;
  // Entries of an Indexed space's table.
  static constexpr int kLookupEntries = 256;
  // Nesting of base and alternate spaces (Indexed over ICCBased over ...);
  // deeper nesting is a loop of references and fails.
  static constexpr int kMaxNesting = 8;

  explicit PDFColorCollector(PDFColorTransformCollection* transforms);
  virtual ~PDFColorCollector();
  PDFColorCollector(const PDFColorCollector&) = delete;
  PDFColorCollector& operator=(const PDFColorCollector&) = delete;

  // Empties the collector: family 0, no alternate, no transform.
  void Reset();

  // Sets the collector up for one colour space with the rendering intent's
  // name. False (family 0) for an unknown family, a space without its
  // required parts, a failed base or alternate space, an Indexed space of
  // more than 256 entries, or more than kMaxComponents components.
  bool Prepare(const pdfl::ColorSpace& space, std::string_view intent);
  bool Prepare(const pdfl::ColorSpaceInfo& space, std::string_view intent);

  // Converts component values (missing ones count as 0) to a COLORREF.
  bool ValuesToRGB(std::span<const pdfl::ASFixed> values, int32_t* colorRef);

  // Prepare with the colour's space, then ValuesToRGB with its value. False
  // when the colour has no space. family() then tells the space's family.
  bool ConvertToRGB(const pdfl::ColorSpec& color, int32_t* colorRef, std::string_view intent);

  // Sets up DeviceGray (1), DeviceRGB (2) or DeviceCMYK (3) without a space
  // object and without a transform; any other code gives family 0 and false.
  bool SetDeviceFamily(int32_t family);

  // Converts image samples to a 24-bit packed DIB. samples holds one byte
  // per component (one host-order uint16 when bitsPerComponent is 16), row
  // after row; decode, when not empty, two 16.16 values per component; mask,
  // when not empty, one byte per pixel (non-zero: the pixel gets keyColor).
  // Source row r becomes pixel row r of the DIB. Null for empty or short
  // input, when the DIB cannot be allocated, or when a pixel fails.
  PackedDibPtr ConvertImageSamples(std::span<const pdfl::ASFixed> decode, std::span<const uint8_t> samples,
                                   std::span<const uint8_t> mask, int32_t keyColor, int32_t width, int32_t height,
                                   int32_t bitsPerComponent);
  // The same conversion into a 24-bit image (pixel rows as the DIB's);
  // empty where ConvertImageSamples gives null or the image cannot be made.
  std::optional<imaging::Image> ConvertImageSamplesToImage(std::span<const pdfl::ASFixed> decode,
                                                          std::span<const uint8_t> samples,
                                                          std::span<const uint8_t> mask, int32_t keyColor,
                                                          int32_t width, int32_t height, int32_t bitsPerComponent);

  // Steps of Prepare.
  void ReadRanges(const pdfl::ColorSpaceInfo& space);
  bool PrepareAlternate(const pdfl::ColorSpaceInfo& space);
  bool PrepareIndexed(const pdfl::ColorSpaceInfo& space);
  bool ConvertLookupEntries(int32_t baseComponents);

  int32_t family() const { return family_; }
  int32_t componentCount() const { return components_; }
  int32_t intent() const { return intent_; }
  int32_t lookupCount() const { return lookupCount_; }
  pdfl::ASFixed rangeMin(int i) const { return rangeMin_[static_cast<size_t>(i)]; }
  pdfl::ASFixed rangeMax(int i) const { return rangeMax_[static_cast<size_t>(i)]; }
  const PDFColorCollector* alternate() const { return alternate_.get(); }
  const pdfl::ColorTransform* transform() const { return transform_; }
  // The COLORREF of an Indexed entry after preparation.
  int32_t LookupColor(int i) const;

  // How many times ValuesToRGB ran the full conversion in the last
  // ConvertImageSamples: the rest reused the previous pixel's colour (or,
  // with one component of up to 8 bits, the colour of a sample value met
  // before), and rows converted by the transform in one call count none.
  int32_t lastImageEvaluations() const { return imageEvaluations_; }

 private:
  PDFColorCollector(PDFColorTransformCollection* transforms, int depth);
  bool ApplyTransform(std::span<const uint8_t> in, pdfl::PixelFormat format, int32_t* colorRef) const;
  bool TintToRGB(std::span<const pdfl::ASFixed> values, int32_t* colorRef);
  // ConvertImageSamples into the 24-bit rows target gives (it is asked once,
  // after the input is checked, for the first row and sets the stride; null:
  // no room).
  bool ConvertSamples(std::span<const pdfl::ASFixed> decode, std::span<const uint8_t> samples,
                      std::span<const uint8_t> mask, int32_t keyColor, int32_t width, int32_t height,
                      int32_t bitsPerComponent, const std::function<uint8_t*(int32_t*)>& target);
  void PrepareCalibrated(const pdfl::ColorSpaceInfo& space);

  int32_t family_ = kColorFamilyNone;
  // Entries from lookupCount_ on are not kept (they read as 0): a collector
  // is made for every colour converted, and clearing the whole table each
  // time cost more than the conversion.
  std::array<std::array<uint8_t, 8>, kLookupEntries> lookup_;
  int32_t lookupCount_ = 0;
  pdfl::CosObj tintTransform_;
  std::unique_ptr<pdfl::Function> tintFunction_;  // parsed on first use
  bool tintParsed_ = false;
  int32_t components_ = 0;
  std::array<pdfl::ASFixed, kMaxComponents> rangeMin_{};
  std::array<pdfl::ASFixed, kMaxComponents> rangeMax_{};
  std::unique_ptr<PDFColorCollector> alternate_;
  const pdfl::ColorTransform* transform_ = nullptr;
  PDFColorTransformCollection* transforms_ = nullptr;
  int32_t intent_ = 1;
  int depth_ = 0;
  int32_t imageEvaluations_ = 0;
};
