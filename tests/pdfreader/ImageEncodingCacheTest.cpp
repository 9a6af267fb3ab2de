// The encoding cache answers only for the very same image, with the bytes a
// new encoding gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "pagemodel/PDFImageData.h"
#include "pdfreader/ImageEncoding.h"

namespace {

// Builds small pictures whose colours follow from pixel position, then compares what the cache
// returns with a direct EncodeImage call on the same picture. The hit counter tells a stored
// answer from a new encoding, since both give equal bytes. The tests cover equal copies, pictures
// that differ in one property, a budget that forces entries out, and one cache shared by eight
// threads.
imaging::Image Gradient(int32_t bpp) {
  std::optional<imaging::Image> image = imaging::Image::Create(40, 30, bpp);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      if (bpp == 24)
        image->SetPixelColor(x, y, {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 90});
      else
        image->SetPixelIndex(x, y, static_cast<uint8_t>((x + y) % 200));
    }
  return *image;
}

TEST(ImageEncodingCacheTest, AnswersTheSameImageWithTheBytesOfANewEncoding) {
  ImageEncodingCache cache;
  const imaging::Image image = Gradient(24);
  const std::optional<std::vector<uint8_t>> fresh = EncodeImage(kImageKindPng, image);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(cache.Encode(kImageKindPng, image), fresh);
  EXPECT_EQ(cache.hits(), 0);
  // A copy at another address must hit, so the cache has to compare content and not the object's
  // identity.
  EXPECT_EQ(cache.Encode(kImageKindPng, imaging::Image(image)), fresh);
  EXPECT_EQ(cache.hits(), 1);
}

// Each change that alters the encoded bytes makes another image.
TEST(ImageEncodingCacheTest, AnyDifferenceIsAnotherImage) {
  ImageEncodingCache cache;
  const imaging::Image base = Gradient(24);
  ASSERT_TRUE(cache.Encode(kImageKindPng, base));
  std::vector<imaging::Image> variants;
  variants.push_back(base);
  variants.back().SetPixelColor(39, 29, {1, 2, 3});
  variants.push_back(base);
  variants.back().SetXDpi(300);
  variants.push_back(base);
  // This is the colour of pixel (0, 0) in the gradient, so the key names a colour the picture
  // really contains.
  variants.back().SetTransColor(imaging::Rgb{0, 0, 90});
  variants.push_back(base);
  variants.back().AlphaCreate();
  imaging::Image grey = Gradient(8);
  // Stored before the palette changes, so the two 8-bit variants differ in nothing but their
  // palette.
  variants.push_back(grey);
  std::vector<imaging::Rgb> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), 0, 0};
  grey.SetPalette(palette);
  variants.push_back(grey);
  for (const imaging::Image& v : variants) {
    // Read before the call: an unchanged count afterwards proves that the variant was encoded anew
    // and not answered from an earlier entry.
    const int64_t hits = cache.hits();
    EXPECT_EQ(cache.Encode(kImageKindPng, v), EncodeImage(kImageKindPng, v));
    EXPECT_EQ(cache.hits(), hits);
  }
  // The JPEG of an image is not its PNG.
  EXPECT_EQ(cache.Encode(kImageKindJpeg, base), EncodeImage(kImageKindJpeg, base));
}

TEST(ImageEncodingCacheTest, KeepsWithinItsBudgetAndServesManyThreads) {
  const imaging::Image image = Gradient(24);
  std::vector<imaging::Image> images(5, image);
  size_t size = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    images[i].SetPixelColor(0, 0, {static_cast<uint8_t>(i), 0, 0});
    // The largest of the five sizes sets the budget, so four entries fit whichever they are.
    size = std::max(size, EncodeImage(kImageKindPng, images[i])->size());
  }
  ImageEncodingCache cache(size * 4);  // room for four of them
  for (const imaging::Image& i : images) ASSERT_TRUE(cache.Encode(kImageKindPng, i));
  ASSERT_TRUE(cache.Encode(kImageKindPng, images[0]));  // pushed out by the fifth
  EXPECT_EQ(cache.hits(), 0);
  ASSERT_TRUE(cache.Encode(kImageKindPng, images[4]));
  EXPECT_EQ(cache.hits(), 1);

  ImageEncodingCache shared;
  const std::vector<uint8_t> expected = *EncodeImage(kImageKindPng, image);
  std::vector<std::thread> threads;
  // Each thread adds to its own element, and the vector keeps its size while they run, so the
  // counts need no lock; they are read after the joins.
  std::vector<int> same(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) same[t] += shared.Encode(kImageKindPng, image) == expected;
    });
  for (std::thread& t : threads) t.join();
  for (int n : same) EXPECT_EQ(n, 20);
}

}  // namespace
