// Small shared routines of the PDF reader: fixed-length number arrays from
// PDF dictionaries, packed device-independent bitmaps, and the intersection
// of integer rectangles.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "pagemodel/PageGeometry.h"
#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"

// Reads the array under key of dict (a dictionary or a stream's dictionary)
// into out, which holds count entries. The value must be an array of exactly
// count numbers. A number outside the 16.16 range saturates to its nearest
// end. False, writing nothing, when out is null, the key is missing, the
// value is not an array or its length differs from count; false with the
// entries before it written when an entry is not a number. Never throws.
bool GetDictFixedArray(std::string_view key, pdfl::ASFixed* out, int32_t count, const pdfl::CosObj& dict);
// The same with float entries.
bool GetDictFloatArray(std::string_view key, float* out, int32_t count, const pdfl::CosObj& dict);

// The 40-byte header that begins a packed DIB, little-endian as stored.
struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows run bottom-up
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// A packed DIB is one zeroed heap block (header, palette, rows): freed with
// std::free, which PackedDibPtr does.
struct PackedDibFree {
  void operator()(BitmapInfoHeader* p) const { std::free(p); }
};
using PackedDibPtr = std::unique_ptr<BitmapInfoHeader, PackedDibFree>;

// Largest side of a packed DIB, and largest block: a guard against sizes
// that no page image reaches and whose products would overflow.
inline constexpr int32_t kMaxPackedDibSide = 1 << 16;
inline constexpr size_t kMaxPackedDibBytes = size_t{1} << 31;

// Allocates a packed DIB of bitsPerPixel 8 (with a 256-entry grey palette) or
// 24, width x height pixels, and writes its row stride (a multiple of 4
// bytes). Null when the arguments are not usable (other bit counts,
// non-positive or oversized sides) or memory is short.
PackedDibPtr CreatePackedDib(int32_t* stride, int32_t bitsPerPixel, int32_t width, int32_t height);
// Bytes of the whole block (header, palette, rows, two spare bytes).
size_t PackedDibBlockSize(const BitmapInfoHeader* dib);
// The first pixel row (the bottom row of the picture) of a packed DIB.
uint8_t* PackedDibBits(BitmapInfoHeader* dib);
const uint8_t* PackedDibBits(const BitmapInfoHeader* dib);


// Intersects two rectangles given by their sides. False, writing nothing,
// when either has right < left or bottom < top. Identical rectangles give
// themselves (true). Otherwise an empty side is widened to one unit, the
// intersection is written, and the result says whether it is non-empty.
// out may be null.
bool IntersectRects(IntRect* out, int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2,
                    int32_t top2, int32_t right2, int32_t bottom2);
