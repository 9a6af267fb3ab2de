// Page rasterisation: when a page becomes one picture behind its text, how
// pages are drawn into memory, the text-direction rule, and the page
// pictures written for the OCR plug-in.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObject.h"
#include "pdfreader/PDFDocument.h"
#include "platform/image/Image.h"
#include "tests/support/TestPdf.h"

namespace {

namespace fs = std::filesystem;

// Each test writes a small PDF assembled from strings into a temporary folder, opens it with
// PDFDocument and checks one stage of turning a page into pixels. ReadPage results are judged by
// the objects left in pageDomain, DrawPageToMemory by its packed DIB header and chosen pixels, and
// WritePagePictures by the PNG files it leaves on disk. Options such as outputType are set on the
// document after Open and before the call that reads them. Expected sizes follow from points times
// dpi over 72, less one pixel where the scale is truncated.
constexpr const char* kFolder = "quarnel-rasterize-tests";

// One page (612 x 792 points, Helvetica as F1, a two-colour 2 x 1 image as
// Im1) with the given content; pages > 1 repeat it.
std::string WritePdf(const std::string& name, const std::string& content, int pages = 1) {
  std::string kids;
  // Objects are numbered by their place in the list: catalog 1, page tree 2, content 3, so the
  // pages start at 4.
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  // These numbers must match the order of the push_back calls below. With one page, the page is
  // object 4, the font 5 and the image 6.
  const int font = 4 + pages, image = 5 + pages;
  for (int i = 0; i < pages; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                   std::to_string(font) + " 0 R >> /XObject << /Im1 " + std::to_string(image) +
                   " 0 R >> >> /Contents 3 0 R >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The explicit length is needed because the data starts with a zero byte: built from the pointer
  // alone the string would be empty. The six bytes are one black and one red RGB pixel.
  const std::string pixels = std::string("\x00\x00\x00\xFF\x00\x00", 6);
  objs.push_back("<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Length 6 >>\nstream\n" +
                 pixels + "\nendstream");
  return testsupport::WriteTempFile(kFolder, name, testsupport::BuildPdf(objs));
}

// count images of 4 x 4 points on a grid with gaps (so that none merge),
// then a line of text.
std::string ImagesAndText(int count) {
  std::string content;
  for (int i = 0; i < count; ++i) {
    // Fifty images go in a row at a pitch of 11 points, which leaves 7 points between neighbours.
    // Image 1499 lands at x = 20 + 49 * 11 = 559 and y = 40 + 29 * 11 = 359, so the grid stays on
    // the page and well below the text at 760.
    const int x = 20 + (i % 50) * 11, y = 40 + (i / 50) * 11;
    content += "q 4 0 0 4 " + std::to_string(x) + " " + std::to_string(y) + " cm /Im1 Do Q\n";
  }
  content += "BT /F1 12 Tf 72 760 Td (Hello) Tj ET\n";
  return content;
}

// Tally of the live objects on a page. The pointer is borrowed from the domain, so it must not be
// used once the document is gone or has read another page.
struct Counts {
  int images = 0;
  int shapes = 0;
  int text = 0;
  const PDFImage* first = nullptr;
};

Counts CountPage(const PDFObjectDomain& domain) {
  Counts c;
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* o = domain.GetObjectAt(i);
    // Objects taken off the page can stay in the list with their removed flag set, so a plain
    // GetCount would count too many.
    if (!o || o->removed) continue;
    if (o->GetType() == PDFOBJ_IMAGE) {
      if (!c.first) c.first = static_cast<const PDFImage*>(o);
      ++c.images;
    }
    if (o->GetType() == PDFOBJ_SHAPE) ++c.shapes;
    if (o->GetType() == PDFOBJ_TEXTRUN) ++c.text;
    // Text may sit inside nested domains, so the count recurses, but only the text total is
    // carried up. Images and shapes inside a nested domain are left out of the result.
    if (o->GetType() == PDFOBJ_DOMAIN) c.text += CountPage(static_cast<const PDFObjectDomain&>(*o)).text;
  }
  return c;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened before its shift, since a value of 0x80 or more shifted by 24 would
  // not fit a signed int. The caller has to make sure that four bytes exist at the offset.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(RasterizeTest, CrowdedPagesBecomeOnePictureBehindTheirText) {
  struct Case {
    const char* name;
    int images;
    int32_t outputType;
    bool useMediaBox;
    bool rasterised;
  };
  // The first two rows pin the threshold between 1499 and 1500 images. The last two show that the
  // media box option and output type 2 each prevent rasterising on a page that would otherwise
  // qualify.
  const Case cases[] = {
      {"1499 images", 1499, 7, false, false},
      {"1500 images", 1500, 7, false, true},
      {"1500 images, media box", 1500, 7, true, false},
      {"1500 images, output type 2", 1500, 2, false, false},
  };
  const std::string path1499 = WritePdf("images1499.pdf", ImagesAndText(1499));
  const std::string path1500 = WritePdf("images1500.pdf", ImagesAndText(1500));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(c.images == 1500 ? path1500 : path1499));
    doc.outputType = c.outputType;
    doc.useMediaBox = c.useMediaBox;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(doc.ReadPage(0, &w, &h));
    const Counts counts = CountPage(doc.pageDomain);
    // Text has to survive in every case, including the one where the images are replaced by a
    // picture.
    EXPECT_GT(counts.text, 0);
    if (c.rasterised) {
      ASSERT_EQ(counts.images, 1);
      const PDFImage* picture = counts.first;
      // No other sequence id can be lower than this one, so nothing on the page can be ordered
      // before the picture.
      EXPECT_EQ(picture->sequenceId, INT32_MIN);
      // This corner lies at the full page width and height as returned by ReadPage, so the picture
      // reaches the far edge of the page.
      EXPECT_EQ(picture->corners[2], (IntPoint{w, h}));
      EXPECT_TRUE(picture->interpolate);
      ASSERT_NE(picture->GetData(), nullptr);
      // 8.5 x 11 inches at 300 dpi, the scale truncated to 16.16 as the
      // drawing matrix holds it: a pixel short each way.
      EXPECT_EQ(picture->GetData()->width, 2549);
      EXPECT_EQ(picture->GetData()->height, 3299);
    } else if (c.outputType != 2) {
      // Without rasterising every image stays an object of its own, which relies on the gaps in
      // the grid. For output type 2 only the text is checked.
      EXPECT_EQ(counts.images, c.images);
    }
  }
}

TEST(RasterizeTest, RasterOutputDrawsAngledTextAndDropsWhitePictures) {
  // One grey box, horizontal text and text turned by 90 degrees.
  const std::string drawn = WritePdf("rasterout.pdf",
                                     "0.5 g 300 300 50 50 re f 0 g\n"
                                     "BT /F1 40 Tf 72 700 Td (Level) Tj ET\n"
                                     "BT /F1 40 Tf 0 1 -1 0 500 100 Tm (Turned) Tj ET\n");
  // White on white: the box is a real path in the content but leaves no visible mark when drawn.
  const std::string white = WritePdf("rasterwhite.pdf",
                                     "1 g 300 300 50 50 re f 0 g\nBT /F1 20 Tf 72 700 Td (Text) Tj ET\n");
  {
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(drawn));
    // Both settings must be in place before ReadPage, which decides during the read what goes into
    // the picture.
    doc.outputType = 3;
    doc.rasterForRasterOutput = true;
    ASSERT_TRUE(doc.ReadPage(0));
    Counts counts = CountPage(doc.pageDomain);
    ASSERT_EQ(counts.images, 1);
    EXPECT_EQ(counts.shapes, 0);
    // 612 points at 96 dpi are 816 pixels, and the truncated scale takes one off.
    EXPECT_EQ(counts.first->GetData()->width, 815);  // 96 dpi

    // The picture holds the turned text and not the horizontal text.
    auto page = doc.CreateStrippedPageDocument(0, true, true, false, true);
    ASSERT_TRUE(page);
    // At 72 dpi one pixel is one point, so the areas below can be given directly in page units.
    // The first argument makes the stripped copy the source instead of the opened file.
    std::vector<uint8_t> dib = doc.DrawPageToMemory(&*page, 0, nullptr, 72, false, true, 0);
    ASSERT_FALSE(dib.empty());
    auto image = imaging::Image::FromPackedDib(dib);
    ASSERT_TRUE(image);
    // Counts dark pixels in a rectangle measured from the top of the page. The image counts its
    // rows from the bottom, hence the flip of y. Testing red alone is enough because the page is
    // drawn in grey, and the limit of 200 takes in the half-grey box.
    auto inkIn = [&](int left, int top, int right, int bottom) {  // points, from the top
      int ink = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
          if (image->GetPixelColor(x, image->GetHeight() - 1 - y).red < 200) ++ink;
      return ink;
    };
    // The baseline at 700 is 792 - 700 = 92 points from the top, so these rows hold the letters
    // standing on it.
    EXPECT_EQ(inkIn(72, 60, 200, 92), 0);   // "Level"
    // The text starts 100 points above the bottom, which is row 692, and climbs from there. Its
    // letters extend to the left of x = 500, which gives the columns from 462.
    EXPECT_GT(inkIn(462, 500, 500, 692), 50);  // "Turned", running up from (500, 100)
    // The box spans 300 to 350 from the bottom, so rows 442 to 492 from the top. It fills 2500
    // pixels, and the bound of 1000 leaves room for differences at the edges.
    EXPECT_GT(inkIn(300, 442, 350, 492), 1000);  // the box
  }
  {
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(white));
    doc.outputType = 3;
    doc.rasterForRasterOutput = true;
    ASSERT_TRUE(doc.ReadPage(0));
    const Counts counts = CountPage(doc.pageDomain);
    // A picture that would come out blank is not added to the page, while the text objects stay.
    EXPECT_EQ(counts.images, 0);
    EXPECT_EQ(counts.shapes, 0);  // removed all the same
    EXPECT_GT(counts.text, 0);
  }
}

TEST(RasterizeTest, DrawPageToMemoryBuildsABottomUpDib) {
  // A black band across the top tenth of the page.
  const std::string path = WritePdf("band.pdf", "0 g 0 712 612 80 re f\n");
  PDFDocument doc;
  EXPECT_TRUE(doc.DrawPageToMemory(nullptr, 0, nullptr, 72, false, false, 0).empty());  // no document
  ASSERT_TRUE(doc.Open(path));
  EXPECT_TRUE(doc.DrawPageToMemory(nullptr, -1, nullptr, 72, false, false, 0).empty());
  EXPECT_TRUE(doc.DrawPageToMemory(nullptr, 1, nullptr, 72, false, false, 0).empty());
  // The last argument limits the number of pixels, not bytes: the page needs 612 * 792 = 484704.
  // One less is refused, the exact number passes, and the zero used in the other calls does not
  // act as a limit of no pixels.
  EXPECT_TRUE(doc.DrawPageToMemory(nullptr, 0, nullptr, 72, false, false, 612 * 792 - 1).empty());  // budget
  EXPECT_FALSE(doc.DrawPageToMemory(nullptr, 0, nullptr, 72, false, false, 612 * 792).empty());

  struct Case {
    const char* name;
    bool grey;
    // Applied on top of the page's own mapping. The quarter turn swaps width and height, which is
    // why its row expects 792 x 612.
    pdfl::ASFixedMatrix extra;
    uint32_t width, height, bits;
  };
  const Case cases[] = {
      {"colour", false, pdfl::ASFixedMatrix::Identity(), 612, 792, 24},
      {"grey", true, pdfl::ASFixedMatrix::Identity(), 612, 792, 8},
      {"quarter turn", false, {0, pdfl::kFixedOne, -pdfl::kFixedOne, 0, 0, 0}, 792, 612, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> dib = doc.DrawPageToMemory(nullptr, 0, &c.extra, 72, false, c.grey, 0);
    // Has to stop the test here if it fails, since the reads below index into the header without a
    // check.
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(Le32(dib, 0), 40u);
    EXPECT_EQ(Le32(dib, 4), c.width);
    EXPECT_EQ(Le32(dib, 8), c.height);
    EXPECT_EQ(dib[14], c.bits);
    // Resolution in pixels per metre: 72 / 0.0254 is 2834.6, cut to a whole number.
    EXPECT_EQ(Le32(dib, 24), 2834u);
    // DIB rows are padded to a multiple of four bytes. For the colour case 612 * 24 = 14688 bits
    // are 459 full words, so 1836 bytes.
    const uint32_t stride = ((c.width * c.bits + 31) / 32) * 4;
    EXPECT_EQ(Le32(dib, 20), stride * c.height);
    // An 8-bit DIB has a palette of 256 entries of four bytes between header and rows. The exact
    // comparison also fixes the two bytes after the last row: 40 + 1836 * 792 + 2 = 1454154 for
    // the colour case.
    EXPECT_EQ(dib.size(), 40 + (c.bits == 8 ? 1024u : 0u) + stride * c.height + 2);
    auto image = imaging::Image::FromPackedDib(dib);
    ASSERT_TRUE(image);
    if (c.width == 612) {
      // DIB rows run bottom-up: the band is in the last rows.
      EXPECT_EQ(image->GetPixelColor(300, c.height - 10).red, 0);
      EXPECT_EQ(image->GetPixelColor(300, 10).red, 255);
    } else {
      // Turned a quarter to the left: the band runs down the left side.
      EXPECT_EQ(image->GetPixelColor(10, 300).red, 0);
      EXPECT_EQ(image->GetPixelColor(c.width - 10, 300).red, 255);
    }
  }
  // One axis is tilted while the other stays put, so the page would become a parallelogram. That
  // is refused with an empty result, unlike the quarter turn above.
  const pdfl::ASFixedMatrix skew{pdfl::kFixedOne, pdfl::kFixedOne / 2, 0, pdfl::kFixedOne, 0, 0};
  EXPECT_TRUE(doc.DrawPageToMemory(nullptr, 0, &skew, 72, false, false, 0).empty());
}

TEST(RasterizeTest, StrippedPagesLeaveOutTheKindsAsked) {
  // A grey box (path), the two-colour image, and a Type 3 glyph that paints
  // a square with a path of its own: the glyph counts as text.
  const std::string glyph = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
  const std::string content =
      "0.5 g 50 600 100 100 re f 0 g q 100 0 0 100 250 600 cm /Im1 Do Q BT /T3 100 Tf 450 600 Td (A) Tj ET";
  // The list order sets the object numbers that the references use: page 3, content 4, font 5,
  // glyph 6 and image 7.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> "
      "/XObject << /Im1 7 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /sq 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq] >> /FirstChar 65 "
      "/LastChar 65 /Widths [1000] >>",
      "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Length 6 >>\nstream\n" + std::string("\x00\x00\x00\xFF\x00\x00", 6) + "\nendstream"};
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(testsupport::WriteTempFile(kFolder, "kinds.pdf", testsupport::BuildPdf(objs))));
  struct Case {
    const char* name;
    bool paths, images, text;
  };
  const Case cases[] = {{"everything", true, true, true},
                        {"no paths", false, true, true},
                        {"no images", true, false, true},
                        {"no text", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = doc.CreateStrippedPageDocument(0, c.paths, c.images, c.text, false);
    ASSERT_TRUE(page);
    // The glyph's 1000 units times the font matrix 0.001 and the size 100 make a square of 100
    // points, as large as the other two objects. All three stand between y = 600 and 700, so one
    // row can test them together.
    std::vector<uint8_t> dib = doc.DrawPageToMemory(&*page, 0, nullptr, 72, false, true, 0);
    auto image = imaging::Image::FromPackedDib(dib);
    ASSERT_TRUE(image);
    // Centres of the three objects, 50 points into each (DIB rows from the bottom).
    auto inked = [&](int x) { return image->GetPixelColor(x, 650).red < 200; };
    // Each kind must show exactly when it was asked for. With paths left out the glyph still has
    // to appear, although it is painted by a path operator.
    EXPECT_EQ(inked(100), c.paths);
    EXPECT_EQ(inked(275), c.images);  // the image's black half
    EXPECT_EQ(inked(500), c.text);
  }
  // The file has one page, so index 1 is out of range and yields no document.
  EXPECT_FALSE(doc.CreateStrippedPageDocument(1, true, true, true, false));
}

TEST(RasterizeTest, TextRunDirection) {
  struct Case {
    const char* name;
    pdfl::FloatMatrix m;
    TextRunDirection direction;
  };
  // 0.01 radian is a little under 0.6 degrees, a tilt that must still count as horizontal in both
  // directions.
  const double s = std::sin(0.01), k = std::cos(0.01);
  const Case cases[] = {
      {"upright", {12, 0, 0, 12, 5, 5}, TextRunDirection::kHorizontal},
      {"upside down", {-12, 0, 0, -12, 0, 0}, TextRunDirection::kAngled},
      {"slightly turned", {k, s, -s, k, 0, 0}, TextRunDirection::kHorizontal},
      {"slightly turned back", {k, -s, s, k, 0, 0}, TextRunDirection::kHorizontal},
      {"quarter turn", {0, 1, -1, 0, 0, 0}, TextRunDirection::kAngled},
      {"45 degrees", {1, 1, -1, 1, 0, 0}, TextRunDirection::kAngled},
      {"sheared", {1, 0, 0.5, 1, 0, 0}, TextRunDirection::kSheared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The upside-down row has no off-diagonal part at all, so the sign of the first entry must
    // matter too. The sheared row keeps a level baseline and leans only its upright axis.
    EXPECT_EQ(ClassifyTextRunMatrix(c.m), c.direction);
  }
}

struct ProgressLog {
  std::vector<std::pair<int32_t, int32_t>> calls;
  // Index of the call to be answered with false, counted from zero. The default matches no call,
  // so nothing is cancelled.
  int32_t cancelAt = -1;
};
bool LogProgress(void* user, int32_t done, int32_t total, int32_t /*ocr*/) {
  auto* log = static_cast<ProgressLog*>(user);
  log->calls.emplace_back(done, total);
  // The call is recorded first, so the size minus one is its own index. Returning false asks the
  // writer to stop.
  return static_cast<int32_t>(log->calls.size()) - 1 != log->cancelAt;
}

TEST(RasterizeTest, PagePicturesAreNamedAfterTheFileAndReduced) {
  const std::string bilevel = WritePdf("pictures.pdf", "0 g 72 72 200 200 re f\n", 3);
  const std::string colour = WritePdf("colour.pdf", "1 0 0 rg 72 72 200 200 re f\n");
  const fs::path out = fs::temp_directory_path() / kFolder / "pictures";
  // Pictures left by an earlier run would satisfy the existence checks below even if nothing were
  // written now.
  fs::remove_all(out);
  fs::create_directories(out);

  PDFDocument doc;
  ASSERT_TRUE(doc.Open(bilevel));
  // Smoothing would put grey pixels along the edges of the square. Without it the page is pure
  // black and white, as the one-bit picture expected below requires.
  doc.smoothRendering = false;
  ProgressLog log;
  doc.progressCallback = LogProgress;
  doc.progressUser = &log;
  std::u16string first;
  // Index -1 asks for all pages, and the string receives the path of the first picture written.
  ASSERT_TRUE(doc.WritePagePictures(&first, -1, Utf8ToUtf16(out.string()), 0));
  EXPECT_EQ(Utf16ToUtf8(first), (out / "pictures_0001.png").string());
  for (const char* name : {"pictures_0001.png", "pictures_0002.png", "pictures_0003.png"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  // Progress starts with 0 of 3 before any page is done and ends with 3 of 3, so three pages make
  // four calls.
  EXPECT_EQ(log.calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return imaging::Image::Decode(bytes, imaging::Format::kPng);
  };
  auto page = read(out / "pictures_0002.png");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetBpp(), 1);
  EXPECT_EQ(page->GetWidth(), 2549);
  EXPECT_EQ(page->GetXDpi(), 300);

  // One page only, and a cancel at the first report.
  ASSERT_TRUE(doc.WritePagePictures(&first, 1, Utf8ToUtf16(out.string()), 0));
  // Page indexes count from zero but file names from one, so index 1 gives number 0002.
  EXPECT_EQ(Utf16ToUtf8(first), (out / "pictures_0002.png").string());
  // Clearing the log makes the next call number zero again. The document still holds a valid
  // pointer, because only the contents of the object change.
  log = {};
  log.cancelAt = 0;
  EXPECT_FALSE(doc.WritePagePictures(&first, -1, Utf8ToUtf16(out.string()), 0));

  PDFDocument colourDoc;
  ASSERT_TRUE(colourDoc.Open(colour));
  ASSERT_TRUE(colourDoc.WritePagePictures(&first, 0, Utf8ToUtf16(out.string()), 0));
  auto coloured = read(out / "colour_0001.png");
  ASSERT_TRUE(coloured);
  // Red cannot be kept in a one-bit picture, so this page stays in full colour.
  EXPECT_EQ(coloured->GetBpp(), 24);
  // The page's top is the picture's top: the square sits low on the page.
  EXPECT_EQ(coloured->GetPixelColor(300, 300).red, 255);
  EXPECT_EQ(coloured->GetPixelColor(300, 300).green, 0);

  PDFDocument closed;
  EXPECT_FALSE(closed.WritePagePictures(&first, -1, Utf8ToUtf16(out.string()), 0));
}

TEST(RasterizeTest, LargePagesRecordAResolutionThatFitsTwentyTwoInches) {
  // 30 x 10 inches: drawn at 300 dpi would pass the pixel limit; at 200 dpi it
  // is 5999 pixels wide (the scale truncated to 16.16), recorded as 5999 / 22 dpi.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2160 720] /Contents 4 0 R >>",
                                   "<< /Length 20 >>\nstream\n0 g 0 0 100 100 re f\nendstream"};
  const std::string path = testsupport::WriteTempFile(kFolder, "wide.pdf", testsupport::BuildPdf(objs));
  const fs::path out = fs::temp_directory_path() / kFolder / "wide";
  // The output folder is made here, before the picture is written into it.
  fs::create_directories(out);
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(path));
  std::u16string first;
  ASSERT_TRUE(doc.WritePagePictures(&first, 0, Utf8ToUtf16(out.string()), 0));
  std::ifstream in(out / "wide_0001.png", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = imaging::Image::Decode(bytes, imaging::Format::kPng);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 5999);
  // The division is between integers: 5999 / 22 gives 272, although the page was drawn at 200 dpi.
  EXPECT_EQ(image->GetXDpi(), 5999 / 22);
}

}  // namespace
