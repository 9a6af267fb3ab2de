// PNG reading through libpng's simplified interface, which reports every
// error as a result instead of a long jump; the resolution is read from the
// pHYs chunk. The writer is PngWriter.cpp.

#include "platform/image/CodecInternal.h"

#include <cmath>
#include <cstring>

#include <png.h>

namespace imaging::internal {

namespace {

// The resolution pHYs records for dpi, as ReadPhys gives it back.
int32_t DpiThroughPhys(int32_t dpi) {
  // Must keep the constant and rounding of ReadPhys, or the shortcut in PngReadBack would report
  // another resolution than a real encode and decode.
  return static_cast<int32_t>(std::lround(DpiToPixelsPerMetre(dpi) * kInchesPerMetre));
}

// Reads the pHYs resolution of a PNG held in memory (0 when absent).
void ReadPhys(std::span<const uint8_t> data, int32_t* xDpi, int32_t* yDpi) {
  *xDpi = *yDpi = 0;
  // The chunks start after the 8-byte PNG signature.
  size_t pos = 8;
  const auto be32 = [&](size_t at) {
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
  };
  // 12 bytes are the length, type and CRC fields, the size of a chunk without data; the test also
  // keeps the subtraction below from wrapping.
  while (pos + 12 <= data.size()) {
    const uint32_t len = be32(pos);
    if (len > data.size() - pos - 12) return;
    // The data starts at pos + 8: x and y as four bytes each, then the unit, where 1 is the metre.
    // Testing len == 9 first keeps pos + 16 inside the buffer. Another unit leaves both results 0.
    if (std::memcmp(data.data() + pos + 4, "pHYs", 4) == 0 && len == 9 && data[pos + 16] == 1) {
      *xDpi = static_cast<int32_t>(std::lround(be32(pos + 8) * kInchesPerMetre));
      *yDpi = static_cast<int32_t>(std::lround(be32(pos + 12) * kInchesPerMetre));
      return;
    }
    // pHYs has to precede the first IDAT, so the search can end here.
    if (std::memcmp(data.data() + pos + 4, "IDAT", 4) == 0) return;
    pos += 12 + len;
  }
}

}  // namespace

std::optional<Image> DecodePng(std::span<const uint8_t> data) {
  png_image png;
  // libpng requires the structure zeroed and its version set before the read begins.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) return std::nullopt;
  if (!IsAcceptableSize(png.width, png.height)) {
    // Needed only on this path: libpng releases its own state when a begin or finish call fails
    // and after a completed read.
    png_image_free(&png);
    return std::nullopt;
  }
  const auto w = static_cast<int32_t>(png.width);
  const auto h = static_cast<int32_t>(png.height);
  // These flags describe the file and must be read before png.format is overwritten with the
  // layout wanted from libpng.
  const bool colormap = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  std::optional<Image> image;

  if (colormap) {
    // Set before the buffers are sized, because both size macros depend on it. Each pixel becomes
    // a one-byte index whatever the file's depth, and each map entry four bytes, R, G, B, A.
    png.format = PNG_FORMAT_RGBA_COLORMAP;
    std::vector<uint8_t> indices(PNG_IMAGE_SIZE(png));
    std::vector<uint8_t> map(PNG_IMAGE_COLORMAP_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, indices.data(), 0, map.data())) return std::nullopt;
    const auto entries = static_cast<int32_t>(png.colormap_entries);
    if (entries < 1 || entries > 256) return std::nullopt;
    std::vector<Rgb> palette;
    int transparentEntries = 0, translucentEntries = 0, transparentIndex = -1;
    for (int32_t i = 0; i < entries; ++i) {
      palette.push_back({map[4 * i], map[4 * i + 1], map[4 * i + 2]});
      if (map[4 * i + 3] == 0) {
        ++transparentEntries;
        transparentIndex = i;
      } else if (map[4 * i + 3] != 255) {
        ++translucentEntries;
      }
    }
    // Three or more colours give 8 bits, so a 16-colour PNG does not come back as a 4-bit image.
    // SetPalette then replaces the default palette made by Create.
    image = Image::Create(w, h, entries <= 2 ? 1 : 8);
    if (!image || !image->SetPalette(palette)) return std::nullopt;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      for (int32_t x = 0; x < w; ++x) image->SetPixelIndex(x, h - 1 - y, src[x]);
    }
    // Entry alphas 255, 0, 255 become a transparent colour; 0, 128, 255 or two zeros need the
    // alpha plane, since one colour cannot express them.
    if (transparentEntries == 1 && translucentEntries == 0) {
      image->SetTransColor(palette[static_cast<size_t>(transparentIndex)]);
    } else if (transparentEntries + translucentEntries > 0) {
      image->AlphaCreate();
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) {
          // An index past the palette uses the last entry's alpha: with 5 entries, index 9 reads
          // entry 4.
          const uint8_t idx = src[x] < entries ? src[x] : static_cast<uint8_t>(entries - 1);
          image->AlphaSet(x, h - 1 - y, map[4 * idx + 3]);
        }
      }
    }
  } else {
    // Without the linear flag libpng delivers 8-bit samples even from a 16-bit file, so channels
    // is also the bytes per pixel.
    png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
    const int channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    image = Image::Create(w, h, colour ? 24 : 8);
    if (!image) return std::nullopt;
    if (alpha) image->AlphaCreate();
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * channels;
      uint8_t* dst = image->Row(h - 1 - y);
      for (int32_t x = 0; x < w; ++x, src += channels) {
        if (colour) {
          dst[3 * x] = src[2];
          dst[3 * x + 1] = src[1];
          dst[3 * x + 2] = src[0];
        } else {
          dst[x] = src[0];
        }
        // Alpha is the last channel: offset 1 in grey with alpha, 3 in RGBA.
        if (alpha) image->AlphaSet(x, h - 1 - y, src[channels - 1]);
      }
    }
  }
  int32_t xDpi = 0, yDpi = 0;
  ReadPhys(data, &xDpi, &yDpi);
  // A resolution of 0, when ReadPhys found none, makes the setters fall back to kDefaultDpi.
  image->SetXDpi(xDpi);
  image->SetYDpi(yDpi);
  return image;
}

std::optional<Image> PngReadBack(const Image& image) {
  if (!image.IsValid()) return std::nullopt;
  // Other images change on the way: a transparent colour on a 24-bit image returns as an alpha
  // plane, and a 4-bit image with 10 palette entries returns with 8 bits.
  if (image.GetBpp() == 24 && image.GetPaletteSize() == 0 && !image.GetTransColor()) {
    // Written as RGB (RGBA with the alpha plane) and read into a new 24-bit
    // image with that plane: the same pixels, zero row padding.
    Image copy = image;
    const auto used = static_cast<size_t>(image.GetWidth()) * 3;
    const auto stride = static_cast<size_t>(image.Stride());
    // Width 5 uses 15 of 16 bytes, leaving one to clear; width 4 uses all 12.
    if (used < stride) {
      for (int32_t y = 0; y < copy.GetHeight(); ++y) std::memset(copy.Row(y) + used, 0, stride - used);
    }
    copy.SetXDpi(DpiThroughPhys(image.GetXDpi()));
    copy.SetYDpi(DpiThroughPhys(image.GetYDpi()));
    return copy;
  }
  std::optional<std::vector<uint8_t>> bytes = EncodePng(image, PngCompression::kFast);
  if (!bytes) return std::nullopt;
  return DecodePng(*bytes);
}

}  // namespace imaging::internal
