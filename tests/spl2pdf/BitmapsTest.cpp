// Bitmap records and their drawing: DIBs of every bit count and row order,
// the raster operations, transparent colours, alpha, mask bitmaps,
// parallelogram blits, compression by size, the clip, and bitmaps that do
// not fit their records. Judged by pdfimages, pdftoppm and LibreOffice.
#include <gtest/gtest.h>

#include "BitmapFixtureSupport.h"
#include "PlaybackSupport.h"
#include "RenderJudgeSupport.h"
#include "UemfFixtureSupport.h"
#include "spl2pdf/Bitmaps.h"
#include "tests/support/TestCommand.h"

using emffixture::BitmapRecord;
using emffixture::Bytes;
using emffixture::EmfPage;
using emffixture::MakeDib;
using emffixture::PlaybackPrinter;
using emffixture::Raster;
using emffixture::StretchDIBits;
using emffixture::TestDib;
using emffixture::Words;
using emffixture::XformFields;

namespace {

// COLORREFs, red in the low byte and blue in the third.
constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;
constexpr std::uint32_t kYellow = 0x00FFFF, kCyan = 0xFFFF00, kMagenta = 0xFF00FF;
// Serves both as a palette and as the expected pixels, so palette index i must show colour i. The
// components are all 0 or 255, which lets them survive the 5 bits of a 16-bit DIB within the
// tolerance.
const std::vector<std::uint32_t> kEight = {kRed, kGreen, kBlue, kBlack, kWhite, kYellow, kCyan, kMagenta};

std::array<int, 3> Rgb(std::uint32_t c) {
  return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

// A Letter page whose device units are points, so logical units are points.
EmfPage PointPage() { return EmfPage(21590, 27940, 612, 792, 216, 279); }

// What one conversion leaves behind for the checks. dir has to stay the first member, because the
// initializer of pdf uses it.
struct Converted {
  testsupport::TempFolder dir{"spl2pdf-bitmaps"};
  std::filesystem::path pdf = dir / "ours.pdf";
  bool ok = false;
  Raster page;  // at 72 dpi: one pixel a point
  std::string log;
  // pdfimages -list rows: type, width, height, enc.
  std::vector<std::string> images;
};

// Puts the records on one page, converts it to PDF, renders that and lists its images. The log
// goes to a file in the result's own folder and is read back before the log path is changed again.
// A failed conversion is kept in ok and does not stop the function, so a test has to look at it.
std::unique_ptr<Converted> Convert(const std::vector<Bytes>& records) {
  auto c = std::make_unique<Converted>();
  spl2pdf::SetSpl2PdfLogPath((c->dir / "spl2pdf.log").string());
  EmfPage page = PointPage();
  for (const Bytes& r : records) page.Add(r);
  c->ok = emffixture::ConvertEmfPages({page.Finish()}, c->pdf, c->dir.path());
  c->page = emffixture::RenderPdfPage(c->pdf, 1, 72, c->dir.path());
  c->log = testsupport::ReadFile(c->dir / "spl2pdf.log");
  c->images = emffixture::PdfImageList(c->pdf);
  spl2pdf::SetSpl2PdfLogPath("");
  return c;
}

void ExpectColour(const Raster& r, int x, int y, std::uint32_t color, int tolerance = 10) {
  emffixture::ExpectPixel(r, x, y, Rgb(color), tolerance);
}

// A 4 x 2 picture: eight colours, row by row from the top.
std::uint32_t Eight(int x, int y) { return kEight[static_cast<size_t>(y * 4 + x)]; }

TEST(Spl2PdfBitmaps, EveryBitCountAndRowOrder) {
  struct Case {
    const char* name;
    TestDib dib;
    std::vector<std::uint32_t> expect;  // the eight pixels' colours on the page
  };
  auto index = [](int x, int y) { return static_cast<std::uint32_t>(y * 4 + x); };
  // (x + y) % 2 gives the indexes 0 1 0 1 in the top row and 1 0 1 0 below. The two rows differ,
  // so a picture drawn upside down fails.
  const std::vector<std::uint32_t> redBlue = {kRed, kBlue, kRed, kBlue, kBlue, kRed, kBlue, kRed};
  const Case cases[] = {
      {"1 bit", MakeDib(4, 2, 1, [](int x, int y) { return (x + y) % 2u; }, {kRed, kBlue}), redBlue},
      {"1 bit, top-down", MakeDib(4, -2, 1, [](int x, int y) { return (x + y) % 2u; }, {kRed, kBlue}),
       redBlue},
      {"4 bit", MakeDib(4, 2, 4, index, kEight), kEight},
      {"8 bit", MakeDib(4, 2, 8, index, kEight), kEight},
      {"8 bit, top-down", MakeDib(4, -2, 8, index, kEight), kEight},
      {"16 bit", MakeDib(4, 2, 16, Eight), kEight},
      {"24 bit", MakeDib(4, 2, 24, Eight), kEight},
      {"24 bit, top-down", MakeDib(4, -2, 24, Eight), kEight},
      // The alpha byte (0 here) is dropped: the picture is opaque.
      {"32 bit", MakeDib(4, 2, 32, Eight), kEight},
      {"32 bit, top-down", MakeDib(4, -2, 32, Eight), kEight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four by two pixels on 400 x 200 points make squares of 100 points, whose centres are at 150
    // + 100 * x and 150 + 100 * y.
    const auto out = Convert({StretchDIBits(100, 100, 400, 200, c.dib)});
    ASSERT_TRUE(out->ok);
    // The picture must go into the PDF once, at its own size, not enlarged to the destination.
    EXPECT_EQ(out->images, (std::vector<std::string>{"image 4x2 image"}));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) ExpectColour(out->page, 150 + 100 * x, 150 + 100 * y, c.expect[y * 4 + x]);
    ExpectColour(out->page, 50, 50, kWhite);
  }
}

TEST(Spl2PdfBitmaps, BitfieldsAndFullColourTables) {
  // 5-6-5 colour masks after the header.
  TestDib dib = MakeDib(2, 1, 16, [](int, int) { return 0u; });
  dib.bmi[16] = 3;  // BI_BITFIELDS
  // A 16-bit DIB made without a palette ends with its 40-byte header, so appending puts the masks
  // directly behind it, where this compression expects them.
  for (std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) emffixture::PutU32(dib.bmi, mask);
  dib.bits[0] = static_cast<char>(0x00);  // red 0xF800
  dib.bits[1] = static_cast<char>(0xF8);
  dib.bits[2] = static_cast<char>(0xE0);  // green 0x07E0
  dib.bits[3] = static_cast<char>(0x07);
  const auto out = Convert({StretchDIBits(100, 100, 200, 100, dib)});
  ExpectColour(out->page, 150, 150, kRed);
  ExpectColour(out->page, 250, 150, kGreen);

  // An 8-bit DIB without a colour count gets all 256 entries.
  TestDib grey = MakeDib(1, 1, 8, [](int, int) { return 200u; });
  std::vector<std::uint32_t> table;
  for (std::uint32_t i = 0; i < 256; ++i) table.push_back(i * 0x010101);
  grey = MakeDib(
      1, 1, 8, [](int, int) { return 200u; }, table);
  grey.bmi[32] = 0;  // biClrUsed 0
  const Bytes record = StretchDIBits(0, 0, 1, 1, grey);
  // The info starts behind the 80 fixed bytes. With a full table it is 40 + 256 * 4 = 1064 bytes
  // long, so the bits start at 1144; they are 4 bytes, one 8-bit pixel padded to a row.
  const auto dib8 = spl2pdf::ExtractRecordDib(
      {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()}, 80,
      static_cast<std::uint32_t>(grey.bmi.size()), static_cast<std::uint32_t>(80 + grey.bmi.size()), 4);
  ASSERT_TRUE(dib8);
  EXPECT_EQ(spl2pdf::HeaderOf(*dib8).biClrUsed, 256u);
}

TEST(Spl2PdfBitmaps, FlateBelowAndJpegFromSixtyFiveThousandPixels) {
  struct Case {
    std::int32_t w, h;
    const char* enc;
  };
  // 255 * 256 = 65280 pixels must stay lossless, which pdfimages lists as "image", and 256 * 256 =
  // 65536 must become a JPEG.
  for (const Case& c : {Case{255, 256, "image"}, Case{256, 256, "jpeg"}}) {
    SCOPED_TRACE(c.enc);
    // Red on the left, green over blue on the right: the three samples below tell a picture
    // flipped either way from an upright one.
    const auto out = Convert({StretchDIBits(0, 0, 256, 256, MakeDib(c.w, c.h, 24, [](int x, int y) {
                                              return x < 128 ? kRed : (y < 128 ? kGreen : kBlue);
                                            }))});
    EXPECT_EQ(out->images, (std::vector<std::string>{"image " + std::to_string(c.w) + "x" +
                                                     std::to_string(c.h) + " " + c.enc}));
    // The JPEG is upright too.
    ExpectColour(out->page, 60, 60, kRed, 40);
    // The wide tolerance leaves room for the JPEG's loss.
    ExpectColour(out->page, 200, 60, kGreen, 40);
    ExpectColour(out->page, 200, 200, kBlue, 40);
  }
}

// EMR_BITBLT of the DIB at (100, 100) with size (cx, cy) and an identity
// source transform, or no bitmap.
Bytes BitBlt(std::uint32_t rop, const TestDib* dib, std::int32_t cx = 100, std::int32_t cy = 100) {
  // Destination at 24, size at 32 and operation at 40; the source transform follows at 52 and the
  // four bitmap fields at 84.
  std::vector<std::pair<std::size_t, std::uint32_t>> fields = {{24, 100},
                                                               {28, 100},
                                                               {32, static_cast<std::uint32_t>(cx)},
                                                               {36, static_cast<std::uint32_t>(cy)},
                                                               {40, rop}};
  for (auto f : XformFields(52, 1, 0, 0, 1, 0, 0)) fields.push_back(f);
  std::vector<emffixture::BitmapAt> bitmaps;
  // Without a bitmap its offsets and sizes stay zero, as in a record for an operation that needs
  // no source.
  if (dib) bitmaps.push_back({84, *dib});
  return BitmapRecord(76, 100, fields, bitmaps);
}

TEST(Spl2PdfBitmaps, RasterOperations) {
  const TestDib green = MakeDib(1, 1, 24, [](int, int) { return kGreen; });
  struct Case {
    const char* name;
    std::uint32_t rop;
    bool withBitmap;
    std::uint32_t colour;  // at the destination
    const char* log;       // expected in the log; null: no dwRop line
  };
  // 0x40000000 and 0x80000000 are the flags CAPTUREBLT and NOMIRRORBITMAP, which are no part of
  // the operation itself, so 0x40CC0020 must act like 0xCC0020. Inverting the green source
  // 0x00FF00 gives 0xFF00FF, magenta. A code without a name is logged with eight digits.
  const Case cases[] = {
      {"BLACKNESS without a bitmap paints black", 0x000042, false, kBlack, nullptr},
      {"WHITENESS paints white", 0xFF0062, false, kWhite, nullptr},
      {"PATCOPY fills with the brush", 0xF00021, false, kRed, nullptr},
      {"the destination stays", 0xAA0029, true, kBlue, nullptr},
      {"with CAPTUREBLT it still stays", 0x40AA0029, true, kBlue, nullptr},
      {"SRCCOPY with CAPTUREBLT is a plain copy", 0x40CC0020, true, kGreen, nullptr},
      {"NOTSRCCOPY draws the source inverted", 0x330008, true, kMagenta, nullptr},
      {"SRCAND is drawn as a copy", 0x8800C6, true, kGreen, "dwRop not supported: SRCAND\n"},
      {"PATINVERT draws nothing", 0x5A0049, true, kBlue, "dwRop not supported: PATINVERT\n"},
      {"DSTINVERT with prefixes", 0xC0550009, true, kBlue,
       "dwRop not supported: CAPTUREBLT | NOMIRRORBITMAP | DSTINVERT\n"},
      {"another operation is drawn as a copy", 0x0F0001, true, kGreen, "dwRop not supported: 0x000F0001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Blue underneath, a red brush selected.
    const auto out =
        Convert({Words(39, {1, 0, static_cast<std::int32_t>(kBlue), 0}), Words(37, {1}),
                 Words(37, {static_cast<std::int32_t>(0x80000008)}), Words(43, {50, 50, 250, 250}),
                 Words(39, {2, 0, static_cast<std::int32_t>(kRed), 0}), Words(37, {2}),
                 BitBlt(c.rop, c.withBitmap ? &green : nullptr)});
    ASSERT_TRUE(out->ok);
    // The blit covers 100 to 200 on both axes and the blue rectangle 50 to 250, so blue at this
    // point means that the operation left the page as it was.
    ExpectColour(out->page, 150, 150, c.colour);
    if (c.log)
      EXPECT_NE(out->log.find(c.log), std::string::npos) << out->log;
    else
      EXPECT_EQ(out->log.find("dwRop"), std::string::npos) << out->log;
  }
}

TEST(Spl2PdfBitmaps, TransparentColourAndAlpha) {
  const TestDib picture = MakeDib(2, 1, 24, [](int x, int) { return x == 0 ? kWhite : kBlack; });
  // The left pixel is opaque black, the right one has alpha 0 and must let the ground through.
  const TestDib alpha = MakeDib(2, 1, 32, [](int x, int) { return x == 0 ? 0xFF000000u | kBlack : kBlack; });
  // Records 114 (alpha blend) and 116 (transparent blit) share one layout. The field at 40 is the
  // blend function in the first and the transparent colour in the second; the source size, 2 x 1,
  // is at 100 and 104.
  auto stretch = [](std::uint32_t type, std::uint32_t field40, const TestDib& dib) {
    std::vector<std::pair<std::size_t, std::uint32_t>> fields = {
        {24, 100}, {28, 100}, {32, 200}, {36, 100}, {40, field40}, {100, 2}, {104, 1}};
    for (auto f : XformFields(52, 1, 0, 0, 1, 0, 0)) fields.push_back(f);
    return BitmapRecord(type, 108, fields, {{84, dib}});
  };
  struct Case {
    const char* name;
    Bytes record;
    std::uint32_t left, right;  // the two pixels over the red ground
    int images;                 // images and soft masks
  };
  // The blend function holds the operation in its lowest byte, the constant alpha in the third and
  // the per-pixel flag in the top one: 0x00800000 is alpha 128, 0x01FF0000 alpha 255 with
  // per-pixel alpha. Half of white over red is about (255, 127, 127), or 0x7F7FFF as a COLORREF,
  // and half of black leaves 0x00007F.
  const Case cases[] = {
      {"white made transparent", stretch(116, kWhite, picture), kRed, kBlack, 2},
      {"constant alpha 128 over the whole picture", stretch(114, 0x00800000, picture), 0x7F7FFF, 0x00007F, 2},
      {"per-pixel alpha times constant alpha", stretch(114, 0x01FF0000, alpha), kBlack, kRed, 2},
      {"constant alpha 255 is opaque", stretch(114, 0x00FF0000, picture), kWhite, kBlack, 1},
      {"constant alpha 0 draws nothing", stretch(114, 0x00000000, picture), kRed, kRed, 0},
      {"another blend operation draws nothing", stretch(114, 0x00FF0001, picture), kRed, kRed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out =
        Convert({Words(39, {1, 0, static_cast<std::int32_t>(kRed), 0}), Words(37, {1}),
                 Words(37, {static_cast<std::int32_t>(0x80000008)}), Words(43, {0, 0, 400, 300}), c.record});
    // The two source pixels are stretched to 100 points each from x = 100, so their centres are at
    // 150 and 250.
    ExpectColour(out->page, 150, 150, c.left, 12);
    ExpectColour(out->page, 250, 150, c.right, 12);
    // A transparent picture counts twice, as image and soft mask, and an opaque one once. A count
    // of 0 shows that nothing was embedded, not merely that it cannot be seen.
    EXPECT_EQ(out->images.size(), static_cast<size_t>(c.images));
  }
}

TEST(Spl2PdfBitmaps, MaskBltDrawsThroughTheMask) {
  // Source green; mask left bit 1 (foreground: SRCCOPY), right bit 0
  // (background: destination unchanged).
  const TestDib source = MakeDib(2, 1, 24, [](int, int) { return kGreen; });
  const TestDib mask = MakeDib(2, 1, 1, [](int x, int) { return x == 0 ? 1u : 0u; }, {kBlack, kWhite});
  // The code at 40 joins two operations: the low part 0xCC0020 copies the source where the mask
  // bit is 1, and the top byte 0xAA keeps the destination where it is 0.
  std::vector<std::pair<std::size_t, std::uint32_t>> fields = {
      {24, 100}, {28, 100}, {32, 200}, {36, 100}, {40, 0xAACC0020}};
  for (auto f : XformFields(52, 1, 0, 0, 1, 0, 0)) fields.push_back(f);
  // The record has two sets of bitmap fields, the source's at 84 and the mask's at 112; both
  // bitmaps follow the 128 fixed bytes in this order.
  const Bytes record = BitmapRecord(78, 128, fields, {{84, source}, {112, mask}});
  const auto out =
      Convert({Words(37, {static_cast<std::int32_t>(0x80000008)}), Words(39, {1, 0, int(kRed), 0}),
               Words(37, {1}), Words(43, {0, 0, 400, 300}), record});
  ExpectColour(out->page, 150, 150, kGreen);
  ExpectColour(out->page, 250, 150, kRed);

  // A mask bitmap that is not 1-bit suppresses the drawing.
  const TestDib wideMask = MakeDib(2, 1, 8, [](int, int) { return 1u; }, {kBlack, kWhite});
  // Same fields and source as before, so the mask's bit count alone makes the difference.
  const auto none = Convert({BitmapRecord(78, 128, fields, {{84, source}, {112, wideMask}})});
  EXPECT_TRUE(none->images.empty());
}

TEST(Spl2PdfBitmaps, PlgBltPlacesTheParallelogram) {
  const TestDib picture =
      MakeDib(2, 2, 24, [](int x, int y) { return y == 0 ? (x == 0 ? kRed : kGreen) : kBlue; });
  // Takes the places of the picture's top-left, top-right and bottom-left corners; the fourth
  // corner follows from these. The source size, 2 x 2, is at 56 and 60, and the mask's fields stay
  // zero.
  auto plg = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                 std::int32_t y2) {
    std::vector<std::pair<std::size_t, std::uint32_t>> fields;
    std::size_t at = 24;
    for (std::int32_t v : {x0, y0, x1, y1, x2, y2}) {
      fields.emplace_back(at, static_cast<std::uint32_t>(v));
      at += 4;
    }
    fields.emplace_back(56, 2);
    fields.emplace_back(60, 2);
    for (auto f : XformFields(64, 1, 0, 0, 1, 0, 0)) fields.push_back(f);
    return BitmapRecord(79, 140, fields, {{96, picture}});
  };
  // Upright at (100, 100) 200 x 200: red top-left, green top-right.
  const auto upright = Convert({plg(100, 100, 300, 100, 100, 300)});
  ExpectColour(upright->page, 150, 150, kRed);
  ExpectColour(upright->page, 250, 150, kGreen);
  ExpectColour(upright->page, 200, 250, kBlue);
  // A quarter turn: the top edge runs down from (300, 100).
  const auto turned = Convert({plg(300, 100, 300, 300, 100, 100)});
  // The picture's top-left corner is now at the upper right and its top edge forms the right side,
  // so red is above green there and the blue bottom row fills the left half.
  ExpectColour(turned->page, 250, 150, kRed);
  ExpectColour(turned->page, 250, 250, kGreen);
  ExpectColour(turned->page, 150, 200, kBlue);
}

TEST(Spl2PdfBitmaps, SetDIBitsToDeviceAtSourceSizeAndShearsLeftOut) {
  const TestDib picture = MakeDib(100, 50, 24, [](int, int) { return kGreen; });
  // This record has no destination size, just the source's 100 x 50 at 40 and 44. At (200, 300)
  // the picture covers x 200 to 300 and y 300 to 350, so the samples at 310 and 360 are just
  // outside.
  const Bytes setDib = BitmapRecord(80, 76, {{24, 200}, {28, 300}, {40, 100}, {44, 50}}, {{48, picture}});
  const auto out = Convert({setDib});
  ExpectColour(out->page, 250, 325, kGreen);
  ExpectColour(out->page, 310, 325, kWhite);
  ExpectColour(out->page, 250, 360, kWhite);

  std::vector<std::pair<std::size_t, std::uint32_t>> fields = {
      {24, 100}, {28, 100}, {32, 100}, {36, 100}, {40, 0xCC0020}};
  // The second value, 0.5, shears the source. Such a blit must be left out altogether, so the PDF
  // holds no image.
  for (auto f : XformFields(52, 1, 0.5f, 0, 1, 0, 0)) fields.push_back(f);
  const auto sheared = Convert({BitmapRecord(76, 100, fields, {{84, picture}})});
  EXPECT_TRUE(sheared->images.empty());
}

TEST(Spl2PdfBitmaps, TheClipCutsBitmaps) {
  const TestDib picture = MakeDib(1, 1, 24, [](int, int) { return kGreen; });
  // The clip ends at x = 150 while the picture runs on to 300, so the sample at 250 is inside the
  // picture but outside the clip.
  const auto out = Convert({Words(30, {100, 100, 150, 300}), StretchDIBits(100, 100, 200, 200, picture)});
  ExpectColour(out->page, 125, 200, kGreen);
  ExpectColour(out->page, 250, 200, kWhite);
}

// Bitmaps that do not fit their records: each record is left out with a log
// line, and nothing is read outside it (the sanitizer builds check that).
TEST(Spl2PdfBitmaps, BitmapsThatDoNotFitAreSkipped) {
  const TestDib good = MakeDib(4, 4, 24, [](int, int) { return kGreen; });
  // Damages a copy and builds the record around it, so good stays usable for the next case. The
  // record's source size is taken from the changed header, while its bitmap offsets and sizes
  // still match the real bytes.
  auto with = [&](auto change) {
    TestDib d = good;
    change(d);
    return StretchDIBits(0, 0, 10, 10, d);
  };
  auto set32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char* name;
    Bytes record;
  };
  Bytes offsetsOut = StretchDIBits(0, 0, 10, 10, good);
  // Offset 48 is where the record says its info starts.
  set32(offsetsOut, 48, 0x7FFFFFF0);
  Bytes bitsOut = StretchDIBits(0, 0, 10, 10, good);
  // Offset 60 is the length of the bits: 65536 claimed, where four rows of 12 bytes make 48.
  set32(bitsOut, 60, 0x10000);
  // Cuts the record inside its 80 fixed bytes, right before the length of the bits. The size at
  // offset 4 is changed to match, so the record is consistent in itself and just too short for its
  // type.
  Bytes shortRecord = StretchDIBits(0, 0, 10, 10, good).substr(0, 60);
  set32(shortRecord, 4, 60);
  const Case cases[] = {
      {"header size below 40", with([&](TestDib& d) { set32(d.bmi, 0, 12); })},
      {"header size beyond the info", with([&](TestDib& d) { set32(d.bmi, 0, 4000); })},
      {"bit count 7", with([&](TestDib& d) { d.bmi[14] = 7; })},
      {"bit count 0", with([&](TestDib& d) { d.bmi[14] = 0; })},
      {"run-length compression", with([&](TestDib& d) { set32(d.bmi, 16, 1); })},
      {"JPEG compression", with([&](TestDib& d) { set32(d.bmi, 16, 4); })},
      {"zero width", with([&](TestDib& d) { set32(d.bmi, 4, 0); })},
      {"negative width", with([&](TestDib& d) { set32(d.bmi, 4, 0xFFFFFFFC); })},
      {"most negative height", with([&](TestDib& d) { set32(d.bmi, 8, 0x80000000); })},
      {"sizes whose product overflows", with([&](TestDib& d) {
         // At 24 bits the number of bytes is far beyond 32 bits; a wrapped product could look
         // small enough to fit.
         set32(d.bmi, 4, 0x7FFFFFFF);
         set32(d.bmi, 8, 0x7FFFFFFF);
       })},
      {"far more rows than bits", with([&](TestDib& d) {
         // A row takes 15000 bytes, so 5000 rows need 75 million where 48 are present.
         set32(d.bmi, 4, 5000);
         set32(d.bmi, 8, 5000);
       })},
      {"more colours than the bit count has",
       StretchDIBits(0, 0, 10, 10, MakeDib(2, 2, 1, [](int, int) { return 0u; }, {kRed, kBlue, kGreen}))},
      {"a colour table beyond the info", with([&](TestDib& d) {
         // 200 colours need 800 bytes behind the header, but the info ends with the header.
         d.bmi[14] = 8;
         set32(d.bmi, 32, 200);
       })},
      {"info offset beyond the record", offsetsOut},
      {"bits beyond the record", bitsOut},
      {"a record shorter than its fields", shortRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    p.Play(c.record);
    // No bitmap may be queued for the page, and the log has to name the record that was left out.
    EXPECT_TRUE(p.printer.pendingBitmaps().empty());
    EXPECT_NE(p.Log().find("EMR_STRETCHDIBITS"), std::string::npos) << p.Log();
    // Ends the page with the end-of-file record, so that the search for Do, the PDF operator that
    // paints an image, sees the finished content.
    p.Play(14, {0, 16, 20});
    EXPECT_EQ(p.content().find(" Do\n"), std::string::npos);
  }
}

// Bitmaps of several bit counts written by libUEMF, drawn by us and by
// LibreOffice, compared at 100 dpi (at coarser resolutions the two renderers'
// different smoothing of enlarged pixels' edges dominates).
TEST(Spl2PdfBitmaps, RenderedLikeLibreOffice) {
  testsupport::TempFolder dir{"spl2pdf-bitmaps"};
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  emffixture::UemfPage p(100, 100, 600);
  // Adds one picture 24 pixels wide at (x, y) on the page; a negative height makes it top-down.
  auto put = [&](int bitCount, std::int32_t height, double x, double y,
                 const std::vector<std::uint32_t>& palette) {
    const TestDib d = MakeDib(
        24, height, bitCount,
        [&](int px, int py) -> std::uint32_t {
          // With a palette, blocks of 6 x 6 pixels step through its colours along the diagonal.
          // Otherwise the colours are a gradient whose components stay within a byte: 23 * 10 =
          // 230 and (23 + 23) * 5 = 230. The alpha byte is 0, so the 32-bit picture also shows
          // that it is ignored.
          if (bitCount <= 8)
            return static_cast<std::uint32_t>((px / 6 + py / 6) % static_cast<int>(palette.size()));
          return static_cast<std::uint32_t>((px * 10) | (py * 10) << 8 | ((px + py) * 5) << 16);
        },
        palette);
    // The record's sizes need the row count without the sign. The height on the page keeps the
    // pixels square: 16 rows become 30 * 16 / 24 = 20 against a width of 30.
    const std::int32_t rows = std::abs(height);
    p.Add(U_EMRSTRETCHDIBITS_set(
        emffixture::Rect(0, 0, 0, 0), point32_set(p.Px(x), p.Px(y)),
        point32_set(p.Px(30), p.Px(30 * rows / 24.0)), point32_set(0, 0), point32_set(24, rows),
        U_DIB_RGB_COLORS, U_SRCCOPY, reinterpret_cast<PU_BITMAPINFO>(const_cast<char*>(d.bmi.data())),
        static_cast<std::uint32_t>(d.bits.size()), const_cast<char*>(d.bits.data())));
  };
  put(24, 24, 5, 5, {});
  put(24, -24, 35, 5, {});
  put(32, 24, 65, 5, {});
  put(8, 24, 5, 37, kEight);
  put(4, 16, 35, 37, {kRed, kGreen, kBlue, kBlack});
  put(1, 24, 65, 37, {kRed, kWhite});
  put(16, 24, 5, 69, {});
  const auto cmp = emffixture::JudgeWithLibreOffice(dir.path(), {p.Finish()}, 100, 100, 100, 40);
  ASSERT_EQ(cmp.size(), 1u);
  // Makes sure that the pictures were drawn at all before the share of unmatched pixels is judged.
  EXPECT_GT(cmp[0].ink, 10000);
  EXPECT_LT(cmp[0].Ratio(), 0.03) << cmp[0].unmatched << " of " << cmp[0].ink;
  spl2pdf::SetSpl2PdfLogPath("");
}

}  // namespace
