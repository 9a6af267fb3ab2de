// Encoding page images for the writers, and the pixel tests the image
// reader and the image passes share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/image/Image.h"

// The kit format of an image kind: 0 DIB -> BMP, 1 -> JPEG, 2 -> PNG,
// 3 -> GIF; other kinds give PNG.
imaging::Format ImageKindToFormat(int32_t kind);
// The encoded bytes of image for an image kind: kind 0 is the packed DIB
// (header, palette, rows); the others are files of their format. Empty on
// failure.
std::optional<std::vector<uint8_t>> EncodeImage(int32_t kind, const imaging::Image& image);
// The same, remembered in cache (when not null) by the image's content, so
// that a picture drawn on many pages, or cropped alike, is compressed once.
class ImageEncodingCache;
std::optional<std::vector<uint8_t>> EncodeImage(int32_t kind, const imaging::Image& image, ImageEncodingCache* cache);

// Encoded images by kind and content, for the document and its layout twins
// (one lock: any thread may ask). The encoding is a function of the kind and
// the image alone, and an image is known by the SHA-256 digest of all of it
// (sizes, bit count, resolution, palette, transparent colour, pixels, alpha),
// so an answer from the cache is the same bytes as a new encoding. The
// encodings are kept up to a byte budget, the oldest going first; a DIB,
// which costs nothing to encode, is never kept.
class ImageEncodingCache {
 public:
  explicit ImageEncodingCache(size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}
  ImageEncodingCache(const ImageEncodingCache&) = delete;
  ImageEncodingCache& operator=(const ImageEncodingCache&) = delete;

  std::optional<std::vector<uint8_t>> Encode(int32_t kind, const imaging::Image& image);
  int64_t hits() const;

  static constexpr size_t kDefaultBudget = size_t{16} << 20;

 private:
  using Key = std::array<uint8_t, 32>;
  struct Entry {
    Key key;
    std::vector<uint8_t> encoded;
  };
  static Key KeyOf(int32_t kind, const imaging::Image& image);

  mutable std::mutex mutex_;
  std::deque<Entry> entries_;  // oldest first
  size_t budget_;
  size_t held_ = 0;
  int64_t hits_ = 0;
};

// Decodes the encoded bytes of an image kind. Kind 0 is a packed DIB.
std::optional<imaging::Image> DecodeImageData(int32_t kind, std::span<const uint8_t> bytes);

// Distinct colours of a 24-bit image, where colours whose channels differ
// by at most 1 count as one: 1 or 2, or -1 for more than two (and for an
// image that is not 24-bit). first receives the first pixel's COLORREF.
int32_t CountDistinctColours(const imaging::Image& image, int32_t* first = nullptr);
// Every pixel grey (red = green = blue); bilevel set when every value is
// also 0 or 255.
bool IsGreyDib(const imaging::Image& image, bool* bilevel = nullptr);

class PDFImage;
// Sort orders of the merging pass: by corner 0's y then x (rows), or by x
// then y (columns); at equal positions the larger sequenceId comes first.
bool CompareImagesByRow(const PDFImage* a, const PDFImage* b);
bool CompareImagesByColumn(const PDFImage* a, const PDFImage* b);
