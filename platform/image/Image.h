// The imaging kit: an in-memory raster image laid out like a Windows DIB
// (rows bottom-up, each padded to a multiple of four bytes; 1, 4 and 8 bits
// per pixel through a palette, 24 bits as blue, green, red), with an
// optional 8-bit alpha plane and an optional transparent colour, and the
// operations the converter needs: decoding and encoding BMP/packed DIB, GIF,
// JPEG and PNG, nearest-pixel resampling, quarter turns, flips, grey and
// bit-depth changes, cropping and pasting.
//
// Coordinates: x from the left; y of GetPixel*/SetPixel*/Alpha*/MixFrom from
// the bottom row (DIB order); Crop takes rows counted from the top.
//
// Nothing here throws: operations answer false (leaving the image as it
// was) or an empty optional. Sizes read from encoded data are checked
// against kMaxSide and kMaxPixels before any pixel memory is allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace imaging {

// Encoded formats, numbered as the converter's image kinds map onto them.
enum class Format : int32_t { kBmp = 1, kGif = 2, kJpeg = 3, kPng = 4 };

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  // As a COLORREF value: red + 256 green + 65536 blue.
  uint32_t ToColorRef() const { return red | (uint32_t{green} << 8) | (uint32_t{blue} << 16); }
  static Rgb FromColorRef(uint32_t c) {
    return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
            static_cast<uint8_t>((c >> 16) & 0xFF)};
  }
  bool IsGrey() const { return red == green && green == blue; }
};

// How PNG is compressed: kFast (no row filters, light deflate) makes larger
// files much sooner, for a picture read back at once and deleted.
enum class PngCompression { kDefault, kFast };

// How EncodeJpeg compresses: quality 1..100, optimised Huffman tables,
// progressive scans. Colour is always subsampled 2 x 2.
struct JpegOptions {
  int quality = 90;
  bool optimizeCoding = false;
  bool progressive = false;
};

// Allocates like std::allocator but leaves new elements of a resize
// uninitialised (value initialisation, as in assign(n, 0), still clears).
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                        std::forward<Args>(args)...);
  }
};

class Image {
 public:
  // Largest side: what a DIB header and the .doc picture records can carry.
  static constexpr int32_t kMaxSide = 65535;
  // Largest pixel count (about a 16000 x 16000 picture; 768 MB at 24 bits):
  // well above any page rendered at 300 dpi, and a guard against headers
  // that claim absurd sizes.
  static constexpr int64_t kMaxPixels = int64_t{256} * 1024 * 1024;
  // Resolution used when none is given.
  static constexpr int32_t kDefaultDpi = 96;

  // An empty image (IsValid false).
  Image() = default;

  // A new image, every pixel 0 (black at 24 bits; palette index 0). Palettes:
  // black and white for 1 bit, 16 and 256 grey levels for 4 and 8 bits.
  // Empty for another bit count or a side outside 1..kMaxSide.
  static std::optional<Image> Create(int32_t width, int32_t height, int32_t bitsPerPixel);
  // As Create, but only the padding at the end of each row is cleared: for a
  // caller that writes every pixel straight after.
  static std::optional<Image> CreateForOverwrite(int32_t width, int32_t height, int32_t bitsPerPixel);
  // A copy of a packed DIB (40-byte or larger BITMAPINFOHEADER, palette,
  // rows) of 1, 4, 8, 24 or 32 bits without compression; the block is checked
  // against its header. The resolution comes from the header's pixels per
  // metre (floor(ppm x 0.0254 + 0.5)).
  static std::optional<Image> FromPackedDib(std::span<const uint8_t> dib);
  // Decodes a file image held in memory. BMP accepts a file with its
  // 14-byte header or a bare packed DIB.
  static std::optional<Image> Decode(std::span<const uint8_t> data, Format format);

  // Encodes the image: BMP as a file with its 14-byte header; PNG keeps the
  // palette, the alpha plane (as RGBA) or the transparent colour (tRNS) and
  // records the resolution; JPEG at quality 90 (alpha dropped); GIF only for
  // palette images (a transparent palette colour is kept). Empty on failure.
  std::optional<std::vector<uint8_t>> Encode(Format format,
                                             PngCompression png = PngCompression::kDefault) const;
  bool EncodeToFile(const std::filesystem::path& path, Format format,
                    PngCompression png = PngCompression::kDefault) const;
  // What Decode gives for the bytes of Encode(Format::kPng), at less cost:
  // a 24-bit image without palette or transparent colour reads back as it
  // is (row padding cleared, the resolution as pHYs keeps it), any other
  // through a fast encoding. Empty when the encoding fails.
  std::optional<Image> PngReadBack() const;
  // JPEG with the given options (Encode uses the defaults).
  std::optional<std::vector<uint8_t>> EncodeJpeg(const JpegOptions& options) const;
  // The packed DIB: header, palette, rows.
  std::vector<uint8_t> PackedDib() const;

  bool IsValid() const { return width_ > 0 && height_ > 0; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetBpp() const { return bpp_; }
  int32_t Stride() const { return Stride(width_, bpp_); }
  static int32_t Stride(int32_t width, int32_t bitsPerPixel) {
    return static_cast<int32_t>(((int64_t{bitsPerPixel} * width + 31) / 32) * 4);
  }
  // Row y (0 = bottom), Stride() bytes.
  uint8_t* Row(int32_t y) { return bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(Stride()); }
  const uint8_t* Row(int32_t y) const {
    return bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(Stride());
  }

  int32_t GetPaletteSize() const { return static_cast<int32_t>(palette_.size()); }
  Rgb GetPaletteColor(int32_t index) const;
  // Replaces the palette of a palette image (at most 2^bpp entries).
  bool SetPalette(std::vector<Rgb> palette);

  // Out-of-range coordinates give 0 / black and are ignored by the setters.
  uint8_t GetPixelIndex(int32_t x, int32_t y) const;
  void SetPixelIndex(int32_t x, int32_t y, uint8_t index);
  Rgb GetPixelColor(int32_t x, int32_t y) const;
  // 24-bit images only.
  void SetPixelColor(int32_t x, int32_t y, Rgb color);

  int32_t GetXDpi() const { return xDpi_; }
  int32_t GetYDpi() const { return yDpi_; }
  // 0 or less gives kDefaultDpi.
  void SetXDpi(int32_t dpi) { xDpi_ = dpi > 0 ? dpi : kDefaultDpi; }
  void SetYDpi(int32_t dpi) { yDpi_ = dpi > 0 ? dpi : kDefaultDpi; }

  const std::optional<Rgb>& GetTransColor() const { return transColor_; }
  void SetTransColor(std::optional<Rgb> color) { transColor_ = color; }

  // Alpha plane: one byte per pixel, rows bottom-up like the pixels.
  bool HasAlpha() const { return !alpha_.empty(); }
  // A plane of 255 (opaque) everywhere.
  bool AlphaCreate();
  // Takes plane (width x height bytes, rows bottom-up) as the alpha plane;
  // false, and nothing changed, when its size is not the image's.
  bool AlphaAssign(std::vector<uint8_t> plane);
  void AlphaDelete() { alpha_.clear(); }
  void AlphaSet(int32_t x, int32_t y, uint8_t value);
  uint8_t AlphaGet(int32_t x, int32_t y) const;

  // Nearest-pixel resampling to a new size (alpha plane included).
  bool Resample(int32_t newWidth, int32_t newHeight);
  // To 24 bits (a 24-bit image is left as it is; smaller counts fail).
  bool IncreaseBpp(int32_t bitsPerPixel);
  // To 1 bit (black and white by luminance, threshold 128, no dithering) or
  // to 8 bits (grey levels, as GrayScale).
  bool DecreaseBpp(int32_t bitsPerPixel);
  // To 8-bit grey: luminance 0.299 R + 0.587 G + 0.114 B, rounded.
  bool GrayScale();
  // Top row to bottom.
  void Flip();
  // Left column to right.
  void Mirror();
  // Quarter turns as the picture is seen: left is counter-clockwise.
  bool RotateLeft();
  bool RotateRight();
  void Rotate180();
  // Every pixel (and palette index) 0.
  void Clear();
  // Every colour (of a palette image, every palette entry) replaced by its
  // negative, 255 minus each component; the alpha plane is kept.
  void Negative();
  // Pastes src with its bottom-left pixel at (x, y) (y from the bottom);
  // the parts outside this image are dropped. 24-bit targets only; the
  // source may have any bit count.
  bool MixFrom(const Image& src, int32_t x, int32_t y);
  // Keeps columns left..right-1 and rows top..bottom-1 (rows from the top),
  // clamped to the image; false when nothing is left.
  bool Crop(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Every pixel (through the palette) has red = green = blue.
  bool IsGrey() const;

  // The pixel rows (Stride() x height bytes) and the alpha plane (empty
  // when there is none), as stored.
  std::span<const uint8_t> Bits() const { return bits_; }
  std::span<const uint8_t> AlphaPlane() const { return alpha_; }

 private:
  bool Allocate(int32_t width, int32_t height, int32_t bitsPerPixel);
  // Allocate without the pixel rows: the caller fills bits_.
  bool SetFormat(int32_t width, int32_t height, int32_t bitsPerPixel);

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bpp_ = 0;
  int32_t xDpi_ = kDefaultDpi;
  int32_t yDpi_ = kDefaultDpi;
  std::vector<Rgb> palette_;
  std::vector<uint8_t, DefaultInitAllocator<uint8_t>> bits_;
  std::vector<uint8_t> alpha_;
  std::optional<Rgb> transColor_;
};

// True when the sizes are usable for an image: both in 1..kMaxSide and their
// product at most kMaxPixels.
bool IsAcceptableSize(int64_t width, int64_t height);

}  // namespace imaging
