// PNG writer of our own on libdeflate. The image is laid out as the
// converter has always written it (colour type, bit depth, palette, tRNS,
// pHYs and sRGB chunks as libpng's simplified writer made them); each row
// gets the filter that libpng's heuristic picks, and all rows are
// compressed in one zlib stream by libdeflate, which is several times
// faster than zlib at the same total size.

#include "platform/image/CodecInternal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>

namespace imaging::internal {

namespace {

// libdeflate levels, chosen by measurement on the sample set's pictures:
// kDefault is the fastest level whose files are in total no larger than
// libpng's at zlib's default level (on 17 pictures, 30 MB of rows: 6.62 MB
// against 6.63 MB in a third of the time; level 5 gives 6.67 MB); kFast is
// for a picture decoded again at once.
constexpr int kDefaultLevel = 6;
constexpr int kFastLevel = 1;
// The largest chunk length a PNG can record.
constexpr size_t kMaxChunkData = 0x7FFFFFFF;

enum ColourType : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kRgba = 6 };
enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends a chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

bool IsGreyRamp(const Image& image) {
  if (image.GetBpp() != 8 || image.GetPaletteSize() != 256) return false;
  for (int32_t i = 0; i < 256; ++i) {
    const Rgb c = image.GetPaletteColor(i);
    if (c.red != i || c.green != i || c.blue != i) return false;
  }
  return true;
}

// libpng's measure of a filtered byte: its value read as signed, made
// positive (written without a branch so that the loops below vectorise).
inline uint32_t Cost(uint8_t v) { return static_cast<uint8_t>(std::abs(static_cast<int>(static_cast<int8_t>(v)))); }

inline uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bc = pb <= pc ? b : c;
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

// The cost of row under each filter, in filter order. prev is the row above
// (zeros for the first), bpp the bytes of one pixel (at least 1); the first
// pixel has zeros to its left. A row is at most 4 x 65535 bytes, so the sums
// fit 32 bits.
std::array<uint32_t, 5> FilterCosts(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
  uint32_t none = 0, sub = 0, up = 0, average = 0, paeth = 0;
  size_t i = 0;
  for (; i < bpp && i < n; ++i) {
    none += Cost(row[i]);
    sub += Cost(row[i]);
    up += Cost(static_cast<uint8_t>(row[i] - prev[i]));
    average += Cost(static_cast<uint8_t>(row[i] - prev[i] / 2));
    paeth += Cost(static_cast<uint8_t>(row[i] - prev[i]));
  }
  for (; i < n; ++i) {
    const uint8_t x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
    none += Cost(x);
    sub += Cost(static_cast<uint8_t>(x - a));
    up += Cost(static_cast<uint8_t>(x - b));
    average += Cost(static_cast<uint8_t>(x - (a + b) / 2));
    paeth += Cost(static_cast<uint8_t>(x - PaethPredictor(a, b, c)));
  }
  return {none, sub, up, average, paeth};
}

// Writes row filtered by f into dst (n bytes).
void ApplyFilter(Filter f, const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* dst) {
  const size_t lead = std::min(bpp, n);
  switch (f) {
    case kNone:
      std::memcpy(dst, row, n);
      return;
    case kSub:
      std::memcpy(dst, row, lead);
      for (size_t i = lead; i < n; ++i) dst[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
      return;
    case kUp:
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(row[i] - prev[i]);
      return;
    case kAverage:
      for (size_t i = 0; i < lead; ++i) dst[i] = static_cast<uint8_t>(row[i] - prev[i] / 2);
      for (size_t i = lead; i < n; ++i) dst[i] = static_cast<uint8_t>(row[i] - (row[i - bpp] + prev[i]) / 2);
      return;
    case kPaeth:
      for (size_t i = 0; i < lead; ++i) dst[i] = static_cast<uint8_t>(row[i] - prev[i]);
      for (size_t i = lead; i < n; ++i)
        dst[i] = static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], prev[i], prev[i - bpp]));
      return;
  }
}

// Filters the rows as they are handed in, into one buffer of filter byte
// and filtered bytes per row. With every filter allowed each row gets the
// one of least cost, the earlier on a tie (None, Sub, Up, Average, Paeth),
// as libpng chooses; libpng also leaves out the filters that need a row
// above in a one-row image and those that need a pixel to the left in a
// one-pixel-wide one.
class RowFilter {
 public:
  RowFilter(size_t rowBytes, size_t pixelBytes, int32_t width, int32_t height, bool filtered)
      : n_(rowBytes), bpp_(pixelBytes), prev_(filtered ? rowBytes : 0, 0) {
    if (filtered) {
      allowed_ = {true, true, height > 1, height > 1 && width > 1, height > 1 && width > 1};
      allowed_[kSub] = width > 1;
    }
    choose_ = filtered && (allowed_[kSub] || allowed_[kUp]);
  }

  // Writes the filter byte and the filtered row (rowBytes bytes) at dst.
  void Add(const uint8_t* row, uint8_t* dst) {
    Filter best = kNone;
    if (choose_) {
      const std::array<uint32_t, 5> costs = FilterCosts(row, prev_.data(), n_, bpp_);
      for (Filter f : {kSub, kUp, kAverage, kPaeth})
        if (allowed_[f] && costs[f] < costs[best]) best = f;
    }
    dst[0] = best;
    ApplyFilter(best, row, prev_.data(), n_, bpp_, dst + 1);
    if (choose_) std::memcpy(prev_.data(), row, n_);
  }

 private:
  size_t n_, bpp_;
  std::array<bool, 5> allowed_{};
  bool choose_ = false;
  std::vector<uint8_t> prev_;
};

// Palette indices packed to bitDepth bits, leftmost pixel in the high bits;
// an index too large for the depth keeps its low bits (any non-zero index
// is 1 at one bit), as libpng packs them.
void PackIndices(const uint8_t* indices, int32_t width, int bitDepth, uint8_t* dst) {
  if (bitDepth == 8) {
    std::memcpy(dst, indices, static_cast<size_t>(width));
    return;
  }
  const int perByte = 8 / bitDepth;
  const unsigned mask = (1u << bitDepth) - 1;
  std::memset(dst, 0, (static_cast<size_t>(width) * bitDepth + 7) / 8);
  for (int32_t x = 0; x < width; ++x) {
    const unsigned v = bitDepth == 1 ? (indices[x] != 0 ? 1u : 0u) : (indices[x] & mask);
    const int shift = 8 - bitDepth * (x % perByte + 1);
    dst[x / perByte] = static_cast<uint8_t>(dst[x / perByte] | (v << shift));
  }
}

// The largest palette index libpng's writer saw in a packed row, which it
// checks against the palette size when the palette is shorter than the bit
// depth allows: every byte but the last, the first one it reads (the one
// before the last) shifted right by the row's padding bits.
int LibpngCheckedIndexMax(const uint8_t* packed, size_t rowBytes, int32_t width, int bitDepth) {
  int most = 0;
  if (rowBytes < 2) return most;
  int padding = static_cast<int>((8 - (static_cast<size_t>(width) * bitDepth) % 8) % 8);
  for (size_t i = rowBytes - 1; i-- > 0; padding = 0) {
    const int v = packed[i] >> padding;
    most = bitDepth == 8 ? std::max(most, v) : std::max({most, v & 0x0F, (v >> 4) & 0x0F});
  }
  return most;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::optional<std::vector<uint8_t>> EncodePng(const Image& image, PngCompression compression) {
  if (!image.IsValid()) return std::nullopt;
  const int32_t w = image.GetWidth();
  const int32_t h = image.GetHeight();
  const bool fast = compression == PngCompression::kFast;
  const std::optional<Rgb>& trans = image.GetTransColor();

  // The form: 8-bit grey for a grey-ramp palette, the palette (at the least
  // depth that holds its entries) for other palette images, else RGB, with
  // alpha when there is an alpha plane or a transparent colour.
  uint8_t colourType;
  int bitDepth = 8;
  std::vector<uint8_t> plte, trns;
  if (image.GetBpp() <= 8 && !image.HasAlpha() && !trans && IsGreyRamp(image)) {
    colourType = kGrey;
  } else if (image.GetBpp() <= 8 && !image.HasAlpha()) {
    colourType = kPalette;
    const int32_t entries = image.GetPaletteSize();
    if (entries < 1) return std::nullopt;
    bitDepth = entries > 16 ? 8 : entries > 4 ? 4 : entries > 2 ? 2 : 1;
    size_t transCount = 0;
    for (int32_t i = 0; i < entries; ++i) {
      const Rgb c = image.GetPaletteColor(i);
      plte.insert(plte.end(), {c.red, c.green, c.blue});
      const bool clear = trans && c == *trans;
      trns.push_back(clear ? 0 : 255);
      if (clear) transCount = static_cast<size_t>(i) + 1;
    }
    trns.resize(transCount);  // up to the last transparent entry
  } else {
    colourType = image.HasAlpha() || trans ? kRgba : kRgb;
  }
  const size_t channels = colourType == kRgba ? 4 : colourType == kRgb ? 3 : 1;
  const size_t rowBytes = (static_cast<size_t>(w) * channels * static_cast<size_t>(bitDepth) + 7) / 8;
  const size_t rowsSize = (rowBytes + 1) * static_cast<size_t>(h);

  // Rows top-down, each filtered as it is laid out.
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[rowsSize]);
  if (!rows) return std::nullopt;
  const bool filtered = !fast && colourType != kPalette;
  RowFilter filter(rowBytes, channels, w, h, filtered);
  std::vector<uint8_t> raw(colourType == kGrey ? 0 : rowBytes);
  std::vector<uint8_t> indices(colourType == kPalette ? static_cast<size_t>(w) : 0);
  const std::span<const uint8_t> alphaPlane = image.AlphaPlane();
  // libpng refused a palette image with an index past the end of its
  // palette (where its check looks, see LibpngCheckedIndexMax); the same
  // images are refused here, so that what a conversion drops stays the same.
  const bool checkIndices =
      colourType == kPalette && bitDepth >= 4 && image.GetPaletteSize() < (1 << bitDepth);
  int indexMax = 0;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t dibY = h - 1 - y;
    const uint8_t* row = raw.data();
    if (colourType == kGrey) {
      row = image.Row(dibY);
    } else if (colourType == kPalette) {
      for (int32_t x = 0; x < w; ++x) indices[static_cast<size_t>(x)] = image.GetPixelIndex(x, dibY);
      PackIndices(indices.data(), w, bitDepth, raw.data());
      if (checkIndices) indexMax = std::max(indexMax, LibpngCheckedIndexMax(raw.data(), rowBytes, w, bitDepth));
    } else if (image.GetBpp() == 24) {
      const uint8_t* src = image.Row(dibY);
      const uint8_t* alpha = alphaPlane.empty() ? nullptr : alphaPlane.data() + static_cast<size_t>(dibY) * w;
      uint8_t* dst = raw.data();
      for (int32_t x = 0; x < w; ++x, src += 3, dst += channels) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (channels == 4) {
          const bool clear = trans && trans->red == src[2] && trans->green == src[1] && trans->blue == src[0];
          dst[3] = clear ? 0 : alpha ? alpha[x] : 255;
        }
      }
    } else {
      // A palette image with an alpha plane.
      uint8_t* dst = raw.data();
      for (int32_t x = 0; x < w; ++x, dst += channels) {
        const Rgb c = image.GetPixelColor(x, dibY);
        dst[0] = c.red;
        dst[1] = c.green;
        dst[2] = c.blue;
        if (channels == 4) dst[3] = trans && c == *trans ? 0 : image.AlphaGet(x, dibY);
      }
    }
    filter.Add(row, rows.get() + static_cast<size_t>(y) * (rowBytes + 1));
  }
  if (indexMax > image.GetPaletteSize()) return std::nullopt;

  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(fast ? kFastLevel : kDefaultLevel));
  if (!compressor) return std::nullopt;
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rowsSize);
  std::unique_ptr<uint8_t[]> zlib(new (std::nothrow) uint8_t[bound]);
  if (!zlib) return std::nullopt;
  const size_t zlibSize = libdeflate_zlib_compress(compressor.get(), rows.get(), rowsSize, zlib.get(), bound);
  if (zlibSize == 0) return std::nullopt;
  rows.reset();
  compressor.reset();

  std::vector<uint8_t> out;
  try {
    const size_t idatChunks = (zlibSize + kMaxChunkData - 1) / kMaxChunkData;
    out.reserve(8 + 25 + 21 + 13 + (plte.size() + 12) + (trns.size() + 12) + zlibSize + 12 * idatChunks + 12);
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);

    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(w));
    PutBe32(ihdr, static_cast<uint32_t>(h));
    // Bit depth, colour type, deflate, adaptive filtering, not interlaced.
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bitDepth), colourType, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);

    std::vector<uint8_t> phys;
    PutBe32(phys, DpiToPixelsPerMetre(image.GetXDpi()));
    PutBe32(phys, DpiToPixelsPerMetre(image.GetYDpi()));
    phys.push_back(1);  // unit: metre
    PutChunk(out, "pHYs", phys);

    const uint8_t perceptual = 0;
    PutChunk(out, "sRGB", std::span(&perceptual, 1));
    if (!plte.empty()) PutChunk(out, "PLTE", plte);
    if (!trns.empty()) PutChunk(out, "tRNS", trns);
    for (size_t at = 0; at < zlibSize; at += kMaxChunkData)
      PutChunk(out, "IDAT", std::span<const uint8_t>(zlib.get() + at, std::min(kMaxChunkData, zlibSize - at)));
    PutChunk(out, "IEND", {});
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace imaging::internal
