/*
 * Turns images into the bytes stored for an image kind and back, and tests pixels for how few
 * colours they use and for greyness. Encoding goes straight to the image classes or, when a cache
 * is given, through a lookup by content digest that falls back to the plain encoder on a miss. The
 * cache's entries, byte total and hit count share one mutex, which is released while an image is
 * being compressed.
 */
#include "pdfreader/ImageEncoding.h"

#include "pdfreader/Sha256.h"

#include <cstdlib>

imaging::Format ImageKindToFormat(int32_t kind) {
  switch (kind) {
    case 0: return imaging::Format::kBmp;
    case 1: return imaging::Format::kJpeg;
    case 3: return imaging::Format::kGif;
    default: return imaging::Format::kPng;
  }
}

std::optional<std::vector<uint8_t>> EncodeImage(int32_t kind, const imaging::Image& image) {
  if (!image.IsValid()) return std::nullopt;
  if (kind == 0) return image.PackedDib();
  return image.Encode(ImageKindToFormat(kind));
}

std::optional<std::vector<uint8_t>> EncodeImage(int32_t kind, const imaging::Image& image, ImageEncodingCache* cache) {
  if (!cache || kind == 0) return EncodeImage(kind, image);
  return cache->Encode(kind, image);
}

ImageEncodingCache::Key ImageEncodingCache::KeyOf(int32_t kind, const imaging::Image& image) {
  Sha256 h;
  // Each number goes in as eight bytes, lowest first, so neighbouring fields cannot run together
  // in the digest.
  const auto add = [&h](int64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    h.Update(b);
  };
  add(kind);
  add(image.GetWidth());
  add(image.GetHeight());
  add(image.GetBpp());
  add(image.GetXDpi());
  add(image.GetYDpi());
  add(image.GetPaletteSize());
  for (int32_t i = 0; i < image.GetPaletteSize(); ++i) add(image.GetPaletteColor(i).ToColorRef());
  const std::optional<imaging::Rgb>& trans = image.GetTransColor();
  // -1 keeps an image without a transparent colour apart from one whose transparent colour is
  // black, which is 0.
  add(trans ? static_cast<int64_t>(trans->ToColorRef()) : -1);
  // The length before each block marks where pixels end and alpha begins.
  add(static_cast<int64_t>(image.Bits().size()));
  h.Update(image.Bits());
  add(static_cast<int64_t>(image.AlphaPlane().size()));
  h.Update(image.AlphaPlane());
  return h.Finish();
}

std::optional<std::vector<uint8_t>> ImageEncodingCache::Encode(int32_t kind, const imaging::Image& image) {
  if (!image.IsValid()) return std::nullopt;
  const Key key = KeyOf(kind, image);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.key == key) {
        ++hits_;
        return e.encoded;
      }
    }
  }
  // Compressed without the lock, so a slow encoding does not hold up other threads' lookups.
  std::optional<std::vector<uint8_t>> encoded = EncodeImage(kind, image);
  // An encoding above a quarter of the budget (4 MiB of the default 16) is returned but not kept,
  // since it would push out many smaller ones.
  if (!encoded || encoded->size() > budget_ / 4) return encoded;
  std::lock_guard<std::mutex> lock(mutex_);
  while (!entries_.empty() && held_ + encoded->size() > budget_) {
    held_ -= entries_.front().encoded.size();
    entries_.pop_front();
  }
  entries_.push_back(Entry{key, *encoded});
  held_ += encoded->size();
  return encoded;
}

int64_t ImageEncodingCache::hits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hits_;
}

std::optional<imaging::Image> DecodeImageData(int32_t kind, std::span<const uint8_t> bytes) {
  if (kind == 0) return imaging::Image::FromPackedDib(bytes);
  return imaging::Image::Decode(bytes, ImageKindToFormat(kind));
}

// Both reference colours stay as first met, so closeness does not chain: with reds 10, 11, 12, 13,
// 14, the 11 joins 10, 12 becomes the second colour, 13 joins it and 14 gives -1.
int32_t CountDistinctColours(const imaging::Image& image, int32_t* first) {
  if (!image.IsValid() || image.GetBpp() != 24) return -1;
  const imaging::Rgb c0 = image.GetPixelColor(0, 0);
  if (first) *first = static_cast<int32_t>(c0.ToColorRef());
  const auto near = [](imaging::Rgb a, imaging::Rgb b) {
    return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1 && std::abs(a.blue - b.blue) <= 1;
  };
  std::optional<imaging::Rgb> second;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* p = image.Row(y);
    for (int32_t x = 0; x < image.GetWidth(); ++x, p += 3) {
      const imaging::Rgb c{p[2], p[1], p[0]};
      if (near(c, c0)) continue;
      if (!second) {
        second = c;
      } else if (!near(c, *second)) {
        return -1;
      }
    }
  }
  return second ? 2 : 1;
}

// bilevel is cleared first, so it stays false when the image is invalid or a coloured pixel ends
// the scan early. The 24-bit path reads row bytes directly; other depths go through GetPixelColor.
bool IsGreyDib(const imaging::Image& image, bool* bilevel) {
  if (bilevel) *bilevel = false;
  if (!image.IsValid()) return false;
  bool twoLevels = true;
  if (image.GetBpp() == 24) {
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
      const uint8_t* p = image.Row(y);
      for (int32_t x = 0; x < image.GetWidth(); ++x, p += 3) {
        if (p[0] != p[1] || p[1] != p[2]) return false;
        if (p[0] != 0 && p[0] != 255) twoLevels = false;
      }
    }
    if (bilevel) *bilevel = twoLevels;
    return true;
  }
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      const imaging::Rgb c = image.GetPixelColor(x, y);
      if (!c.IsGrey()) return false;
      if (c.red != 0 && c.red != 255) twoLevels = false;
    }
  }
  if (bilevel) *bilevel = twoLevels;
  return true;
}
