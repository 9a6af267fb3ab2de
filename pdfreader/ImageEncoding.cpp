#include "pdfreader/ImageEncoding.h"

#include <cstdlib>

imaging::Format ImageKindToFormat(int32_t kind) {
  switch (kind) {
    case 0: return imaging::Format::kBmp;
    case 1: return imaging::Format::kJpeg;
    case 3: return imaging::Format::kGif;
    default: return imaging::Format::kPng;
  }
}

std::optional<std::vector<uint8_t>> EncodeImage(int32_t kind, const imaging::Image& image) {
  if (!image.IsValid()) return std::nullopt;
  if (kind == 0) return image.PackedDib();
  return image.Encode(ImageKindToFormat(kind));
}

std::optional<imaging::Image> DecodeImageData(int32_t kind, std::span<const uint8_t> bytes) {
  if (kind == 0) return imaging::Image::FromPackedDib(bytes);
  return imaging::Image::Decode(bytes, ImageKindToFormat(kind));
}

int32_t CountDistinctColours(const imaging::Image& image, int32_t* first) {
  if (!image.IsValid() || image.GetBpp() != 24) return -1;
  const imaging::Rgb c0 = image.GetPixelColor(0, 0);
  if (first) *first = static_cast<int32_t>(c0.ToColorRef());
  const auto near = [](imaging::Rgb a, imaging::Rgb b) {
    return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1 && std::abs(a.blue - b.blue) <= 1;
  };
  std::optional<imaging::Rgb> second;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* p = image.Row(y);
    for (int32_t x = 0; x < image.GetWidth(); ++x, p += 3) {
      const imaging::Rgb c{p[2], p[1], p[0]};
      if (near(c, c0)) continue;
      if (!second) {
        second = c;
      } else if (!near(c, *second)) {
        return -1;
      }
    }
  }
  return second ? 2 : 1;
}

bool IsGreyDib(const imaging::Image& image, bool* bilevel) {
  if (bilevel) *bilevel = false;
  if (!image.IsValid()) return false;
  bool twoLevels = true;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      const imaging::Rgb c = image.GetPixelColor(x, y);
      if (!c.IsGrey()) return false;
      if (c.red != 0 && c.red != 255) twoLevels = false;
    }
  }
  if (bilevel) *bilevel = twoLevels;
  return true;
}
