// Image reading: decoded pixels against pdftoppm's rendering of the same
// image, the storage rules (DIB or PNG, 1 bit, grey, one colour), masks and
// opacity, sharing, geometry, and damaged or hostile images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFShape.h"
#include "pdfreader/PDFDocument.h"
#include "tests/pdfreader/ImageTestSupport.h"

using imagetest::ImageObject;
using imagetest::Pack;
using imagetest::Pixels;
using imagetest::ReadImages;
using imagetest::Render;
using imagetest::WritePdf;

namespace {

// Writes small PDFs around generated images, reads them back through PDFDocument, and checks the
// page objects, the stored pixels and the counters. Samples makes the values, Pack turns them into
// image bytes, and ImageObject and WritePdf put them into a file that ReadImages loads. Objects
// and OnlyImage then fetch the result from the page domain, and ExpectMatchesRender compares its
// pixels with pdftoppm's. The first image object has number 5 and the next one 6, which the mask
// references in the dictionaries rely on. The returned pointers are raw, so the document must
// outlive their use.
std::vector<PDFObject*> Objects(PDFDocument& doc) {
  std::vector<PDFObject*> out;
  for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) out.push_back(doc.pageDomain.GetObjectAt(i));
  return out;
}

// Returns null when the page holds no object, more than one, or one that is not an image, so
// callers assert the result before using it.
PDFImage* OnlyImage(PDFDocument& doc) {
  std::vector<PDFObject*> objs = Objects(doc);
  if (objs.size() != 1 || objs[0]->GetType() != PDFOBJ_IMAGE) return nullptr;
  return static_cast<PDFImage*>(objs[0]);
}

// The image drawn over the whole page, one point per pixel.
std::string FullPage(int32_t w, int32_t h) {
  // An image is drawn in the unit square, which this matrix scales to w by h points. On a larger
  // page it covers just the lower left corner, which is enough for tests that compare no
  // rendering.
  return "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im0 Do Q";
}

// Our pixel as it shows on white paper.
imaging::Rgb OnWhite(const imaging::Image& img, int32_t x, int32_t y) {
  imaging::Rgb c = img.GetPixelColor(x, y);
  int a = img.AlphaGet(x, y);
  // A pixel of the transparent colour shows the paper whatever its alpha says, so it is treated as
  // alpha 0.
  if (img.GetTransColor() && *img.GetTransColor() == c) a = 0;
  // Blends with white; adding 127 before the division rounds to the nearest value. With v = 100
  // and a = 127 the sum is 12700 + 32640 = 45340, which is 177.8 and comes out as 178, not 177.
  const auto mix = [a](int v) { return static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255); };
  return {mix(c.red), mix(c.green), mix(c.blue)};
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// therefore ends the comparison at the first wrong pixel but not the calling test.
void ExpectMatchesRender(const std::string& path, const PDF_IMAGE_DATA& data, int tolerance) {
  std::optional<imaging::Image> ours = Pixels(data);
  std::optional<imaging::Image> theirs = Render(path);
  ASSERT_TRUE(ours);
  ASSERT_TRUE(theirs);
  ASSERT_EQ(ours->GetWidth(), theirs->GetWidth());
  ASSERT_EQ(ours->GetHeight(), theirs->GetHeight());
  // The record may name a transparent colour that the decoded pixels do not carry. It is handed
  // over here because OnWhite looks at the image alone. The value -1 means none; 0 would be black,
  // a real colour.
  if (data.transparentColor != -1 && !ours->GetTransColor()) {
    ours->SetTransColor(imaging::Rgb::FromColorRef(static_cast<uint32_t>(data.transparentColor)));
  }
  for (int32_t y = 0; y < ours->GetHeight(); ++y)
    for (int32_t x = 0; x < ours->GetWidth(); ++x) {
      const imaging::Rgb a = OnWhite(*ours, x, y), b = theirs->GetPixelColor(x, y);
      ASSERT_NEAR(a.red, b.red, tolerance) << "pixel " << x << "," << y;
      ASSERT_NEAR(a.green, b.green, tolerance) << "pixel " << x << "," << y;
      ASSERT_NEAR(a.blue, b.blue, tolerance) << "pixel " << x << "," << y;
    }
}

// Samples of a w x h image with comps components at bpc bits, varied by
// position so that rows and columns cannot be swapped unnoticed.
std::vector<uint32_t> Samples(int32_t w, int32_t h, int32_t comps, int32_t bpc, int32_t maxValue = -1) {
  // A given maxValue replaces the range of the depth. The indexed cases pass 3 so that no sample
  // points past their four palette entries.
  const uint32_t top = maxValue >= 0 ? static_cast<uint32_t>(maxValue) : (bpc == 16 ? 65535u : (1u << bpc) - 1);
  std::vector<uint32_t> s;
  // Values come row by row with the components of a pixel together, the order Pack is given them
  // in. The product wraps as unsigned: at 8 bits, x = 1, y = 0, c = 0 gives 7 times the factor,
  // whose low byte is 215. The factor is odd, so at 1 bit the samples alternate like a chessboard
  // and the image never has a single colour.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < comps; ++c) s.push_back(static_cast<uint32_t>((x * 7 + y * 13 + c * 5) * 2654435761u) % (top + 1));
  return s;
}

}  // namespace

// One image format to compare with pdftoppm. The name becomes part of both the file name and the
// test name, so it must be unique and made of letters and digits.
struct PixelCase {
  const char* name;
  std::string colorSpace;  // the ColorSpace entry (empty for image masks)
  int32_t comps;
  int32_t bpc;
  std::string extra;  // more dictionary entries (Decode, ImageMask ...)
  int32_t maxValue;   // largest sample value (-1: the depth's)
  // Largest difference allowed in each colour channel after blending on white.
  int tolerance;
  // With 5 pixels a row, images of 1, 2 or 4 bits per component end their rows inside a byte. PDF
  // starts each row on a new byte, so a reader that ignored the padding would shift all rows after
  // the first.
  int32_t w = 5, h = 3;
};

class ImageReadPixels : public testing::TestWithParam<PixelCase> {};

// Builds the PDF from the case, reads it, and compares the one resulting image with the rendering
// of the same file, so no expected pixels have to be listed.
TEST_P(ImageReadPixels, MatchPdftoppm) {
  const PixelCase& c = GetParam();
  const std::string cs = c.colorSpace.empty() ? "" : "/ColorSpace " + c.colorSpace;
  const std::string bpc = "/BitsPerComponent " + std::to_string(c.bpc);
  const std::vector<uint8_t> data = Pack(Samples(c.w, c.h, c.comps, c.bpc, c.maxValue), c.w * c.comps, c.bpc);
  // The red fill colour set before the draw matters to the stencil cases, which paint with it;
  // images with colours of their own ignore it.
  const std::string path =
      WritePdf(std::string("px-") + c.name + ".pdf", c.w, c.h,
               "1 0 0 rg " + FullPage(c.w, c.h),
               {ImageObject("/Width " + std::to_string(c.w) + " /Height " + std::to_string(c.h) + " " + cs + " " + bpc +
                                " " + c.extra,
                            data)});
  PDFDocument doc;
  ASSERT_TRUE(ReadImages(doc, path));
  std::vector<PDFObject*> objs = Objects(doc);
  // The type is checked before the cast below, since an image can also be read as a rectangle or
  // dropped; the message then shows how many were dropped.
  ASSERT_EQ(objs.size(), 1u) << "dropped: " << doc.imageCounters.Dropped();
  ASSERT_EQ(objs[0]->GetType(), PDFOBJ_IMAGE);
  ExpectMatchesRender(path, *static_cast<PDFImage*>(objs[0])->GetData(), c.tolerance);
}

const std::string kIndexed = "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 808020>]";

// Tolerance 0 is used where samples can only mean full or no intensity. CMYK gets 48 because its
// conversion to RGB differs between programs. In rgb8decode the Decode array keeps red, inverts
// green and halves blue, so samples of 200 become 200, 55 and 100. The colour key hides pixels
// whose red sample is 0 to 7 of 15, whatever their green and blue.
INSTANTIATE_TEST_SUITE_P(
    Depths, ImageReadPixels,
    testing::Values(PixelCase{"gray1", "/DeviceGray", 1, 1, "", -1, 0}, PixelCase{"gray2", "/DeviceGray", 1, 2, "", -1, 1},
                    PixelCase{"gray4", "/DeviceGray", 1, 4, "", -1, 1}, PixelCase{"gray8", "/DeviceGray", 1, 8, "", -1, 1},
                    PixelCase{"gray16", "/DeviceGray", 1, 16, "", -1, 1},
                    PixelCase{"rgb1", "/DeviceRGB", 3, 1, "", -1, 0}, PixelCase{"rgb2", "/DeviceRGB", 3, 2, "", -1, 1},
                    PixelCase{"rgb4", "/DeviceRGB", 3, 4, "", -1, 1}, PixelCase{"rgb8", "/DeviceRGB", 3, 8, "", -1, 1},
                    PixelCase{"rgb16", "/DeviceRGB", 3, 16, "", -1, 1},
                    PixelCase{"rgb8big", "/DeviceRGB", 3, 8, "", -1, 1, 40, 37},
                    PixelCase{"gray8even", "/DeviceGray", 1, 8, "", -1, 1, 6, 4},
                    PixelCase{"rgb16even", "/DeviceRGB", 3, 16, "", -1, 1, 5, 2},
                    PixelCase{"cmyk8", "/DeviceCMYK", 4, 8, "", -1, 48},
                    PixelCase{"indexed1", kIndexed, 1, 1, "", -1, 1},
                    PixelCase{"indexed2", kIndexed, 1, 2, "", 3, 1},
                    PixelCase{"indexed4", kIndexed, 1, 4, "", 3, 1},
                    PixelCase{"indexed8", kIndexed, 1, 8, "", 3, 1},
                    PixelCase{"gray8decode", "/DeviceGray", 1, 8, "/Decode [1 0]", -1, 1},
                    PixelCase{"gray1decode", "/DeviceGray", 1, 1, "/Decode [1 0]", -1, 0},
                    PixelCase{"rgb8decode", "/DeviceRGB", 3, 8, "/Decode [0 1 1 0 0 0.5]", -1, 2},
                    PixelCase{"stencil", "", 1, 1, "/ImageMask true", -1, 0},
                    PixelCase{"stencilDecode", "", 1, 1, "/ImageMask true /Decode [1 0]", -1, 0},
                    PixelCase{"colorKey", "/DeviceRGB", 3, 4, "/Mask [0 7 0 15 0 15]", -1, 1}),
    [](const testing::TestParamInfo<PixelCase>& i) { return std::string(i.param.name); });

TEST(ImageRead, SoftMaskExplicitMaskAndDctMatchPdftoppm) {
  const int32_t w = 6, h = 4;
  const std::vector<uint8_t> rgb = Pack(Samples(w, h, 3, 8), w * 3, 8);
  std::vector<uint32_t> alphaSamples;
  // Runs from 0 to 253 over the 24 pixels in steps of 11, so the blend is tested from fully
  // transparent to nearly opaque.
  for (int32_t i = 0; i < w * h; ++i) alphaSamples.push_back(static_cast<uint32_t>(i * 11) & 0xFF);
  const std::string dict = "/Width 6 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
  const std::string smask =
      ImageObject("/Width 6 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", Pack(alphaSamples, w, 8));
  std::vector<uint32_t> stencil;
  // In an explicit mask a 1 hides the pixel. The width 6 is a multiple of 3, so columns 0 and 3
  // are hidden in every row.
  for (int32_t i = 0; i < w * h; ++i) stencil.push_back((i % 3) == 0 ? 1 : 0);
  const std::string mask = ImageObject("/Width 6 /Height 4 /ImageMask true", Pack(stencil, w, 1));
  // A JPEG made by the kit, drawn through DCTDecode.
  imaging::Image photo = *imaging::Image::Create(24, 16, 24);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) photo.SetPixelColor(x, y, {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90});
  // Both readers decode these same lossy bytes, so the comparison measures the difference between
  // decoders and not the loss of the compression.
  const std::vector<uint8_t> jpeg = *photo.Encode(imaging::Format::kJpeg);

  struct Case {
    const char* name;
    int32_t w, h;
    std::string image;
    std::vector<std::string> more;
    int tolerance;
  } cases[] = {
      {"smask", w, h, ImageObject(dict + "/SMask 6 0 R", rgb), {smask}, 3},
      {"mask", w, h, ImageObject(dict + "/Mask 6 0 R", rgb), {mask}, 1},
      {"dct", 24, 16, ImageObject("/Width 24 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8", jpeg, "/DCTDecode"),
       {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objs = {c.image};
    // The masks must follow the image: that makes them object 6, the number in its SMask or Mask
    // entry.
    objs.insert(objs.end(), c.more.begin(), c.more.end());
    const std::string path = WritePdf(std::string("mask-") + c.name + ".pdf", c.w, c.h, FullPage(c.w, c.h), objs);
    PDFDocument doc;
    ASSERT_TRUE(ReadImages(doc, path));
    PDFImage* image = OnlyImage(doc);
    ASSERT_TRUE(image);
    // With transparency the data is PNG; the small opaque JPEG a packed DIB.
    EXPECT_EQ(image->GetData()->kind, std::string(c.name) == "dct" ? kImageKindDib : kImageKindPng);
    ExpectMatchesRender(path, *image->GetData(), c.tolerance);
  }
}

TEST(ImageRead, InlineImageAndSharing) {
  // The same XObject three times, then an inline image equal to it.
  const std::vector<uint8_t> gray = Pack(Samples(4, 4, 1, 8), 4, 8);
  std::string inlineHex = imagetest::Hex(gray);
  // The four draws lie 10 points apart. The inline one carries the same samples in hexadecimal and
  // has no object number, so it can be matched with the others by content alone.
  const std::string content = "q 4 0 0 4 0 0 cm /Im0 Do Q q 4 0 0 4 10 0 cm /Im0 Do Q q 4 0 0 4 20 0 cm /Im0 Do Q "
                              "q 4 0 0 4 30 0 cm BI /W 4 /H 4 /CS /G /BPC 8 /F /AHx ID " + inlineHex + " EI Q";
  const std::string path =
      WritePdf("shared.pdf", 40, 10, content, {ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", gray)});
  PDFDocument doc;
  ASSERT_TRUE(ReadImages(doc, path));
  std::vector<PDFObject*> objs = Objects(doc);
  ASSERT_EQ(objs.size(), 4u);
  EXPECT_EQ(doc.images.size(), 1u);
  // The second and third draws of the XObject count as shared. The inline image ends up with the
  // same record but is not in this count, although it is in the reference count of 4 below.
  EXPECT_EQ(doc.imageCounters.shared, 2);
  PDF_IMAGE_DATA* data = static_cast<PDFImage*>(objs[0])->GetData();
  EXPECT_EQ(data->refCount, 4);
  EXPECT_EQ(data->cosObjectNumber, 5);
  EXPECT_EQ(static_cast<PDFImage*>(objs[3])->GetData(), data);
  EXPECT_EQ(data->grey, 1);
  EXPECT_EQ(doc.walkCounters.images, 4);
}

TEST(ImageRead, CornersFollowTheImageMatrix) {
  struct Case {
    const char* name;
    std::string cm;
    // Expected corners in whole points, in the order (0,0), (1,0), (1,1), (0,1) of the unit
    // square. For rotated90, (1,0) goes to (60 + 0, 0 + 100) = (60, 100) and (1,1) to (60 - 50,
    // 100) = (10, 100).
    pdfl::ASFixedPoint corners[4];
  } cases[] = {
      {"scaled", "100 0 0 50 10 20", {{10, 20}, {110, 20}, {110, 70}, {10, 70}}},
      {"rotated90", "0 100 -50 0 60 0", {{60, 0}, {60, 100}, {10, 100}, {10, 0}}},
      {"skewed", "100 0 30 50 0 0", {{0, 0}, {100, 0}, {130, 50}, {30, 50}}},
  };
  const std::vector<uint8_t> rgb = Pack(Samples(3, 2, 3, 8), 9, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WritePdf(std::string("corners-") + c.name + ".pdf", 200, 200, "q " + c.cm + " cm /Im0 Do Q",
                                      {ImageObject("/Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb)});
    PDFDocument doc;
    ASSERT_TRUE(ReadImages(doc, path));
    PDFImage* image = OnlyImage(doc);
    ASSERT_TRUE(image);
    for (int i = 0; i < 4; ++i) {
      // The image keeps its points as 16.16 fixed numbers while the table holds plain integers,
      // hence the division.
      EXPECT_NEAR(image->points[static_cast<size_t>(i)].h / 65536.0, c.corners[i].h, 0.01) << i;
      EXPECT_NEAR(image->points[static_cast<size_t>(i)].v / 65536.0, c.corners[i].v, 0.01) << i;
    }
  }
}

// The storage rules: what kind, depth and colours the data gets.
TEST(ImageRead, StorageRules) {
  const auto solid = [](int32_t w, int32_t h, int32_t comps, uint32_t v) {
    return std::vector<uint32_t>(static_cast<size_t>(w * h * comps), v);
  };
  // Three equal components per pixel and just the values 0 and 255: RGB input that can be stored
  // at 1 bit without loss.
  std::vector<uint32_t> blackWhite;
  for (int i = 0; i < 40 * 40; ++i)
    for (int c = 0; c < 3; ++c) blackWhite.push_back((i % 3) ? 255 : 0);
  // Equal components again, but with 200 different levels, too many for 1 bit and few enough for
  // an 8-bit palette.
  std::vector<uint32_t> greys;
  for (int i = 0; i < 40 * 40; ++i)
    for (int c = 0; c < 3; ++c) greys.push_back(static_cast<uint32_t>(i % 200));
  const std::string rgb8 = " /ColorSpace /DeviceRGB /BitsPerComponent 8";
  // The first two cases show that the pixel count does not choose between DIB and PNG: 32 x 100
  // has 3200 pixels and stays a DIB, while 33 x 33 has 1089 and becomes a PNG. The white stencil
  // is small too, yet is a PNG because it has transparency; its transparent colour is black, so it
  // cannot be mixed up with the white it paints.
  struct Case {
    const char* name;
    int32_t w, h;
    std::vector<uint32_t> samples;
    int32_t comps;
    std::string dict;
    std::string content;  // before the Do
    // Expected: object type, kind, bits per pixel of the stored image, grey,
    // transparent colour, uniform colour.
    int32_t type;
    int32_t kind;
    int32_t bpp;
    int32_t grey;
    int32_t transparent;
    int32_t uniform;
  } cases[] = {
      {"32x100 rgb as dib", 32, 100, Samples(32, 100, 3, 8), 3, rgb8, "", PDFOBJ_IMAGE, kImageKindDib, 24, 0, -1, -1},
      {"33x33 rgb as png", 33, 33, Samples(33, 33, 3, 8), 3, rgb8, "", PDFOBJ_IMAGE, kImageKindPng, 24, 0, -1, -1},
      {"black and white to 1 bit", 40, 40, blackWhite, 3, rgb8, "", PDFOBJ_IMAGE, kImageKindPng, 1, 1, -1, -1},
      {"greys to 8-bit grey", 40, 40, greys, 3, rgb8, "", PDFOBJ_IMAGE, kImageKindPng, 8, 1, -1, -1},
      {"gray1 decode inverted", 8, 2, {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1}, 1,
       " /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", "", PDFOBJ_IMAGE, kImageKindDib, 1, 1, -1, -1},
      {"white stencil", 8, 2, {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1}, 1, " /ImageMask true", "1 g ",
       PDFOBJ_IMAGE, kImageKindPng, 1, 1, 0x000000, -1},
      {"one colour to a rectangle", 10, 10, solid(10, 10, 3, 200), 3, rgb8, "", PDFOBJ_SHAPE, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The samples are packed at 1 bit when the dictionary gives that depth or marks an image mask,
    // and at 8 bits otherwise, so the table keeps to these two depths. All cases write the same
    // file name, which works because each is read before the next is written.
    const std::string path = WritePdf("store.pdf", 100, 100, c.content + FullPage(c.w, c.h),
                                      {ImageObject("/Width " + std::to_string(c.w) + " /Height " + std::to_string(c.h) +
                                                       c.dict,
                                                   Pack(c.samples, c.w * c.comps,
                                                        c.dict.find("BitsPerComponent 1") != std::string::npos ||
                                                                c.dict.find("ImageMask") != std::string::npos
                                                            ? 1
                                                            : 8))});
    PDFDocument doc;
    ASSERT_TRUE(ReadImages(doc, path));
    std::vector<PDFObject*> objs = Objects(doc);
    ASSERT_EQ(objs.size(), 1u);
    ASSERT_EQ(objs[0]->GetType(), c.type);
    if (c.type == PDFOBJ_SHAPE) {
      auto* shape = static_cast<PDFShape*>(objs[0]);
      // The shifts take red, green and blue out of the colour in turn; each must be the sample
      // value 200, give or take 1.
      for (int shift : {0, 8, 16}) EXPECT_NEAR((shape->fillColor >> shift) & 0xFF, 200, 1);
      EXPECT_EQ(shape->paintOp, kPaintFillNonZero);
      // A rectangle has no image record, so the remaining expectations of its row are not looked
      // at.
      continue;
    }
    const PDF_IMAGE_DATA& data = *static_cast<PDFImage*>(objs[0])->GetData();
    EXPECT_EQ(data.kind, c.kind);
    EXPECT_EQ(data.grey, c.grey);
    EXPECT_EQ(data.transparentColor, c.transparent);
    EXPECT_EQ(data.uniformColor, c.uniform);
    EXPECT_EQ(data.hasTransparency, c.transparent != -1 ? 1 : 0);
    std::optional<imaging::Image> px = Pixels(data);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->GetBpp(), c.bpp);
    if (std::string(c.name) == "gray1 decode inverted") {
      // Palette white, black: sample 1 (top row, first pixel) shows black.
      EXPECT_EQ(px->GetPaletteColor(0), (imaging::Rgb{255, 255, 255}));
      // Rows count from the bottom, so y = 1 is the top row of this image of height 2.
      EXPECT_EQ(px->GetPixelColor(0, 1), (imaging::Rgb{0, 0, 0}));
    }
  }
}

TEST(ImageRead, TransparencyAndOpacity) {
  const std::vector<uint8_t> rgb = Pack(Samples(4, 4, 3, 8), 12, 8);
  const std::string dict = "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  // Constant masks, so the alpha at pixel (0, 0) stands for the whole picture, even after scaling
  // to another size.
  std::vector<uint32_t> bigAlpha(8 * 6, 200), smallAlpha(2 * 8, 100), zero(16, 0), ones(16, 1);
  // The stored size takes the larger of image and mask in each direction: 4 x 4 with an 8 x 6 mask
  // gives 8 x 6, and with a 2 x 8 mask 4 x 8. A soft mask of zeros still leaves an image with
  // alpha 0, whereas an explicit mask that hides every pixel leaves no object and counts as
  // invisible.
  struct Case {
    const char* name;
    std::string content;
    std::string imageDict;
    std::vector<std::string> more;
    bool expectObject;
    int32_t width, height;   // of the stored pixels
    int32_t alphaAt00;       // -1: no alpha plane expected
  } cases[] = {
      {"opacity factor 0.5", "", dict, {}, true, 4, 4, 127},
      {"larger soft mask", "", dict + " /SMask 6 0 R",
       {ImageObject("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8", Pack(bigAlpha, 8, 8))}, true, 8, 6,
       200},
      {"soft mask smaller in one direction", "", dict + " /SMask 6 0 R",
       {ImageObject("/Width 2 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", Pack(smallAlpha, 2, 8))}, true, 4,
       8, -1},
      {"fully transparent", "", dict + " /SMask 6 0 R",
       {ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", Pack(zero, 4, 8))}, true, 4, 4, 0},
      {"every pixel masked", "", dict + " /Mask 6 0 R",
       {ImageObject("/Width 4 /Height 4 /ImageMask true", Pack(ones, 4, 1))}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objs = {ImageObject(c.imageDict, rgb)};
    objs.insert(objs.end(), c.more.begin(), c.more.end());
    std::string path = WritePdf("alpha.pdf", 10, 10, c.content + FullPage(4, 4), objs);
    PDFDocument doc;
    // The opacity is not in the content but is passed to ReadImages, and the case is picked by its
    // name, so the two strings must stay equal. Half of 255 is 127.5, which is cut to the expected
    // 127.
    const bool half = std::string(c.name) == "opacity factor 0.5";
    ASSERT_TRUE(ReadImages(doc, path, half ? pdfl::kFixedOne / 2 : pdfl::kFixedOne));
    PDFImage* image = OnlyImage(doc);
    if (!c.expectObject) {
      EXPECT_EQ(doc.pageDomain.GetCount(), 0);
      EXPECT_EQ(doc.imageCounters.invisible, 1);
      continue;
    }
    ASSERT_TRUE(image);
    std::optional<imaging::Image> px = Pixels(*image->GetData());
    ASSERT_TRUE(px);
    EXPECT_EQ(px->GetWidth(), c.width);
    EXPECT_EQ(px->GetHeight(), c.height);
    EXPECT_EQ(px->HasAlpha(), c.alphaAt00 >= 0);
    if (c.alphaAt00 >= 0) {
      EXPECT_EQ(px->AlphaGet(0, 0), c.alphaAt00);
    }
    // An image with an alpha plane must not report itself as opaque. Where no plane is expected
    // this line demands nothing.
    EXPECT_FALSE(image->IsOpaque() && c.alphaAt00 >= 0);
  }
}

// Damaged and hostile images are dropped, counted, and never crash or
// allocate beyond the limits.
TEST(ImageRead, DamagedImagesAreSkipped) {
  const std::vector<uint8_t> rgb = Pack(Samples(4, 4, 3, 8), 12, 8);
  std::vector<uint8_t> badJpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1, 2, 3, 4, 5};
  // The counter shows which check stopped the image. The short data has 20 of the 48 bytes needed,
  // the one-bit image 3 of 512. The absurd size fails on its dimensions, while 10000 x 5000 is
  // accepted as a size and fails because 150 million bytes are not there.
  struct Case {
    const char* name;
    std::string image;
    int32_t ImageReadCounters::*counter;
  } cases[] = {
      {"short data", ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                 std::vector<uint8_t>(rgb.begin(), rgb.begin() + 20)),
       &ImageReadCounters::shortData},
      {"short one-bit data", ImageObject("/Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 1", {1, 2, 3}),
       &ImageReadCounters::shortData},
      {"absurd size", ImageObject("/Width 2000000 /Height 2000000 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb),
       &ImageReadCounters::badSize},
      {"big but short", ImageObject("/Width 10000 /Height 5000 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb),
       &ImageReadCounters::shortData},
      {"zero width", ImageObject("/Width 0 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb),
       &ImageReadCounters::badSize},
      {"depth 3", ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 3", rgb),
       &ImageReadCounters::badDepth},
      {"unknown colour space", ImageObject("/Width 4 /Height 4 /ColorSpace /Foo /BitsPerComponent 8", rgb),
       &ImageReadCounters::noColorSpace},
      {"bad jpeg", ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", badJpeg, "/DCTDecode"),
       &ImageReadCounters::shortData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WritePdf("damaged.pdf", 10, 10, FullPage(4, 4), {c.image});
    PDFDocument doc;
    // Reading still succeeds: a damaged image costs the page that one object and must not fail the
    // page itself.
    ASSERT_TRUE(ReadImages(doc, path));
    EXPECT_EQ(doc.pageDomain.GetCount(), 0);
    EXPECT_EQ(doc.imageCounters.elements, 1);
    EXPECT_EQ(doc.imageCounters.Dropped(), 1);
    // The counter in the table is not used for the JPEG, since its failure may be noticed while
    // reading or afterwards as too little data; the sum accepts either, but exactly once.
    if (std::string(c.name) != "bad jpeg") {
      EXPECT_EQ(doc.imageCounters.*c.counter, 1);
    } else {
      // A JPEG that cannot be decoded is unreadable or short.
      EXPECT_EQ(doc.imageCounters.readErrors + doc.imageCounters.shortData, 1);
    }
  }
  // A stencil mask drawn with a pattern has no fill colour: nothing.
  PDFDocument doc;
  // The image drawn here is complete, so the switch alone is what keeps the page empty, and the
  // draw is counted as disabled.
  doc.readImages = false;
  ASSERT_TRUE(ReadImages(doc, WritePdf("off.pdf", 10, 10, FullPage(4, 4),
                                       {ImageObject("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb)})));
  EXPECT_EQ(doc.pageDomain.GetCount(), 0);
  EXPECT_EQ(doc.imageCounters.disabled, 1);
}
