/*
 * Turns the bitmaps carried by EMF records into packed DIBs of one uniform shape and converts
 * those to 24 bits. ExtractRecordDib checks the record's offsets and sizes, rejects what does not
 * fit, and rebuilds the rest with a 40-byte header, no compression and bottom-up rows.
 * BuildAlphaMask and the two converters find the rows through HeaderOf and PixelOffset, so the
 * stored header must match the pixel data. A mask has to be built before ConvertDib32To24 runs,
 * since that drops the fourth byte the mask is made from. The raster-operation helpers stand apart
 * and only look up tables.
 */
#include "spl2pdf/Bitmaps.h"

#include <algorithm>
#include <cstring>

#include "platform/image/Image.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

// The low words of the 256 ternary raster operation codes, by index.
constexpr std::uint16_t kRopLowWords[256] = {
    0x0042, 0x0289, 0x0C89, 0x00AA, 0x0C88, 0x00A9, 0x0865, 0x02C5, 0x0F08, 0x0245, 0x0329, 0x0B2A, 0x0324,
    0x0B25, 0x08A5, 0x0001, 0x0C85, 0x00A6, 0x0868, 0x02C8, 0x0869, 0x02C9, 0x5CCA, 0x1D54, 0x0D59, 0x1CC8,
    0x06C5, 0x0768, 0x06CA, 0x0766, 0x01A5, 0x0385, 0x0F09, 0x0248, 0x0326, 0x0B24, 0x0D55, 0x1CC5, 0x06C8,
    0x1868, 0x0369, 0x16CA, 0x0CC9, 0x1D58, 0x0784, 0x060A, 0x064A, 0x0E2A, 0x032A, 0x0B28, 0x0688, 0x0008,
    0x06C4, 0x1864, 0x01A8, 0x0388, 0x078A, 0x0604, 0x0644, 0x0E24, 0x004A, 0x18A4, 0x1B24, 0x00EA, 0x0F0A,
    0x0249, 0x0D5D, 0x1CC4, 0x0328, 0x0B29, 0x06C6, 0x076A, 0x0368, 0x16C5, 0x0789, 0x0605, 0x0CC8, 0x1954,
    0x0645, 0x0E25, 0x0325, 0x0B26, 0x06C9, 0x0764, 0x08A9, 0x0009, 0x01A9, 0x0389, 0x0785, 0x0609, 0x0049,
    0x18A9, 0x0649, 0x0E29, 0x1B29, 0x00E9, 0x0365, 0x16C6, 0x0786, 0x0608, 0x0788, 0x0606, 0x0046, 0x18A8,
    0x58A6, 0x0145, 0x01E9, 0x178A, 0x01E8, 0x1785, 0x1E28, 0x0C65, 0x0CC5, 0x1D5C, 0x0648, 0x0E28, 0x0646,
    0x0E26, 0x1B28, 0x00E6, 0x01E5, 0x1786, 0x1E29, 0x0C68, 0x1E24, 0x0C69, 0x0955, 0x03C9, 0x03E9, 0x0975,
    0x0C49, 0x1E04, 0x0C48, 0x1E05, 0x17A6, 0x01C5, 0x00C6, 0x1B08, 0x0E06, 0x0666, 0x0E08, 0x0668, 0x1D7C,
    0x0CE5, 0x0C45, 0x1E08, 0x17A9, 0x01C4, 0x17AA, 0x01C9, 0x0169, 0x588A, 0x1888, 0x0066, 0x0709, 0x07A8,
    0x0704, 0x07A6, 0x16E6, 0x0345, 0x00C9, 0x1B05, 0x0E09, 0x0669, 0x1885, 0x0065, 0x0706, 0x07A5, 0x03A9,
    0x0189, 0x0029, 0x0889, 0x0744, 0x06E9, 0x0B06, 0x0229, 0x0E05, 0x0665, 0x1974, 0x0CE8, 0x070A, 0x07A9,
    0x16E9, 0x0348, 0x074A, 0x06E6, 0x0B09, 0x0226, 0x1CE4, 0x0D7D, 0x0269, 0x08C9, 0x00CA, 0x1B04, 0x1884,
    0x006A, 0x0E04, 0x0664, 0x0708, 0x07AA, 0x03A8, 0x0184, 0x0749, 0x06E4, 0x0020, 0x0888, 0x0B08, 0x0224,
    0x0E0A, 0x066A, 0x0705, 0x07A4, 0x1D78, 0x0CE9, 0x16EA, 0x0349, 0x0745, 0x06E8, 0x1CE9, 0x0D75, 0x0B04,
    0x0228, 0x0268, 0x08C8, 0x03A5, 0x0185, 0x0746, 0x06EA, 0x0748, 0x06E5, 0x1CE8, 0x0D79, 0x1D74, 0x5CE6,
    0x02E9, 0x0849, 0x02E8, 0x0848, 0x0086, 0x0A08, 0x0021, 0x0885, 0x0B05, 0x022A, 0x0B0A, 0x0225, 0x0265,
    0x08C5, 0x02E5, 0x0845, 0x0089, 0x0A09, 0x008A, 0x0A0A, 0x02A9, 0x0062,
};

// Raster operations drawn with the inverted source.
constexpr std::uint32_t kInvertingRops[] = {
    0x010289, 0x0300AA, 0x060865, 0x0702C5, 0x080F08, 0x090245, 0x0C0324, 0x0D0B25, 0x0E08A5,
    0x1100A6, 0x140869, 0x1502C9, 0x1F0385, 0x230B24, 0x310B28, 0x330008, 0x390604, 0x3B0E24,
    0x3F00EA, 0x410249, 0x440328, 0x450B29, 0x4F0E25, 0x5408A9, 0x570389, 0x5D0E29, 0x630608,
    0x690145, 0x6F0C65, 0x730E28, 0x7700E6, 0x7D0C69, 0x7F03C9, 0x8701C5, 0x8C0E08, 0x8F0CE5,
    0x9501C9, 0x990066, 0x9C0704, 0x9F0345, 0xA90189, 0xC3006A, 0xC40E04, 0xC60708, 0xCE0B08,
    0xCF0224, 0xD50CE9, 0xD70349, 0xDC0B04, 0xDD0228, 0xE10185, 0xEF0A08,
};

// A record may carry fewer pixel rows than its header claims (a
// SetDIBitsToDevice of some scan lines); the missing rows are added as zero
// bytes, but only up to this many bytes, so that a tiny record cannot make
// the converter allocate an image of the largest size.
constexpr std::int64_t kMaxPaddedDibBytes = std::int64_t{64} * 1024 * 1024;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

void PutU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

const char* RecordName(std::span<const std::uint8_t> record) {
  const std::uint32_t type = ReadU32(record, 0);
  return type < static_cast<std::uint32_t>(kEmrNameCount) ? EmrTypeName(type) : "record";
}

// A colour channel given by a bit mask, scaled to `bits` bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask, int bits) {
  // A zero mask has no lowest set bit, so the shift loop below would never find its end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
  const std::uint64_t v = (pixel & mask) >> shift;
  const std::uint64_t max = width >= 32 ? 0xFFFFFFFFull : (std::uint64_t{1} << width) - 1;
  // Adding max / 2 rounds to the nearest value: a 6-bit green of 32 scaled to 5 bits gives (32 *
  // 31 + 31) / 63 = 16, and the full value 63 gives 31. The product needs 64 bits because a wide
  // channel times 255 can exceed 32.
  return static_cast<std::uint32_t>((v * ((1u << bits) - 1) + max / 2) / max);
}

// Rewrites 16- or 32-bit pixels given by colour masks into the layouts the
// drawing reads: 5-5-5 words, or blue, green, red, 0 bytes.
void NormaliseBitfields(std::uint8_t* rows, const DibHeader& h, std::int64_t height, std::uint32_t red,
                        std::uint32_t green, std::uint32_t blue) {
  // The pixel size does not change, so the rows are rewritten in place. The height is a separate
  // argument because biHeight is still negative here for a top-down bitmap.
  const std::int64_t stride = h.Stride();
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows + y * stride;
    for (std::int32_t x = 0; x < h.biWidth; ++x) {
      if (h.biBitCount == 16) {
        std::uint8_t* p = row + 2 * x;
        const std::uint32_t v = p[0] | std::uint32_t{p[1]} << 8;
        // With the 5-6-5 masks 0xF800, 0x07E0 and 0x001F, pure red 0xF800 becomes 31 << 10 =
        // 0x7C00.
        const std::uint32_t out = Channel(v, red, 5) << 10 | Channel(v, green, 5) << 5 | Channel(v, blue, 5);
        p[0] = static_cast<std::uint8_t>(out);
        p[1] = static_cast<std::uint8_t>(out >> 8);
      } else {
        std::uint8_t* p = row + 4 * x;
        const std::uint32_t v =
            p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        p[0] = static_cast<std::uint8_t>(Channel(v, blue, 8));
        p[1] = static_cast<std::uint8_t>(Channel(v, green, 8));
        p[2] = static_cast<std::uint8_t>(Channel(v, red, 8));
        p[3] = 0;
      }
    }
  }
}

void ReverseRows(std::uint8_t* rows, std::int64_t stride, std::int64_t height) {
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(stride));
  // Rows are swapped in pairs from the outside in: of 5 rows, 0 changes with 4 and 1 with 3, while
  // 2 stays. Running to the full height would swap them all back.
  for (std::int64_t y = 0; y < height / 2; ++y) {
    std::uint8_t* a = rows + y * stride;
    std::uint8_t* b = rows + (height - 1 - y) * stride;
    std::memcpy(tmp.data(), a, tmp.size());
    std::memcpy(a, b, tmp.size());
    std::memcpy(b, tmp.data(), tmp.size());
  }
}

}  // namespace

// The index fills bits 16-23 and also picks the low word: 0xCC gives 0xCC0000 | 0x0020 = 0xCC0020,
// which is kRopSrcCopy. A byte cannot index past the 256 entries.
std::uint32_t TernaryRop(std::uint8_t index) { return std::uint32_t{index} << 16 | kRopLowWords[index]; }

// The whole code is compared, so a dwRop that still carries kRopCaptureBlt or kRopNoMirrorBitmap
// in its top byte matches nothing; the caller must mask those off first.
bool IsSourceInvertingRop(std::uint32_t rop24) {
  return std::find(std::begin(kInvertingRops), std::end(kInvertingRops), rop24) != std::end(kInvertingRops);
}

DibHeader DibHeader::Parse(std::span<const std::uint8_t> b, std::size_t at) {
  DibHeader h;
  h.biSize = ReadU32(b, at);
  h.biWidth = ReadI32(b, at + 4);
  h.biHeight = ReadI32(b, at + 8);
  h.biPlanes = ReadU16(b, at + 12);
  h.biBitCount = ReadU16(b, at + 14);
  h.biCompression = ReadU32(b, at + 16);
  h.biSizeImage = ReadU32(b, at + 20);
  h.biXPelsPerMeter = ReadI32(b, at + 24);
  h.biYPelsPerMeter = ReadI32(b, at + 28);
  h.biClrUsed = ReadU32(b, at + 32);
  h.biClrImportant = ReadU32(b, at + 36);
  return h;
}

void DibHeader::Store(std::uint8_t* to) const {
  PutU32(to, biSize);
  PutU32(to + 4, static_cast<std::uint32_t>(biWidth));
  PutU32(to + 8, static_cast<std::uint32_t>(biHeight));
  to[12] = static_cast<std::uint8_t>(biPlanes);
  to[13] = static_cast<std::uint8_t>(biPlanes >> 8);
  to[14] = static_cast<std::uint8_t>(biBitCount);
  to[15] = static_cast<std::uint8_t>(biBitCount >> 8);
  PutU32(to + 16, biCompression);
  PutU32(to + 20, biSizeImage);
  PutU32(to + 24, static_cast<std::uint32_t>(biXPelsPerMeter));
  PutU32(to + 28, static_cast<std::uint32_t>(biYPelsPerMeter));
  PutU32(to + 32, biClrUsed);
  PutU32(to + 36, biClrImportant);
}

std::optional<PackedDib> ExtractRecordDib(std::span<const std::uint8_t> r, std::uint32_t offBmi,
                                          std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits) {
  // The sum is taken in 64 bits so that two large counts cannot wrap to 0. The empty bitmap
  // returned here is a success, unlike nullopt.
  if (std::uint64_t{cbBmi} + cbBits == 0) return PackedDib{};
  const char* name = RecordName(r);
  auto reject = [&](const char* why) -> std::optional<PackedDib> {
    LogSpl2Pdf("%s: bitmap skipped, %s\n", name, why);
    return std::nullopt;
  };
  // Testing the offset first keeps the subtraction from wrapping, and comparing with the remainder
  // avoids offBmi + cbBmi, which could overflow 32 bits.
  if (offBmi > r.size() || cbBmi > r.size() - offBmi) return reject("its header lies outside the record");
  if (offBits > r.size() || cbBits > r.size() - offBits) return reject("its bits lie outside the record");
  if (cbBmi < 40) return reject("its header is too small");
  DibHeader h = DibHeader::Parse(r, offBmi);
  if (h.biSize < 40 || h.biSize > cbBmi) return reject("its header size does not fit");
  const std::uint16_t bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return reject("its bit count is not drawn");
  if (h.biCompression != kBiRgb && !(h.biCompression == kBiBitfields && (bits == 16 || bits == 32)))
    return reject("its compression is not drawn");
  // The height is widened before abs because -2147483648 has no positive counterpart in 32 bits.
  const std::int64_t height = std::abs(std::int64_t{h.biHeight});
  if (!imaging::IsAcceptableSize(h.biWidth, height) || std::int64_t{h.biWidth} * height > kMaxBitmapPixels)
    return reject("its width or height is out of range");

  std::uint32_t colours = 0;
  if (bits <= 8) {
    // A count of 0 means a full table: 2, 16 or 256 entries for 1, 4 or 8 bits.
    colours = h.biClrUsed == 0 ? 1u << bits : h.biClrUsed;
    if (colours > (1u << bits)) return reject("its colour count does not fit the bit count");
    if (h.biSize + std::uint64_t{colours} * 4 > cbBmi)
      return reject("its colour table lies outside the record");
  }
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (h.biCompression == kBiBitfields) {
    // The masks follow a 40-byte header and are part of a larger one.
    if (cbBmi < 52) return reject("its colour masks lie outside the record");
    for (int i = 0; i < 3; ++i) masks[i] = ReadU32(r, offBmi + 40 + 4 * i);
  }

  const std::int64_t stride = h.Stride();
  // Rows are padded to 4 bytes: 10 pixels at 24 bits take (240 + 31) / 32 * 4 = 32. With at most
  // 2^27 pixels and at most 4 bytes for each, padding included, need stays within 2^29 and fits
  // the 32-bit biSizeImage.
  const std::int64_t need = stride * height;
  if (need > cbBits && need - cbBits > kMaxPaddedDibBytes)
    return reject("it holds far fewer rows than it claims");
  const std::size_t pixelsAt = 40 + std::size_t{colours} * 4;
  PackedDib dib(pixelsAt + static_cast<std::size_t>(need), 0);
  // The colour table moves from behind the record's own header, whatever its length, to byte 40.
  // Above 8 bits colours is 0, so a table in the record is left behind.
  std::memcpy(dib.data() + 40, r.data() + offBmi + h.biSize, std::size_t{colours} * 4);
  std::memcpy(dib.data() + pixelsAt, r.data() + offBits,
              std::min<std::size_t>(cbBits, static_cast<std::size_t>(need)));
  std::uint8_t* rows = dib.data() + pixelsAt;
  if (h.biCompression == kBiBitfields) NormaliseBitfields(rows, h, height, masks[0], masks[1], masks[2]);
  // Top-down rows are reversed, so that every extracted DIB is bottom-up.
  if (h.biHeight < 0) ReverseRows(rows, stride, height);
  h.biSize = 40;
  h.biHeight = static_cast<std::int32_t>(height);
  h.biCompression = kBiRgb;
  // The count is stored outright, since PixelOffset would take 0 as no table. An 8-bit bitmap that
  // came with biClrUsed 0 leaves with 256, and its rows start at 40 + 1024 = 1064.
  h.biClrUsed = colours;
  h.biSizeImage = static_cast<std::uint32_t>(need);
  h.Store(dib.data());
  return dib;
}

AlphaMask BuildAlphaMask(const PackedDib& dib, std::uint8_t constantAlpha) {
  AlphaMask mask;
  if (dib.size() < 40) return mask;
  const DibHeader h = HeaderOf(dib);
  if (h.biBitCount != 32) return mask;
  const std::int64_t stride = h.Stride();
  const std::size_t at = PixelOffset(h);
  // The height is taken as positive, as ExtractRecordDib leaves it. A block too short for the size
  // in its header gives the empty mask.
  if (dib.size() < at + static_cast<std::size_t>(stride * h.biHeight)) return mask;
  mask.resize(static_cast<std::size_t>(h.biWidth) * static_cast<std::size_t>(h.biHeight));
  std::size_t i = 0;
  for (std::int32_t y = 0; y < h.biHeight; ++y) {
    const std::uint8_t* row = dib.data() + at + y * stride;
    // A fourth byte of 128 with constantAlpha 128 gives 16384 / 255 = 64, rounded down;
    // constantAlpha 255 leaves the byte unchanged.
    for (std::int32_t x = 0; x < h.biWidth; ++x)
      mask[i++] = static_cast<std::uint8_t>(row[4 * x + 3] * constantAlpha / 255);
  }
  return mask;
}

void ConvertDib32To24(PackedDib& dib) {
  if (dib.size() < 40) return;
  DibHeader h = HeaderOf(dib);
  if (h.biBitCount != 32) return;
  const std::size_t at = PixelOffset(h);
  const std::int64_t inStride = h.Stride();
  // For 5 pixels a row shrinks from 20 bytes to (15 + 3) / 4 * 4 = 16. outStride is at most
  // inStride, so writing row y cannot reach the unread row y + 1.
  const std::int64_t outStride = ((3 * std::int64_t{h.biWidth} + 3) / 4) * 4;
  if (dib.size() < at + static_cast<std::size_t>(inStride * h.biHeight)) return;
  // Rows shrink, so each is written over the start of its own bytes.
  for (std::int32_t y = 0; y < h.biHeight; ++y) {
    const std::uint8_t* in = dib.data() + at + y * inStride;
    std::uint8_t* out = dib.data() + at + y * outStride;
    // Source and target overlap (in the first row, bytes 4-6 move to 3-5), hence memmove. Going
    // left to right matters too, because each pixel must be read before a later write covers it.
    for (std::int32_t x = 0; x < h.biWidth; ++x) std::memmove(out + 3 * x, in + 4 * x, 3);
    std::fill(out + 3 * std::int64_t{h.biWidth}, out + outStride, std::uint8_t{0xFF});
  }
  h.biBitCount = 24;
  h.biSizeImage = static_cast<std::uint32_t>(outStride * h.biHeight);
  dib.resize(at + h.biSizeImage);
  h.Store(dib.data());
}

PackedDib ConvertDib16To24(const PackedDib& src) {
  PackedDib out;
  if (src.size() < 40) return out;
  DibHeader h = HeaderOf(src);
  if (h.biBitCount != 16) return out;
  const std::size_t at = PixelOffset(h);
  const std::int64_t inStride = ((2 * std::int64_t{h.biWidth} + 3) / 4) * 4;
  const std::int64_t outStride = ((3 * std::int64_t{h.biWidth} + 3) / 4) * 4;
  const std::int64_t height = std::abs(std::int64_t{h.biHeight});
  if (src.size() < at + static_cast<std::size_t>(inStride * height)) return out;
  // Filling with 0xFF up front sets the row padding, which the pixel loop does not touch. The
  // output has no colour table, so its rows start at byte 40 wherever the source's began.
  out.assign(40 + static_cast<std::size_t>(outStride * height), 0xFF);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* in = src.data() + at + y * inStride;
    std::uint8_t* o = out.data() + 40 + y * outStride;
    for (std::int32_t x = 0; x < h.biWidth; ++x) {
      const std::uint32_t v = in[2 * x] | std::uint32_t{in[2 * x + 1]} << 8;
      // Each 5-bit channel is stretched to 8 bits, rounding down: 31 gives 255 and 16 gives 4080 /
      // 31 = 131. Blue sits in the lowest bits and is written first, as 24-bit rows store blue,
      // green, red.
      o[3 * x] = static_cast<std::uint8_t>((v & 0x1F) * 255 / 31);
      o[3 * x + 1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) * 255 / 31);
      o[3 * x + 2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) * 255 / 31);
    }
  }
  h.biSize = 40;
  h.biClrUsed = 0;
  h.biBitCount = 24;
  h.biSizeImage = static_cast<std::uint32_t>(outStride * height);
  h.Store(out.data());
  return out;
}

}  // namespace spl2pdf
