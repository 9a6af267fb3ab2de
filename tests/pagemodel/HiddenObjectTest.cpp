/*
 * Builds small pages of text runs, shapes and pictures in twips, applies one removal pass to each
 * and compares the children that survive. The order in which a test adds objects stands for the
 * order of painting, so moving an Add call can change the expected result. Objects are identified
 * by the sequence id they get when added, which still names them after the domain has dropped
 * others. The first tests cover copies of text painted over each other, the later ones objects
 * buried under an opaque rectangle or picture.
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

using pathtest::El;

namespace {

constexpr int32_t kBlack = 0x000000;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kWhite = 0xFFFFFF;

// A page built directly in twips; children are numbered by position.
struct Page {
  PDFObjectDomain domain;
  FakeFont arial;
  FakeFont times;

  Page() {
    domain.pageWidth = 12240;
    domain.pageHeight = 15840;
    domain.pageLevel = 1;
    times.face = "Times New Roman";
  }

  // Takes ownership into the domain and returns a plain pointer, so a test can still change the
  // object or check its attributes. The id is the child count before the insertion, hence 0 for
  // the first object.
  template <class T>
  T* Add(std::unique_ptr<T> object) {
    T* raw = object.get();
    raw->sequenceId = domain.GetCount();
    EXPECT_TRUE(domain.AddObject(object));
    return raw;
  }

  // A filled horizontal run with its origin at (x, baseline): size twips
  // high (3/4 above the baseline), width twips wide.
  PDFTextRun* Run(const std::u16string& text, int32_t x, int32_t baseline, int32_t color = kBlack,
                  int32_t size = 240, int32_t width = 200) {
    auto r = std::make_unique<PDFTextRun>();
    r->SetText(text);
    r->font = &arial;
    r->size = size;
    r->originX = x;
    r->baseline = baseline;
    // Size 240 at baseline 2000 gives a box from 1820 to 2060.
    const int32_t top = baseline - size * 3 / 4;
    const int32_t bottom = baseline + size / 4;
    r->corners = {IntPoint{x, top}, IntPoint{x + width, top}, IntPoint{x + width, bottom},
                  IntPoint{x, bottom}};
    r->RecomputeBounds();
    // The matrix does not follow the size argument, so runs of different sizes still agree in
    // their text matrix. The test with the tall "e" needs this, since runs with different matrices
    // are not treated as copies.
    r->textMatrix = {12 * pdfl::kFixedOne, 0, 0, 12 * pdfl::kFixedOne};
    r->renderMode = 0;
    r->attributes.textColor = color;
    r->attributes.filled = 1;
    r->fillColor = color;
    return Add(std::move(r));
  }

  // A shape from twips elements, elements kept exactly as given.
  PDFShape* Shape(std::initializer_list<El> els, int32_t fill = kWhite) {
    std::unique_ptr<PDFShape> s = pathtest::TwipsShape(els, kPaintFillNonZero, true);
    s->fillColor = fill;
    s->Transform(nullptr, 1.0);
    s->RecomputeBounds();
    return Add(std::move(s));
  }

  PDFShape* Rect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t fill = kWhite) {
    // A single rectangle element, its corners listed from the top left along the top side first.
    return Shape({{kSegRectangle, {{l, t}, {r, t}, {r, b}, {l, b}}}}, fill);
  }

  PDFImage* Image(int32_t l, int32_t t, int32_t r, int32_t b, PDF_IMAGE_DATA* data) {
    auto img = std::make_unique<PDFImage>();
    img->SetData(data);
    img->corners = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}};
    img->RecomputeBounds();
    return Add(std::move(img));
  }

  // The sequence ids of the live children, in child order.
  std::vector<int32_t> Live() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < domain.GetCount(); ++i) {
      // Empty slots and children only marked as removed are both skipped, so the result does not
      // depend on whether the domain was purged.
      const PDFObject* o = domain.GetObjectAt(i);
      if (o != nullptr && !o->removed) ids.push_back(o->sequenceId);
    }
    return ids;
  }
};

// Sets both directions, as a chain is expected to be walkable from either end.
void Link(PDFTextRun* a, PDFTextRun* b) {
  a->next = b;
  b->prev = a;
}

}  // namespace

TEST(DuplicateText, CopiesShadowsAndDoubleBold) {
  // Run 0 is painted first, run 1 later, both "A" in Arial at baseline 2000
  // unless the case changes them.
  struct Case {
    const char* name;
    int32_t x1, y1, color1;  // the later run; the earlier one is at (1000, 2000)
    int32_t color0;
    std::vector<int32_t> live;
    bool shadow = false;
    bool fakeBold = false;
    int32_t shadowDx = 0;
    int32_t shadowDy = 0;
  } cases[] = {
      {"identical copy: the one read first goes", 1000, 2000, kBlack, kBlack, {1}},
      {"copy within 7 twips counts as identical", 1005, 2004, kBlack, kBlack, {1}},
      // Grey run 20 twips right and down of the black one read after it.
      {"grey shadow under a black run", 980, 1980, kBlack, kGrey, {1}, true, false, 12700, 12700},
      {"same colour 10 twips apart on one baseline: the later copy goes", 1010, 2000, kBlack, kBlack, {0}},
      {"same colour 15 twips apart: double-printed bold",
       1015,
       2000,
       kBlack,
       kBlack,
       {1},
       false,
       true,
       -15 * 635,
       0},
      {"offset of a fifth of the size is no copy", 1048, 2000, kBlack, kBlack, {0, 1}},
      {"far apart copies both stay", 1300, 2000, kBlack, kBlack, {0, 1}},
  };
  // The offsets step through the outcomes for runs of size 240. Up to 7 twips the earlier run
  // goes, at 10 on the same baseline the later one goes, at 15 the survivor becomes bold, and at
  // 48, a fifth of the size, both stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    PDFTextRun* first = p.Run(u"A", 1000, 2000, c.color0);
    PDFTextRun* second = p.Run(u"A", c.x1, c.y1, c.color1);
    (void)first;
    p.domain.RemoveDuplicateText();
    EXPECT_EQ(p.Live(), c.live);
    // Attributes are checked only where the later run survives, as it is the one that takes over
    // the effect of the removed run.
    if (c.live == std::vector<int32_t>{1}) {
      EXPECT_EQ(second->attributes.shadow != 0, c.shadow);
      EXPECT_EQ(second->attributes.fakeBold != 0, c.fakeBold);
      if (c.shadow || c.fakeBold) {
        // The offset points from the surviving run to the removed one, at 635 units per twip. For
        // the grey shadow that is 1000 - 980 = 20 twips, or 12700; for the bold case 1000 - 1015 =
        // -15 twips. The colour is that of the removed run.
        EXPECT_EQ(second->attributes.shadowDx, c.shadowDx);
        EXPECT_EQ(second->attributes.shadowDy, c.shadowDy);
        EXPECT_EQ(second->attributes.shadowColor, c.color0);
      }
    }
  }
}

TEST(DuplicateText, RunsThatAreNotCopiesStay) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and get the page as an argument.
    void (*setup)(Page&, PDFTextRun*, PDFTextRun*);
  } cases[] = {
      {"different text", [](Page&, PDFTextRun*, PDFTextRun* b) { b->SetText(u"B"); }},
      {"different font", [](Page& p, PDFTextRun*, PDFTextRun* b) { b->font = &p.times; }},
      {"chain neighbours", [](Page&, PDFTextRun* a, PDFTextRun* b) { Link(a, b); }},
      {"blank run",
       [](Page&, PDFTextRun* a, PDFTextRun* b) {
         a->SetText(u" ");
         b->SetText(u" ");
       }},
      {"different text matrix",
       [](Page&, PDFTextRun*, PDFTextRun* b) { b->textMatrix[0] = 13 * pdfl::kFixedOne; }},
      {"unresolved glyphs are left alone",
       [](Page&, PDFTextRun* a, PDFTextRun* b) {
         a->noUnicode = 1;
         b->noUnicode = 1;
       }},
      {"runs made by the analysis are left alone",
       [](Page&, PDFTextRun* a, PDFTextRun*) { a->synthetic = 1; }},
      {"a run that already casts a shadow is left alone",
       [](Page&, PDFTextRun* a, PDFTextRun*) { a->attributes.shadow = 1; }},
      {"glyph boxes apart",
       [](Page&, PDFTextRun* a, PDFTextRun* b) {
         // The run boxes, 1000 to 1200 and 1020 to 1220, still overlap. Only the glyph boxes, 1000
         // to 1010 and 1020 to 1030, are apart, so they must decide the case.
         a->hasGlyphBox = b->hasGlyphBox = 1;
         a->glyphBoxTwips = {IntPoint{1000, 1850}, IntPoint{1010, 1850}, IntPoint{1010, 2000},
                             IntPoint{1000, 2000}};
         b->glyphBoxTwips = {IntPoint{1020, 1850}, IntPoint{1030, 1850}, IntPoint{1030, 2000},
                             IntPoint{1020, 2000}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    PDFTextRun* a = p.Run(u"A", 1000, 2000);
    // Same text, font, colour and baseline, 20 twips to the right, so that the change made by
    // setup is what sets the pair apart.
    PDFTextRun* b = p.Run(u"A", 1020, 2000);
    c.setup(p, a, b);
    p.domain.RemoveDuplicateText();
    EXPECT_EQ(p.Live(), (std::vector<int32_t>{0, 1}));
    // Keeping both runs is not enough; the later one must not have been marked as bold either.
    EXPECT_EQ(b->attributes.fakeBold, 0);
  }
}

// Here the earlier run survives, unlike an identical copy. The outline takes over the fill and its
// colour from the later run, keeps its stroke and is no longer free standing.
TEST(DuplicateText, OutlineOverFillLeavesOneFilledRun) {
  Page p;
  PDFTextRun* outline = p.Run(u"W", 1000, 2000, kBlack);
  // Text render mode 1 in PDF strokes the glyph outlines without filling them.
  outline->renderMode = 1;
  outline->attributes.filled = 0;
  outline->attributes.stroked = 1;
  outline->attributes.freeStanding = 1;
  PDFTextRun* fill = p.Run(u"W", 1004, 2000, 0x00FF00);
  fill->textMatrix = outline->textMatrix;
  p.domain.RemoveDuplicateText();
  ASSERT_EQ(p.Live(), std::vector<int32_t>{0});
  EXPECT_EQ(outline->attributes.filled, 1);
  EXPECT_EQ(outline->attributes.stroked, 1);
  EXPECT_EQ(outline->attributes.freeStanding, 0);
  EXPECT_EQ(outline->fillColor, 0x00FF00);
}

TEST(DuplicateText, EveryCopyButTheLastGoesAndOtherTextStays) {
  // "AAA" painted three times in place, next to a distinct word "AB" whose
  // letters do not overlap the copies.
  Page p;
  for (int i = 0; i < 3; ++i) p.Run(u"A", 1000, 2000);
  // The same letter again, but 400 twips to the right, so equal text alone must not make it a
  // copy.
  p.Run(u"A", 1400, 2000);
  p.Run(u"B", 1600, 2000);
  p.domain.RemoveDuplicateText();
  EXPECT_EQ(p.Live(), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(p.domain.GetCount(), 3);  // purged
}

TEST(DuplicateText, CopiesAreFoundAmongManyRunsOfOneLetter) {
  // A hundred "e" in a grid, none overlapping; then a copy of run 10 in
  // place, and a small "e" overprinted by a tall one whose box reaches far
  // above it (the copy is found although the tall run's top lies well above
  // the small run's).
  Page p;
  // Runs are 200 wide and 240 high on a pitch of 600, so no two of them touch. Run 10 starts the
  // second row at (1000, 1600).
  for (int i = 0; i < 100; ++i) p.Run(u"e", 1000 + (i % 10) * 600, 1000 + (i / 10) * 600);
  p.Run(u"e", 1000, 1600);  // 100: the copy of run 10
  p.Run(u"e", 1000, 8000);  // 101
  // Its box reaches from 5010 to 9010, while the top of the small run is at 7820. It also overlaps
  // runs 70, 80 and 90 in the first column, with baselines 5200, 5800 and 6400. These must stay,
  // so overlapping boxes alone do not make a copy.
  PDFTextRun* tall = p.Run(u"e", 1010, 8010, kBlack, 4000);  // 102
  p.domain.RemoveDuplicateText();
  std::vector<int32_t> live;
  for (int32_t id = 0; id <= 102; ++id)
    if (id != 10 && id != 101) live.push_back(id);
  EXPECT_EQ(p.Live(), live);
  // The tall run lies 10 twips right of and below run 101, which is beyond an identical copy, so
  // it survives as double-printed bold.
  EXPECT_EQ(tall->attributes.fakeBold, 1);
}

TEST(HiddenObjects, OpaqueRectanglesHideWhatWasPaintedBefore) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<int32_t> live;  // of: text before (0), rect (1), text after (2)
  } cases[] = {
      {"first side under 150 twips hides nothing", 100, 300, {0, 1, 2}},
      {"200 x 300 hides the text painted before it", 200, 300, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    // Runs 60 x 120 twips inside the rectangle's area.
    p.Run(u"x", 1020, 1200, kBlack, 120, 60);
    // Both widths contain the earlier run, which spans 1020 to 1080 across and 1110 to 1230 down.
    // What differs is the first side, 100 against 200 twips. The later run also lies inside but is
    // painted on top, so it stays in both cases.
    p.Rect(1000, 1000, 1000 + c.width, 1000 + c.height);
    p.Run(u"y", 1020, 1250, kBlack, 120, 60);
    p.domain.RemoveHiddenObjects();
    EXPECT_EQ(p.Live(), c.live);
  }
}

TEST(HiddenObjects, RectangleFiguresCoverByTheirShape) {
  // This triangle lies far from the text and can hide nothing itself. It only makes the square the
  // second figure of the path.
  const El filler_move{kSegMoveTo, {{5000, 5000}}};
  const El filler_line1{kSegLineTo, {{5100, 5000}}};
  const El filler_line2{kSegLineTo, {{5100, 5100}}};
  const El close{kSegClosePath, {}};
  // The square 1000..1400 drawn horizontal side first and vertical side first.
  const El hMove{kSegMoveTo, {{1000, 1000}}};
  const El h1{kSegLineTo, {{1400, 1000}}};
  const El h2{kSegLineTo, {{1400, 1400}}};
  const El h3{kSegLineTo, {{1000, 1400}}};
  // The same corners in the opposite direction, going down the left side first.
  const El v1{kSegLineTo, {{1000, 1400}}};
  const El v2{kSegLineTo, {{1400, 1400}}};
  const El v3{kSegLineTo, {{1400, 1000}}};
  const El back{kSegLineTo, {{1000, 1000}}};
  struct Case {
    const char* name;
    std::vector<El> path;
    bool hides;
  } cases[] = {
      {"horizontal first, only figure", {hMove, h1, h2, h3, back, close}, true},
      {"horizontal first, after another figure",
       {filler_move, filler_line1, filler_line2, close, hMove, h1, h2, h3, close},
       false},
      {"vertical first, after another figure",
       {filler_move, filler_line1, filler_line2, close, hMove, v1, v2, v3, close},
       true},
      {"rectangle element after another figure",
       {filler_move,
        filler_line1,
        filler_line2,
        close,
        {kSegRectangle, {{1000, 1000}, {1400, 1000}, {1400, 1400}, {1000, 1400}}}},
       false},
      {"a curve in the figure",
       {hMove, h1, {kSegCurveTo, {{1400, 1000}, {1450, 1200}, {1450, 1300}, {1400, 1400}}}, h3, close},
       false},
      {"open figure", {hMove, h1, h2, h3}, false},
  };
  // The area covered is the same square in several cases, yet the result depends on how the path
  // is written. Drawn along the horizontal side first, it hides the text only as the sole figure,
  // and drawn along the vertical side first it does so even after the triangle. A figure with a
  // curve or without a close element hides nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.Run(u"x", 1100, 1200, kBlack, 120, 60);
    // Built by hand because Page::Shape takes an initializer list, which cannot be made from the
    // vector in the table.
    std::unique_ptr<PDFShape> s = std::make_unique<PDFShape>();
    s->paintOp = kPaintFillNonZero;
    s->synthetic = 1;
    for (const El& e : c.path) {
      tPathSegment seg;
      seg.type = e.type;
      seg.pointCount = static_cast<int32_t>(e.points.size());
      for (size_t i = 0; i < e.points.size(); ++i) seg.twipsPoints[i] = e.points[i];
      s->AddSegment(seg, true);
    }
    s->fillColor = kWhite;
    s->Transform(nullptr, 1.0);
    s->RecomputeBounds();
    p.Add(std::move(s));
    p.domain.RemoveHiddenObjects();
    // The text is child 0 and the shape child 1, so a hidden text leaves only the shape.
    EXPECT_EQ(p.Live(), (c.hides ? std::vector<int32_t>{1} : std::vector<int32_t>{0, 1}));
  }
}

TEST(HiddenObjects, PicturesCoverWhenOpaque) {
  PDF_IMAGE_DATA solid;
  PDF_IMAGE_DATA masked;
  masked.hasTransparency = 1;
  struct Case {
    const char* name;
    PDF_IMAGE_DATA* data;
    bool hides;
  } cases[] = {{"opaque picture", &solid, true}, {"picture with transparency", &masked, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.Run(u"x", 1100, 1200, kBlack, 120, 60);
    // Its sides of 100 twips are below the 150 needed to hide anything, so the text under it
    // survives when the picture is transparent.
    p.Rect(1050, 1050, 1150, 1150, kBlack);  // a small box, also under the picture
    p.Image(1000, 1000, 3000, 3000, c.data);
    p.domain.RemoveHiddenObjects();
    // The opaque picture removes the text and the box together and remains as child 2.
    EXPECT_EQ(p.Live(), (c.hides ? std::vector<int32_t>{2} : std::vector<int32_t>{0, 1, 2}));
  }
}

TEST(HiddenObjects, TextReachingOutOfTheCoverStays) {
  Page p;
  p.Run(u"x", 1100, 1200, kBlack, 120, 60);  // wholly inside
  p.Run(u"y", 1395, 1200, kBlack, 120, 10);  // sticks out by 5 twips: within the slack
  p.Run(u"z", 1380, 1200, kBlack, 120, 60);  // sticks out by 40 twips
  // The cover ends at 1400, while the second run ends at 1405 and the third at 1440. Only the
  // third exceeds the slack. The fill is black here, so a cover need not be white.
  p.Rect(1000, 1000, 1400, 1400, kBlack);
  p.domain.RemoveHiddenObjects();
  EXPECT_EQ(p.Live(), (std::vector<int32_t>{2, 3}));
}

TEST(HiddenObjects, PlainLayoutRemovesNothing) {
  Page p;
  // The run and the rectangle are the same as in the test above, where the run is removed, so the
  // flag alone makes the difference.
  p.domain.plainLayout = 1;
  p.Run(u"x", 1100, 1200, kBlack, 120, 60);
  p.Rect(1000, 1000, 1400, 1400, kBlack);
  p.domain.RemoveHiddenObjects();
  EXPECT_EQ(p.Live(), (std::vector<int32_t>{0, 1}));
}

TEST(HiddenObjects, CoveredObjectsAreCounted) {
  Page p;
  p.Run(u"x", 1100, 1200, kBlack, 120, 60);
  p.Rect(1050, 1050, 1150, 1150, kBlack);
  p.Run(u"y", 5000, 5000, kBlack, 120, 60);  // elsewhere
  const IntQuad cover = {IntPoint{1000, 1000}, IntPoint{2000, 1000}, IntPoint{2000, 2000},
                         IntPoint{1000, 2000}};
  // The limit of 3 takes in all the children, and the count leaves out the run at 5000 because it
  // lies outside the cover. The box counts although it is too small to be a cover itself.
  EXPECT_EQ(p.domain.RemoveCoveredObjects(cover, 3), 2);
  EXPECT_EQ(p.Live(), std::vector<int32_t>{2});
  // Only objects painted before the limit.
  Page q;
  q.Run(u"x", 1100, 1200, kBlack, 120, 60);
  // The run is inside the cover but has index 0, so the limit itself is excluded and a limit of 0
  // removes nothing.
  EXPECT_EQ(q.domain.RemoveCoveredObjects(cover, 0), 0);
}
