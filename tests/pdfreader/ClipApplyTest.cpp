// The clipping pass on pages built in twips: images cropped or turned into
// picture-filled shapes, shapes cut or recoloured, text runs outside their
// clip removed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/PDFDocument.h"

namespace {

// 1.0 in fixed point. The matrix built from it only turns y into 1000 - y; it holds no factor for
// the 20 twips in a point.
constexpr pdfl::ASFixed kOne = pdfl::kFixedOne;
// Page space (points, y up) to twips with y down on a 1000-point page.
const pdfl::ASFixedMatrix kToTwips{kOne, 0, 0, -kOne, 0, 1000 * kOne};

// Takes the six entries in PDF order, in points, and converts them to fixed point.
pdfl::ASFixedMatrix Points(double a, double b, double c, double d, double e, double f) {
  return {pdfl::FloatToFixed(a), pdfl::FloatToFixed(b), pdfl::FloatToFixed(c), pdfl::FloatToFixed(d),
          pdfl::FloatToFixed(e), pdfl::FloatToFixed(f)};
}

// Columns of a w x h picture tell their index in the red channel.
imaging::Image Columns(int32_t w, int32_t h) {
  // The index is stored in eight bits, so columns are distinct up to a width of 256; the widest
  // picture here has 100.
  imaging::Image img = *imaging::Image::Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.SetPixelColor(x, y, {static_cast<uint8_t>(x), 0, 0});
  return img;
}

// An upright picture covering the twips box (l, t, r, b).
PDFImage* AddImage(PDFDocument& doc, const imaging::Image& pixels, int32_t l, int32_t t, int32_t r, int32_t b,
                   int32_t seq = 1) {
  auto data = std::make_unique<PDF_IMAGE_DATA>();
  data->width = pixels.GetWidth();
  data->height = pixels.GetHeight();
  // PNG is lossless, so the column numbers in the red channel can be compared exactly after
  // decoding.
  data->kind = kImageKindPng;
  data->encoded = *EncodeImage(kImageKindPng, pixels);
  data->serial = seq;
  data->cosObjectNumber = 100 + seq;
  // The document takes over the data, and the image below refers to the registered object through
  // a plain pointer. Tests compare that pointer to see whether the pixels were replaced.
  PDF_IMAGE_DATA* registered = doc.RegisterImageData(std::move(data));
  auto image = std::make_unique<PDFImage>();
  // Maps the unit square to the box, with y still pointing up. For the box (2000, 2000, 3000,
  // 3000) the size is 50 x 50 points and the lower left corner is (100, 850), since 1000 - 3000 /
  // 20 = 850.
  image->SetMatrix(Points((r - l) / 20.0, 0, 0, (b - t) / 20.0, l / 20.0, 1000 - b / 20.0));
  image->SetData(registered);
  image->sequenceId = seq;
  // Must come after SetMatrix: it carries the placement into twips with y down, where it can be
  // compared with the clips.
  image->Transform(&kToTwips, 1.0);
  // Taken before the page receives the object, so that the test can still reach the image
  // afterwards.
  PDFImage* raw = image.get();
  EXPECT_TRUE(doc.pageDomain.AddObject(image));
  return raw;
}

// A closed polygon through the twips points, filled.
std::unique_ptr<PDFShape> Polygon(const std::vector<IntPoint>& points, int32_t color = 0) {
  // The list must hold at least one point, because the first is read unconditionally. Coordinates
  // are already twips, which is why Transform gets no matrix further down.
  auto s = std::make_unique<PDFShape>();
  s->paintOp = kPaintFillNonZero;
  s->fillColor = color;
  tPathSegment start;
  start.type = kSegMoveTo;
  start.pointCount = 1;
  start.twipsPoints[0] = points[0];
  s->AddSegment(start, true);
  for (size_t i = 1; i < points.size(); ++i) s->AddLineTo(true, points[i].x, points[i].y);
  // The closing segment supplies the edge back to the start, so a rectangle is one move, three
  // lines and a close.
  tPathSegment close;
  close.type = kSegClosePath;
  s->AddSegment(close, true);
  s->Transform(nullptr, 1.0);
  // Bounds are computed last, once the path is complete and transformed.
  s->RecomputeBounds();
  return s;
}
std::unique_ptr<PDFShape> Rect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t color = 0) {
  // The corners run clockwise on the page, starting at the upper left.
  return Polygon({{l, t}, {r, t}, {r, b}, {l, b}}, color);
}
// An octagon inscribed in the box: a clip path that is no rectangle.
std::unique_ptr<PDFShape> Octagon(int32_t l, int32_t t, int32_t r, int32_t b) {
  // Cuts a third off both ends of a side. For 2500 to 3500 the step is 333, giving corners at 2833
  // and 3167. The path still touches all four sides, so its bounds equal the box, which the tests
  // rely on.
  const int32_t dx = (r - l) / 3, dy = (b - t) / 3;
  return Polygon({{l + dx, t}, {r - dx, t}, {r, t + dy}, {r, b - dy}, {r - dx, b}, {l + dx, b}, {l, b - dy}, {l, t + dy}});
}

std::unique_ptr<PDFTextRun> TextRun(int32_t l, int32_t t, int32_t r, int32_t b, const std::u16string& text = u"abc") {
  auto run = std::make_unique<PDFTextRun>();
  run->text = text;
  // Corners start at the lower left and go round by the lower right; y points down, so b is the
  // larger value.
  run->corners = {IntPoint{l, b}, IntPoint{r, b}, IntPoint{r, t}, IntPoint{l, t}};
  run->RecomputeBounds();
  return run;
}

// A registered clip holding the given children.
PDFClipContainer* AddClip(PDFDocument& doc, std::vector<std::unique_ptr<PDFObject>> children) {
  // The clip is stored in the document's clip domain, not on the page, so Present does not count
  // it. Objects refer to it by plain pointer, and several may share one clip.
  auto c = std::make_unique<PDFClipContainer>(&doc);
  for (auto& child : children) EXPECT_TRUE(c->AddObject(child));
  PDFClipContainer* raw = c.get();
  EXPECT_TRUE(doc.clipDomain.AddObject(c));
  return raw;
}
template <class... T>
std::vector<std::unique_ptr<PDFObject>> Children(std::unique_ptr<T>... objects) {
  // An initializer list would copy its elements, which unique_ptr forbids, so the pointers are
  // moved in one by one, in argument order.
  std::vector<std::unique_ptr<PDFObject>> v;
  (v.push_back(std::move(objects)), ...);
  return v;
}

// Wraps the run in a domain of its own, the form in which these tests put text into a clip; path
// clips are added as bare shapes.
std::unique_ptr<PDFObjectDomain> TextClip(std::unique_ptr<PDFTextRun> run) {
  auto d = std::make_unique<PDFObjectDomain>();
  d->AddObject(run);
  return d;
}

// Skips both empty slots and objects merely marked as removed. The result keeps page order and its
// pointers stay owned by the page.
std::vector<PDFObject*> Present(PDFObjectDomain& page) {
  std::vector<PDFObject*> out;
  for (auto& o : page.objects)
    if (o && !o->removed) out.push_back(o.get());
  return out;
}

TEST(ClipApplyTest, ImagesOutsideInsideAndUnderText) {
  {
    // The boxes lie apart in both directions: the image ends at 3000 and the clip starts at 5000.
    PDFDocument doc;
    PDFImage* image = AddImage(doc, Columns(10, 10), 2000, 2000, 3000, 3000);
    image->SetClipContainer(AddClip(doc, Children(Rect(5000, 5000, 6000, 6000))));
    doc.ApplyClipPaths();
    EXPECT_TRUE(Present(doc.pageDomain).empty()) << "an image wholly outside its clip is removed";
  }
  {
    PDFDocument doc;
    PDFImage* image = AddImage(doc, Columns(10, 10), 2000, 2000, 3000, 3000);
    // Remembered before the pass, so that an unchanged pointer shows the picture was neither
    // cropped nor encoded again.
    PDF_IMAGE_DATA* data = image->GetData();
    image->SetClipContainer(AddClip(doc, Children(Rect(1000, 1000, 4000, 4000))));
    doc.ApplyClipPaths();
    ASSERT_EQ(Present(doc.pageDomain).size(), 1u);
    EXPECT_EQ(image->GetData(), data) << "wholly inside: same pixels";
    EXPECT_EQ(image->GetClipContainer(), nullptr);
    EXPECT_EQ(GetQuadBounds(image->corners), (IntRect{2000, 2000, 3000, 3000}));
  }
  {
    PDFDocument doc;
    PDFImage* image = AddImage(doc, Columns(10, 10), 2000, 2000, 3000, 3000);
    // The text lies within the image, so it is the kind of clip that removes the image here, not a
    // missing overlap.
    image->SetClipContainer(AddClip(doc, Children(TextClip(TextRun(2100, 2100, 2900, 2400)))));
    doc.ApplyClipPaths();
    EXPECT_TRUE(Present(doc.pageDomain).empty()) << "an image seen through text is removed";
  }
}

TEST(ClipApplyTest, RectangularClipCropsThePixelWindow) {
  // The picture is 1000 twips wide and the cut lies 250 twips in. With 100 pixels of 10 twips the
  // cut falls on pixel 25, leaving 75. With 10 pixels of 100 twips it falls at 2.5, so the grid is
  // doubled: pixel 5 of 20 is on the cut, 15 remain, and the first of them shows source column 5 /
  // 2 = 2.
  struct Case {
    const char* name;
    int32_t pixels;
    int32_t keptColumns;
    uint8_t firstColumn;  // source column index of the first kept column
  } cases[] = {
      // The grid edge falls on the cut: no enlargement.
      {"100 px cut at 25%", 100, 75, 25},
      // Pixel 2 of 10 lies 50 twips off the cut; of 20 pixels, 5 is on it.
      {"10 px cut at 25%", 10, 15, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    // The clip used below reaches past the top, right and bottom of this box, so the left edge is
    // the only one cut.
    PDFImage* image = AddImage(doc, Columns(c.pixels, 4), 2000, 2000, 3000, 2400);
    // A clip from 25% of the width to beyond the right edge.
    image->SetClipContainer(AddClip(doc, Children(Rect(2250, 1000, 4000, 4000))));
    doc.ApplyClipPaths();
    ASSERT_EQ(Present(doc.pageDomain).size(), 1u);
    ASSERT_EQ(Present(doc.pageDomain)[0], image) << "a rectangular cut keeps a picture";
    // The crop is compressed when the layout ends; until then its pixels
    // read as that compression will give them back.
    const imaging::Image kept = *doc.ImagePixels(*image->GetData());
    EXPECT_EQ(kept.GetWidth(), c.keptColumns);
    EXPECT_EQ(kept.GetPixelColor(0, 0).red, c.firstColumn);
    EXPECT_EQ(GetQuadBounds(image->corners), (IntRect{2250, 2000, 3000, 2400})) << "corners clamped to the clip";
    // Ends the pending state. The same two checks are then made on the decoded bytes, so what is
    // stored must agree with what was readable before.
    doc.EncodePendingImages();
    ASSERT_FALSE(image->GetData()->pending);
    const imaging::Image written = *DecodeImageData(image->GetData()->kind, image->GetData()->encoded);
    EXPECT_EQ(written.GetWidth(), c.keptColumns);
    EXPECT_EQ(written.GetPixelColor(0, 0).red, c.firstColumn);
  }
}

TEST(ClipApplyTest, NonRectangularClipMakesAPictureFilledShape) {
  PDFDocument doc;
  // Forty pixels over 2000 twips are 50 twips each. The octagon's box is 1000 twips wide and
  // starts 500 twips in, on a pixel edge, so the crop is 20 pixels wide. Sequence number 7 shows
  // whether the new shape takes the image's place in the order.
  PDFImage* image = AddImage(doc, Columns(40, 40), 2000, 2000, 4000, 4000, 7);
  PDF_IMAGE_DATA* data = image->GetData();
  image->SetClipContainer(AddClip(doc, Children(Octagon(2500, 2500, 3500, 3500))));
  doc.ApplyClipPaths();
  const std::vector<PDFObject*> present = Present(doc.pageDomain);
  ASSERT_EQ(present.size(), 1u);
  // The cast below is valid only for a shape, so a wrong type has to end the test here.
  ASSERT_EQ(present[0]->GetType(), PDFOBJ_SHAPE);
  const auto& shape = static_cast<const PDFShape&>(*present[0]);
  ASSERT_NE(shape.fillPattern, nullptr);
  EXPECT_NE(shape.fillPattern, data) << "filled with the cropped picture";
  EXPECT_EQ(shape.fillPattern->width, 20);
  EXPECT_EQ(shape.sequenceId, 7);
  EXPECT_EQ(shape.GetClipContainer(), nullptr);
  EXPECT_EQ(shape.bounds, (IntRect{2500, 2500, 3500, 3500}));
}

TEST(ClipApplyTest, ShapesInsideAroundAndUnderText) {
  {
    PDFDocument doc;
    std::unique_ptr<PDFShape> s = Rect(2000, 2000, 3000, 3000, 0x0000FF);
    PDFShape* shape = s.get();
    doc.pageDomain.AddObject(s);
    shape->SetClipContainer(AddClip(doc, Children(Rect(1000, 1000, 4000, 4000))));
    doc.ApplyClipPaths();
    ASSERT_EQ(Present(doc.pageDomain).size(), 1u);
    EXPECT_EQ(Present(doc.pageDomain)[0], shape) << "inside a rectangular clip: only the clip goes";
    EXPECT_EQ(shape->GetClipContainer(), nullptr);
    EXPECT_EQ(shape->bounds, (IntRect{2000, 2000, 3000, 3000}));
  }
  {
    PDFDocument doc;
    // The colour and the sequence number set here must turn up in the shape that replaces this
    // one, while its outline comes from the clip.
    std::unique_ptr<PDFShape> s = Rect(2000, 2000, 4000, 4000, 0x00FF00);
    s->sequenceId = 9;
    PDFShape* shape = s.get();
    doc.pageDomain.AddObject(s);
    shape->SetClipContainer(AddClip(doc, Children(Octagon(2500, 2500, 3500, 3500))));
    doc.ApplyClipPaths();
    const std::vector<PDFObject*> present = Present(doc.pageDomain);
    ASSERT_EQ(present.size(), 1u);
    const auto& visible = static_cast<const PDFShape&>(*present[0]);
    EXPECT_NE(&visible, shape) << "the rectangle is replaced by the clip path";
    EXPECT_EQ(visible.fillColor, 0x00FF00);
    EXPECT_EQ(visible.sequenceId, 9);
    EXPECT_EQ(visible.bounds, (IntRect{2500, 2500, 3500, 3500}));
  }
  {
    PDFDocument doc;
    std::unique_ptr<PDFShape> s = Rect(2000, 2000, 4000, 4000, 0xFF0000);
    PDFShape* shape = s.get();
    doc.pageDomain.AddObject(s);
    // The rectangle covers the whole text box, so the run survives with its text intact and takes
    // over the rectangle's fill colour.
    shape->SetClipContainer(AddClip(doc, Children(TextClip(TextRun(2100, 2100, 3900, 2500, u"Title")))));
    doc.ApplyClipPaths();
    const std::vector<PDFObject*> present = Present(doc.pageDomain);
    ASSERT_EQ(present.size(), 1u);
    ASSERT_EQ(present[0]->GetType(), PDFOBJ_TEXTRUN) << "a filled rectangle seen through text is that text";
    const auto& text = static_cast<const PDFTextRun&>(*present[0]);
    EXPECT_EQ(text.text, u"Title");
    EXPECT_EQ(text.attributes.textColor, 0xFF0000);
  }
}

TEST(ClipApplyTest, TextRunsAndEmptyClips) {
  PDFDocument doc;
  std::unique_ptr<PDFTextRun> a = TextRun(2000, 2000, 2500, 2200);
  std::unique_ptr<PDFTextRun> b = TextRun(6000, 2000, 6500, 2200);
  std::unique_ptr<PDFTextRun> c = TextRun(2000, 3000, 2500, 3200);
  std::unique_ptr<PDFTextRun> d = TextRun(2000, 4000, 2500, 4200);
  PDFTextRun *pa = a.get(), *pb = b.get(), *pc = c.get(), *pd = d.get();
  // Goes through addresses because the owning pointers cannot be copied into the list. Adding
  // gives the runs to the page, hence the plain pointers taken just before.
  for (auto* r : {&a, &b, &c, &d}) doc.pageDomain.AddObject(*r);
  // The right edge at 2300 runs through the first run, which spans 2000 to 2500. Its text must
  // still be "abc" afterwards: runs are kept or removed whole, not cut at the clip.
  PDFClipContainer* clip = AddClip(doc, Children(Rect(1000, 1000, 2300, 5000)));
  pa->SetClipContainer(clip);  // overlaps the clip: kept whole
  pb->SetClipContainer(clip);  // misses it: removed
  PDFClipContainer* nothingLeft = AddClip(doc, {});
  // This flag is the sole difference between the two childless clips. With it set nothing is
  // visible and the run goes; without it the run stays and just loses its clip.
  nothingLeft->emptyClip = 1;
  pc->SetClipContainer(nothingLeft);
  PDFClipContainer* emptied = AddClip(doc, {});
  pd->SetClipContainer(emptied);
  doc.ApplyClipPaths();

  const std::vector<PDFObject*> present = Present(doc.pageDomain);
  // The survivors keep their page order, the first run before the fourth.
  ASSERT_EQ(present.size(), 2u);
  EXPECT_EQ(present[0], pa);
  EXPECT_EQ(pa->text, u"abc");
  EXPECT_EQ(present[1], pd) << "a clip emptied for other reasons keeps the object";
  EXPECT_EQ(pd->GetClipContainer(), nullptr);
}

TEST(ClipApplyTest, OffWithoutTheOption) {
  PDFDocument doc;
  // The image and clip boxes are those of the case above in which the image is removed. With the
  // option off the pass must leave the image in place and its clip pointer set.
  doc.clipImages = false;
  PDFImage* image = AddImage(doc, Columns(10, 10), 2000, 2000, 3000, 3000);
  PDFClipContainer* clip = AddClip(doc, Children(Rect(5000, 5000, 6000, 6000)));
  image->SetClipContainer(clip);
  doc.ApplyClipPaths();
  EXPECT_FALSE(image->removed);
  EXPECT_EQ(image->GetClipContainer(), clip);
}

}  // namespace
