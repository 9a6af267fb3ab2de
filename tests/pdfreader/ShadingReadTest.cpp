// Shadings read from tiny PDFs: axial ramps along a page axis become
// one-pixel-high pictures, everything else one shape in the average colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pdfreader/ImageEncoding.h"
#include "tests/pdfreader/PathReadTestPdf.h"

namespace {

// Runs a page's content through ContentWalk and hands the shadings it meets to
// PDFDocument::ReadShading, without the rest of ReadPage. Walk prepares the document's domains and
// page box by hand, performs the walk and sorts the surviving objects into images and shapes. The
// tests then check size, matrix and colours against the shading's own numbers. Since the walk
// starts from the identity matrix, expected coordinates are plain PDF points in 16.16 fixed point.
class ShadingReaders : public pathread::Readers {
 public:
  explicit ShadingReaders(PDFDocument& doc) : Readers(doc), doc_(doc) {}
  void ReadShading(const pdfl::ShadingElement& element, const pdfl::ASFixedMatrix& matrix,
                   const PDFGraphicState& state, pdfl::ASFixed fill, pdfl::ASFixed stroke, PDFClipContainer* clip,
                   bool mayCover) override {
    doc_.ReadShading(element, matrix, &state, fill, stroke, clip, mayCover);
  }

 private:
  PDFDocument& doc_;
};

// The objects belong to the document's page domain, so the document passed to Walk must outlive
// this result.
struct Page {
  std::vector<PDFImage*> images;
  std::vector<PDFShape*> shapes;
};

// Opens a one-page PDF with the content and shading object 5 (named /Sh0)
// and walks it in page space.
Page Walk(PDFDocument& doc, const std::string& name, const std::string& content, const std::string& shading) {
  const std::string path =
      contenttest::OnePagePdf(name + ".pdf", content, "<< /Shading << /Sh0 5 0 R >> >>", {shading});
  Page out;
  EXPECT_TRUE(doc.Open(path));
  // The expectation above records a failure but does not leave the function, so the walk is
  // skipped here and the caller gets empty lists.
  if (!doc.pdDoc) return out;
  doc.pageDomain.Clear();
  doc.clipDomain.Clear();
  // Stands in for the setup that ReadPage would do: 612 x 792 points at 20 units each, with a
  // scale of 1. The box in the next line is the same page in fixed-point PDF coordinates, with the
  // top at 792.
  doc.pageDomain.SetPageBox(1.0, IntRect{0, 0, 12240, 15840}, 12240, 15840);
  doc.pageBox = {0, 792 * pdfl::kFixedOne, 612 * pdfl::kFixedOne, 0};
  std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*doc.pdDoc, 0);
  std::unique_ptr<pdfl::Content> c = page->AcquireContent();
  ShadingReaders readers(doc);
  PDFColorConverter colors(&doc.colorTransforms);
  ContentWalkOptions options;
  options.colors = &colors;
  ContentWalk walk(readers, options);
  walk.WalkContent(*c, pdfl::ASFixedMatrix::Identity(), pdfl::kFixedOne, pdfl::kFixedOne, nullptr, true, 1);
  for (int32_t i = 0; i < doc.pageDomain.GetCount(); ++i) {
    PDFObject* o = doc.pageDomain.GetObjectAt(i);
    // Removed objects can remain in the list and must not count as output.
    if (o == nullptr || o->removed) continue;
    if (o->GetType() == PDFOBJ_IMAGE) out.images.push_back(static_cast<PDFImage*>(o));
    if (o->GetType() == PDFOBJ_SHAPE) out.shapes.push_back(static_cast<PDFShape*>(o));
  }
  return out;
}

// Builds an axial shading that runs from red to blue unless another function is given. The
// coordinates are inserted unchecked, so a test can pass a malformed list, and the extra text goes
// in as further dictionary entries.
std::string Axial(const std::string& coords, const std::string& extra = "",
                  const std::string& function = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>") {
  return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + coords + "] /Function " + function + " " + extra +
         " >>";
}

constexpr pdfl::ASFixed kPt = pdfl::kFixedOne;
// Sets a clip of 300 x 100 points without painting it, then fills it with the shading. The clip
// supplies the extent that the shading itself lacks.
constexpr const char* kClipped = "q 0 0 300 100 re W n /Sh0 sh Q";

imaging::Image Pixels(const PDFImage& image) {
  // The decoded result is dereferenced unchecked, so this is only for images whose data is present
  // and decodes.
  return *DecodeImageData(image.GetData()->kind, image.GetData()->encoded);
}

TEST(ShadingReadTest, HorizontalRampIsAStretchedStrip) {
  PDFDocument doc;
  Page p = Walk(doc, "horizontal", kClipped, Axial("50 0 250 0"));
  ASSERT_EQ(p.images.size(), 1u);
  EXPECT_TRUE(p.shapes.empty());
  const PDFImage& strip = *p.images[0];
  EXPECT_EQ(strip.GetData()->width, 256);
  EXPECT_EQ(strip.GetData()->height, 1);
  // The axis from 50 to 250 gives a width of 200 and an offset of 50, and the clip gives the
  // height of 100. Without Extend the strip does not fill the clip's full width of 300.
  EXPECT_EQ(strip.matrix.a, 200 * kPt);
  EXPECT_EQ(strip.matrix.d, 100 * kPt);
  EXPECT_EQ(strip.matrix.h, 50 * kPt);
  EXPECT_EQ(strip.matrix.v, 0);
  EXPECT_TRUE(strip.interpolate);
  // The strip keeps its clip, although its own rectangle already lies inside it.
  EXPECT_NE(strip.GetClipContainer(), nullptr);
  const imaging::Image px = Pixels(strip);
  EXPECT_EQ(px.GetPixelColor(0, 0), (imaging::Rgb{255, 0, 0}));
  EXPECT_EQ(px.GetPixelColor(255, 0), (imaging::Rgb{0, 0, 255}));
}

TEST(ShadingReadTest, ExtendedEndAddsWholeBlocksOfTheEndColour) {
  PDFDocument doc;
  // The clip reaches 128 units beyond the end of a 256-unit axis.
  Page p = Walk(doc, "extended", "q 0 0 384 100 re W n /Sh0 sh Q", Axial("0 0 256 0", "/Extend [true true]"));
  ASSERT_EQ(p.images.size(), 1u);
  const imaging::Image px = Pixels(*p.images[0]);
  // The 256 samples cover 256 units, one each. The clip needs 128 more, but 136 are added, so the
  // strip ends beyond the clip instead of exactly on it.
  ASSERT_EQ(px.GetWidth(), 256 + 136);
  EXPECT_EQ(px.GetPixelColor(0, 0), (imaging::Rgb{255, 0, 0})) << "nothing added before: the clip starts at the axis";
  EXPECT_EQ(px.GetPixelColor(300, 0), (imaging::Rgb{0, 0, 255}));
  EXPECT_EQ(px.GetPixelColor(391, 0), (imaging::Rgb{0, 0, 255}));
  // The matrix grows with the pixels, 256 + 136 = 392, which keeps one unit per pixel and leaves
  // the ramp undistorted.
  EXPECT_EQ(p.images[0]->matrix.a, 392 * kPt);
}

TEST(ShadingReadTest, SlantedAxesAndFlatRampsGiveOneShape) {
  struct Case {
    const char* name;
    std::string shading;
    int32_t images;
    int32_t colour;  // of the one shape; -1 when an image is expected
  } cases[] = {
      // Samples are truncated to 16.16 before the byte formula, so the
      // average of the red-to-blue ramp comes out at 126, not 127.
      {"45 degrees", Axial("0 0 100 100"), 0, 0x7E007E},
      {"1 over 1000 is horizontal", Axial("0 0 1000 1"), 1, -1},
      {"all samples equal",
       Axial("50 0 250 0", "", "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 1 0] /N 1 >>"), 0, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    // The expected values go into the file name to give each case a file of its own.
    Page p = Walk(doc, std::string("flat-") + std::to_string(c.images) + std::to_string(c.colour), kClipped,
                  c.shading);
    ASSERT_EQ(static_cast<int32_t>(p.images.size()), c.images);
    // The nearly level axis becomes an image, so there is no shape to examine.
    if (c.colour < 0) continue;
    ASSERT_EQ(p.shapes.size(), 1u);
    EXPECT_EQ(p.shapes[0]->fillColor, c.colour);
    IntRect box;
    ASSERT_TRUE(p.shapes[0]->GetSubpathBounds(p.shapes[0]->SegmentCount(), 0, &box, false));
    // The shape takes the outline of the clip, not of the axis: the slanted axis from (0, 0) to
    // (100, 100) would cover only a third of the width.
    EXPECT_EQ(box, (IntRect{0, 0, 300 * kPt, 100 * kPt})) << "the clip path's geometry";
  }
}

TEST(ShadingReadTest, RadialWithoutClipCoversBothCircles) {
  PDFDocument doc;
  // The content sets no clip, so the extent has to come from the two circles.
  Page p = Walk(doc, "radial", "/Sh0 sh",
                "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 200 150 50] /Function << /FunctionType "
                "2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >> >>");
  ASSERT_EQ(p.shapes.size(), 1u);
  EXPECT_TRUE(p.images.empty());
  IntRect box;
  ASSERT_TRUE(p.shapes[0]->GetSubpathBounds(p.shapes[0]->SegmentCount(), 0, &box, false));
  // The small circle reaches from 90 to 110 both ways, the large one from 150 to 250 across and
  // from 100 to 200 up. The box is the union of the two.
  EXPECT_EQ(box, (IntRect{90 * kPt, 90 * kPt, 250 * kPt, 200 * kPt}));
  EXPECT_EQ(p.shapes[0]->fillColor, 0x7E7E7E);  // as above: truncated samples
}

TEST(ShadingReadTest, DomainIsSampledAsGiven) {
  PDFDocument doc;
  Page p = Walk(doc, "domain", kClipped,
                Axial("50 0 250 0", "/Domain [0 10]",
                      "<< /FunctionType 2 /Domain [0 10] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"));
  ASSERT_EQ(p.images.size(), 1u);
  const imaging::Image px = Pixels(*p.images[0]);
  // At the domain's end of 10 the function yields 1 - 10 = -9 for red and 10 for blue. Held to the
  // range 0 to 1 these become 0 and 255.
  EXPECT_EQ(px.GetPixelColor(255, 0), (imaging::Rgb{0, 0, 255})) << "the ramp ends at the end of the domain";
}

TEST(ShadingReadTest, UnusableShadingsDrawNothing) {
  // The second entry has no colour space, and the third is of a type other than axial or radial.
  const std::string cases[] = {
      Axial("0 0 100"),  // three coordinates
      "<< /ShadingType 2 /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
      "<< /ShadingType 4 /ColorSpace /DeviceRGB >>",
  };
  int i = 0;
  for (const std::string& shading : cases) {
    SCOPED_TRACE(shading);
    PDFDocument doc;
    Page p = Walk(doc, "unusable" + std::to_string(i++), kClipped, shading);
    // Both lists must be empty, since an unusable shading must not fall back to a shape in some
    // average colour either.
    EXPECT_TRUE(p.images.empty());
    EXPECT_TRUE(p.shapes.empty());
  }
}

}  // namespace
