// The imaging kit: pixel operations, codec round trips, the packed-DIB
// layout, and refusal of damaged or oversized encoded images.
#include "platform/image/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using imaging::Format;
using imaging::Image;
using imaging::PngCompression;
using imaging::Rgb;

namespace {

// A 24-bit w x h image whose pixel (x, y from the bottom) has a colour
// unique to its position.
Image Gradient(int32_t w, int32_t h) {
  Image img = *Image::Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      img.SetPixelColor(x, y, {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 10), static_cast<uint8_t>(x + y)});
  return img;
}

void ExpectSamePixels(const Image& a, const Image& b) {
  ASSERT_EQ(a.GetWidth(), b.GetWidth());
  ASSERT_EQ(a.GetHeight(), b.GetHeight());
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    for (int32_t x = 0; x < a.GetWidth(); ++x) {
      ASSERT_EQ(a.GetPixelColor(x, y), b.GetPixelColor(x, y)) << x << "," << y;
      ASSERT_EQ(a.AlphaGet(x, y), b.AlphaGet(x, y)) << x << "," << y;
    }
}


// A width x height image at bpp whose pixels vary by position (palette
// indices below 24 bits), with an alpha plane of 10 x + y when asked.
Image Patterned(int32_t width, int32_t height, int32_t bpp, bool alpha) {
  Image img = *Image::Create(width, height, bpp);
  if (alpha) img.AlphaCreate();
  const int32_t levels = bpp == 24 ? 256 : 1 << bpp;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto v = static_cast<uint8_t>((x * 5 + y * 3) % levels);
      if (bpp == 24) {
        img.SetPixelColor(x, y, {v, static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
      } else {
        img.SetPixelIndex(x, y, v);
      }
      if (alpha) img.AlphaSet(x, y, static_cast<uint8_t>(10 * x + y));
    }
  return img;
}

}  // namespace

TEST(ImageKit, QuarterTurnsAndFlipsMoveCornersAsSeen) {
  // Seen top-down, a 3 x 2 picture; the top-left pixel is marked red.
  Image img = *Image::Create(3, 2, 24);
  const Rgb red{255, 0, 0}, green{0, 255, 0};
  img.SetPixelColor(0, 1, red);    // top left
  img.SetPixelColor(2, 0, green);  // bottom right
  struct Case {
    const char* name;
    void (*op)(Image&);
    int32_t w, h;
    int32_t redX, redY;  // bottom-up coordinates after the operation
  } cases[] = {
      {"left", [](Image& i) { i.RotateLeft(); }, 2, 3, 0, 0},     // top left goes to bottom left
      {"right", [](Image& i) { i.RotateRight(); }, 2, 3, 1, 2},   // top left goes to top right
      {"180", [](Image& i) { i.Rotate180(); }, 3, 2, 2, 0},
      {"flip", [](Image& i) { i.Flip(); }, 3, 2, 0, 0},
      {"mirror", [](Image& i) { i.Mirror(); }, 3, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image t = img;
    t.AlphaCreate();
    t.AlphaSet(0, 1, 7);
    c.op(t);
    ASSERT_EQ(t.GetWidth(), c.w);
    ASSERT_EQ(t.GetHeight(), c.h);
    EXPECT_EQ(t.GetPixelColor(c.redX, c.redY), red);
    EXPECT_EQ(t.AlphaGet(c.redX, c.redY), 7);
  }
  // Left then right gives the original back; 1-bit images turn too.
  Image t = img;
  t.RotateLeft();
  t.RotateRight();
  ExpectSamePixels(t, img);
  Image bits = *Image::Create(9, 3, 1);
  bits.SetPixelIndex(8, 2, 1);
  bits.RotateLeft();
  EXPECT_EQ(bits.GetWidth(), 3);
  EXPECT_EQ(bits.GetPixelIndex(0, 8), 1);
}

TEST(ImageKit, ResampleCropAndMix) {
  Image img = Gradient(4, 2);
  Image big = img;
  ASSERT_TRUE(big.Resample(8, 6));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(big.GetPixelColor(x, y), img.GetPixelColor(x / 2, y / 3));

  // Crop rows from the top: rows 0..1 of a 2-row image is all; top 1 row is
  // the DIB's row 1.
  Image crop = img;
  ASSERT_TRUE(crop.Crop(1, 0, 3, 1));
  ASSERT_EQ(crop.GetWidth(), 2);
  ASSERT_EQ(crop.GetHeight(), 1);
  EXPECT_EQ(crop.GetPixelColor(0, 0), img.GetPixelColor(1, 1));
  EXPECT_FALSE(Image(img).Crop(3, 0, 3, 2));  // nothing left

  Image canvas = *Image::Create(6, 4, 24);
  ASSERT_TRUE(canvas.MixFrom(img, 2, 2));
  EXPECT_EQ(canvas.GetPixelColor(2, 2), img.GetPixelColor(0, 0));
  EXPECT_EQ(canvas.GetPixelColor(5, 3), img.GetPixelColor(3, 1));
  EXPECT_EQ(canvas.GetPixelColor(1, 1), (Rgb{0, 0, 0}));
  ASSERT_TRUE(canvas.MixFrom(img, 4, -1));  // clipped at the edges
  EXPECT_EQ(canvas.GetPixelColor(5, 0), img.GetPixelColor(1, 1));
}

// Resampling and cropping move whole pixels, with their alpha, at every bit
// count; a width whose rows are padded shows a row offset gone wrong.
TEST(ImageKit, ResampleAndCropKeepPixelsAndAlphaAtEveryDepth) {
  for (const int32_t bpp : {1, 4, 8, 24}) {
    SCOPED_TRACE(bpp);
    const Image img = Patterned(7, 5, bpp, true);
    Image big = img;
    ASSERT_TRUE(big.Resample(17, 11));
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 17; ++x) {
        ASSERT_EQ(big.GetPixelColor(x, y), img.GetPixelColor(x * 7 / 17, y * 5 / 11)) << x << "," << y;
        ASSERT_EQ(big.AlphaGet(x, y), img.AlphaGet(x * 7 / 17, y * 5 / 11)) << x << "," << y;
      }
    Image small = img;
    ASSERT_TRUE(small.Resample(3, 2));
    EXPECT_EQ(small.GetPixelColor(2, 1), img.GetPixelColor(4, 2));
    EXPECT_EQ(small.AlphaGet(2, 1), img.AlphaGet(4, 2));
    // Columns 2..5 and rows 1..3 from the top: DIB rows 1..3.
    Image part = img;
    ASSERT_TRUE(part.Crop(2, 1, 6, 4));
    ASSERT_EQ(part.GetWidth(), 4);
    ASSERT_EQ(part.GetHeight(), 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        ASSERT_EQ(part.GetPixelColor(x, y), img.GetPixelColor(x + 2, y + 1)) << x << "," << y;
        ASSERT_EQ(part.AlphaGet(x, y), img.AlphaGet(x + 2, y + 1)) << x << "," << y;
      }
  }
}

TEST(ImageKit, GreyAndBitDepths) {
  Image img = *Image::Create(2, 1, 24);
  img.SetPixelColor(0, 0, {255, 255, 255});
  img.SetPixelColor(1, 0, {100, 100, 100});
  EXPECT_TRUE(img.IsGrey());
  Image one = img;
  ASSERT_TRUE(one.DecreaseBpp(1));
  EXPECT_EQ(one.GetBpp(), 1);
  EXPECT_EQ(one.GetPixelColor(0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(one.GetPixelColor(1, 0), (Rgb{0, 0, 0}));
  Image grey = img;
  ASSERT_TRUE(grey.GrayScale());
  EXPECT_EQ(grey.GetBpp(), 8);
  EXPECT_EQ(grey.GetPixelIndex(1, 0), 100);
  ASSERT_TRUE(grey.IncreaseBpp(24));
  EXPECT_EQ(grey.GetPixelColor(1, 0), (Rgb{100, 100, 100}));
  img.SetPixelColor(1, 0, {1, 2, 3});
  EXPECT_FALSE(img.IsGrey());
  // Luminance weights of red, green and blue.
  Image c = *Image::Create(1, 1, 24);
  c.SetPixelColor(0, 0, {255, 0, 0});
  c.GrayScale();
  EXPECT_EQ(c.GetPixelIndex(0, 0), 76);
}

TEST(ImageKit, PackedDibLayoutAndResolution) {
  Image img = *Image::Create(3, 2, 1);
  img.SetPixelIndex(2, 1, 1);
  img.SetXDpi(72);
  img.SetYDpi(0);  // default
  std::vector<uint8_t> dib = img.PackedDib();
  ASSERT_EQ(dib.size(), 40u + 8u + 2u * 4u);  // header, two entries, two 4-byte rows
  EXPECT_EQ(dib[0], 40);
  EXPECT_EQ(dib[14], 1);        // bit count
  EXPECT_EQ(dib[40 + 4 + 0], 255);  // entry 1 is white
  EXPECT_EQ(dib[48 + 4], 0x20);     // row 1 (top), pixel 2
  std::optional<Image> back = Image::FromPackedDib(dib);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetXDpi(), 72);
  EXPECT_EQ(back->GetYDpi(), 96);
  EXPECT_EQ(back->GetPixelIndex(2, 1), 1);
  // A top-down DIB (negative height) is turned bottom-up.
  std::vector<uint8_t> topDown = dib;
  const int32_t neg = -2;
  std::memcpy(&topDown[8], &neg, 4);
  std::optional<Image> td = Image::FromPackedDib(topDown);
  ASSERT_TRUE(td);
  EXPECT_EQ(td->GetPixelIndex(2, 0), 1);
}

// Going to 24 bits keeps every pixel's palette colour at every depth, an
// index past a short palette taking its last entry, and the alpha plane;
// the row padding of the new rows is clear.
TEST(ImageKit, IncreaseBppKeepsColoursAtEveryDepth) {
  for (const int32_t bpp : {1, 4, 8}) {
    for (const bool shortPalette : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (shortPalette ? " short palette" : ""));
      Image img = Patterned(7, 3, bpp, true);
      if (shortPalette) {
        ASSERT_TRUE(img.SetPalette({{10, 20, 30}, {200, 100, 50}}));
      }
      Image wide = img;
      ASSERT_TRUE(wide.IncreaseBpp(24));
      ASSERT_EQ(wide.GetBpp(), 24);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
          EXPECT_EQ(wide.GetPixelColor(x, y), img.GetPixelColor(x, y)) << x << "," << y;
          EXPECT_EQ(wide.AlphaGet(x, y), img.AlphaGet(x, y));
        }
        for (int32_t i = 21; i < wide.Stride(); ++i) EXPECT_EQ(wide.Row(y)[i], 0) << "padding of row " << y;
      }
    }
  }
}

// A packed DIB reads back as the image it was made from, rows and padding
// included, at every depth and in both row orders.
TEST(ImageKit, PackedDibReadsBackEveryDepth) {
  for (const int32_t bpp : {1, 4, 8, 24}) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (topDown ? " top-down" : ""));
      const Image img = Patterned(7, 3, bpp, false);  // rows padded at every depth
      std::vector<uint8_t> dib = img.PackedDib();
      if (topDown) {
        // The same rows stored top row first, with a negative height.
        const auto stride = static_cast<size_t>(img.Stride());
        const size_t rows = dib.size() - 3 * stride;
        for (int32_t y = 0; y < 3; ++y)
          std::memcpy(&dib[rows + static_cast<size_t>(2 - y) * stride], img.Row(y), stride);
        const int32_t neg = -3;
        std::memcpy(&dib[8], &neg, 4);
      }
      std::optional<Image> back = Image::FromPackedDib(dib);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->GetBpp(), bpp);
      EXPECT_TRUE(std::ranges::equal(back->Bits(), img.Bits()));
      EXPECT_EQ(back->GetPaletteSize(), img.GetPaletteSize());
    }
  }
}

TEST(ImageKit, AlphaAssignTakesAPlaneOfTheImageSize) {
  Image img = *Image::Create(3, 2, 24);
  EXPECT_FALSE(img.AlphaAssign(std::vector<uint8_t>(5, 7)));
  EXPECT_FALSE(img.HasAlpha());
  ASSERT_TRUE(img.AlphaAssign({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(img.AlphaGet(0, 0), 1);
  EXPECT_EQ(img.AlphaGet(2, 1), 6);  // rows bottom-up, like the pixels
}

struct RoundTrip {
  const char* name;
  Format format;
  int32_t bpp;
  bool alpha;
  bool trans;
  bool exact;  // lossless
  PngCompression png = PngCompression::kDefault;
};

class CodecRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
  const RoundTrip& c = GetParam();
  Image img;
  if (c.bpp == 24) {
    img = Gradient(13, 7);
  } else {
    img = *Image::Create(13, 7, c.bpp);
    std::vector<Rgb> pal;
    for (int i = 0; i < (1 << c.bpp); ++i) pal.push_back({static_cast<uint8_t>(i * 3), 40, static_cast<uint8_t>(255 - i)});
    img.SetPalette(pal);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 13; ++x) img.SetPixelIndex(x, y, static_cast<uint8_t>((x + 2 * y) % (1 << c.bpp)));
  }
  if (c.alpha) {
    img.AlphaCreate();
    img.AlphaSet(3, 4, 0);
    img.AlphaSet(5, 1, 128);
  }
  if (c.trans) img.SetTransColor(img.GetPixelColor(0, 0));
  img.SetXDpi(150);
  img.SetYDpi(300);
  std::optional<std::vector<uint8_t>> bytes = img.Encode(c.format, c.png);
  ASSERT_TRUE(bytes);
  std::optional<Image> back = Image::Decode(*bytes, c.format);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetWidth(), 13);
  ASSERT_EQ(back->GetHeight(), 7);
  if (c.exact) {
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 13; ++x) {
        ASSERT_EQ(back->GetPixelColor(x, y), img.GetPixelColor(x, y)) << x << "," << y;
        if (c.alpha) {
          ASSERT_EQ(back->AlphaGet(x, y), img.AlphaGet(x, y));
        }
      }
    if (c.trans) {
      // Kept as a transparent colour or as alpha 0 on those pixels.
      EXPECT_TRUE(back->GetTransColor() == img.GetTransColor() || back->AlphaGet(0, 0) == 0);
    }
  } else {
    const Rgb a = back->GetPixelColor(6, 3), b = img.GetPixelColor(6, 3);
    EXPECT_NEAR(a.red, b.red, 12);
    EXPECT_NEAR(a.green, b.green, 12);
  }
  if (c.format == Format::kPng || c.format == Format::kBmp) {
    EXPECT_EQ(back->GetXDpi(), 150);
    EXPECT_EQ(back->GetYDpi(), 300);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CodecRoundTrip,
    testing::Values(RoundTrip{"bmp1", Format::kBmp, 1, false, false, true},
                    RoundTrip{"bmp4", Format::kBmp, 4, false, false, true},
                    RoundTrip{"bmp8", Format::kBmp, 8, false, false, true},
                    RoundTrip{"bmp24", Format::kBmp, 24, false, false, true},
                    RoundTrip{"png1", Format::kPng, 1, false, false, true},
                    RoundTrip{"png8", Format::kPng, 8, false, false, true},
                    RoundTrip{"png8trans", Format::kPng, 8, false, true, true},
                    RoundTrip{"png8alpha", Format::kPng, 8, true, false, true},
                    RoundTrip{"png24", Format::kPng, 24, false, false, true},
                    RoundTrip{"png24alpha", Format::kPng, 24, true, false, true},
                    RoundTrip{"png24trans", Format::kPng, 24, false, true, true},
                    RoundTrip{"png1fast", Format::kPng, 1, false, false, true, PngCompression::kFast},
                    RoundTrip{"png8transfast", Format::kPng, 8, false, true, true, PngCompression::kFast},
                    RoundTrip{"png24alphafast", Format::kPng, 24, true, false, true, PngCompression::kFast},
                    RoundTrip{"gif8", Format::kGif, 8, false, false, true},
                    RoundTrip{"gif4trans", Format::kGif, 4, false, true, true},
                    RoundTrip{"jpeg24", Format::kJpeg, 24, false, false, false}),
    [](const testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

// PngReadBack stands in for decoding the PNG encoding: the same image in
// every respect the encoders and the image passes see, for each form the
// PNG writer treats apart.
TEST(ImageKit, PngReadBackEqualsDecodingTheEncoding) {
  struct Case {
    const char* name;
    int32_t bpp;
    bool alpha, trans, greyRamp;
    int32_t xDpi, yDpi;
  } cases[] = {
      {"24 bits", 24, false, false, false, 150, 300},
      {"24 bits, alpha", 24, true, false, false, 72, 72},
      {"24 bits, transparent colour", 24, false, true, false, 96, 96},
      {"24 bits, odd resolutions", 24, false, false, false, 1, 2399},
      {"8-bit palette", 8, false, false, false, 600, 600},
      {"8-bit grey ramp", 8, false, false, true, 300, 300},
      {"8 bits, transparent colour", 8, false, true, false, 96, 96},
      {"4-bit palette", 4, false, false, false, 96, 96},
      {"1 bit", 1, false, false, false, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img;
    if (c.bpp == 24) {
      img = Gradient(13, 7);
      // Row padding that a decoded image would not have.
      for (int32_t y = 0; y < 7; ++y) img.Row(y)[13 * 3] = 0xAB;
    } else {
      img = *Image::Create(13, 7, c.bpp);
      std::vector<Rgb> pal;
      for (int i = 0; i < (1 << c.bpp); ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / ((1 << c.bpp) - 1));
        pal.push_back(c.greyRamp ? Rgb{v, v, v} : Rgb{static_cast<uint8_t>(i * 3), 40, static_cast<uint8_t>(255 - i)});
      }
      img.SetPalette(pal);
      for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) img.SetPixelIndex(x, y, static_cast<uint8_t>((x + 2 * y) % (1 << c.bpp)));
    }
    if (c.alpha) {
      img.AlphaCreate();
      img.AlphaSet(3, 4, 0);  // a clear pixel keeps its colour
      img.AlphaSet(5, 1, 128);
    }
    if (c.trans) img.SetTransColor(img.GetPixelColor(0, 0));
    img.SetXDpi(c.xDpi);
    img.SetYDpi(c.yDpi);

    std::optional<std::vector<uint8_t>> bytes = img.Encode(Format::kPng);
    ASSERT_TRUE(bytes);
    std::optional<Image> decoded = Image::Decode(*bytes, Format::kPng);
    std::optional<Image> readBack = img.PngReadBack();
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->GetWidth(), decoded->GetWidth());
    EXPECT_EQ(readBack->GetHeight(), decoded->GetHeight());
    EXPECT_EQ(readBack->GetBpp(), decoded->GetBpp());
    EXPECT_EQ(readBack->GetXDpi(), decoded->GetXDpi());
    EXPECT_EQ(readBack->GetYDpi(), decoded->GetYDpi());
    ASSERT_EQ(readBack->GetPaletteSize(), decoded->GetPaletteSize());
    for (int32_t i = 0; i < decoded->GetPaletteSize(); ++i)
      EXPECT_EQ(readBack->GetPaletteColor(i), decoded->GetPaletteColor(i)) << i;
    EXPECT_EQ(readBack->GetTransColor(), decoded->GetTransColor());
    EXPECT_TRUE(std::ranges::equal(readBack->Bits(), decoded->Bits()));
    EXPECT_TRUE(std::ranges::equal(readBack->AlphaPlane(), decoded->AlphaPlane()));
  }
}

TEST(ImageKit, PngIsReadBackByAnIndependentDecoder) {
  Image img = Gradient(5, 3);
  img.AlphaCreate();
  img.AlphaSet(4, 0, 9);
  const auto path = std::filesystem::temp_directory_path() / "quarnel-imagekit.png";
  ASSERT_TRUE(img.EncodeToFile(path, Format::kPng));
  // PIL prints the top-left and bottom-right RGBA pixels.
  const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; i=Image.open('" + path.string() +
                          "').convert('RGBA'); print(i.size, i.getpixel((0,0)), i.getpixel((4,2)))\"";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  char buf[256] = {};
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  buf[n] = 0;
  // Top-left is DIB row 2 (x 0, y 2 -> (0, 20, 2)); bottom-right is (40, 0, 4) with alpha 9.
  EXPECT_STREQ(buf, "(5, 3) (0, 20, 2, 255) (40, 0, 4, 9)\n");
  std::filesystem::remove(path);
}

TEST(ImageKit, DamagedOrOversizedDataIsRefused) {
  const std::vector<uint8_t> png = *Gradient(8, 8).Encode(Format::kPng);
  const std::vector<uint8_t> jpeg = *Gradient(16, 16).Encode(Format::kJpeg);
  const std::vector<uint8_t> gif = *Image::Create(8, 8, 8)->Encode(Format::kGif);
  std::vector<uint8_t> dib = Image::Create(8, 8, 24)->PackedDib();

  // A DIB header that claims 60000 x 60000 pixels over a few bytes.
  std::vector<uint8_t> hugeDib = dib;
  const int32_t huge = 60000;
  std::memcpy(&hugeDib[4], &huge, 4);
  std::memcpy(&hugeDib[8], &huge, 4);
  // A PNG whose IHDR claims 100000 x 100000 (CRC not fixed: refused either way).
  std::vector<uint8_t> hugePng = png;
  hugePng[16] = 0x00, hugePng[17] = 0x01, hugePng[18] = 0x86, hugePng[19] = 0xA0;
  // A GIF whose screen is 65535 x 65535.
  std::vector<uint8_t> hugeGif = gif;
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    Format format;
  } cases[] = {
      {"empty png", {}, Format::kPng},
      {"short png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), Format::kPng},
      {"huge png", hugePng, Format::kPng},
      {"not a jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}, Format::kJpeg},
      {"short jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), Format::kJpeg},
      {"short dib", std::vector<uint8_t>(dib.begin(), dib.end() - 10), Format::kBmp},
      {"huge dib", hugeDib, Format::kBmp},
      {"short gif", std::vector<uint8_t>(gif.begin(), gif.begin() + 12), Format::kGif},
      {"huge gif", hugeGif, Format::kGif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Image::Decode(c.data, c.format));
  }
  EXPECT_FALSE(Image::Create(Image::kMaxSide + 1, 1, 24));
  EXPECT_FALSE(Image::Create(40000, 40000, 24));  // beyond kMaxPixels
  EXPECT_FALSE(Image::Create(4, 4, 16));
  EXPECT_FALSE(Gradient(4, 4).Encode(Format::kGif));  // GIF needs a palette
}
