// The image passes: quarter turns, mirroring and upsampling baked into the
// pixels (NormalizeImages), and strips joined into one picture
// (MergeImages), on page domains built in twips.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/PDFDocument.h"

namespace {

constexpr pdfl::ASFixed kOne = pdfl::kFixedOne;
// Page space (points, y up) to twips with y down on a 1000-point page.
const pdfl::ASFixedMatrix kToTwips{kOne, 0, 0, -kOne, 0, 1000 * kOne};

// A w x h picture whose pixel colours tell their position; pixel (0, top)
// is red.
imaging::Image Picture(int32_t w, int32_t h, uint8_t blue = 0) {
  imaging::Image img = *imaging::Image::Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.SetPixelColor(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), blue});
  img.SetPixelColor(0, h - 1, {255, 0, 0});
  return img;
}

PDFImage* AddImage(PDFDocument& doc, const imaging::Image& pixels, const pdfl::ASFixedMatrix& m, int32_t seq,
                   int32_t transparent = -1, bool interpolate = false) {
  auto data = std::make_unique<PDF_IMAGE_DATA>();
  data->width = pixels.GetWidth();
  data->height = pixels.GetHeight();
  data->kind = kImageKindPng;
  data->transparentColor = transparent;
  data->encoded = *EncodeImage(kImageKindPng, pixels);
  data->serial = seq;  // keeps records apart for RegisterImageData
  data->cosObjectNumber = 100 + seq;
  PDF_IMAGE_DATA* registered = doc.RegisterImageData(std::move(data));
  auto image = std::make_unique<PDFImage>();
  image->SetMatrix(m);
  image->SetData(registered);
  image->interpolate = interpolate ? 1 : 0;
  image->sequenceId = seq;
  image->Transform(&kToTwips, 1.0);
  PDFImage* raw = image.get();
  EXPECT_TRUE(doc.pageDomain.AddObject(image));
  return raw;
}

pdfl::ASFixedMatrix Points(double a, double b, double c, double d, double e, double f) {
  return {pdfl::FloatToFixed(a), pdfl::FloatToFixed(b), pdfl::FloatToFixed(c), pdfl::FloatToFixed(d),
          pdfl::FloatToFixed(e), pdfl::FloatToFixed(f)};
}

imaging::Image PixelsOf(const PDFImage* image) { return *DecodeImageData(image->GetData()->kind, image->GetData()->encoded); }

}  // namespace

TEST(ImagePass, NormalizeTurnsMirrorsAndUpsamples) {
  struct Case {
    const char* name;
    int32_t w, h;
    pdfl::ASFixedMatrix m;
    bool interpolate;
    int32_t outW, outH;
    int32_t redX, redY;  // where the top-left red pixel ends up (bottom-up), -1: untouched
  } cases[] = {
      {"90 degrees", 4, 2, Points(0, 4, -2, 0, 100, 100), true, 2, 4, 0, 0},
      {"180 degrees", 4, 2, Points(-4, 0, 0, -2, 100, 100), true, 4, 2, 3, 0},
      {"270 degrees", 4, 2, Points(0, -4, 2, 0, 100, 100), true, 2, 4, 1, 3},
      {"mirrored", 4, 2, Points(4, 0, 0, -2, 100, 100), true, 4, 2, 0, 0},
      {"45 degrees left alone", 4, 2, Points(2.83, 2.83, -1.41, 1.41, 100, 100), false, 4, 2, 0, 1},
      {"10 px at 100 pt", 10, 10, Points(100, 0, 0, 100, 0, 0), false, 100, 100, 0, 99},
      {"10 px at 1000 pt", 10, 10, Points(1000, 0, 0, 1000, 0, 0), false, 160, 160, 0, 159},
      {"200 px at 3000 pt", 200, 10, Points(3000, 0, 0, 10, 0, 0), false, 200, 10, 0, 9},
      {"interpolated not upsampled", 10, 10, Points(100, 0, 0, 100, 0, 0), true, 10, 10, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    PDFImage* image = AddImage(doc, Picture(c.w, c.h), c.m, 1, -1, c.interpolate);
    const IntRect before = GetQuadBounds(image->corners);
    doc.NormalizeImages();
    const imaging::Image px = PixelsOf(image);
    ASSERT_EQ(px.GetWidth(), c.outW);
    ASSERT_EQ(px.GetHeight(), c.outH);
    EXPECT_EQ(image->GetData()->width, c.outW);
    EXPECT_EQ(px.GetPixelColor(c.redX, c.redY), (imaging::Rgb{255, 0, 0}));
    if (std::string(c.name).find("degrees") != std::string::npos && std::string(c.name) != "45 degrees left alone") {
      // A pure scale and upright corners over the old bounds.
      EXPECT_EQ(image->matrix.b, 0);
      EXPECT_EQ(image->matrix.c, 0);
      EXPECT_GT(image->matrix.a, 0);
      EXPECT_EQ(image->corners[0], (IntPoint{before.left, before.top}));
      EXPECT_EQ(image->corners[2], (IntPoint{before.right, before.bottom}));
    }
  }
}

TEST(ImagePass, NormalizeCopiesSharedData) {
  PDFDocument doc;
  PDFImage* a = AddImage(doc, Picture(4, 2), Points(0, 4, -2, 0, 100, 100), 1, -1, true);
  auto b = a->Clone();
  PDF_IMAGE_DATA* old = a->GetData();
  ASSERT_EQ(old->refCount, 2);
  doc.pageDomain.AddObject(b);
  doc.NormalizeImages();
  // The first image got a copy; the clone then owned the old record alone
  // and was changed in place.
  EXPECT_NE(a->GetData(), old);
  EXPECT_EQ(a->GetData()->cosObjectNumber, -1);
  EXPECT_EQ(old->refCount, 1);
  EXPECT_EQ(old->width, 2);
}

TEST(ImagePass, MergeJoinsStripsOfTheSameScale) {
  struct Case {
    const char* name;
    bool columns;
    double secondScale;  // scale of the middle strip relative to the others
    int32_t secondTransparent;
    int32_t expectW, expectH;  // of the first image's data after merging
    int32_t removed;
  } cases[] = {
      {"three strips below each other", true, 1.0, -1, 100, 60, 2},
      // Each strip is measured against the mean scale of the pair: 12% apart
      // puts both about 6% from it.
      {"scales 12% apart stay apart", true, 1.12, -1, 100, 20, 0},
      {"scales 6% apart are within 5% of their mean", true, 1.06, -1, 100, 60, 2},
      {"two tiles side by side", false, 1.0, -1, 200, 20, 1},
      {"different transparent colours", false, 1.0, 0xFFFFFF, 100, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    std::vector<PDFImage*> parts;
    // 100 x 20 pixel strips at one point per pixel.
    const int count = c.columns ? 3 : 2;
    double pos = 0;
    for (int i = 0; i < count; ++i) {
      const double s = i == 1 ? c.secondScale : 1.0;
      pdfl::ASFixedMatrix m = c.columns ? Points(100, 0, 0, 20 * s, 50, 700 - pos - 20 * s)
                                        : Points(100 * s, 0, 0, 20, 50 + pos, 700);
      pos += (c.columns ? 20 : 100) * s;
      parts.push_back(AddImage(doc, Picture(100, 20, static_cast<uint8_t>(40 * i)), m, i + 1,
                               i == 1 ? c.secondTransparent : -1));
    }
    ASSERT_TRUE(doc.MergeImages());
    int removed = 0;
    for (PDFImage* p : parts) removed += p->removed;
    EXPECT_EQ(removed, c.removed);
    PDFImage* first = parts[0];
    EXPECT_EQ(first->GetData()->width, c.expectW);
    EXPECT_EQ(first->GetData()->height, c.expectH);
    if (c.removed > 0) {
      EXPECT_EQ(first->GetData()->kind, kImageKindPng);
      EXPECT_EQ(first->synthetic, 1);
      EXPECT_EQ(first->sequenceId, c.removed + 1);
      const imaging::Image px = PixelsOf(first);
      // The top strip's blue is 0, the last one's 40 * (count - 1); the
      // top-left pixel is the first strip's red one.
      EXPECT_EQ(px.GetPixelColor(0, px.GetHeight() - 1), (imaging::Rgb{255, 0, 0}));
      EXPECT_EQ(px.GetPixelColor(px.GetWidth() - 1, 0).blue, 40 * c.removed);
      // Corners span the whole group.
      const IntRect box = GetQuadBounds(first->corners);
      EXPECT_EQ(box.right - box.left, c.columns ? 2000 : 4000);
      EXPECT_NEAR(box.bottom - box.top, c.columns ? 1200 * (2 + c.secondScale) / 3 : 400, 2);
    }
  }
  PDFDocument empty;
  EXPECT_FALSE(empty.MergeImages());
}

// Pictures the page reader leaves pending are compressed when the layout
// ends, several at once, each into its own record's bytes; one whose last
// picture object let go of it (a pass gave that picture other pixels) is not,
// and one no picture object ever showed (a fill pattern's) is.
TEST(ImagePass, PendingPicturesAreCompressedAtTheEndUnlessLetGo) {
  PDFDocument doc;
  constexpr int kShown = 6;
  std::vector<imaging::Image> pixels;
  std::vector<PDF_IMAGE_DATA*> records;
  const auto addPending = [&](const imaging::Image& img, int32_t seq) {
    auto data = std::make_unique<PDF_IMAGE_DATA>();
    data->width = img.GetWidth();
    data->height = img.GetHeight();
    data->kind = kImageKindPng;
    data->pending = std::make_shared<const imaging::Image>(img);
    data->serial = seq;
    data->cosObjectNumber = 100 + seq;
    return doc.RegisterImageData(std::move(data));
  };
  std::vector<PDFImage*> images;
  for (int i = 0; i < kShown + 2; ++i) {
    pixels.push_back(Picture(20 + i, 10 + 2 * i, static_cast<uint8_t>(40 * i)));
    records.push_back(addPending(pixels.back(), i + 1));
    // Until compressed, a record's pixels read as the compression gives them back.
    EXPECT_EQ(doc.ImagePixels(*records.back())->Bits().size(),
              DecodeImageData(kImageKindPng, *EncodeImage(kImageKindPng, pixels.back()))->Bits().size());
  }
  for (int i = 0; i < kShown + 1; ++i) {
    auto image = std::make_unique<PDFImage>();
    image->SetData(records[i]);
    images.push_back(image.get());
    ASSERT_TRUE(doc.pageDomain.AddObject(image));
  }
  // The last shown picture takes the first one's pixels: its own are let go.
  PDF_IMAGE_DATA* letGo = records[kShown];
  images[kShown]->SetData(records[0]);
  PDF_IMAGE_DATA* pattern = records[kShown + 1];  // never shown by a picture object

  doc.EncodePendingImages();
  for (int i = 0; i < kShown; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(records[i]->pending);
    EXPECT_EQ(records[i]->encoded, *EncodeImage(kImageKindPng, pixels[i]));
  }
  EXPECT_FALSE(pattern->pending);
  EXPECT_EQ(pattern->encoded, *EncodeImage(kImageKindPng, pixels[kShown + 1]));
  EXPECT_TRUE(letGo->pending);
  EXPECT_TRUE(letGo->encoded.empty());
  // Asked for its bytes after all, it still gets them.
  EXPECT_TRUE(doc.EncodePendingImage(*letGo));
  EXPECT_EQ(letGo->encoded, *EncodeImage(kImageKindPng, pixels[kShown]));
}
