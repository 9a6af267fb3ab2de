// The writing side's images, clips and link annotations, judged by qpdf,
// pdfimages and pdftoppm.
#include <gtest/gtest.h>

#include <optional>

#include "platform/pdfl/PdfWriter.h"
#include "platform/pdfl/PdfWriterClip.h"
#include "platform/pdfl/PdfWriterContent.h"
#include "platform/pdfl/PdfWriterImage.h"
#include "tests/support/QpdfJson.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace {

using pdfl::PdfImage;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// A 16 x 16 green JPEG (quality 80, made once with an independent encoder).
constexpr char kGreenJpeg[] =
      "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"
      "\x00\x06\x04\x05\x06\x05\x04\x06\x06\x05\x06\x07\x07\x06\x08\x0a\x10\x0a\x0a\x09\x09\x0a\x14\x0e"
      "\x0f\x0c\x10\x17\x14\x18\x18\x17\x14\x16\x16\x1a\x1d\x25\x1f\x1a\x1b\x23\x1c\x16\x16\x20\x2c\x20"
      "\x23\x26\x27\x29\x2a\x29\x19\x1f\x2d\x30\x2d\x28\x30\x25\x28\x29\x28\xff\xdb\x00\x43\x01\x07\x07"
      "\x07\x0a\x08\x0a\x13\x0a\x0a\x13\x28\x1a\x16\x1a\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28"
      "\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28"
      "\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\xff\xc0\x00\x11\x08\x00\x10\x00\x10\x03"
      "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xc4\x00\x15\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x05\xff\xc4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\xff\xc4\x00\x14\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x07\xff\xc4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\xba\x00\x7c\x0a\xff\xd9";

// Colour space, depth and filter keep PdfImage's defaults. The sizes are not checked here, which
// lets the refusal test build images whose data do not match.
PdfImage Rgb(int w, int h, std::vector<std::uint8_t> data) {
  PdfImage image;
  image.width = w;
  image.height = h;
  image.data = std::move(data);
  return image;
}

// The colour of pixel (x, y) of page 1 rendered at 72 dpi.
std::array<int, 3> PixelAt(const std::filesystem::path& pdf, const testsupport::TempFolder& dir, int x,
                           int y) {
  // Crops the rendering to a single pixel, with y counted from the top of the page. With
  // -singlefile the output is named px.ppm without a page number.
  RunCommand("pdftoppm -singlefile -r 72 -x " + std::to_string(x) + " -y " + std::to_string(y) +
             " -W 1 -H 1 " + ShellQuote(pdf.string()) + " " + ShellQuote((dir / "px").string()));
  const std::string ppm = testsupport::ReadFile(dir / "px.ppm");
  // No colour channel can be -1, so a missing or empty rendering fails the comparison that
  // follows.
  if (ppm.size() < 3) return {-1, -1, -1};
  const size_t n = ppm.size();
  // A binary PPM ends with its samples, so for one pixel the last three bytes are red, green and
  // blue and the header needs no parsing.
  return {static_cast<unsigned char>(ppm[n - 3]), static_cast<unsigned char>(ppm[n - 2]),
          static_cast<unsigned char>(ppm[n - 1])};
}

// Places a raw image with a soft mask and a JPEG side by side, then checks the file three ways:
// the image list, the dictionaries and the rendered colours.
TEST(PdfWriterImages, FlateAndDctWithSoftMasks) {
  testsupport::TempFolder dir{"pdfwriter"};
  pdfl::PdfWriterDocument doc;
  const int page = doc.AddPage(100, 100);
  ASSERT_EQ(page, 0);
  // Top row red, bottom row blue: the first row lands at the top.
  PdfImage flate = Rgb(1, 2, {255, 0, 0, 0, 0, 255});
  flate.intent = "RelativeColorimetric";
  PdfImage mask;
  mask.width = 1;
  mask.height = 2;
  mask.colorSpace = pdfl::PdfImageColorSpace::kDeviceGray;
  // In a soft mask 255 is opaque and 0 transparent, so the red row shows and the blue one
  // vanishes.
  mask.data = {255, 0};
  const std::string a = doc.AddImage(page, flate, &mask);
  ASSERT_FALSE(a.empty()) << doc.error();

  PdfImage dct;
  dct.width = dct.height = 16;
  dct.filter = pdfl::PdfImageFilter::kDct;
  // The array ends with the string literal's own zero byte, which is not part of the JPEG.
  dct.data.assign(std::begin(kGreenJpeg), std::end(kGreenJpeg) - 1);
  const std::string b = doc.AddImage(page, dct);
  ASSERT_FALSE(b.empty()) << doc.error();
  EXPECT_NE(a, b);

  pdfl::PdfContentBuilder content;
  content.SaveState();
  // An image fills the unit square, so this matrix stretches it over the left half of the page.
  // The state is restored before the next matrix because matrices multiply: without that, the
  // second image would be scaled twice.
  content.ConcatMatrix(50, 0, 0, 100, 0, 0);
  content.DrawXObject(a);
  content.RestoreState();
  content.SaveState();
  content.ConcatMatrix(50, 0, 0, 100, 50, 0);
  content.DrawXObject(b);
  content.RestoreState();
  ASSERT_TRUE(doc.SetPageContent(page, content.str()));
  const auto pdf = dir / "images.pdf";
  ASSERT_TRUE(doc.Save(pdf.string())) << doc.error();

  const std::string list = RunCommand("pdfimages -list " + ShellQuote(pdf.string()));
  // The columns are type, width, height, colour, components, bits and encoding; the match includes
  // pdfimages' spacing.
  EXPECT_NE(list.find("image       1     2  rgb     3   8  image"), std::string::npos) << list;
  EXPECT_NE(list.find("smask       1     2  gray    1   8  image"), std::string::npos) << list;
  EXPECT_NE(list.find("image      16    16  rgb     3   8  jpeg"), std::string::npos) << list;
  testsupport::QpdfJson json(pdf);
  ASSERT_TRUE(json.ok());
  nlohmann::json page0 = json.Page(0);  // a copy: a missing key then reads as null
  auto xobjects = page0["/Resources"]["/XObject"];
  auto flateDict = json.Object(xobjects["/" + a].get<std::string>());
  EXPECT_EQ(flateDict["/Intent"], "/RelativeColorimetric");
  EXPECT_EQ(flateDict["/Filter"], "/FlateDecode");
  EXPECT_TRUE(flateDict.contains("/SMask"));
  nlohmann::json dctDict = json.Object(xobjects["/" + b].get<std::string>());
  EXPECT_EQ(dctDict["/Filter"], "/DCTDecode");

  // At 72 dpi one pixel is one point. The two-row image is 100 high, so y 25 falls in its top row
  // and y 75 in its bottom row, where the white page shows through.
  struct Probe {
    int x, y;
    std::array<int, 3> rgb;
  };
  // The red top row is opaque; the blue bottom row is masked away.
  for (const Probe& p :
       {Probe{25, 25, {255, 0, 0}}, Probe{25, 75, {255, 255, 255}}, Probe{75, 50, {0, 255, 0}}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const auto px = PixelAt(pdf, dir, p.x, p.y);
    // The tolerance absorbs JPEG loss and colour conversion.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], p.rgb[i], 12);
  }
}

TEST(PdfWriterImages, DataThatDoNotFitAreRefused) {
  pdfl::PdfWriterDocument doc;
  doc.AddPage(10, 10);
  PdfImage gray;
  gray.width = 2;
  gray.height = 1;
  gray.colorSpace = pdfl::PdfImageColorSpace::kDeviceGray;
  gray.data = {0, 0};
  // The mask is valid by itself, one pixel with one byte, so its size against the 2 x 1 image is
  // the only reason to refuse it.
  PdfImage narrowMask = gray;
  narrowMask.width = 1;
  narrowMask.data = {0};
  struct Case {
    const char* name;
    int page;
    PdfImage image;
    std::optional<PdfImage> mask;
  };
  // The short image needs 2 x 2 x 3 = 12 bytes and has 3. The colour mask has the right size,
  // which leaves its colour space as the reason.
  const Case cases[] = {
      {"short samples", 0, Rgb(2, 2, {1, 2, 3}), std::nullopt},
      {"no size", 0, Rgb(0, 0, {}), std::nullopt},
      {"unknown page", 3, Rgb(1, 1, {1, 2, 3}), std::nullopt},
      {"mask of another size", 0, Rgb(2, 1, {1, 2, 3, 4, 5, 6}), narrowMask},
      {"colour mask", 0, Rgb(1, 1, {1, 2, 3}), Rgb(1, 1, {1, 2, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent mask becomes a null pointer, the same as passing no mask.
    EXPECT_TRUE(doc.AddImage(c.page, c.image, c.mask ? &*c.mask : nullptr).empty());
    EXPECT_FALSE(doc.error().empty());
  }
  // A correct image is still accepted after the refusals, so a failed AddImage does not spoil the
  // document.
  EXPECT_FALSE(doc.AddImage(0, gray).empty());
}

TEST(PdfWriterLinks, UriAndDestinations) {
  testsupport::TempFolder dir{"pdfwriter"};
  pdfl::PdfWriterDocument doc;
  doc.AddPage(200, 200);
  doc.AddPage(200, 200);
  const int uri = doc.AddLink(0, 10, 20, 110, 40);
  const int internal = doc.AddLink(0, 10, 50, 110, 70);
  // Link numbers run through the whole document: the first link of the second page gets 2. This
  // one never receives a target.
  const int bare = doc.AddLink(1, 0, 0, 5, 5);
  ASSERT_EQ(uri, 0);
  ASSERT_EQ(internal, 1);
  ASSERT_EQ(bare, 2);
  // Pages count from 0, so page 2 does not exist in this document of two pages.
  EXPECT_EQ(doc.AddLink(2, 0, 0, 1, 1), -1);
  EXPECT_TRUE(doc.SetLinkUri(uri, "https://example.org/a?b=c"));
  EXPECT_TRUE(doc.SetLinkDestination(internal, 1, 72, 700));
  EXPECT_FALSE(doc.SetLinkUri(9, "x"));
  // The refused call must leave the earlier destination alone; the /Dest checks below still expect
  // page 1 at 72, 700.
  EXPECT_FALSE(doc.SetLinkDestination(internal, 5, 0, 0));
  const auto pdf = dir / "links.pdf";
  ASSERT_TRUE(doc.Save(pdf.string())) << doc.error();

  testsupport::QpdfJson json(pdf);
  ASSERT_TRUE(json.ok());
  nlohmann::json page0 = json.Page(0), page1 = json.Page(1);
  auto annots = page0["/Annots"];
  ASSERT_EQ(annots.size(), 2u);
  auto a = json.Resolve(annots[0]);
  EXPECT_EQ(a["/Subtype"], "/Link");
  EXPECT_EQ(a["/Rect"], nlohmann::json::parse("[10, 20, 110, 40]"));
  EXPECT_EQ(a["/BS"]["/W"], 0);
  EXPECT_EQ(a["/A"]["/S"], "/URI");
  EXPECT_EQ(a["/A"]["/Type"], "/Action");
  // qpdf's JSON writes text strings with the prefix "u:".
  EXPECT_EQ(a["/A"]["/URI"], "u:https://example.org/a?b=c");
  auto b = json.Resolve(annots[1]);
  EXPECT_FALSE(b.contains("/A"));
  ASSERT_TRUE(b["/Dest"].is_array());
  // A destination names its page by object reference, so it is compared with the second page's
  // reference and not with a page number.
  EXPECT_EQ(b["/Dest"][0], json.PageRefs()[1]);
  EXPECT_EQ(b["/Dest"][1], "/XYZ");
  EXPECT_EQ(b["/Dest"][2], 72);
  EXPECT_EQ(b["/Dest"][3], 700);
  // A zoom of 0 in /XYZ means that the viewer keeps its current zoom.
  EXPECT_EQ(b["/Dest"][4], 0);
  EXPECT_FALSE(json.Resolve(page1["/Annots"][0]).contains("/Dest"));
}

TEST(PdfWriterClip, PathsIntersect) {
  testsupport::TempFolder dir{"pdfwriter"};
  pdfl::PdfWriterDocument doc;
  doc.AddPage(100, 100);
  pdfl::PdfClip clip;
  // The rectangles span x 0 to 60 and 40 to 100 over the full height, so they share only the strip
  // from 40 to 60.
  for (double x : {0.0, 40.0}) {
    pdfl::PdfContentBuilder rect;
    rect.MoveTo(x, 0);
    rect.LineTo(x + 60, 0);
    rect.LineTo(x + 60, 100);
    rect.LineTo(x, 100);
    rect.ClosePath();
    clip.AddPath(rect.str());
  }
  // An empty path adds nothing, so the count stays at two.
  clip.AddPath("");
  EXPECT_EQ(clip.size(), 2u);
  pdfl::PdfContentBuilder content;
  content.SaveState();
  // Applied inside the saved state, so that RestoreState lifts the clip again.
  clip.ApplyTo(content);
  content.SetFillRgb(1, 0, 0);
  // Fills the whole page, which leaves the clip as the only thing that can keep a pixel white.
  content.Raw("0 0 100 100 re\n");
  content.Paint(pdfl::kPaintFillNonZero);
  content.RestoreState();
  // W sets the clip by the nonzero rule and n ends the path without painting it.
  EXPECT_NE(content.str().find("W n\n"), std::string::npos);
  doc.SetPageContent(0, content.str());
  const auto pdf = dir / "clip.pdf";
  ASSERT_TRUE(doc.Save(pdf.string()));
  // Red only where both rectangles overlap (x 40..60).
  EXPECT_EQ(PixelAt(pdf, dir, 50, 50), (std::array<int, 3>{255, 0, 0}));
  // x 20 lies only in the first rectangle and x 80 only in the second; a union of the paths would
  // paint both red.
  EXPECT_EQ(PixelAt(pdf, dir, 20, 50), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(PixelAt(pdf, dir, 80, 50), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
