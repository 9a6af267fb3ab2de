// The codecs behind Image::Decode and Image::Encode; included only by the
// .cpp files of this folder.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/image/Image.h"

namespace imaging::internal {

inline constexpr double kInchesPerMetre = 0.0254;

// The pixels per metre a PNG's pHYs chunk records for a resolution in dpi.
inline uint32_t DpiToPixelsPerMetre(int32_t dpi) {
  return static_cast<uint32_t>(std::lround(dpi / kInchesPerMetre));
}

std::optional<Image> DecodePng(std::span<const uint8_t> data);
std::optional<std::vector<uint8_t>> EncodePng(const Image& image, PngCompression compression);
std::optional<Image> PngReadBack(const Image& image);
std::optional<Image> DecodeJpeg(std::span<const uint8_t> data);
std::optional<std::vector<uint8_t>> EncodeJpeg(const Image& image, const JpegOptions& options);
std::optional<Image> DecodeGif(std::span<const uint8_t> data);
std::optional<std::vector<uint8_t>> EncodeGif(const Image& image);

}  // namespace imaging::internal
