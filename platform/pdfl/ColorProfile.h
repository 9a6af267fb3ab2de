// Colour profiles and colour transforms.
//
// A ColorProfile describes a colour space for the colour-management engine:
// a built-in profile ("sRGB", and "acr5", the default CMYK profile), an ICC
// profile given as bytes, or a profile made from the parameters of a PDF
// calibrated space (CalGray, CalRGB, Lab). A ColorTransform converts pixels
// from one profile to another with a rendering intent.
//
// Profiles and transforms are owned by whoever made them (std::unique_ptr);
// a transform does not need its profiles once it is made. A transform is
// used by one thread at a time. Nothing here throws: failures give null or
// false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace pdfl {

enum class RenderingIntent : int32_t {
  kPerceptual = 0,
  kRelativeColorimetric = 1,
  kSaturation = 2,
  kAbsoluteColorimetric = 3,
};

// Pixel layouts that transforms read and write, one byte per channel:
// gray (0 black), RGB, CMYK (0 no ink), and CIE L*a*b* encoded as
// L * 255 / 100, a + 128, b + 128.
enum class PixelFormat { kGray8, kRGB8, kCMYK8, kLab8 };

// Bytes per pixel of a format.
int PixelFormatChannels(PixelFormat format);

// Parameters of the PDF calibrated spaces, in the order PDF gives them.
// Plain doubles without padding, so that records compare byte for byte.
struct CalGrayRecord {
  double gamma = 1.0;
  double whitePoint[3] = {0, 0, 0};
  double blackPoint[3] = {0, 0, 0};
};
struct CalRGBRecord {
  double gamma[3] = {1, 1, 1};
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // XYZ of the red, green, blue primaries
  double whitePoint[3] = {0, 0, 0};
  double blackPoint[3] = {0, 0, 0};
};
struct LabRecord {
  double whitePoint[3] = {0, 0, 0};
  double blackPoint[3] = {0, 0, 0};
  int32_t range[4] = {-100, 100, -100, 100};  // a min, a max, b min, b max
};
static_assert(sizeof(CalGrayRecord) == 56 && sizeof(CalRGBRecord) == 144 && sizeof(LabRecord) == 64);

class ColorProfile {
 public:
  ~ColorProfile();
  ColorProfile(const ColorProfile&) = delete;
  ColorProfile& operator=(const ColorProfile&) = delete;

  // A built-in profile by its four-letter code: "sRGB", or "acr5" for the
  // default CMYK profile (read from the installed ICC file; null when it is
  // missing). Null for other codes.
  static std::unique_ptr<ColorProfile> FromCode(std::string_view code);
  // An ICC profile in memory (the bytes are copied as needed). Null when
  // the bytes are not a usable profile.
  static std::unique_ptr<ColorProfile> FromICC(std::span<const uint8_t> bytes);
  // Profiles of the calibrated spaces. Null when the white point is not
  // usable (Y must be positive, X and Z not negative).
  static std::unique_ptr<ColorProfile> MakeCalGray(const CalGrayRecord& record);
  static std::unique_ptr<ColorProfile> MakeCalRGB(const CalRGBRecord& record);
  static std::unique_ptr<ColorProfile> MakeCalLab(const LabRecord& record);

  // Writes the format a transform from this profile reads; false when the
  // profile's colour space has none of the formats above.
  bool InputFormat(PixelFormat* format) const;

  // Internal: the engine's handle.
  void* handle() const { return handle_; }

 private:
  explicit ColorProfile(void* handle) : handle_(handle) {}
  void* handle_;
};

class ColorTransform {
 public:
  ~ColorTransform();
  ColorTransform(const ColorTransform&) = delete;
  ColorTransform& operator=(const ColorTransform&) = delete;

  // A transform from source to destination with the intent (black-point
  // compensation on). Null when the engine cannot join the two.
  static std::unique_ptr<ColorTransform> Make(const ColorProfile& source, const ColorProfile& destination,
                                              RenderingIntent intent);

  // Converts pixels from in to out. False, with out untouched, when the
  // formats are not those the transform was made for or a buffer is shorter
  // than pixels need.
  bool Apply(std::span<const uint8_t> in, std::span<uint8_t> out, size_t pixels, PixelFormat inFormat,
             PixelFormat outFormat) const;

  PixelFormat inputFormat() const { return in_; }
  PixelFormat outputFormat() const { return out_; }

 private:
  ColorTransform(void* handle, PixelFormat in, PixelFormat out) : handle_(handle), in_(in), out_(out) {}
  void* handle_;
  PixelFormat in_;
  PixelFormat out_;
};

}  // namespace pdfl
