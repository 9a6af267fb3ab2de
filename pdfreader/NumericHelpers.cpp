/*
 * Reads number arrays of a fixed length from PDF dictionaries, builds and measures packed bitmaps,
 * and forwards rectangle sides to the rectangle intersection. A bitmap's palette size is worked
 * out from the bit count in its header, so the size and pixel-address functions work only once
 * that header is filled in.
 */
#include "pdfreader/NumericHelpers.h"

#include <algorithm>
#include <cstring>

#include "platform/pdfl/Error.h"

namespace {

// 72 dots per inch in pixels per metre.
constexpr int32_t kPelsPerMeter72Dpi = 2834;
constexpr size_t kPaletteBytes = 256 * 4;
constexpr size_t kSpareBytes = 2;

// The shared body of both array readers; read turns one entry into a T, or gives nothing when it
// is not a number.
template <class T, class Read>
bool GetDictArray(std::string_view key, T* out, int32_t count, const pdfl::CosObj& dict, Read read) {
  if (!out) return false;
  const pdfl::CosObj a = dict.Get(key);
  if (!a.IsArray() || a.Size() != count) return false;
  for (int32_t i = 0; i < count; ++i) {
    const std::optional<T> v = read(a.At(i));
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

size_t PaletteBytes(const BitmapInfoHeader* dib) { return dib->bitCount == 8 ? kPaletteBytes : 0; }

}  // namespace

bool GetDictFixedArray(std::string_view key, pdfl::ASFixed* out, int32_t count, const pdfl::CosObj& dict) {
  // AsFixed saturates numbers beyond the 16.16 range.
  return GetDictArray(key, out, count, dict, [](const pdfl::CosObj& o) { return o.AsFixed(); });
}

bool GetDictFloatArray(std::string_view key, float* out, int32_t count, const pdfl::CosObj& dict) {
  return GetDictArray(key, out, count, dict, [](const pdfl::CosObj& o) -> std::optional<float> {
    const std::optional<double> v = o.AsReal();
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
  });
}

PackedDibPtr CreatePackedDib(int32_t* stride, int32_t bitsPerPixel, int32_t width, int32_t height) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxPackedDibSide || height > kMaxPackedDibSide) return nullptr;
  // Bits are rounded up to bytes, then to a multiple of 4: 5 pixels of 24 bits are 120 bits, 15
  // bytes, stride 16. 64 bits are needed because the largest allowed sides give about 12.9 billion
  // bytes.
  const int64_t rowBytes = ((int64_t{width} * bitsPerPixel + 7) / 8 + 3) / 4 * 4;
  const int64_t imageBytes = rowBytes * height;
  const size_t palette = bitsPerPixel == 8 ? kPaletteBytes : 0;
  const size_t total = sizeof(BitmapInfoHeader) + palette + static_cast<size_t>(imageBytes) + kSpareBytes;
  // This limit also keeps sizeImage within its 32-bit field.
  if (total > kMaxPackedDibBytes) return nullptr;
  PackedDibPtr dib(static_cast<BitmapInfoHeader*>(std::calloc(1, total)));
  if (!dib) return nullptr;
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = static_cast<uint16_t>(bitsPerPixel);
  header.sizeImage = static_cast<uint32_t>(imageBytes);
  header.xPelsPerMeter = kPelsPerMeter72Dpi;
  header.yPelsPerMeter = kPelsPerMeter72Dpi;
  header.clrUsed = bitsPerPixel == 8 ? 256 : 0;
  std::memcpy(dib.get(), &header, sizeof header);
  if (bitsPerPixel == 8) {
    uint8_t* pal = reinterpret_cast<uint8_t*>(dib.get()) + sizeof(BitmapInfoHeader);
    for (int i = 0; i < 256; ++i) {
      // Entry i is the grey i in blue, green and red; the fourth byte stays 0 from calloc.
      pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<uint8_t>(i);
    }
  }
  if (stride) *stride = static_cast<int32_t>(rowBytes);
  return dib;
}

// Relies on sizeImage, which CreatePackedDib sets to stride times height, padding included.
size_t PackedDibBlockSize(const BitmapInfoHeader* dib) {
  return sizeof(BitmapInfoHeader) + PaletteBytes(dib) + dib->sizeImage + kSpareBytes;
}

// With 24 bits the rows start at byte 40; with 8 bits they start after the palette, at 40 + 1024 =
// 1064.
uint8_t* PackedDibBits(BitmapInfoHeader* dib) {
  return reinterpret_cast<uint8_t*>(dib) + sizeof(BitmapInfoHeader) + PaletteBytes(dib);
}

const uint8_t* PackedDibBits(const BitmapInfoHeader* dib) {
  return reinterpret_cast<const uint8_t*>(dib) + sizeof(BitmapInfoHeader) + PaletteBytes(dib);
}

bool IntersectRects(IntRect* out, int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2,
                    int32_t top2, int32_t right2, int32_t bottom2) {
  return IntersectRects(IntRect{left1, top1, right1, bottom1}, IntRect{left2, top2, right2, bottom2}, out);
}
