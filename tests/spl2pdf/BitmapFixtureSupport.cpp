/*
 * Builds bitmaps and the metafile records that carry them, as plain byte strings. A picture
 * function is packed into a header with its colour table and a block of pixel rows; both are then
 * appended to a record's fixed fields, and their offsets and sizes are written back into those
 * fields. The stretch record takes its source size from the bitmap's own header, so a test that
 * damages the header changes the record along with it. Transforms are turned into offset and value
 * pairs that join a record's other fields.
 */
#include "BitmapFixtureSupport.h"

#include <cstdlib>
#include <cstring>

namespace emffixture {

TestDib MakeDib(std::int32_t width, std::int32_t height, int bitCount,
                const std::function<std::uint32_t(int x, int y)>& pixel,
                const std::vector<std::uint32_t>& paletteColorRefs) {
  TestDib d;
  const int rows = std::abs(height);
  // Rows are padded to whole 32-bit words: three 24-bit pixels are 72 bits, (72 + 31) / 32 = 3
  // words, 12 bytes. The width must not be negative, as it becomes unsigned here.
  const std::size_t stride = ((static_cast<std::size_t>(bitCount) * width + 31) / 32) * 4;
  // The height keeps its sign, which is how a reader learns that the rows are stored top-down.
  for (std::uint32_t w : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    PutU32(d.bmi, w);
  PutU16(d.bmi, 1);
  PutU16(d.bmi, static_cast<std::uint16_t>(bitCount));
  for (std::uint32_t w : {0u, static_cast<std::uint32_t>(stride * rows), 3780u, 3780u,
                          static_cast<std::uint32_t>(paletteColorRefs.size()), 0u})
    PutU32(d.bmi, w);
  for (std::uint32_t c : paletteColorRefs) {
    // A COLORREF has red in its low byte, while a colour table entry starts with blue and ends in
    // a zero byte.
    d.bmi += static_cast<char>((c >> 16) & 0xFF);
    d.bmi += static_cast<char>((c >> 8) & 0xFF);
    d.bmi += static_cast<char>(c & 0xFF);
    d.bmi += '\0';
  }
  d.bits.assign(stride * rows, '\0');
  for (int y = 0; y < rows; ++y) {
    // In a bottom-up DIB of two rows, y = 0 goes to stored row 1.
    const int stored = height < 0 ? y : rows - 1 - y;
    char* row = d.bits.data() + static_cast<std::size_t>(stored) * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      const std::uint8_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
      switch (bitCount) {
        case 1:
        case 4:
        case 8: {
          const int bit = x * bitCount;
          // The leftmost pixel takes the highest bits: at 4 bits x = 0 is shifted by 4 and x = 1
          // by 0. The mask below keeps an index out of its neighbours' bits, and the OR relies on
          // the rows starting as zeros.
          const int shift = 8 - bitCount - bit % 8;
          row[bit / 8] = static_cast<char>(row[bit / 8] | ((v & ((1u << bitCount) - 1)) << shift));
          break;
        }
        case 16: {
          // Five bits a component with red on top: full red is 31 << 10 = 0x7C00.
          const std::uint16_t w = static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
          row[2 * x] = static_cast<char>(w & 0xFF);
          row[2 * x + 1] = static_cast<char>(w >> 8);
          break;
        }
        case 24:
          row[3 * x] = static_cast<char>(b);
          row[3 * x + 1] = static_cast<char>(g);
          row[3 * x + 2] = static_cast<char>(r);
          break;
        case 32:
          row[4 * x] = static_cast<char>(b);
          row[4 * x + 1] = static_cast<char>(g);
          row[4 * x + 2] = static_cast<char>(r);
          row[4 * x + 3] = static_cast<char>(a);
          break;
        default:
          break;
      }
    }
  }
  return d;
}

Bytes BitmapRecord(std::uint32_t type, std::size_t fixedSize,
                   const std::vector<std::pair<std::size_t, std::uint32_t>>& fields,
                   const std::vector<BitmapAt>& bitmaps) {
  Bytes r(fixedSize, '\0');
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (const auto& [at, v] : fields) put(at, v);
  for (const BitmapAt& b : bitmaps) {
    // The offset is the record's length so far, so it must be written before the bytes are
    // appended. With 80 fixed bytes and a bare 40-byte header, the info is at 80 and the bits at
    // 120.
    put(b.at, static_cast<std::uint32_t>(r.size()));
    put(b.at + 4, static_cast<std::uint32_t>(b.dib.bmi.size()));
    r += b.dib.bmi;
    put(b.at + 8, static_cast<std::uint32_t>(r.size()));
    put(b.at + 12, static_cast<std::uint32_t>(b.dib.bits.size()));
    r += b.dib.bits;
  }
  while (r.size() % 4) r += '\0';
  // Written last, when the length includes bitmaps and padding.
  put(0, type);
  put(4, static_cast<std::uint32_t>(r.size()));
  return r;
}

Bytes StretchDIBits(std::int32_t xDest, std::int32_t yDest, std::int32_t cxDest, std::int32_t cyDest,
                    const TestDib& dib, std::uint32_t rop) {
  // Width and height are read back from bytes 4 and 8 of the header. The height is widened to 64
  // bits before abs, because the most negative 32-bit value has no positive counterpart.
  std::int32_t w, h;
  std::memcpy(&w, dib.bmi.data() + 4, 4);
  std::memcpy(&h, dib.bmi.data() + 8, 4);
  return BitmapRecord(81, 80,
                      {{24, static_cast<std::uint32_t>(xDest)},
                       {28, static_cast<std::uint32_t>(yDest)},
                       {40, static_cast<std::uint32_t>(w)},
                       {44, static_cast<std::uint32_t>(std::abs(std::int64_t{h}))},
                       {68, rop},
                       {72, static_cast<std::uint32_t>(cxDest)},
                       {76, static_cast<std::uint32_t>(cyDest)}},
                      {{48, dib}});
}

std::vector<std::pair<std::size_t, std::uint32_t>> XformFields(std::size_t at, float m11, float m12,
                                                               float m21, float m22, float dx, float dy) {
  std::vector<std::pair<std::size_t, std::uint32_t>> out;
  for (float f : {m11, m12, m21, m22, dx, dy}) {
    std::uint32_t u;
    // Copies the float's bit pattern; a cast would convert the value, turning 0.5 into 0.
    std::memcpy(&u, &f, 4);
    out.emplace_back(at, u);
    at += 4;
  }
  return out;
}

}  // namespace emffixture
