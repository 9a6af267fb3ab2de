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
#include <string>
#include <string_view>
#include <vector>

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

  // What the profile was made from (the ICC bytes, the built-in's code, the
  // calibrated record): two profiles with the same identity describe the
  // same colours. Empty for profiles made from CalGray and CalRGB records,
  // whose transforms are cheap to make.
  const std::vector<uint8_t>& identity() const { return identity_; }

  // Internal: the engine's handle.
  void* handle() const { return handle_; }

 private:
  ColorProfile(void* handle, std::vector<uint8_t> identity) : handle_(handle), identity_(std::move(identity)) {}
  void* handle_;
  std::vector<uint8_t> identity_;
};

// The lookup table a transform evaluates: grid points per input channel,
// and for each grid node (the last input channel varying fastest) one
// 16-bit value per output channel. Transforms from CMYK and Lab sources end
// as such a table; building it samples the profiles' whole pipeline, which
// is what makes them slow to create.
struct ColorLookupTable {
  uint32_t gridPoints = 0;
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  std::vector<uint16_t> values;

  // True when the sizes agree with each other and with the engine's limits.
  bool IsWellFormed() const;
  friend bool operator==(const ColorLookupTable&, const ColorLookupTable&) = default;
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
  // The same transform, and when table is given and the transform is
  // evaluated through a lookup table (CMYK and Lab sources), that table,
  // checked to give the transform's own results; table is left empty
  // (gridPoints 0) otherwise.
  static std::unique_ptr<ColorTransform> Make(const ColorProfile& source, const ColorProfile& destination,
                                              RenderingIntent intent, ColorLookupTable* table);
  // A transform that evaluates a table taken from Make exactly as the
  // transform it was taken from, without sampling the profiles again. Null
  // when the table does not fit the formats.
  static std::unique_ptr<ColorTransform> FromLookupTable(const ColorLookupTable& table, PixelFormat in,
                                                         PixelFormat out, RenderingIntent intent);
  // True when transforms from sources of format in end as a lookup table
  // (CMYK and Lab sources).
  static bool UsesLookupTable(PixelFormat in) { return in == PixelFormat::kCMYK8 || in == PixelFormat::kLab8; }
  // The engine (its version and library file) and the options transforms
  // are made with, as a string: a table kept from another engine must not
  // be used.
  static std::string EngineSignature();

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
