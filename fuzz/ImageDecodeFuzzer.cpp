// The imaging kit's decoders: the first byte chooses BMP, GIF, JPEG, PNG or
// a packed DIB for the rest. A decoded image of modest size then goes
// through the operations the converter applies to pictures.
#include <cstdint>
#include <span>

#include "platform/image/Image.h"

namespace {

// Operations run only on images up to this many pixels, to keep each input fast.
constexpr int64_t kMaxPixelsForOperations = 1 << 20;

void Exercise(imaging::Image image) {
  const int32_t w = image.GetWidth(), h = image.GetHeight();
  if (int64_t{w} * h > kMaxPixelsForOperations) return;
  (void)image.GetPixelColor(0, 0);
  (void)image.GetPixelColor(w - 1, h - 1);
  (void)image.GetPixelIndex(w / 2, h / 2);
  (void)image.Encode(imaging::Format::kPng);
  (void)image.Encode(imaging::Format::kGif);
  (void)image.PackedDib();
  imaging::Image copy = image;
  copy.Crop(w / 4, h / 4, w - w / 4, h - h / 4);
  copy.RotateLeft();
  copy.Resample(17, 9);
  (void)copy.Encode(imaging::Format::kJpeg);
  image.GrayScale();
  image.DecreaseBpp(1);
  image.Negative();
  (void)image.Encode(imaging::Format::kBmp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> encoded(data + 1, size - 1);
  std::optional<imaging::Image> image;
  switch (data[0] % 5) {
    case 0: image = imaging::Image::Decode(encoded, imaging::Format::kBmp); break;
    case 1: image = imaging::Image::Decode(encoded, imaging::Format::kGif); break;
    case 2: image = imaging::Image::Decode(encoded, imaging::Format::kJpeg); break;
    case 3: image = imaging::Image::Decode(encoded, imaging::Format::kPng); break;
    default: image = imaging::Image::FromPackedDib(encoded); break;
  }
  if (image && image->IsValid()) Exercise(std::move(*image));
  return 0;
}
