// The PNG writer: every form of image it writes is read back by libpng's own
// reader (chunk by chunk, CRCs checked, warnings counted as failures) to the
// same colour type, bit depth, palette, transparency, resolution and pixels;
// PIL reads some of them as an independent judge; palette images libpng's
// writer refused are still refused.
#include "platform/image/Image.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using imaging::Format;
using imaging::Image;
using imaging::PngCompression;
using imaging::Rgb;

namespace {

// What libpng's low-level reader finds in a PNG.
struct PngFacts {
  // Stays false unless the whole file was read to its end without an error or a warning.
  bool ok = false;
  std::string problem;
  uint32_t width = 0, height = 0;
  // No PNG colour type is -1, so a file whose header was never read cannot match an expected type.
  int bitDepth = 0, colourType = -1;
  std::vector<Rgb> palette;
  // One alpha byte for each palette entry from the first on. It may be shorter than the palette;
  // entries past its end are opaque.
  std::vector<uint8_t> trns;
  // Pixels per metre; both stay 0 when the file gives no resolution in that unit.
  uint32_t xPpm = 0, yPpm = 0;
  bool srgb = false;
  std::vector<std::vector<uint8_t>> rows;  // top-down, unpacked to one byte a sample
};

// State shared by the libpng callbacks: a read position in bytes owned by the caller, and the
// latest message. The same object is handed to libpng twice, as error pointer and as I/O pointer.
struct Reader {
  const std::vector<uint8_t>* data;
  size_t at;
  std::string problem;
};

// Reads header, rows and trailing chunks in libpng's required order. A libpng error jumps back to
// the setjmp below and leaves the facts partly filled, so callers must check ok before they use
// the rest.
PngFacts ReadWithLibpng(const std::vector<uint8_t>& bytes) {
  PngFacts facts;
  Reader reader{&bytes, 0, {}};
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, &reader,
      [](png_structp p, png_const_charp msg) {
        static_cast<Reader*>(png_get_error_ptr(p))->problem = std::string("error: ") + msg;
        // libpng does not allow an error handler to return, so control leaves through the jump.
        png_longjmp(p, 1);
      },
      [](png_structp p, png_const_charp msg) {
        // Reading goes on after a warning; the stored text is what turns ok false at the end.
        static_cast<Reader*>(png_get_error_ptr(p))->problem = std::string("warning: ") + msg;
      });
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    // Turns truncated data into an ordinary libpng error instead of a read beyond the vector.
    if (r->at + n > r->data->size()) png_error(p, "read past the end");
    std::memcpy(out, r->data->data() + r->at, n);
    r->at += n;
  });
  // A bad CRC on any chunk, ancillary ones included, is an error.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  // Declared outside the setjmp block so that an error jump does not skip its destructor, which
  // would be undefined behaviour.
  std::vector<png_bytep> rowPointers;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    facts.width = w, facts.height = h, facts.bitDepth = depth, facts.colourType = type;
    png_colorp pal = nullptr;
    int palCount = 0;
    // The colours are copied because libpng's array goes away with the info struct.
    if (png_get_PLTE(png, info, &pal, &palCount))
      for (int i = 0; i < palCount; ++i) facts.palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
    png_bytep trans = nullptr;
    int transCount = 0;
    // For grey and RGB files tRNS holds a single colour and no alpha array; trans is then null and
    // trns stays empty.
    if (png_get_tRNS(png, info, &trans, &transCount, nullptr) && trans) facts.trns.assign(trans, trans + transCount);
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xr, &yr, &unit) && unit == PNG_RESOLUTION_METER) facts.xPpm = xr, facts.yPpm = yr;
    int intent = 0;
    facts.srgb = png_get_sRGB(png, info, &intent) != 0;
    // Spreads samples of 1, 2 or 4 bits to a byte each without scaling them, so palette indices
    // can be compared directly. It has to be requested before the info update.
    if (depth < 8) png_set_packing(png);
    // Makes the row size below count unpacked bytes: 13 pixels of 1 bit give 13, not 2.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    facts.rows.assign(h, std::vector<uint8_t>(rowBytes));
    for (auto& r : facts.rows) rowPointers.push_back(r.data());
    png_read_image(png, rowPointers.data());
    // Also reads the chunks after the pixels, so damage there is noticed.
    png_read_end(png, nullptr);
    facts.ok = reader.problem.empty();
  }
  facts.problem = reader.problem;
  png_destroy_read_struct(&png, &info, nullptr);
  return facts;
}

// The filter type of each row, from the inflated IDAT data.
std::set<int> RowFilters(const std::vector<uint8_t>& png, size_t rowBytes, uint32_t height) {
  std::vector<uint8_t> z;
  // Skips the 8-byte signature, then walks the chunks: 4 bytes of length (high byte first), 4 of
  // type, n of data and 4 of CRC, hence the step of 12 + n.
  for (size_t p = 8; p + 12 <= png.size();) {
    const uint32_t n = (uint32_t{png[p]} << 24) | (uint32_t{png[p + 1]} << 16) | (uint32_t{png[p + 2]} << 8) | png[p + 3];
    // The compressed data may be split over several IDAT chunks that form one zlib stream, so the
    // pieces are joined before inflating.
    if (std::memcmp(&png[p + 4], "IDAT", 4) == 0) z.insert(z.end(), png.begin() + p + 8, png.begin() + p + 8 + n);
    p += 12 + n;
  }
  // Each row is preceded by its filter byte. An RGB image of 37 x 23 has rows of 111 bytes, so 112
  // * 23 = 2576 in all.
  std::vector<uint8_t> raw((rowBytes + 1) * height);
  uLongf len = raw.size();
  std::set<int> filters;
  // -1 is no filter type, so a failed or wrongly sized inflation fails the callers' comparisons.
  if (uncompress(raw.data(), &len, z.data(), z.size()) != Z_OK || len != raw.size()) return {-1};
  for (uint32_t y = 0; y < height; ++y) filters.insert(raw[y * (rowBytes + 1)]);
  return filters;
}

// An inch is 0.0254 metres: 150 dpi is 5905.51, rounded to 5906, and 301 dpi is 11850.39, rounded
// to 11850.
uint32_t PixelsPerMetre(int32_t dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

// The colour and alpha a reader should see at (x, y from the top).
struct Rgba {
  Rgb c;
  uint8_t a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
Rgba Seen(const Image& img, int32_t x, int32_t yTop) {
  // Image rows count from the bottom: in an image 7 high, top row 0 is row 6.
  const int32_t y = img.GetHeight() - 1 - yTop;
  const Rgb c = img.GetPixelColor(x, y);
  const std::optional<Rgb>& t = img.GetTransColor();
  // The transparent colour wins over the alpha plane. Images without a plane are expected to give
  // 255 here.
  return {c, t && c == *t ? uint8_t{0} : img.AlphaGet(x, y)};
}

// entries may be fewer than bpp allows; the indices are taken modulo entries and so stay inside
// the palette. seed only shifts the pattern.
Image Palette(int32_t w, int32_t h, int32_t bpp, int32_t entries, uint32_t seed) {
  Image img = *Image::Create(w, h, bpp);
  std::vector<Rgb> pal;
  // 37 is odd, so i * 37 differs modulo 256 for up to 256 entries. No two entries share a colour,
  // and a transparent colour therefore matches one entry at most.
  for (int32_t i = 0; i < entries; ++i)
    pal.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 5 + 1)});
  img.SetPalette(pal);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.SetPixelIndex(x, y, static_cast<uint8_t>((x * 7 + y * 3 + seed) % entries));
  return img;
}

// Smooth colour with some noise, so that every filter wins somewhere.
Image Photo(int32_t w, int32_t h, uint32_t seed, int noise) {
  Image img = *Image::Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps by definition, so the same seed gives the same picture on every
      // run.
      seed = seed * 1664525u + 1013904223u;
      // Takes the top byte, 0 to 255. Zero noise is handled apart because the remainder by zero is
      // undefined.
      const int n = noise ? static_cast<int>((seed >> 24) % noise) : 0;
      img.SetPixelColor(x, y, {static_cast<uint8_t>(x * 3 + n), static_cast<uint8_t>(y * 2 + (x * y) / 64),
                               static_cast<uint8_t>((x + y) / 2 + n / 2)});
    }
  return img;
}

// Works on its own copy. Pixel (0, 0) gets alpha 0, so the colour of a fully clear pixel has to
// survive as well.
Image WithAlpha(Image img) {
  img.AlphaCreate();
  for (int32_t y = 0; y < img.GetHeight(); ++y)
    for (int32_t x = 0; x < img.GetWidth(); ++x) img.AlphaSet(x, y, static_cast<uint8_t>(x * 9 + y * 4));
  return img;
}

// x and y count from the bottom, unlike in Seen. Every pixel of the chosen colour becomes
// transparent, not just this one.
Image WithTrans(Image img, int32_t x, int32_t y) {
  img.SetTransColor(img.GetPixelColor(x, y));
  return img;
}

struct Case {
  const char* name;
  std::function<Image()> make;
  // What the file should hold, which can differ from the image's own bit count.
  int colourType, bitDepth;
  size_t trnsEntries = 0;  // tRNS length for a palette image
  PngCompression compression = PngCompression::kDefault;
};

}  // namespace

TEST(PngWriter, EveryFormReadsBackAsWritten) {
  const Image greyRamp = [] {
    // The largest index is 12 * 19 + 6 * 3 = 246, so no value wraps.
    Image g = *Image::Create(13, 7, 8);  // 256 grey levels
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 13; ++x) g.SetPixelIndex(x, y, static_cast<uint8_t>(x * 19 + y * 3));
    return g;
  }();
  // Entry 5 of 40 is the transparent colour.
  const Image transPalette = [] {
    Image i = Palette(19, 6, 8, 40, 0);
    // tRNS need only reach the last entry that is not opaque: six bytes, five of 255 and then 0.
    i.SetTransColor(i.GetPaletteColor(5));
    return i;
  }();
  // The expected palette depth is the smallest that holds the entries, whatever the image's bpp: 2
  // entries take 1 bit, 3 take 2, 5 to 16 take 4, and 17 take 8. An alpha plane turns a palette
  // image into RGBA, and RGB with a transparent colour becomes RGBA too.
  const Case cases[] = {
      {"grey ramp", [&] { return greyRamp; }, PNG_COLOR_TYPE_GRAY, 8},
      {"1 bit, 2 entries, odd width", [] { return Palette(13, 5, 1, 2, 1); }, PNG_COLOR_TYPE_PALETTE, 1},
      {"4 bits, 3 entries", [] { return Palette(11, 4, 4, 3, 2); }, PNG_COLOR_TYPE_PALETTE, 2},
      {"4 bits, 16 entries, odd width", [] { return Palette(9, 3, 4, 16, 3); }, PNG_COLOR_TYPE_PALETTE, 4},
      {"8 bits, 5 entries", [] { return Palette(7, 7, 8, 5, 4); }, PNG_COLOR_TYPE_PALETTE, 4},
      {"8 bits, 17 entries", [] { return Palette(21, 5, 8, 17, 5); }, PNG_COLOR_TYPE_PALETTE, 8},
      {"8 bits, 256 colours", [] { return Palette(40, 9, 8, 256, 6); }, PNG_COLOR_TYPE_PALETTE, 8},
      {"palette, transparent entry", [&] { return transPalette; }, PNG_COLOR_TYPE_PALETTE, 8, 6},
      {"palette, transparent colour not in it",
       [] {
         // None of the six entries has this colour, so there is nothing to mark and no tRNS is
         // expected.
         Image i = Palette(8, 3, 4, 6, 0);
         i.SetTransColor(Rgb{1, 2, 3});
         return i;
       },
       PNG_COLOR_TYPE_PALETTE, 4, 0},
      {"palette with an alpha plane", [] { return WithAlpha(Palette(10, 6, 8, 30, 1)); }, PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"RGB", [] { return Photo(37, 23, 1, 8); }, PNG_COLOR_TYPE_RGB, 8},
      {"RGB, alpha plane", [] { return WithAlpha(Photo(33, 17, 2, 4)); }, PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"RGB, transparent colour", [] { return WithTrans(Photo(15, 9, 3, 0), 4, 2); }, PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"RGB, alpha plane and transparent colour", [] { return WithTrans(WithAlpha(Photo(12, 8, 4, 0)), 3, 3); },
       PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"RGB 1 x 1", [] { return Photo(1, 1, 4, 0); }, PNG_COLOR_TYPE_RGB, 8},
      {"palette 1 x 1", [] { return Palette(1, 1, 8, 9, 0); }, PNG_COLOR_TYPE_PALETTE, 4},
      {"wide", [] { return Photo(3001, 1, 5, 6); }, PNG_COLOR_TYPE_RGB, 8},
      {"tall", [] { return WithAlpha(Photo(1, 2003, 6, 6)); }, PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"big and noisy", [] { return Photo(1201, 901, 7, 256); }, PNG_COLOR_TYPE_RGB, 8},
      {"fast, RGB alpha", [] { return WithAlpha(Photo(40, 30, 8, 8)); }, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0,
       PngCompression::kFast},
      {"fast, palette with transparent entry", [&] { return transPalette; }, PNG_COLOR_TYPE_PALETTE, 8, 6,
       PngCompression::kFast},
      {"fast, grey ramp", [&] { return greyRamp; }, PNG_COLOR_TYPE_GRAY, 8, 0, PngCompression::kFast},
  };
  std::set<int> filtersSeen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = c.make();
    img.SetXDpi(150);
    // Unequal values would show swapped axes. Neither is a whole number of pixels per metre, so
    // the rounding is tested both ways: 11850 * 0.0254 = 300.99 must come back as 301.
    img.SetYDpi(301);
    const std::optional<std::vector<uint8_t>> png = img.Encode(Format::kPng, c.compression);
    ASSERT_TRUE(png);

    const PngFacts f = ReadWithLibpng(*png);
    // The rows may be missing after a failed read, so the test must stop before it indexes them.
    ASSERT_TRUE(f.ok) << f.problem;
    EXPECT_EQ(f.width, static_cast<uint32_t>(img.GetWidth()));
    EXPECT_EQ(f.height, static_cast<uint32_t>(img.GetHeight()));
    EXPECT_EQ(f.colourType, c.colourType);
    EXPECT_EQ(f.bitDepth, c.bitDepth);
    EXPECT_EQ(f.xPpm, PixelsPerMetre(150));
    EXPECT_EQ(f.yPpm, PixelsPerMetre(301));
    EXPECT_TRUE(f.srgb);
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
      ASSERT_EQ(f.palette.size(), static_cast<size_t>(img.GetPaletteSize()));
      for (int32_t i = 0; i < img.GetPaletteSize(); ++i) EXPECT_EQ(f.palette[i], img.GetPaletteColor(i)) << i;
      ASSERT_EQ(f.trns.size(), c.trnsEntries);
      // An unset transparent colour equals no entry, so 255 would be expected throughout.
      for (size_t i = 0; i < f.trns.size(); ++i)
        EXPECT_EQ(f.trns[i], img.GetPaletteColor(static_cast<int32_t>(i)) == img.GetTransColor() ? 0 : 255) << i;
    } else {
      EXPECT_TRUE(f.palette.empty());
      EXPECT_TRUE(f.trns.empty());
    }

    // The samples libpng reads, against the image's own pixels.
    const int channels = c.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : c.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    for (int32_t y = 0; y < img.GetHeight(); ++y)
      for (int32_t x = 0; x < img.GetWidth(); ++x) {
        const uint8_t* s = &f.rows[y][static_cast<size_t>(x) * channels];
        Rgba read{};
        if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
          // With six tRNS bytes, index 5 reads its alpha from the table, while index 6 lies past
          // it and is opaque.
          read = {f.palette.at(s[0]), s[0] < f.trns.size() ? f.trns[s[0]] : uint8_t{255}};
          // The index itself must match, not just its colour, so the writer may not reorder the
          // palette.
          ASSERT_EQ(s[0], img.GetPixelIndex(x, img.GetHeight() - 1 - y)) << x << "," << y;
        } else if (channels == 1) {
          read = {{s[0], s[0], s[0]}, 255};
        } else {
          read = {{s[0], s[1], s[2]}, channels == 4 ? s[3] : uint8_t{255}};
        }
        ASSERT_EQ(read, Seen(img, x, y)) << x << "," << y;
      }

    // Our own decoder (libpng's simplified reader) gives the same picture.
    const std::optional<Image> back = Image::Decode(*png, Format::kPng);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetXDpi(), 150);
    EXPECT_EQ(back->GetYDpi(), 301);
    for (int32_t y = 0; y < img.GetHeight(); ++y)
      for (int32_t x = 0; x < img.GetWidth(); ++x) ASSERT_EQ(Seen(*back, x, y), Seen(img, x, y)) << x << "," << y;

    // The packed size in the file, rounded up to whole bytes: 9 pixels of 4 bits take (36 + 7) / 8
    // = 5. The rows in f are unpacked and can be longer.
    const size_t rowBytes = (static_cast<size_t>(img.GetWidth()) * channels * c.bitDepth + 7) / 8;
    const std::set<int> filters = RowFilters(*png, rowBytes, f.height);
    // Fast compression and palette images must use filter 0 on every row. For the other forms just
    // the union over the whole table is checked.
    if (c.compression == PngCompression::kFast || c.colourType == PNG_COLOR_TYPE_PALETTE) {
      EXPECT_EQ(filters, std::set<int>{0});
    }
    filtersSeen.insert(filters.begin(), filters.end());
  }
  // The table reaches every row filter, so that each one's encoding is read back.
  EXPECT_EQ(filtersSeen, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(PngWriter, IndependentDecoderSeesTheSamePixels) {
  // In the palette case pixel (1, 0) has index 7 % 3 = 1, so entry 1 is the transparent one.
  const struct {
    const char* name;
    Image img;
  } cases[] = {
      {"RGB with alpha", WithAlpha(Photo(7, 5, 9, 30))},
      {"2-bit palette with transparent entry", WithTrans(Palette(9, 4, 4, 3, 0), 1, 0)},
      {"grey ramp", [] {
         Image g = *Image::Create(6, 3, 8);
         // Fills the middle row alone, with 0 to 250 in steps of 50; the other rows keep the value
         // they were created with.
         for (int32_t x = 0; x < 6; ++x) g.SetPixelIndex(x, 1, static_cast<uint8_t>(x * 50));
         return g;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = std::filesystem::temp_directory_path() / ("quarnel-pngwriter-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(c.img.EncodeToFile(path, Format::kPng));
    // PIL prints every pixel as RGBA hex, rows from the top.
    const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; i=Image.open('" + path.string() +
                            "').convert('RGBA'); print(i.tobytes().hex())\"";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string got;
    char buf[4096];
    // A pipe may deliver its output in pieces, so reading goes on until nothing is left. If the
    // command fails, the text differs from the expected one.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
    pclose(p);
    std::filesystem::remove(path);
    std::string want;
    for (int32_t y = 0; y < c.img.GetHeight(); ++y)
      for (int32_t x = 0; x < c.img.GetWidth(); ++x) {
        const Rgba s = Seen(c.img, x, y);
        // Eight hex digits and the terminating null.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", s.c.red, s.c.green, s.c.blue, s.a);
        want += hex;
      }
    EXPECT_EQ(got, want + "\n");
  }
}

// A palette index past the palette makes the picture unwritable, as it was
// with libpng's writer, whose check skips the last byte of each row.
TEST(PngWriter, PaletteIndexPastThePaletteIsRefused) {
  // The first index past the palette is still written and the next is refused. With 17 entries the
  // depth is 8 bits, so x 7 of 8 is the row's last byte and passes. With 3 entries the depth is 2
  // bits, and 200 keeps its low bits 00, which is entry 0.
  const struct {
    const char* name;
    int32_t bpp, entries, width, x;
    uint8_t index;
    bool written;
  } cases[] = {
      {"last entry", 8, 5, 8, 0, 4, true},
      {"one past the end", 8, 5, 8, 0, 5, true},
      {"two past the end", 8, 5, 8, 0, 6, false},
      {"two past, 8-bit depth", 8, 17, 8, 3, 18, false},
      {"two past, in the row's last byte", 8, 17, 8, 7, 18, true},
      {"past, 4-bit image", 4, 5, 9, 2, 15, false},
      {"full 4-bit palette", 4, 16, 9, 2, 15, true},
      {"2-bit depth keeps the low bits", 8, 3, 8, 0, 200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = Palette(c.width, 2, c.bpp, c.entries, 0);
    // Palette fills in valid indices only, so this one pixel in the top row decides the outcome.
    img.SetPixelIndex(c.x, 1, c.index);
    const std::optional<std::vector<uint8_t>> png = img.Encode(Format::kPng);
    EXPECT_EQ(png.has_value(), c.written);
    // ReadWithLibpng counts warnings as failures, so only files whose index lies in the palette
    // are read back.
    if (png && c.index < c.entries) {
      EXPECT_TRUE(ReadWithLibpng(*png).ok);
    }
  }
  // An image that was never created has no picture to write, and encoding it must give no bytes.
  EXPECT_FALSE(Image().Encode(Format::kPng));
}
