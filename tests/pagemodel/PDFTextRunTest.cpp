// Text runs: transform to twips, line box, spacing, bold and italic, the
// character format and the two kinds of space runs.
#include "pagemodel/PDFTextRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/pagemodel/FakeFont.h"
#include "writers/MSWordWriter.h"

namespace {

using pdfl::FloatToFixed;
using pdfl::kFixedOne;

// A horizontal run in twips: [x, x + width] along baseline y.
std::unique_ptr<PDFTextRun> TwipsRun(std::u16string text, int32_t x, int32_t width, int32_t y,
                                     const TextRunFont* font = nullptr) {
  auto r = std::make_unique<PDFTextRun>();
  r->text = std::move(text);
  r->originX = x;
  r->baseline = y;
  // Clockwise from the top left, with y growing downwards: the box reaches from 200 twips above
  // the baseline to the baseline itself.
  r->corners = {IntPoint{x, y - 200}, IntPoint{x + width, y - 200}, IntPoint{x + width, y}, IntPoint{x, y}};
  r->size = 240;
  r->spaceWidth = 60;
  // The run keeps a bare pointer, so the font must live as long as the run does.
  r->font = font;
  // Comes last because the bounds are worked out from the corners set above.
  r->RecomputeBounds();
  return r;
}

TEST(TextRunTransform, SizeIsWholeHalfPointsAndAtLeastTen) {
  // One half-point is 10 twips. 10.26 points are 205.2 twips, cut to 200; 0.2 points are 4 twips
  // and are lifted to the minimum of 10.
  struct Case {
    double points;
    double scale;
    int32_t want;
  } cases[] = {{0.2, 1.0, 10}, {10.26, 1.0, 200}, {12, 1.0, 240}, {12, 0.5, 120}, {1e6, 1.0, 20000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    PDFTextRun r;
    // A 16.16 fixed number stops just short of 32768, so a million points cannot be stored. The
    // size is held at 30000 and the rest moves into the scale, 1000000 / 30000, which gives the
    // same product.
    r.fontSize = FloatToFixed(c.points > 30000 ? 30000 : c.points);
    const pdfl::ASFixedMatrix m;
    r.Transform(&m, c.points > 30000 ? c.scale * (c.points / 30000) : c.scale);
    EXPECT_EQ(r.size, c.want);
  }
}

TEST(TextRunTransform, MapsPointsSpacesAndBlankSpacing) {
  FakeFont font;
  font.spaceWidth = 250;
  PDFTextRun r;
  r.text = u" ";
  r.font = &font;
  r.fontSize = FloatToFixed(12);
  r.originX = FloatToFixed(72);
  r.baseline = FloatToFixed(700);
  // The box runs from 72 to 75 points, which is 3 points or 60 twips, the same as the space width.
  // That is why the blank's spacing comes out as 0.
  r.quad = {pdfl::ASFixedPoint{FloatToFixed(72), FloatToFixed(710)}, {FloatToFixed(75), FloatToFixed(710)},
            {FloatToFixed(75), FloatToFixed(700)}, {FloatToFixed(72), FloatToFixed(700)}};
  r.spaceWidthPoints = FloatToFixed(3);
  r.letterSpacing = FloatToFixed(1);
  const pdfl::ASFixedMatrix m;
  r.Transform(&m, 1.0);
  EXPECT_EQ(r.originX, 1440);
  EXPECT_EQ(r.baseline, 14000);
  EXPECT_EQ(r.spaceWidth, 240 * 250 / 1000);  // the Windows variant's width wins
  // A blank run's spacing is its baseline edge less its space width.
  EXPECT_EQ(r.trailingSpacing, 60 - 60);

  r.text = u"A";
  // Transform overwrites these two fields in place: they came in as fixed point and now hold
  // twips. They have to be set again before a second call, which would read them as fixed point.
  r.originX = r.baseline = 0;
  // Without a width from the font, the run's own 3 points are used: 3 * 20 = 60. For text that is
  // not blank, the spacing is the letter spacing, 1 point or 20 twips.
  font.spaceWidth = 0;
  r.Transform(&m, 1.0);
  EXPECT_EQ(r.spaceWidth, 60);
  EXPECT_EQ(r.trailingSpacing, 20);
}

TEST(TextRunLineBox, UsesAscentAndDescentIn64Bits) {
  FakeFont font;
  font.ascent = FloatToFixed(0.9);
  font.descent = FloatToFixed(-0.2);
  auto r = TwipsRun(u"A", 100, 150, 1000, &font);
  r->UpdateLineBox();
  ASSERT_EQ(r->hasLineBox, 1);
  // 0.9 and -0.2 in fixed point are 58982 and -13107. Corner 0 is at the descent, 1000 + 47 =
  // 1047, and corner 2 at the ascent, 1000 - 215 = 785, as the divisions are cut.
  EXPECT_EQ(r->lineBox[0], (IntPoint{100, 1000 + 240 * 13107 / 65536}));
  EXPECT_EQ(r->lineBox[2], (IntPoint{250, 1000 - 240 * 58982 / 65536}));
  // Type a page high: size * ascent passes 2^31.
  r->size = 40000;
  r->UpdateLineBox();
  // 40000 * 58982 is 2359280000, more than the 2147483647 a 32-bit number holds. The ascent is
  // 35999 twips and the corner lands at y = -34999.
  EXPECT_EQ(r->lineBox[2].y, 1000 - static_cast<int32_t>(int64_t{40000} * 58982 / 65536));

  auto vertical = TwipsRun(u"A", 0, 10, 0, &font);
  // Vertical runs get no line box even when the font has metrics, and neither does a horizontal
  // run whose font has none. Callers have to look at hasLineBox first.
  vertical->orientation = 1;
  vertical->UpdateLineBox();
  EXPECT_EQ(vertical->hasLineBox, 0);
  FakeFont noMetrics;
  auto plain = TwipsRun(u"A", 0, 10, 0, &noMetrics);
  plain->UpdateLineBox();
  EXPECT_EQ(plain->hasLineBox, 0);
}

TEST(TextRunTests, BlankAndPaint) {
  PDFTextRun r;
  EXPECT_FALSE(r.IsBlank(true));  // empty
  // A no-break space, an en space and a tab all count as blank.
  r.text = u"\u00A0\u2002\t";
  EXPECT_TRUE(r.IsBlank(false));
  // The flag makes a run count as not blank unless the caller passes true to look at the
  // characters regardless. One visible character still makes it non-blank.
  r.noUnicode = 1;
  EXPECT_FALSE(r.IsBlank(false));
  EXPECT_TRUE(r.IsBlank(true));
  r.text = u" x";
  EXPECT_FALSE(r.IsBlank(true));

  struct Case {
    // Text render modes as PDF defines them. Modes 4 to 7 repeat 0 to 3 and add clipping, which
    // changes neither answer, so 3 and 7 paint nothing.
    int32_t mode;
    bool filled, stroked;
  } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false},
               {4, true, false}, {5, false, true}, {6, true, true}, {7, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    r.renderMode = c.mode;
    EXPECT_EQ(r.IsFilled(), c.filled);
    EXPECT_EQ(r.IsStroked(), c.stroked);
  }
}

TEST(TextRunStyle, BoldAndItalicRules) {
  struct Case {
    const char* name;
    // If a regular variant was found, its own boldness decides and the name and weight are
    // ignored, even a weight of 700. Without one, a bold name, the force-bold flag or a weight of
    // 600 or more is enough. Fake bold makes the run bold in any case shown. A bold variant that
    // has a program but is not bold turns the answer to false; without a program it has no say.
    bool regularFound, regularBold, boldByName, forceBold;
    int32_t weight;
    bool fakeBold, boldFound, boldProgram, boldVariantBold;
    bool want;
  } cases[] = {
      {"regular variant bold", true, true, false, false, 400, false, false, false, true, true},
      {"regular variant not bold, bold name ignored", true, false, true, false, 700, false, false, false, true, false},
      {"no variant, bold by name", false, false, true, false, 400, false, false, false, true, true},
      {"no variant, force bold", false, false, false, true, 400, false, false, false, true, true},
      {"no variant, weight 600", false, false, false, false, 600, false, false, false, true, true},
      {"no variant, weight 599", false, false, false, false, 599, false, false, false, true, false},
      {"fake bold", true, false, false, false, 400, true, false, false, true, true},
      {"bold variant that is not bold", true, true, false, false, 400, false, true, true, false, false},
      {"bold variant without program", true, true, false, false, 400, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFont f;
    f.regularFound = c.regularFound;
    f.regularBold = c.regularBold;
    f.boldByName = c.boldByName;
    f.forceBold = c.forceBold;
    f.weight = c.weight;
    f.boldFound = c.boldFound;
    f.boldHasProgram = c.boldProgram;
    f.boldVariantBold = c.boldVariantBold;
    PDFTextRun r;
    r.font = &f;
    r.attributes.fakeBold = c.fakeBold;
    EXPECT_EQ(r.IsBold(), c.want);
  }
  PDFTextRun none;
  none.attributes.fakeBold = 1;
  none.attributes.oblique = 1;
  // Without a font both answers are false, even with the attributes set. Once a font is there,
  // either the oblique attribute or the font's own italic flag is enough.
  EXPECT_FALSE(none.IsBold());
  EXPECT_FALSE(none.IsItalic());
  FakeFont f;
  none.font = &f;
  EXPECT_TRUE(none.IsItalic());
  none.attributes.oblique = 0;
  EXPECT_FALSE(none.IsItalic());
  f.italic = true;
  EXPECT_TRUE(none.IsItalic());
}

TEST(TextRunFormat, GetCharFormat) {
  FakeFont font;
  font.face = "Times New Roman";
  font.familyClass = 1;
  font.spaceWidth = 250;
  font.smallCapFlag = true;
  font.fixedPitch = true;
  font.signature.fsUsb[0] = 0xA00002FF;
  auto r = TwipsRun(u"x", 0, 100, 5000, &font);
  r->attributes.underline = 1;
  r->attributes.textColor = 0x0000FF;
  r->trailingSpacing = 12;
  r->link = "http://example.com/";
  struct Case {
    const char* name;
    // The height the raise is measured from. The run's baseline is 5000, so 5060 puts it 60 twips
    // higher, and in half-points that is 60 / 10 = 6. The same unit makes the size 240 / 10 = 24.
    int32_t reference;
    pdfl::ASFixed hScale;
    // 0 means no override; any other value shown here replaces the horizontal scale, so 80 is used
    // instead of 99.
    int32_t scaleOverride;
    bool raiseOverride;
    int32_t orientation;
    int32_t wantRaise, wantScale;
  } cases[] = {
      {"60 twips above", 5060, FloatToFixed(100), 0, false, 0, 6, 100},
      {"below", 4940, FloatToFixed(100), 0, false, 0, -6, 100},
      {"override wins", 5060, FloatToFixed(100), 0, true, 0, -3, 100},
      {"vertical has none", 5060, FloatToFixed(100), 0, false, 1, 0, 100},
      {"99.5 percent rounds up", 5000, FloatToFixed(99.5), 0, false, 0, 0, 100},
      {"99.4 percent rounds down", 5000, FloatToFixed(99.4), 0, false, 0, 0, 99},
      {"scale override", 5000, FloatToFixed(99.4), 80, false, 0, 0, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->hScale = c.hScale;
    r->scaleOverride = c.scaleOverride;
    r->hasRaiseOverride = c.raiseOverride;
    // Set in all the cases, but it takes effect only where hasRaiseOverride is on. The other cases
    // show that the value is ignored without the flag.
    r->raiseOverride = -3;
    r->orientation = c.orientation;
    MSWordCharFormat f;
    r->GetCharFormat(&f, c.reference);
    EXPECT_EQ(f.raise, c.wantRaise);
    EXPECT_EQ(f.scale, c.wantScale);
    EXPECT_EQ(f.size, 24);
    EXPECT_STREQ(f.faceName, "Times New Roman");
    EXPECT_EQ(f.familyClass, 1);
    EXPECT_EQ(f.fontSignature.fsUsb[0], 0xA00002FFu);
    EXPECT_EQ(f.panose[1], 11);
    EXPECT_EQ(f.smallCaps, 1);
    EXPECT_EQ(f.caps, 0);
    EXPECT_EQ(f.fixedPitch, 1);
    EXPECT_EQ(f.underline, 1);
    EXPECT_EQ(f.color, 0x0000FFu);
    EXPECT_EQ(f.spacing, 12);
    // The font's space width is in thousandths of the type size: 250 * 240 / 1000 = 60 twips.
    EXPECT_EQ(f.fontMetric, 250 * 240 / 1000);
    EXPECT_STREQ(f.hyperlink, "http://example.com/");
  }
  font.face = std::string(300, 'W');  // a face longer than the record is cut
  MSWordCharFormat f;
  r->GetCharFormat(&f, 0);
  // One byte of the fixed array is kept for the closing zero.
  EXPECT_EQ(std::string(f.faceName).size(), sizeof(f.faceName) - 1);
}

// The East Asian font of a run: its font's own, else, for text with
// Chinese, Japanese or Korean characters, the usual face of the script in
// the font's style; none for other text.
TEST(TextRunFormat, EastAsianFace) {
  struct Case {
    const char* name;
    // A face of the font's own is used even for Latin text. Otherwise the characters pick the
    // script, and a single kana after two Han characters is enough for Japanese. Family class 1
    // picks the serif face and 2 the sans-serif one. A full-width comma alone already counts as
    // Chinese.
    std::u16string text;
    const char* fontsOwn;
    int32_t familyClass;
    const char* expected;
  } const cases[] = {
      {"font of its own", u"abc", "SimHei", 2, "SimHei"},
      {"Latin text", u"abc", "", 1, ""},
      {"Chinese in a serif font", u"\u4E2D\u6587", "", 1, "SimSun"},
      {"Chinese in a sans-serif font", u"\u4E2D\u6587", "", 2, "SimHei"},
      {"Japanese with kana", u"\u65E5\u672C\u306E", "", 1, "MS Mincho"},
      {"Korean", u"\uD55C\uAE00", "", 2, "Gulim"},
      {"full-width punctuation", u"\uFF0C", "", 1, "SimSun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFont font;
    font.eastAsianFace = c.fontsOwn;
    font.familyClass = c.familyClass;
    auto r = TwipsRun(c.text, 0, 100, 5000, &font);
    MSWordCharFormat f;
    r->GetCharFormat(&f, 5000);
    EXPECT_STREQ(f.eastAsianFaceName, c.expected);
    // The East Asian face is an addition: the main face stays that of the font.
    EXPECT_STREQ(f.faceName, "Arial");
  }
}

TEST(SpaceRuns, InsertSpaceRunBridgesTheGap) {
  FakeFont dingbat;
  dingbat.face = "wingdings 2";
  FakeFont text;
  // This run covers 100..250 with 10 twips of trailing spacing, so its text ends at 240. The next
  // run starts at 400, which leaves a gap of 160 to bridge.
  auto a = TwipsRun(u"A", 100, 150, 1000, &text);
  auto b = TwipsRun(u"B", 400, 150, 1000, &text);
  a->trailingSpacing = 10;
  a->sequenceId = 4;
  a->attributes.underline = 1;
  b->spaceWidth = 140;  // closer to the gap of 160 than a's 60
  auto s = a->InsertSpaceRun(b.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->text, u" ");
  EXPECT_EQ(s->synthetic, 1);
  EXPECT_EQ(s->sequenceId, 4);
  // The space takes over the trailing spacing of the run before it, which is then set to 0, so
  // those 10 twips are not counted twice.
  EXPECT_EQ(s->originX, 100 + 150 - 10);
  // The width nearer to the gap is chosen: 140 is off by 20, 60 by 100. The 20 left over become
  // the space's own trailing spacing.
  EXPECT_EQ(s->spaceWidth, 140);
  EXPECT_EQ(a->trailingSpacing, 0);
  EXPECT_EQ(s->attributes.underline, 0);
  EXPECT_EQ(a->next, s.get());
  EXPECT_EQ(s->prev, a.get());
  EXPECT_EQ(s->next, b.get());
  EXPECT_EQ(b->prev, s.get());
  EXPECT_EQ(s->corners[0].x, 240);
  EXPECT_EQ(s->corners[1].x, 400);
  EXPECT_EQ(s->trailingSpacing, 160 - 140);
  // Dropping the space run unlinks it again.
  s.reset();
  // Both neighbours lose their pointer to the space, but they are not linked to each other. A
  // caller that drops the space and still wants the chain must join them again.
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(b->prev, nullptr);

  // The template follows the dingbat rule.
  a->font = &dingbat;
  s = a->InsertSpaceRun(b.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->font, &text);

  auto vertical = TwipsRun(u"C", 0, 10, 0, &text);
  vertical->orientation = 1;
  // A horizontal run cannot be bridged to a vertical one, and there is nothing to bridge to
  // without a next run.
  EXPECT_EQ(a->InsertSpaceRun(vertical.get()), nullptr);
  EXPECT_EQ(a->InsertSpaceRun(nullptr), nullptr);
}

TEST(SpaceRuns, AppendSpaceRun) {
  auto a = TwipsRun(u"A", 100, 150, 1000);
  auto b = TwipsRun(u"B", 400, 150, 1000);
  a->attributes.superscript = 1;
  auto s = a->AppendSpaceRun(b.get());
  ASSERT_NE(s, nullptr);
  // Unlike the inserted space, this one does not fill the gap: it starts at the right edge 250 and
  // is just one space of 60 twips wide, ending at 310 although the next run starts at 400.
  EXPECT_EQ(s->originX, 250);
  EXPECT_EQ(s->bounds, (IntRect{250, 800, 310, 1000}));
  EXPECT_EQ(s->scaleOverride, 100);
  // Superscript is not passed on to the space.
  EXPECT_EQ(s->attributes.superscript, 0);
  EXPECT_EQ(s->next, b.get());

  // After a blank run: the two are linked directly, no new run.
  auto blank = TwipsRun(u" ", 0, 60, 0);
  auto c = TwipsRun(u"C", 100, 60, 0);
  // Null does not mean failure here: the link was still made. A caller must look at the next
  // pointer to tell this from a refusal.
  EXPECT_EQ(blank->AppendSpaceRun(c.get()), nullptr);
  EXPECT_EQ(blank->next, c.get());
  EXPECT_EQ(c->prev, blank.get());
  // The next run must head its chain.
  auto d = TwipsRun(u"D", 0, 60, 0);
  // The run c already follows the blank, so the call is refused and neither chain changes.
  EXPECT_EQ(d->AppendSpaceRun(c.get()), nullptr);
  EXPECT_EQ(d->next, nullptr);
}

TEST(SpaceRuns, UpdateTrailingSpacingReachesTheNextRun) {
  auto a = TwipsRun(u"A", 100, 150, 1000);
  auto b = TwipsRun(u"B", 400, 150, 1000);
  a->next = b.get();
  b->prev = a.get();
  a->UpdateTrailingSpacing();
  // The right edge moves from 250 to where the next run starts. The run is now 300 wide, and the
  // spacing is that width less the space width of 60.
  EXPECT_EQ(a->corners[1].x, 400);
  EXPECT_EQ(a->bounds.right, 400);
  EXPECT_EQ(a->trailingSpacing, 300 - 60);
}

TEST(TextRunClone, CopiesTextAndStateButNotAnchors) {
  FakeFont f;
  auto a = TwipsRun(u"Hello", 1, 2, 3, &f);
  PDFTextRun anchor;
  // Anchored objects belong to one run. The clone starts without them, so the same object is not
  // anchored twice.
  a->anchoredObjects.push_back(&anchor);
  a->sequenceId = 9;
  auto c = a->Clone();
  ASSERT_NE(c, nullptr);
  auto& r = static_cast<PDFTextRun&>(*c);
  EXPECT_EQ(r.text, u"Hello");
  // The font is shared, not copied.
  EXPECT_EQ(r.font, &f);
  EXPECT_EQ(r.sequenceId, 9);
  EXPECT_TRUE(r.anchoredObjects.empty());
  EXPECT_EQ(r.corners, a->corners);
}

TEST(TextRunOrder, CompareSequenceIds) {
  // This vector owns the runs; v holds bare pointers, so sorting it changes the order without
  // moving a run.
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  std::vector<PDFObject*> v;
  for (int id : {5, 2, 9}) {
    runs.push_back(std::make_unique<PDFTextRun>());
    runs.back()->sequenceId = id;
    v.push_back(runs.back().get());
  }
  // The comparison function is three-way, while std::sort wants to know whether a comes before b,
  // hence the test against 0.
  std::sort(v.begin(), v.end(),
            [](const PDFObject* a, const PDFObject* b) { return PDFTextRun::CompareSequenceIds(a, b) < 0; });
  EXPECT_EQ(v[0]->sequenceId, 2);
  EXPECT_EQ(v[1]->sequenceId, 5);
  EXPECT_EQ(v[2]->sequenceId, 9);
}

}  // namespace
