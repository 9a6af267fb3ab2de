// Bitmaps for the converter's tests: DIBs of every bit count built pixel by
// pixel, and bitmap records put together from their published layouts with
// the bitmap behind the fixed fields.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "EmfFixtureSupport.h"

namespace emffixture {

// A BITMAPINFO (40-byte header, colour table) and its pixel rows.
struct TestDib {
  Bytes bmi;
  Bytes bits;
};

// A DIB of width x |height| (a negative height stores the rows top-down).
// pixel(x, y), y from the top, gives a palette index for bit counts up to 8
// and a COLORREF otherwise (its high byte is the alpha of a 32-bit DIB; a
// 16-bit DIB keeps 5 bits of each component).
TestDib MakeDib(std::int32_t width, std::int32_t height, int bitCount,
                const std::function<std::uint32_t(int x, int y)>& pixel,
                const std::vector<std::uint32_t>& paletteColorRefs = {});

// A bitmap record: fixedSize bytes of fields (the 8-byte header and bounds
// included, zero where not given), then each bitmap's BITMAPINFO and bits,
// whose offsets and sizes go into the four fields from `at` (offBmi, cbBmi,
// offBits, cbBits).
struct BitmapAt {
  std::size_t at;
  TestDib dib;
};
Bytes BitmapRecord(std::uint32_t type, std::size_t fixedSize,
                   const std::vector<std::pair<std::size_t, std::uint32_t>>& fields,
                   const std::vector<BitmapAt>& bitmaps);

// EMR_STRETCHDIBITS drawing the whole DIB at the destination.
Bytes StretchDIBits(std::int32_t xDest, std::int32_t yDest, std::int32_t cxDest, std::int32_t cyDest,
                    const TestDib& dib, std::uint32_t rop = 0xCC0020);

// The six floats of an XFORM as fields at offset at.
std::vector<std::pair<std::size_t, std::uint32_t>> XformFields(std::size_t at, float m11, float m12,
                                                               float m21, float m22, float dx, float dy);

}  // namespace emffixture
