/*
 * Exercises the classification and clean-up passes of a page domain on small pages built in
 * memory, without any PDF. Each test fills a fresh Page through Run, Image, Rect and Line, calls a
 * domain method and compares what is left, through Live() or the fields the method sets. Ids equal
 * insertion order, so an expected list such as {0, 1} names objects by when they were drawn. The
 * larger tests walk a table whose lambdas build the page, and SCOPED_TRACE names the row that
 * failed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "tests/pagemodel/FakeFont.h"
#include "tests/pagemodel/PathTestShapes.h"

namespace {

// Twips, 20 to the point: 612 x 792 points, or 8.5 x 11 inches.
constexpr int32_t kPageWidth = 12240;
constexpr int32_t kPageHeight = 15840;
constexpr int32_t kWhite = 0xFFFFFF;

// A page built directly in twips; children are numbered by position.
struct Page {
  PDFObjectDomain domain;
  FakeFont arial;
  PDF_IMAGE_DATA colourData;
  PDF_IMAGE_DATA greyData;

  Page() {
    domain.pageWidth = kPageWidth;
    domain.pageHeight = kPageHeight;
    domain.pageLevel = 1;
    // This one field is all that separates the greyscale row of ScannedEmptyOrNeither from the
    // plain one, which expects markedScanned to stay false.
    greyData.grey = 1;
  }

  // The id is the count before insertion, so the first object gets 0 and the next 1. The raw
  // pointer is taken while the unique_ptr still holds the object, and lets a test change or
  // inspect it once the domain has it.
  template <class T>
  T* Add(std::unique_ptr<T> object) {
    T* raw = object.get();
    raw->sequenceId = domain.GetCount();
    EXPECT_TRUE(domain.AddObject(object));
    return raw;
  }

  // Builds a run as an upright box with y growing downwards. The corners go top left, top right,
  // bottom right, bottom left, the baseline sits on the bottom edge and the size is the height.
  // Run(u"a", 100, 100, 200, 340) thus has size 240, which is 12 points.
  PDFTextRun* Run(const std::u16string& text, int32_t l, int32_t t, int32_t r, int32_t b) {
    auto run = std::make_unique<PDFTextRun>();
    run->SetText(text);
    run->font = &arial;
    run->size = b - t;
    run->originX = l;
    run->baseline = b;
    run->corners = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}};
    run->RecomputeBounds();
    run->attributes.filled = 1;
    return Add(std::move(run));
  }

  PDFImage* Image(int32_t l, int32_t t, int32_t r, int32_t b, bool grey = false) {
    auto img = std::make_unique<PDFImage>();
    img->SetData(grey ? &greyData : &colourData);
    img->corners = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}};
    // Bounds are derived from the corners, so the corners must be set first.
    img->RecomputeBounds();
    return Add(std::move(img));
  }

  // A rectangle element; fill and stroke -1 leave that paint off.
  PDFShape* Rect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t fill, int32_t stroke = -1) {
    // Zero is a real colour, black, so only negative values switch a paint off. A fill of -1 with
    // a stroke of kWhite gives an op with the stroke bit alone.
    int32_t op = 0;
    if (fill >= 0) op |= kPaintFillNonZero;
    if (stroke >= 0) op |= kPaintStroke;
    std::unique_ptr<PDFShape> s = pathtest::TwipsRect(l, t, r, b, op);
    s->fillColor = fill;
    s->strokeColor = stroke;
    s->Transform(nullptr, 1.0);
    s->RecomputeBounds();
    return Add(std::move(s));
  }

  PDFShape* Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::unique_ptr<PDFShape> s = pathtest::StrokedTwips({{x1, y1}, {x2, y2}}, false, 10);
    s->Transform(nullptr, 1.0);
    s->RecomputeBounds();
    return Add(std::move(s));
  }

  // Null slots and objects marked removed are both skipped, so the result is the same before and
  // after a purge. A test that cares about purging has to check GetCount() as well.
  std::vector<int32_t> Live() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < domain.GetCount(); ++i) {
      const PDFObject* o = domain.GetObjectAt(i);
      if (o != nullptr && !o->removed) ids.push_back(o->sequenceId);
    }
    return ids;
  }
};

}  // namespace

TEST(PageClass, ScannedEmptyOrNeither) {
  // Both divisions are exact: 15840 * 85 / 100 = 13464 and 15840 * 75 / 100 = 11880. A picture of
  // full width and height h85 covers exactly 85 % of the page, so its row expects the limit itself
  // to count as scanned.
  const int32_t h85 = kPageHeight * 85 / 100;
  const int32_t h75 = kPageHeight * 75 / 100;
  // Only the part of a picture that lies on the page counts. The row with a picture from y 7920 to
  // 23760 has the page's full size, but just 50 % of the page is covered, so it is not scanned.
  struct Case {
    const char* name;
    void (*fill)(Page&, int32_t h85, int32_t h75);
    bool scanned, marked, empty;
  } cases[] = {
      {"one picture over 85 % of the page", [](Page& p, int32_t h, int32_t) { p.Image(0, 0, kPageWidth, h); },
       true, false, false},
      {"one greyscale picture over 85 %",
       [](Page& p, int32_t h, int32_t) { p.Image(0, 0, kPageWidth, h, true); }, true, true, false},
      {"one picture larger than the page",
       [](Page& p, int32_t, int32_t) { p.Image(-500, -500, kPageWidth + 500, kPageHeight + 500); }, true,
       false, false},
      {"one picture over 75 %", [](Page& p, int32_t, int32_t h) { p.Image(0, 0, kPageWidth, h); }, false,
       false, false},
      {"a full-page picture mostly off the page",
       [](Page& p, int32_t, int32_t) { p.Image(0, kPageHeight / 2, kPageWidth, kPageHeight * 3 / 2); }, false,
       false, false},
      {"picture and a text run",
       [](Page& p, int32_t h, int32_t) {
         // The picture alone would make the page scanned; one live run beside it prevents that.
         p.Image(0, 0, kPageWidth, h);
         p.Run(u"a", 100, 100, 200, 340);
       },
       false, false, false},
      {"two pictures",
       [](Page& p, int32_t, int32_t) {
         // The two halves cover the page completely between them, yet the coverage has to come
         // from a single picture.
         p.Image(0, 0, kPageWidth, kPageHeight / 2);
         p.Image(0, kPageHeight / 2, kPageWidth, kPageHeight);
       },
       false, false, false},
      {"nothing on the page", [](Page&, int32_t, int32_t) {}, false, false, true},
      {"only removed objects", [](Page& p, int32_t, int32_t) { p.Run(u"a", 100, 100, 200, 340)->Remove(); },
       false, false, true},
      {"a removed text run beside a full-page picture",
       [](Page& p, int32_t, int32_t) {
         // A removed object counts as absent even before a purge, so the picture is judged as if
         // it were alone.
         p.Run(u"a", 100, 100, 200, 340)->Remove();
         p.Image(0, 0, kPageWidth, kPageHeight);
       },
       true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    c.fill(p, h85, h75);
    const PageClass pc = p.domain.ClassifyPage();
    EXPECT_EQ(pc.scanned, c.scanned);
    EXPECT_EQ(pc.markedScanned, c.marked);
    EXPECT_EQ(pc.empty, c.empty);
  }
}

TEST(ClipToPage, ObjectsOffThePageGo) {
  // An object goes when too little of its own box is on the page: 100 of 1000 twips, 10 %, is
  // dropped, while 300 of 1000, 30 %, is kept. A large enough share of the page also saves it: the
  // picture from x -20000 to 1000 shows 1000 x 15840 twips, under 4 % of itself but about 8 % of
  // the page.
  struct Case {
    const char* name;
    PDFObject* (*make)(Page&);
    bool stays;
  } cases[] = {
      // 1000 x 200 with 100 x 200 on the page: 10 % of it, 0.01 % of the page.
      {"text run 90 % off the page", [](Page& p) -> PDFObject* { return p.Run(u"a", -900, 1000, 100, 1200); },
       false},
      {"text run 70 % off the page", [](Page& p) -> PDFObject* { return p.Run(u"a", -700, 1000, 300, 1200); },
       true},
      {"text run wholly off the page",
       [](Page& p) -> PDFObject* { return p.Run(u"a", kPageWidth + 10, 1000, kPageWidth + 200, 1200); },
       false},
      {"empty text run off the page is left alone",
       [](Page& p) -> PDFObject* {
         // This box lies wholly left of the page, so it is the empty text that keeps the run, not
         // its position.
         PDFTextRun* r = p.Run(u"", -900, 1000, -100, 1200);
         return r;
       },
       true},
      {"text run judged by its glyph box",
       [](Page& p) -> PDFObject* {
         PDFTextRun* r = p.Run(u"a", -900, 1000, 100, 1200);
         r->hasGlyphBox = 1;
         // The corners are those of the first row, whose run goes. Here the glyph box, x 10 to 90,
         // is fully on the page and decides instead.
         r->glyphBoxTwips = {IntPoint{10, 1000}, IntPoint{90, 1000}, IntPoint{90, 1200}, IntPoint{10, 1200}};
         return r;
       },
       true},
      {"large picture half off the page",
       [](Page& p) -> PDFObject* { return p.Image(-5000, 0, 5000, 10000); }, true},
      {"small part of a large picture is over 0.2 % of the page",
       [](Page& p) -> PDFObject* { return p.Image(-20000, 0, 1000, 20000); }, true},
      {"picture above the page", [](Page& p) -> PDFObject* { return p.Image(0, -3000, 2000, -1); }, false},
      // A rule has no height; it still lies on the page.
      {"horizontal rule on the page", [](Page& p) -> PDFObject* { return p.Line(1000, 5000, 9000, 5000); },
       true},
      {"vertical rule beside the page",
       [](Page& p) -> PDFObject* { return p.Line(kPageWidth + 100, 0, kPageWidth + 100, 9000); }, false},
  };
  const IntRect pageBox{0, 0, kPageWidth, kPageHeight};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.Run(u"k", 1000, 1000, 1200, 1240);  // a run that always stays
    c.make(p);
    p.domain.ClipToPage(pageBox);
    // The run above has id 0 and the object under test id 1.
    EXPECT_EQ(p.Live(), (c.stays ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0}));
    // The counts agree only if no removed object or null slot is left in the array.
    EXPECT_EQ(p.domain.GetCount(), static_cast<int32_t>(p.Live().size()));  // purged
  }
}

TEST(InvisibleRects, WhiteRectanglesOverNothingGo) {
  // A rectangle that paints nothing but white goes unless it hides something drawn before it. Any
  // other visible paint keeps it, be it a grey fill, a black stroke, or a picture in fillPattern
  // even though fillColor is white.
  struct Case {
    const char* name;
    void (*fill)(Page&);
    std::vector<int32_t> live;
  } cases[] = {
      {"white rectangle drawn first on an empty area",
       [](Page& p) { p.Rect(1000, 1000, 3000, 3000, kWhite); },
       {}},
      {"unpainted-fill rectangle with a white stroke",
       [](Page& p) { p.Rect(1000, 1000, 3000, 3000, -1, kWhite); },
       {}},
      {"white rectangle over earlier text",
       [](Page& p) {
         // Dropping the rectangle here would bring the covered text back into view.
         p.Run(u"a", 1500, 1500, 1700, 1740);
         p.Rect(1000, 1000, 3000, 3000, kWhite);
       },
       {0, 1}},
      {"text drawn after the white rectangle",
       [](Page& p) {
         // Drawing order decides: the text lies on top, so the rectangle hides nothing and goes,
         // leaving id 1.
         p.Rect(1000, 1000, 3000, 3000, kWhite);
         p.Run(u"a", 1500, 1500, 1700, 1740);
       },
       {1}},
      {"white rectangle over an earlier blank run",
       [](Page& p) {
         // A space leaves no mark on the page, so covering it hides nothing.
         p.Run(u" ", 1500, 1500, 1700, 1740);
         p.Rect(1000, 1000, 3000, 3000, kWhite);
       },
       {0}},
      {"white rectangle over an earlier unresolved run",
       [](Page& p) {
         // The same space, but flagged as lacking a Unicode value: it may stand for a visible
         // glyph, so it counts as content and the rectangle stays.
         p.Run(u" ", 1500, 1500, 1700, 1740)->noUnicode = 1;
         p.Rect(1000, 1000, 3000, 3000, kWhite);
       },
       {0, 1}},
      {"white rectangle in Darken mode goes over text",
       [](Page& p) {
         p.Run(u"a", 1500, 1500, 1700, 1740);
         // Darken keeps the darker of source and backdrop, so white changes nothing even over
         // text.
         p.Rect(1000, 1000, 3000, 3000, kWhite)->GetGraphicState()->blendMode = 5;
       },
       {0}},
      {"grey rectangle stays", [](Page& p) { p.Rect(1000, 1000, 3000, 3000, 0x808080); }, {0}},
      {"white rectangle with a black stroke stays",
       [](Page& p) { p.Rect(1000, 1000, 3000, 3000, kWhite, 0); },
       {0}},
      {"white rectangle with a picture fill stays",
       [](Page& p) { p.Rect(1000, 1000, 3000, 3000, kWhite)->fillPattern = &p.colourData; },
       {0}},
      {"stacked white rectangles over nothing",
       [](Page& p) {
         // The two overlap between 2000 and 3000, but a white rectangle is not content worth
         // hiding, so the later one goes as well.
         p.Rect(1000, 1000, 3000, 3000, kWhite);
         p.Rect(2000, 2000, 4000, 4000, kWhite);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    c.fill(p);
    p.domain.RemoveInvisibleRects();
    EXPECT_EQ(p.Live(), c.live);
  }
}

TEST(InvisibleRects, PlainLayoutKeepsEverything) {
  Page p;
  // On a normal page both rectangles would go, as the table above shows; this flag alone keeps
  // them.
  p.domain.plainLayout = 1;
  p.Rect(1000, 1000, 3000, 3000, kWhite)->GetGraphicState()->blendMode = 5;
  p.Rect(5000, 5000, 6000, 6000, kWhite);
  p.domain.RemoveInvisibleRects();
  EXPECT_EQ(p.Live(), (std::vector<int32_t>{0, 1}));
}

TEST(Shading, RowBackgroundsBecomeTheShadingColour) {
  constexpr int32_t kBlue = 0xFF8080;
  // The box measures 3000 x 300 twips, and pieces of one colour have to fill it together. A
  // shading of -1 in the table means none was found, as for the rectangle that covers 1500 of the
  // 3000 twips.
  const IntRect box{1000, 1000, 4000, 1300};
  struct Case {
    const char* name;
    void (*fill)(Page&);
    int32_t shading;
  } cases[] = {
      {"one rectangle filling the box", [](Page& p) { p.Rect(1000, 1000, 4000, 1300, kBlue); }, kBlue},
      {"three abutting pieces",
       [](Page& p) {
         p.Rect(1000, 1000, 2000, 1300, kBlue);
         // Overlaps the next piece by one twip, 3001 against 3000, so joints need not meet
         // exactly.
         p.Rect(2000, 1000, 3001, 1300, kBlue);
         p.Rect(3000, 1000, 4000, 1300, kBlue);
       },
       kBlue},
      {"two pieces stacked at one x",
       [](Page& p) {
         // Two strips of 150 twips, one above the other, add up to the full height of 300.
         p.Rect(1000, 1000, 4000, 1150, kBlue);
         p.Rect(1000, 1150, 4000, 1300, kBlue);
       },
       kBlue},
      {"a piece inside the background",
       [](Page& p) {
         p.Rect(1000, 1000, 4000, 1300, kBlue);
         // Adds nothing to the cover, but it has the same colour and is taken away with the
         // background.
         p.Rect(1500, 1100, 2000, 1200, kBlue);
       },
       kBlue},
      {"a rectangle covering half the box", [](Page& p) { p.Rect(1000, 1000, 2500, 1300, kBlue); }, -1},
      {"three pieces of different heights",
       [](Page& p) {
         p.Rect(1000, 1000, 2000, 1300, kBlue);
         // Ends 100 twips short of its neighbours. About 89 % of the box is covered, 800000 of
         // 900000 square twips, but the uneven row is still refused and all three shapes stay.
         p.Rect(2000, 1000, 3000, 1200, kBlue);
         p.Rect(3000, 1000, 4000, 1300, kBlue);
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    PDFTextRun* run = p.Run(u"a", 1100, 1050, 1300, 1250);
    c.fill(p);
    // One live entry is the text run; the rest are shapes.
    const size_t shapes = p.Live().size() - 1;
    p.domain.DetectShading(box);
    EXPECT_EQ(p.domain.shadingColor, c.shading);
    // The background pieces stop drawing and go; the text stays.
    const size_t left = c.shading == -1 ? shapes + 1 : 1;
    EXPECT_EQ(p.Live().size(), left);
    EXPECT_FALSE(run->removed);
  }
}

TEST(Shading, SetShadingIsKept) {
  Page p;
  // A colour already present wins. The rectangle fills the box exactly, yet it neither replaces
  // the colour nor is absorbed, so it goes on drawing.
  p.domain.shadingColor = 0x00FF00;
  p.Rect(1000, 1000, 4000, 1300, 0xFF0000);
  p.domain.DetectShading(IntRect{1000, 1000, 4000, 1300});
  EXPECT_EQ(p.domain.shadingColor, 0x00FF00);
  EXPECT_EQ(p.Live().size(), 1u);
}

TEST(ImagesToFront, PicturesSortAfterEverythingElse) {
  Page p;
  PDFImage* picture = p.Image(1000, 1000, 2000, 2000);
  p.Run(u"a", 1100, 1100, 1300, 1340);
  picture->bounds = IntRect{0, 0, 1, 1};  // stale bounds are recomputed
  p.domain.BringImagesToFront();
  // The picture began with id 0, below the run's 1; the raised id sorts it after the run.
  EXPECT_EQ(picture->sequenceId, 1000000);
  EXPECT_EQ(picture->inFront, 1);
  EXPECT_EQ(picture->bounds, (IntRect{1000, 1000, 2000, 2000}));
  // A second call does not raise it again.
  p.domain.BringImagesToFront();
  // Raising the id by the same amount again would give 2000000.
  EXPECT_EQ(picture->sequenceId, 1000000);

  Page plain;
  // With this flag the pass leaves both the id and inFront as they were.
  plain.domain.plainLayout = 1;
  PDFImage* kept = plain.Image(1000, 1000, 2000, 2000);
  plain.domain.BringImagesToFront();
  EXPECT_EQ(kept->sequenceId, 0);
  EXPECT_EQ(kept->inFront, 0);
}
