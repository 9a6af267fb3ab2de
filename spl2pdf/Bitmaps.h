// Bitmaps of the spool converter: packed DIBs taken out of EMF records, the
// opacity masks drawn with them, one queued bitmap drawing (BlitItem) and
// the raster-operation codes.
//
// A packed DIB here is one block: a 40-byte BITMAPINFOHEADER, biClrUsed
// four-byte colour entries (bit counts up to 8 only), then the pixel rows,
// bottom row first, each padded to a multiple of 4 bytes; biSizeImage is
// always the exact size of the rows. An empty block means "no bitmap".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "spl2pdf/EmfRecords.h"

namespace spl2pdf {

using PackedDib = std::vector<std::uint8_t>;
// One 8-bit opacity per pixel (0 transparent, 255 opaque), rows in the
// bitmap's stored order, no padding. Empty means "no mask".
using AlphaMask = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kNoTransparentColor = 0xFFFFFFFF;

// Largest bitmap the converter draws, in pixels: four Letter pages at
// 600 dpi. Bitmaps and joined strips beyond it are left out, which bounds the
// memory one drawing takes (about 400 MB at 24 bits).
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 27;

// Ternary raster operations used by name (low 24 bits of dwRop).
inline constexpr std::uint32_t kRopBlackness = 0x000042;
inline constexpr std::uint32_t kRopNotSrcErase = 0x1100A6;
inline constexpr std::uint32_t kRopNotSrcCopy = 0x330008;
inline constexpr std::uint32_t kRopSrcErase = 0x440328;
inline constexpr std::uint32_t kRopDstInvert = 0x550009;
inline constexpr std::uint32_t kRopPatInvert = 0x5A0049;
inline constexpr std::uint32_t kRopSrcInvert = 0x660046;
inline constexpr std::uint32_t kRopSrcAnd = 0x8800C6;
inline constexpr std::uint32_t kRopDstCopy = 0xAA0029;  // the destination stays as it is
inline constexpr std::uint32_t kRopMergePaint = 0xBB0226;
inline constexpr std::uint32_t kRopMergeCopy = 0xC000CA;
inline constexpr std::uint32_t kRopSrcCopy = 0xCC0020;
inline constexpr std::uint32_t kRopSrcPaint = 0xEE0086;
inline constexpr std::uint32_t kRopPatCopy = 0xF00021;
inline constexpr std::uint32_t kRopPatPaint = 0xFB0A09;
inline constexpr std::uint32_t kRopWhiteness = 0xFF0062;
inline constexpr std::uint32_t kRopCaptureBlt = 0x40000000;
inline constexpr std::uint32_t kRopNoMirrorBitmap = 0x80000000;

// The 24-bit code of the ternary raster operation with that index (the code's
// bits 16-23), as GDI numbers them.
std::uint32_t TernaryRop(std::uint8_t index);
// True for the raster operations drawn with the source inverted.
bool IsSourceInvertingRop(std::uint32_t rop24);

// One bitmap drawing: the element of the pending list.
struct BlitItem {
  PackedDib bitmap;                 // owned; empty for a record without bitmap
  AlphaMask mask;                   // owned; empty for none
  std::int32_t xSrc = 0, ySrc = 0;  // source origin in bitmap pixels, y from the top row
  std::int32_t cxSrc = 0, cySrc = 0;
  std::int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;  // logical units
  Xform sourceTransform;
  std::uint32_t transparentColor = kNoTransparentColor;  // COLORREF, or none
  std::uint32_t rop = kRopSrcCopy;                       // the record's dwRop
};

// The fields of a BITMAPINFOHEADER.
struct DibHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;

  // Missing bytes read as 0.
  static DibHeader Parse(std::span<const std::uint8_t> b, std::size_t at = 0);
  // Writes the 40 bytes at the block's start (which must hold them).
  void Store(std::uint8_t* to) const;
  // Bytes of one padded row.
  std::int64_t Stride() const { return ((std::int64_t{biBitCount} * biWidth + 31) / 32) * 4; }
};

// The header of a packed DIB of this converter (its first 40 bytes).
inline DibHeader HeaderOf(const PackedDib& dib) { return DibHeader::Parse(dib); }
// Where a packed DIB's rows start.
inline std::size_t PixelOffset(const DibHeader& h) { return 40 + std::size_t{h.biClrUsed} * 4; }

// The bitmap of a record given by its BITMAPINFO (offBmi, cbBmi) and bits
// (offBits, cbBits), as a bottom-up packed DIB of this converter. Empty
// bitmap when cbBmi + cbBits is 0. Nullopt, with a line in the converter's
// log naming the record, when the bitmap does not fit the record or is of a
// kind that is not drawn (a header too small, a size, bit count, colour
// count or compression that does not fit): the caller skips the record.
std::optional<PackedDib> ExtractRecordDib(std::span<const std::uint8_t> record, std::uint32_t offBmi,
                                          std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits);

// For a 32-bit DIB: each pixel's fourth byte x constantAlpha / 255; empty for
// any other bit count.
AlphaMask BuildAlphaMask(const PackedDib& dib, std::uint8_t constantAlpha);

// A 32-bit DIB to 24 bits in place (the fourth byte dropped, rows padded with
// 0xFF); other bit counts stay.
void ConvertDib32To24(PackedDib& dib);
// A 16-bit 5-5-5 DIB as a new 24-bit one; empty for any other bit count.
PackedDib ConvertDib16To24(const PackedDib& dib);

}  // namespace spl2pdf
