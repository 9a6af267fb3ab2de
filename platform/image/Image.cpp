/*
 * Keeps a picture in memory in the layout of a Windows DIB, converts it to and from BMP bytes,
 * passes the other formats to the codecs, and edits it. Rows are stored bottom-up and padded to
 * the stride, 24-bit pixels as blue, green, red; the optional alpha plane has one byte per pixel
 * in the same row order, unpadded. Operations that change the size or depth fill a second Image,
 * carry over what still applies and move it into place last, so that a refused request leaves the
 * picture as it was.
 */
#include "platform/image/Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/image/CodecInternal.h"

namespace imaging {

namespace {

// Joins the bytes lowest first, whatever the machine's own order: 28 00 00 00 (hex) reads as 40.
// The top byte is made unsigned before the shift to keep it out of an int's sign bit.
uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

uint8_t Luminance(Rgb c) {
  return static_cast<uint8_t>(std::lround(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue));
}

constexpr size_t kDibHeaderSize = 40;
constexpr size_t kBmpFileHeaderSize = 14;
// One metre in inches, for the header's pixels per metre.
constexpr double kInchesPerMetre = 0.0254;

}  // namespace

// Takes 64-bit values so that callers can pass sizes not yet checked. The sides are tested before
// the product is formed, which keeps the multiplication from overflowing.
bool IsAcceptableSize(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= Image::kMaxSide && height <= Image::kMaxSide &&
         width * height <= Image::kMaxPixels;
}

// The zeroed bits read as index 0, or as black at 24 bits, and the row padding is zero too.
bool Image::Allocate(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (!SetFormat(width, height, bitsPerPixel)) return false;
  bits_.assign(static_cast<size_t>(Stride()) * static_cast<size_t>(height), 0);
  return true;
}

// Leaves bits_ empty: the caller must size it to the stride times the height before a row is
// touched. Both checks come first, so a refused format changes nothing.
bool Image::SetFormat(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (!IsAcceptableSize(width, height)) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) return false;
  width_ = width;
  height_ = height;
  bpp_ = bitsPerPixel;
  bits_.clear();
  alpha_.clear();
  palette_.clear();
  if (bitsPerPixel <= 8) {
    const int n = 1 << bitsPerPixel;
    for (int i = 0; i < n; ++i) {
      // An even grey ramp from 0 to 255: at 4 bits, index 1 is 255 / 15 = 17; at 1 bit the entries
      // are black and white; at 8 bits each index is its own grey level. GrayScale and DecreaseBpp
      // depend on this.
      const auto v = static_cast<uint8_t>(i * 255 / (n - 1));
      palette_.push_back({v, v, v});
    }
  }
  return true;
}

std::optional<Image> Image::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Image image;
  if (!image.Allocate(width, height, bitsPerPixel)) return std::nullopt;
  return image;
}

// The caller must write every pixel before reading one; only the padding bytes are cleared here.
std::optional<Image> Image::CreateForOverwrite(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Image image;
  if (!image.SetFormat(width, height, bitsPerPixel)) return std::nullopt;
  const auto stride = static_cast<size_t>(image.Stride());
  image.bits_.resize(stride * static_cast<size_t>(height));  // left as it comes
  // The bytes that hold pixels, rounded up: 5 pixels at 24 bits use 15 bytes of a 16-byte stride,
  // so one byte is cleared in each row.
  const size_t used = (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
  if (used < stride) {
    for (int32_t y = 0; y < height; ++y) std::memset(image.Row(y) + used, 0, stride - used);
  }
  return image;
}

std::optional<Image> Image::FromPackedDib(std::span<const uint8_t> dib) {
  if (dib.size() < kDibHeaderSize) return std::nullopt;
  const uint8_t* p = dib.data();
  const uint32_t headerSize = ReadU32(p);
  // Longer headers are accepted: only the fields of the first 40 bytes are read, and headerSize
  // leads past the rest.
  if (headerSize < kDibHeaderSize || headerSize > dib.size()) return std::nullopt;
  const auto width = static_cast<int32_t>(ReadU32(p + 4));
  const auto rawHeight = static_cast<int32_t>(ReadU32(p + 8));
  const uint16_t bitCount = ReadU16(p + 14);
  const uint32_t compression = ReadU32(p + 16);
  const auto xPpm = static_cast<int32_t>(ReadU32(p + 24));
  const auto yPpm = static_cast<int32_t>(ReadU32(p + 28));
  uint32_t colours = ReadU32(p + 32);
  // Zero means plain uncompressed rows, the only kind read here.
  if (compression != 0) return std::nullopt;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return std::nullopt;
  const bool topDown = rawHeight < 0;
  // A negative height marks rows stored from the top. It is negated in 64 bits because the lowest
  // int32_t has no positive counterpart.
  const int64_t height = topDown ? -int64_t{rawHeight} : rawHeight;
  if (!IsAcceptableSize(width, height)) return std::nullopt;
  if (bitCount <= 8) {
    // Zero stands for a full palette, and a count too large for the depth is cut to it: at 4 bits,
    // both 0 and 300 become 16.
    if (colours == 0 || colours > (1u << bitCount)) colours = 1u << bitCount;
  } else {
    colours = 0;
  }
  const size_t paletteBytes = size_t{colours} * 4;
  const auto srcStride = static_cast<size_t>(Stride(width, bitCount));
  const size_t needed = headerSize + paletteBytes + srcStride * static_cast<size_t>(height);
  // Past this test, the palette and all rows are known to lie within dib, so the copies below need
  // no checks of their own.
  if (dib.size() < needed) return std::nullopt;

  Image image;
  const int32_t bpp = bitCount == 32 ? 24 : bitCount;
  const uint8_t* rows = p + headerSize + paletteBytes;
  const bool asStored = !topDown && bitCount != 32;
  if (asStored) {
    // The rows as they stand (the strides agree): one copy, no clearing.
    if (!image.SetFormat(width, static_cast<int32_t>(height), bpp)) return std::nullopt;
    image.bits_.assign(rows, rows + srcStride * static_cast<size_t>(height));
  } else if (!image.Allocate(width, static_cast<int32_t>(height), bpp)) {
    return std::nullopt;
  }
  if (bitCount <= 8) {
    image.palette_.clear();
    const uint8_t* pal = p + headerSize;
    // The file stores each entry as blue, green, red and an unused byte.
    for (uint32_t i = 0; i < colours; ++i) image.palette_.push_back({pal[4 * i + 2], pal[4 * i + 1], pal[4 * i]});
  }
  for (int32_t y = 0; y < image.height_ && !asStored; ++y) {
    // Rows stored from the top are put in bottom-up order: with a height of 10, row 0 comes from
    // source row 9.
    const int32_t srcRow = topDown ? image.height_ - 1 - y : y;
    const uint8_t* src = rows + static_cast<size_t>(srcRow) * srcStride;
    uint8_t* dst = image.Row(y);
    if (bitCount == 32) {
      // Keeps blue, green and red; the fourth byte is dropped and no alpha plane is made from it.
      for (int32_t x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
    } else {
      std::memcpy(dst, src, srcStride);
    }
  }
  // A palette shorter than the bit count allows: indices beyond it are
  // clamped on read (GetPaletteColor).
  const auto dpi = [](int32_t ppm) { return static_cast<int32_t>(std::floor(ppm * kInchesPerMetre + 0.5)); };
  // Rounded to the nearest whole dpi: 3780 pixels per metre give 3780 * 0.0254 = 96.012, so 96.
  image.SetXDpi(dpi(xPpm));
  image.SetYDpi(dpi(yPpm));
  return image;
}

// Writes the header, the palette and then the rows, the layout FromPackedDib reads. Alpha and the
// transparent colour have no place in it and are left out; an invalid image gives an empty vector.
std::vector<uint8_t> Image::PackedDib() const {
  std::vector<uint8_t> out;
  if (!IsValid()) return out;
  out.reserve(kDibHeaderSize + palette_.size() * 4 + bits_.size());
  PutU32(out, kDibHeaderSize);
  PutU32(out, static_cast<uint32_t>(width_));
  // Written as a positive number, which declares the rows bottom-up, as bits_ holds them.
  PutU32(out, static_cast<uint32_t>(height_));
  PutU16(out, 1);
  PutU16(out, static_cast<uint16_t>(bpp_));
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(bits_.size()));
  PutU32(out, static_cast<uint32_t>(std::lround(xDpi_ / kInchesPerMetre)));
  PutU32(out, static_cast<uint32_t>(std::lround(yDpi_ / kInchesPerMetre)));
  // The actual number of entries, so that a short palette is read back at its own length; a 24-bit
  // image has none and writes 0.
  PutU32(out, static_cast<uint32_t>(palette_.size()));
  PutU32(out, 0);
  for (const Rgb& c : palette_) {
    out.push_back(c.blue);
    out.push_back(c.green);
    out.push_back(c.red);
    out.push_back(0);
  }
  out.insert(out.end(), bits_.begin(), bits_.end());
  return out;
}

std::optional<Image> Image::Decode(std::span<const uint8_t> data, Format format) {
  switch (format) {
    case Format::kBmp:
      // The 14-byte file header is optional. A bare DIB begins with its header size, and the usual
      // 40 is byte 28 (hex), not 'B'.
      if (data.size() >= kBmpFileHeaderSize && data[0] == 'B' && data[1] == 'M') {
        return FromPackedDib(data.subspan(kBmpFileHeaderSize));
      }
      return FromPackedDib(data);
    case Format::kPng: return internal::DecodePng(data);
    case Format::kJpeg: return internal::DecodeJpeg(data);
    case Format::kGif: return internal::DecodeGif(data);
  }
  return std::nullopt;
}

// The png argument matters only for PNG. JPEG is written with default options here; EncodeJpeg
// takes others.
std::optional<std::vector<uint8_t>> Image::Encode(Format format, PngCompression png) const {
  if (!IsValid()) return std::nullopt;
  switch (format) {
    case Format::kBmp: {
      std::vector<uint8_t> dib = PackedDib();
      std::vector<uint8_t> out;
      out.reserve(kBmpFileHeaderSize + dib.size());
      out.push_back('B');
      out.push_back('M');
      PutU32(out, static_cast<uint32_t>(kBmpFileHeaderSize + dib.size()));
      PutU32(out, 0);
      // Where the rows start in the file: with a full 8-bit palette, 14 + 40 + 256 * 4 = 1078.
      PutU32(out, static_cast<uint32_t>(kBmpFileHeaderSize + kDibHeaderSize + palette_.size() * 4));
      out.insert(out.end(), dib.begin(), dib.end());
      return out;
    }
    case Format::kPng: return internal::EncodePng(*this, png);
    case Format::kJpeg: return internal::EncodeJpeg(*this, JpegOptions{});
    case Format::kGif: return internal::EncodeGif(*this);
  }
  return std::nullopt;
}

std::optional<Image> Image::PngReadBack() const { return internal::PngReadBack(*this); }

std::optional<std::vector<uint8_t>> Image::EncodeJpeg(const JpegOptions& options) const {
  return internal::EncodeJpeg(*this, options);
}

bool Image::EncodeToFile(const std::filesystem::path& path, Format format, PngCompression png) const {
  // Encoded before the file is opened, so a picture that cannot be encoded does not truncate an
  // existing file.
  std::optional<std::vector<uint8_t>> bytes = Encode(format, png);
  if (!bytes) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // Closed before the state is tested, because a write error may show only when the buffered bytes
  // are flushed.
  out.close();
  return static_cast<bool>(out);
}

// Clamps instead of failing, since a palette may be shorter than the depth allows: with 5 entries,
// index 7 gives entry 4. Code that resolves indices by itself must do the same.
Rgb Image::GetPaletteColor(int32_t index) const {
  if (palette_.empty()) return {};
  if (index < 0) index = 0;
  if (index >= GetPaletteSize()) index = GetPaletteSize() - 1;
  return palette_[static_cast<size_t>(index)];
}

// Accepts fewer entries than the depth allows but never none, so a 4-bit image takes 1 to 16. The
// pixels keep their indices, and a refused palette leaves the old one.
bool Image::SetPalette(std::vector<Rgb> palette) {
  if (bpp_ > 8 || palette.empty() || palette.size() > (size_t{1} << bpp_)) return false;
  palette_ = std::move(palette);
  return true;
}

// Returns the index as stored, which may lie beyond a short palette. Positions outside the image
// and 24-bit images give 0, which a caller cannot tell from a real index 0.
uint8_t Image::GetPixelIndex(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || bpp_ > 8) return 0;
  const uint8_t* row = Row(y);
  switch (bpp_) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even columns are in the high half of the byte, odd ones in the low half.
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    default: return row[x];
  }
}

// An index too large for the depth is cut to its low bits: at 4 bits, 18 is stored as 2.
void Image::SetPixelIndex(int32_t x, int32_t y, uint8_t index) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || bpp_ > 8) return;
  uint8_t* row = Row(y);
  switch (bpp_) {
    case 1: {
      const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = (index & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      // Clears only this pixel's half of the byte, so the neighbour sharing it is kept.
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
      break;
    }
    default: row[x] = index;
  }
}

Rgb Image::GetPixelColor(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  if (bpp_ <= 8) return GetPaletteColor(GetPixelIndex(x, y));
  const uint8_t* p = Row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// Does nothing on a palette image: no matching entry is searched for.
void Image::SetPixelColor(int32_t x, int32_t y, Rgb color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || bpp_ != 24) return;
  uint8_t* p = Row(y) + 3 * x;
  p[0] = color.blue;
  p[1] = color.green;
  p[2] = color.red;
}

// Starts fully opaque, which is also what AlphaGet reports without a plane, so creating one does
// not change the look. An existing plane is overwritten.
bool Image::AlphaCreate() {
  if (!IsValid()) return false;
  alpha_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 255);
  return true;
}

// The plane must hold exactly one byte per pixel, bottom row first and without padding: 6 bytes
// for 3 by 2.
bool Image::AlphaAssign(std::vector<uint8_t> plane) {
  if (!IsValid() || plane.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_)) return false;
  alpha_ = std::move(plane);
  return true;
}

void Image::AlphaSet(int32_t x, int32_t y, uint8_t value) {
  if (alpha_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  alpha_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = value;
}

uint8_t Image::AlphaGet(int32_t x, int32_t y) const {
  // Without a plane every position is opaque, even one outside the image; with a plane, outside
  // positions give 0.
  if (alpha_.empty()) return 255;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return alpha_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

// Takes the nearest source pixel at or below each position, without blending, so palette indices
// stay meaningful and the palette is copied unchanged. From 4 columns to 2 it picks columns 0 and
// 2; from 2 to 4 it picks 0, 0, 1, 1.
bool Image::Resample(int32_t newWidth, int32_t newHeight) {
  if (!IsValid()) return false;
  if (newWidth == width_ && newHeight == height_) return true;
  Image out;
  if (!out.Allocate(newWidth, newHeight, bpp_)) return false;
  out.palette_ = palette_;
  if (HasAlpha()) out.AlphaCreate();
  if (bpp_ >= 8) {
    // Whole bytes per pixel: each output column's source column is worked
    // out once, and rows are copied byte by byte.
    const size_t bytesPerPixel = static_cast<size_t>(bpp_ / 8);
    std::vector<size_t> column(static_cast<size_t>(newWidth));
    // Multiplied in 64 bits, as the product of two sides may not fit 32. Since x is below
    // newWidth, the result stays below width_.
    for (int32_t x = 0; x < newWidth; ++x) column[static_cast<size_t>(x)] = static_cast<size_t>(int64_t{x} * width_ / newWidth);
    for (int32_t y = 0; y < newHeight; ++y) {
      const auto sy = static_cast<int32_t>(int64_t{y} * height_ / newHeight);
      const uint8_t* src = Row(sy);
      uint8_t* dst = out.Row(y);
      for (size_t x = 0; x < column.size(); ++x, dst += bytesPerPixel)
        std::memcpy(dst, src + bytesPerPixel * column[x], bytesPerPixel);
      if (HasAlpha()) {
        const uint8_t* a = alpha_.data() + static_cast<size_t>(sy) * static_cast<size_t>(width_);
        uint8_t* b = out.alpha_.data() + static_cast<size_t>(y) * static_cast<size_t>(newWidth);
        for (size_t x = 0; x < column.size(); ++x) b[x] = a[column[x]];
      }
    }
  } else {
    for (int32_t y = 0; y < newHeight; ++y) {
      const auto sy = static_cast<int32_t>(int64_t{y} * height_ / newHeight);
      for (int32_t x = 0; x < newWidth; ++x) {
        const auto sx = static_cast<int32_t>(int64_t{x} * width_ / newWidth);
        // Pixels smaller than a byte share it with neighbours, so they go one at a time through
        // the index accessors.
        out.SetPixelIndex(x, y, GetPixelIndex(sx, sy));
        if (HasAlpha()) out.AlphaSet(x, y, AlphaGet(sx, sy));
      }
    }
  }
  out.xDpi_ = xDpi_;
  out.yDpi_ = yDpi_;
  out.transColor_ = transColor_;
  *this = std::move(out);
  return true;
}

// Only 24 bits can be asked for. The colours move from the palette into the pixels, and the result
// has no palette.
bool Image::IncreaseBpp(int32_t bitsPerPixel) {
  if (!IsValid() || bitsPerPixel != 24) return false;
  if (bpp_ == 24) return true;
  std::optional<Image> created = CreateForOverwrite(width_, height_, 24);  // every pixel is written below
  if (!created) return false;
  Image& out = *created;
  // Each palette index's colour once, then the rows through that table.
  std::array<Rgb, 256> colourOf;
  // Covers every index the depth can hold, not just the palette's length, so stray indices get the
  // clamped colour: with 5 entries at 4 bits, 5 to 15 all get entry 4.
  for (int32_t i = 0; i < (1 << bpp_); ++i) colourOf[static_cast<size_t>(i)] = GetPaletteColor(i);
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* src = Row(y);
    uint8_t* dst = out.Row(y);
    for (int32_t x = 0; x < width_; ++x, dst += 3) {
      // The same unpacking as in GetPixelIndex, without its bounds test for each pixel.
      const uint8_t index = bpp_ == 8   ? src[x]
                            : bpp_ == 4 ? static_cast<uint8_t>((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F)
                                        : static_cast<uint8_t>((src[x >> 3] >> (7 - (x & 7))) & 1);
      const Rgb c = colourOf[index];
      dst[0] = c.blue;
      dst[1] = c.green;
      dst[2] = c.red;
    }
  }
  // Taken from this image only now that nothing further can fail; the size is the same, so the
  // plane fits.
  out.alpha_ = std::move(alpha_);
  out.xDpi_ = xDpi_;
  out.yDpi_ = yDpi_;
  out.transColor_ = transColor_;
  *this = std::move(out);
  return true;
}

// Goes to 8 bits as greyscale or to 1 bit as black and white; other depths are refused.
bool Image::DecreaseBpp(int32_t bitsPerPixel) {
  if (!IsValid()) return false;
  if (bitsPerPixel == 8) return GrayScale();
  if (bitsPerPixel != 1) return false;
  Image out;
  if (!out.Allocate(width_, height_, 1)) return false;
  for (int32_t y = 0; y < height_; ++y) {
    // A plain threshold without dithering: luminance 127 gives index 0 and 128 gives index 1,
    // which are black and white in the palette SetFormat made.
    for (int32_t x = 0; x < width_; ++x) out.SetPixelIndex(x, y, Luminance(GetPixelColor(x, y)) >= 128 ? 1 : 0);
  }
  out.alpha_ = std::move(alpha_);
  out.xDpi_ = xDpi_;
  out.yDpi_ = yDpi_;
  if (transColor_) {
    // The transparent colour goes through the same threshold as the pixels, or it would match none
    // of them afterwards.
    const uint8_t v = Luminance(*transColor_) >= 128 ? 255 : 0;
    out.transColor_ = Rgb{v, v, v};
  }
  *this = std::move(out);
  return true;
}

// The luminance is stored directly as the index, which works because the new 8-bit palette maps
// each index to the same grey level.
bool Image::GrayScale() {
  if (!IsValid()) return false;
  Image out;
  if (!out.Allocate(width_, height_, 8)) return false;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* dst = out.Row(y);
    if (bpp_ == 24) {
      // Straight from the row; a grey pixel is its own luminance.
      const uint8_t* p = Row(y);
      for (int32_t x = 0; x < width_; ++x, p += 3)
        dst[x] = p[0] == p[1] && p[1] == p[2] ? p[0] : Luminance(Rgb{p[2], p[1], p[0]});
    } else {
      for (int32_t x = 0; x < width_; ++x) dst[x] = Luminance(GetPixelColor(x, y));
    }
  }
  out.alpha_ = std::move(alpha_);
  out.xDpi_ = xDpi_;
  out.yDpi_ = yDpi_;
  if (transColor_) {
    // Converted like the pixels, so that it still matches those that had this colour.
    const uint8_t v = Luminance(*transColor_);
    out.transColor_ = Rgb{v, v, v};
  }
  *this = std::move(out);
  return true;
}

void Image::Negative() {
  if (!IsValid()) return;
  if (bpp_ <= 8) {
    // The colours of a palette image live in its palette, so inverting the entries is enough and
    // the indices stay as they are.
    for (Rgb& c : palette_) c = {static_cast<uint8_t>(255 - c.red), static_cast<uint8_t>(255 - c.green),
                                 static_cast<uint8_t>(255 - c.blue)};
    return;
  }
  // Counts only the pixel bytes, so the padding at the end of each row stays zero.
  const auto rowBytes = static_cast<size_t>(width_) * 3;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = Row(y);
    for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
  }
}

void Image::Flip() {
  if (!IsValid()) return;
  const auto stride = static_cast<size_t>(Stride());
  std::vector<uint8_t> tmp(stride);
  // Swaps rows from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while row 2
  // stays.
  for (int32_t y = 0; y < height_ / 2; ++y) {
    uint8_t* a = Row(y);
    uint8_t* b = Row(height_ - 1 - y);
    std::memcpy(tmp.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, tmp.data(), stride);
  }
  // The alpha plane has its own row length, the width without padding, so it needs a separate
  // pass.
  if (HasAlpha()) {
    const auto w = static_cast<size_t>(width_);
    for (int32_t y = 0; y < height_ / 2; ++y) {
      std::swap_ranges(alpha_.begin() + static_cast<ptrdiff_t>(y * w), alpha_.begin() + static_cast<ptrdiff_t>((y + 1) * w),
                       alpha_.begin() + static_cast<ptrdiff_t>((height_ - 1 - y) * w));
    }
  }
}

void Image::Mirror() {
  if (!IsValid()) return;
  for (int32_t y = 0; y < height_; ++y) {
    // Stops at the middle: going over the full width would swap each pair back again. An odd
    // middle column stays.
    for (int32_t x = 0; x < width_ / 2; ++x) {
      const int32_t x2 = width_ - 1 - x;
      if (bpp_ <= 8) {
        const uint8_t a = GetPixelIndex(x, y);
        SetPixelIndex(x, y, GetPixelIndex(x2, y));
        SetPixelIndex(x2, y, a);
      } else {
        // The three bytes move as one unit, which keeps blue, green and red in their order.
        std::swap_ranges(Row(y) + 3 * x, Row(y) + 3 * x + 3, Row(y) + 3 * x2);
      }
      if (HasAlpha()) {
        const uint8_t a = AlphaGet(x, y);
        AlphaSet(x, y, AlphaGet(x2, y));
        AlphaSet(x2, y, a);
      }
    }
  }
}

namespace {

// Turns an image a quarter: counterClockwise as the picture is seen (rows
// of the picture run top to bottom; DIB rows are bottom-up).
bool QuarterTurn(Image& image, bool counterClockwise) {
  const int32_t w = image.GetWidth();
  const int32_t h = image.GetHeight();
  // Width and height change places. The new image starts with a grey palette, so a palette image
  // needs its own copied in below.
  std::optional<Image> out = Image::Create(h, w, image.GetBpp());
  if (!out) return false;
  if (image.GetBpp() <= 8) {
    std::vector<Rgb> pal;
    for (int32_t i = 0; i < image.GetPaletteSize(); ++i) pal.push_back(image.GetPaletteColor(i));
    out->SetPalette(pal);
  }
  if (image.HasAlpha()) out->AlphaCreate();
  // In bottom-up coordinates a counter-clockwise turn maps source (x, y) to
  // (h - 1 - y, x); a clockwise one to (y, w - 1 - x).
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // With w = 3 and h = 2, the bottom-left pixel (0, 0) goes to (1, 0), the bottom right, when
      // turned counter-clockwise, and to (0, 2), the top left, when turned clockwise.
      const int32_t nx = counterClockwise ? h - 1 - y : y;
      const int32_t ny = counterClockwise ? x : w - 1 - x;
      if (image.GetBpp() <= 8) {
        out->SetPixelIndex(nx, ny, image.GetPixelIndex(x, y));
      } else {
        out->SetPixelColor(nx, ny, image.GetPixelColor(x, y));
      }
      if (image.HasAlpha()) out->AlphaSet(nx, ny, image.AlphaGet(x, y));
    }
  }
  // The axes have changed places, so their resolutions do too.
  out->SetXDpi(image.GetYDpi());
  out->SetYDpi(image.GetXDpi());
  out->SetTransColor(image.GetTransColor());
  image = std::move(*out);
  return true;
}

}  // namespace

bool Image::RotateLeft() { return IsValid() && QuarterTurn(*this, true); }
bool Image::RotateRight() { return IsValid() && QuarterTurn(*this, false); }

// Reversing the rows and then each row's pixels amounts to a half turn, done in place without a
// second image.
void Image::Rotate180() {
  Flip();
  Mirror();
}

// Sets the pixels to index 0, or to black at 24 bits; the palette and the alpha plane stay.
void Image::Clear() { std::fill(bits_.begin(), bits_.end(), 0); }

// Copies src with its bottom-left pixel at (x, y), counted from this image's bottom left. Its
// pixels replace the old ones whatever its alpha says, and src may have any depth, since it is
// read by colour.
bool Image::MixFrom(const Image& src, int32_t x, int32_t y) {
  if (!IsValid() || !src.IsValid() || bpp_ != 24) return false;
  const int32_t x0 = std::max(0, x);
  const int32_t y0 = std::max(0, y);
  // Added in 64 bits so that a large x cannot overflow. With a width of 100, x = -10 and a source
  // 30 wide, columns 0 to 19 are written from source columns 10 to 29. Without overlap the loops
  // do not run, and the result is still true.
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(width_, int64_t{x} + src.width_));
  const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(height_, int64_t{y} + src.height_));
  for (int32_t ty = y0; ty < y1; ++ty) {
    for (int32_t tx = x0; tx < x1; ++tx) SetPixelColor(tx, ty, src.GetPixelColor(tx - x, ty - y));
  }
  return true;
}

// The edges are counted from the picture's top left, unlike the bottom-up rows, and right and
// bottom lie just outside the kept part.
bool Image::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsValid()) return false;
  // A rectangle reaching past the picture is trimmed to it; if nothing is left, the call fails and
  // the picture stays as it was.
  left = std::clamp(left, 0, width_);
  right = std::clamp(right, 0, width_);
  top = std::clamp(top, 0, height_);
  bottom = std::clamp(bottom, 0, height_);
  if (right <= left || bottom <= top) return false;
  Image out;
  if (!out.Allocate(right - left, bottom - top, bpp_)) return false;
  out.palette_ = palette_;
  if (HasAlpha()) out.AlphaCreate();
  for (int32_t ny = 0; ny < out.height_; ++ny) {
    // Output row ny (from the bottom) is source row (height - bottom) + ny.
    const int32_t sy = height_ - bottom + ny;
    if (bpp_ >= 8) {
      // Whole bytes per pixel: the kept part of a row is one piece.
      const size_t bytesPerPixel = static_cast<size_t>(bpp_ / 8);
      std::memcpy(out.Row(ny), Row(sy) + bytesPerPixel * static_cast<size_t>(left),
                  bytesPerPixel * static_cast<size_t>(out.width_));
      if (HasAlpha()) {
        std::memcpy(out.alpha_.data() + static_cast<size_t>(ny) * static_cast<size_t>(out.width_),
                    alpha_.data() + static_cast<size_t>(sy) * static_cast<size_t>(width_) + static_cast<size_t>(left),
                    static_cast<size_t>(out.width_));
      }
      continue;
    }
    // Below 8 bits the kept part may start in the middle of a byte, so the pixels cannot be copied
    // as whole bytes.
    for (int32_t nx = 0; nx < out.width_; ++nx) {
      if (bpp_ <= 8) {
        out.SetPixelIndex(nx, ny, GetPixelIndex(left + nx, sy));
      } else {
        std::memcpy(out.Row(ny) + 3 * nx, Row(sy) + 3 * (left + nx), 3);
      }
      if (HasAlpha()) out.AlphaSet(nx, ny, AlphaGet(left + nx, sy));
    }
  }
  out.xDpi_ = xDpi_;
  out.yDpi_ = yDpi_;
  out.transColor_ = transColor_;
  *this = std::move(out);
  return true;
}

bool Image::IsGrey() const {
  if (!IsValid()) return false;
  if (bpp_ <= 8) {
    // Only the palette entries in use count.
    std::vector<bool> used(palette_.size(), false);
    for (int32_t y = 0; y < height_; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        // An index beyond a short palette counts as the last entry, as in GetPaletteColor. The
        // subtraction needs a palette that is not empty.
        const size_t i = std::min<size_t>(GetPixelIndex(x, y), palette_.size() - 1);
        // Each entry is tested once, on its first use, and the first coloured one ends the search.
        if (!used[i]) {
          if (!palette_[i].IsGrey()) return false;
          used[i] = true;
        }
      }
    }
    return true;
  }
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* p = Row(y);
    for (int32_t x = 0; x < width_; ++x, p += 3) {
      if (p[0] != p[1] || p[1] != p[2]) return false;
    }
  }
  return true;
}

}  // namespace imaging
