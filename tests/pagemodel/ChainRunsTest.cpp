/*
 * Checks how text runs on one line are linked into chains and what can be asked of a chain once it
 * exists. Most tests build a small page from JSON runs with MakePage, call one chaining method and
 * read the links back through Chains or RunOf. ChainRuns is tested on gaps, space widths and
 * baselines, ChainAdjacentRuns on runs that follow each other in creation order. The query tests
 * skip chaining: Line hands MakePage a finished chain, so a failure there lies in the query.
 * Positions are in twips with y growing downwards, so a raised run has the smaller baseline.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "pagemodel/TextRunFont.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

// Two words on one line: whether ChainRuns joins them, and how.
TEST(ChainRuns, GapsBetweenTwoWords) {
  // The rows sit on either side of the limits. A gap of 20 is within half of a 50-twip space and
  // is linked directly, while 60 is over it and gets a space run. The reach is the larger of 720
  // and five space widths: 740 fails with a 100-twip space (500, so 720 counts) but passes with a
  // 150-twip one (750).
  struct Case {
    const char* name;
    const char* first;
    double gap;         // twips from the end of the first word
    double baselineDy;  // second word's baseline below the first's
    double spaceWidth;
    const char* expected;  // chain texts, '/' between chains
    int trailing;          // first run's trailing spacing when linked directly
  } cases[] = {
      {"touching", "Hello", 20, 0, 50, "Hello|World", 20},
      {"word gap makes a space run", "Hello", 60, 0, 50, "Hello| |World", 0},
      {"720 limit for narrow spaces", "Hello", 700, 0, 100, "Hello| |World", 0},
      {"beyond 720", "Hello", 740, 0, 100, "Hello/World", 0},
      {"five space widths for wide spaces", "Hello", 740, 0, 150, "Hello| |World", 0},
      {"baseline off by 10", "Hello", 20, 10, 50, "Hello/World", 0},
      {"hyphen tolerates 20", "Hel-", 20, 20, 50, "Hel-|World", 20},
      {"no hyphen, 20 off", "Hello", 20, 20, 50, "Hello/World", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After the text come x, baseline, width, size and space width. The first word covers 1000 to
    // 1500, so the second starts at 1500 plus the gap.
    PageFixture fx = MakePage({TextRun("a", c.first, 1000, 2000, 500, 240, c.spaceWidth),
                               TextRun("b", "World", 1500 + c.gap, 2000 + c.baselineDy, 500, 240, c.spaceWidth)});
    fx.page->ChainRuns();
    std::string got;
    // Chains already puts '|' between the runs of one chain; the '/' added here marks where one
    // chain ends and the next begins.
    for (const std::string& chain : Chains(*fx.page)) got += (got.empty() ? "" : "/") + chain;
    EXPECT_EQ(got, c.expected);
    // With a direct link the gap is kept as the first run's trailing spacing. Rows that expect a
    // space run or two chains skip this check, so their trailing value is not compared.
    if (RunOf(fx, "a")->next == RunOf(fx, "b")) {
      EXPECT_EQ(RunOf(fx, "a")->trailingSpacing, c.trailing);
    }
    // A "| |" in the expected text means that a blank run now stands between the words. Neither
    // input object supplied it, so it must be marked synthetic and belong to the page like the
    // runs that were loaded.
    if (std::string(c.expected).find("| |") != std::string::npos) {
      const auto* space = static_cast<const PDFTextRun*>(RunOf(fx, "a")->next);
      EXPECT_TRUE(space->synthetic);
      EXPECT_EQ(space->parent, fx.page.get());  // the domain owns the new run
    }
  }
}

// World lies 2300 - 1500 = 800 twips after the end of Hello, within 5 * 200 = 1000. A nearer run
// that cannot be joined must not end the search.
TEST(ChainRuns, AWideSpacedWordIsReachedPastANearerOneOutOfReach) {
  // "Other" starts 740 twips after "Hello", beyond the 720 a 50-twip space
  // allows; "World" starts further on, but its 200-twip space widens the
  // reach to 1000, so Hello still takes it.
  PageFixture fx = MakePage({TextRun("a", "Hello", 1000, 2000, 500, 240, 50),
                             TextRun("b", "Other", 2240, 5000, 500, 240, 50),
                             TextRun("c", "World", 2300, 2000, 500, 240, 200)});
  fx.page->ChainRuns();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"Hello| |World", "Other"}));
}

TEST(ChainRuns, WordGapIsLeftForTheSecondSweep) {
  // Hello and World 60 twips apart with 50-twip spaces: the first sweep
  // leaves them apart (the gap is more than half a space), the second
  // inserts a space run; a run ending in a space is joined directly.
  PageFixture fx = MakePage({TextRun("a", "Hello ", 1000, 2000, 500), TextRun("b", "World", 1560, 2000, 500)});
  fx.page->ChainRuns();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"Hello |World"}));
  // The whole gap, 1560 - (1000 + 500) = 60, stays on the first run because no space run was
  // inserted to fill it.
  EXPECT_EQ(RunOf(fx, "a")->trailingSpacing, 60);
}

// The raised run starts at 1200, exactly where the base run ends, so only the height decides. For
// the base size of 240 a ninth is about 26 twips: 60 is above that and 20 is below.
TEST(ChainRuns, RaisedRuns) {
  struct Case {
    const char* name;
    double raise;  // twips above the base baseline
    bool chained;
  } cases[] = {{"60 higher becomes superscript", 60, true}, {"20 higher is under size/9", 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage({TextRun("a", "x", 1000, 2000, 200, 240), TextRun("b", "2", 1200, 2000 - c.raise, 100, 180)});
    fx.page->ChainRuns();
    PDFTextRun* a = RunOf(fx, "a");
    PDFTextRun* b = RunOf(fx, "b");
    EXPECT_EQ(a->next == b, c.chained);
    // Joining rewrites the raised run: it takes the base run's size (240 instead of its own 180)
    // and baseline, and only the superscript attribute still tells that it was raised.
    if (c.chained) {
      EXPECT_EQ(b->attributes.superscript, 1);
      EXPECT_EQ(b->size, 240);
      EXPECT_EQ(b->baseline, a->baseline);
    } else {
      EXPECT_EQ(b->attributes.superscript, 0);
    }
  }
}

// The geometry is that of the raised run accepted above, 60 twips higher and starting at 1200.
// Only the blank text of the first run differs, and it alone must prevent both the link and the
// superscript.
TEST(ChainRuns, BlankRunsNeverStartChainsAndTakeNoRaisedRun) {
  PageFixture fx = MakePage({TextRun("s", " ", 1000, 2000, 200, 240), TextRun("b", "2", 1200, 1940, 100, 180)});
  fx.page->ChainRuns();
  EXPECT_EQ(RunOf(fx, "s")->next, nullptr);
  EXPECT_EQ(RunOf(fx, "b")->attributes.superscript, 0);
}

TEST(ChainRuns, VerticalRunsChainAlongTheirBaseline) {
  // Orientation 1: along is the baseline y, across the origin x.
  json a = TextRun("a", "A", 1000, 2000, 0);
  json b = TextRun("b", "B", 1000, 2200, 0);
  // TextRun describes horizontal runs, so both are turned here: the quad is rewritten to run 200
  // twips along y and 240 across x. A then covers 2000 to 2200 and B starts at 2200, which leaves
  // no gap between them.
  for (json* r : {&a, &b}) {
    (*r)["orientation"] = 1;
    const double x = 1000;
    // The origin is stored in points with y up. Multiplying by -20 and adding the page height in
    // twips turns it round: for a page H points high, an origin at H - 100 gives 2000.
    const double y0 = (*r)["origin"][1].get<double>() * -20 + kPageHeightPt * 20;  // baseline in twips
    (*r)["quad"] = {Xpt(x), Ypt(y0), Xpt(x), Ypt(y0 + 200), Xpt(x + 240), Ypt(y0 + 200), Xpt(x + 240), Ypt(y0)};
  }
  PageFixture fx = MakePage({a, b});
  fx.page->ChainRuns();
  EXPECT_EQ(RunOf(fx, "a")->next, RunOf(fx, "b"));
}

// The second run must start less than a tenth of the first run's length from its end at 1500. A
// tenth of 500 is 50, so a gap of 40 links and 50 does not; a small overlap of 40 is accepted and
// becomes a negative trailing spacing.
TEST(ChainAdjacentRuns, CreationOrderRules) {
  struct Case {
    const char* name;
    double secondX;  // first run spans 1000..1500
    double secondBaseline;
    int firstTrailing;
    const char* secondText;
    bool excludeBlank;
    bool linked;
    int trailingAfter;
  } cases[] = {
      {"right after", 1520, 2000, 0, "b", true, true, 20},
      {"within a tenth of the length", 1540, 2000, 0, "b", true, true, 40},
      {"beyond a tenth", 1550, 2000, 0, "b", true, false, 0},
      {"a little before", 1460, 2000, 0, "b", true, true, -40},
      {"other baseline", 1500, 2020, 0, "b", true, false, 0},
      {"already spaced", 1500, 2000, 250, "b", true, false, 250},
      {"blank excluded", 1500, 2000, 0, " ", true, false, 0},
      {"blank admitted", 1500, 2000, 0, " ", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage({TextRun("a", "a", 1000, 2000, 500), TextRun("b", c.secondText, c.secondX, c.secondBaseline, 100)});
    // Set by hand before the call: spacing already on the first run (250 in one row) stops the
    // link, although the second run starts right at its end.
    RunOf(fx, "a")->trailingSpacing = c.firstTrailing;
    fx.page->ChainAdjacentRuns(c.excludeBlank);
    EXPECT_EQ(RunOf(fx, "a")->next == RunOf(fx, "b"), c.linked);
    // A refused link must leave the trailing spacing as it was, which is why the unlinked rows
    // expect their starting value.
    EXPECT_EQ(RunOf(fx, "a")->trailingSpacing, c.trailingAfter);
  }
}

// The run b starts at 1500, just where a ends, and on the same baseline, so the geometry alone
// would allow the link. It fails because x was created between them.
TEST(ChainAdjacentRuns, OnlyConsecutiveSequenceIds) {
  PageFixture fx = MakePage({TextRun("a", "a", 1000, 2000, 500), TextRun("x", "x", 5000, 5000, 100), TextRun("b", "b", 1500, 2000, 100)});
  fx.page->ChainAdjacentRuns(true);
  EXPECT_EQ(RunOf(fx, "a")->next, nullptr);
}

// ---- Chain queries ----

namespace {

// Lays the texts out from x 1000 on baseline 2000 as runs r0, r1 and so on, already linked in that
// order. Each byte takes 100 twips, so "ab", " ", "cd" cover 1000 to 1200, 1200 to 1300 and 1300
// to 1500. The width counts bytes, which equals characters only for ASCII texts.
PageFixture Line(const std::vector<std::string>& texts, double gap = 0) {
  json objects = json::array();
  json chain = json::array();
  double x = 1000;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string id = "r" + std::to_string(i);
    const double w = 100.0 * static_cast<double>(texts[i].size());
    objects.push_back(TextRun(id, texts[i], x, 2000, w));
    chain.push_back(id);
    x += w + gap;
  }
  return MakePage(objects, json::array({chain}));
}

}  // namespace

// The widths come from the font, not from the page: the four characters take 400 twips in the
// layout but measure 4 * 120 = 480. Each step changes the same head run further, so the order of
// the assignments matters.
TEST(ChainQueries, MeasureChain) {
  PageFixture fx = Line({"Ab", "cd"});
  FakeFont& font = *fx.fonts.at("F1");
  PDFTextRun* head = RunOf(fx, "r0");
  // 4 characters of half an em at 240 twips.
  EXPECT_EQ(PDFTextRun::MeasureChain(head).width, 480);
  head->attributes.superscript = 1;
  EXPECT_EQ(PDFTextRun::MeasureChain(head).width, 240 * 7 / 10 + 240);
  // The font's own superscript size, in thousandths, replaces the default seven tenths: 240 * 650
  // / 1000 = 156.
  font.superscriptSize = 650;
  EXPECT_EQ(PDFTextRun::MeasureChain(head).width, 156 + 240);
  head->attributes.superscript = 0;
  head->attributes.smallCaps = 1;  // "Ab" measured as "AB" at 0.81
  EXPECT_EQ(PDFTextRun::MeasureChain(head).width, 194 + 240);
  // Horizontal scaling of 50 percent shows only in scaledWidth, and only for the head: 194 / 2 =
  // 97, while the second run keeps its 240.
  head->hScale = 50 * pdfl::kFixedOne;
  EXPECT_EQ(PDFTextRun::MeasureChain(head).scaledWidth, 97 + 240);
  // A run of 64 characters is too long to measure, and one such run makes the whole chain's width
  // -1.
  head->text = std::u16string(64, u'a');
  EXPECT_EQ(PDFTextRun::MeasureChain(head).width, -1);
  font.charWidth = -1;
  head->text = u"a";
  EXPECT_EQ(PDFTextRun::MeasureChain(head).width, -1);

  // An empty run is not a failure: it measures 0, which callers can tell from the -1 above.
  PageFixture empty = MakePage({TextRun("e", "", 1000, 2000, 0)});
  EXPECT_EQ(PDFTextRun::MeasureChain(RunOf(empty, "e")).width, 0);
}

// The word ends at the blank run, so only "ab" counts: 2 * 120 = 240. A font that cannot give a
// width makes the call return false.
TEST(ChainQueries, MeasureFirstWord) {
  PageFixture fx = Line({"ab", " ", "cd"});
  int32_t w = -1;
  EXPECT_TRUE(PDFTextRun::MeasureFirstWord(RunOf(fx, "r0"), &w));
  EXPECT_EQ(w, 240);
  EXPECT_EQ(RunOf(fx, "r0")->next, RunOf(fx, "r1"));  // the cut is restored
  fx.fonts.at("F1")->charWidth = -1;
  EXPECT_FALSE(PDFTextRun::MeasureFirstWord(RunOf(fx, "r0"), &w));
}

TEST(ChainQueries, DistributeSpacing) {
  PageFixture fx = Line({"a", "b", "c"});
  RunOf(fx, "r0")->trailingSpacing = -2;
  RunOf(fx, "r2")->trailingSpacing = -1;
  // The three twips exactly fill the negative spacings, two on r0 and one on r2. The middle run
  // already has 0 and must get nothing.
  PDFTextRun::DistributeSpacing(3, RunOf(fx, "r0"));
  EXPECT_EQ(RunOf(fx, "r0")->trailingSpacing, 0);
  EXPECT_EQ(RunOf(fx, "r1")->trailingSpacing, 0);
  EXPECT_EQ(RunOf(fx, "r2")->trailingSpacing, 0);
}

TEST(ChainQueries, ListMarkers) {
  // "*" stands for a U+2022 bullet.
  struct Case {
    std::vector<std::string> runs;
    int gapRun;  // the run that carries the gap after the marker, -1 none
    int gap;
    // Digits or a letter need a "." or ")" and then a blank to count as numbering. A number
    // without either needs a gap instead: with runs of size 240, 200 passes the half of 120 and 20
    // does not.
    bool numbering;
    bool bullet;
  } cases[] = {
      {{"1", ".", " ", "T", "x"}, -1, 0, true, false},
      {{"(", "a", ")", " ", "T"}, -1, 0, true, false},
      {{"1", "2", ")", " ", "T"}, -1, 0, true, false},
      {{"a", " ", "T"}, -1, 0, false, false},
      {{".", "5", " ", "T"}, -1, 0, false, false},
      {{"1", "T", "x"}, 0, 20, false, false},   // gap under half the size, no "." or ")"
      {{"1", "T", "x"}, 0, 200, true, false},
      {{"*", " ", "Text"}, -1, 0, false, true},
      {{"*", "Text"}, -1, 0, false, false},
      {{"*", "Text"}, 0, 120, false, true},     // a gap of half the size is enough
  };
  for (const Case& c : cases) {
    // The trace names the first two runs, so each row needs at least two.
    SCOPED_TRACE(c.runs[0] + c.runs[1] + " gap " + std::to_string(c.gap));
    PageFixture fx = Line(c.runs);
    PDFTextRun* head = RunOf(fx, "r0");
    // The bullet is put in after the layout, because its three UTF-8 bytes would make Line give it
    // a width of 300.
    if (head->text == u"*") head->text = u"\u2022";
    if (c.gapRun >= 0) RunOf(fx, "r" + std::to_string(c.gapRun))->trailingSpacing = c.gap;
    const PDFTextRun* after = nullptr;
    EXPECT_EQ(PDFTextRun::IsNumberingMarker(head, &after), c.numbering);
    // The end pointer is read only when a marker was found. It must then name the first run of the
    // item's text, past any blank run.
    if (c.numbering) {
      EXPECT_EQ(after->text[0], u'T');
    }
    EXPECT_EQ(PDFTextRun::IsBulletMarker(head, &after), c.bullet);
    if (c.bullet) {
      EXPECT_EQ(after->text, u"Text");
    }
  }
}

TEST(ChainQueries, DotLeader) {
  PageFixture fx = Line({"Intro", ".", " ", ".", " ", ".", " ", ".", " ", ".", "7"});
  EXPECT_TRUE(PDFTextRun::HasDotLeader(RunOf(fx, "r0")));
  RunOf(fx, "r4")->text = u"x";  // a letter between the third and fourth dot
  // The letter splits the dots into two before it and three after it, and neither group is enough
  // for a leader.
  EXPECT_FALSE(PDFTextRun::HasDotLeader(RunOf(fx, "r0")));
}

// The three blanks cover 1100 to 1400. One of them survives and has to be widened from 1200 to
// 1400, or the chain would show a hole before "b".
TEST(ChainQueries, CollapseChainBlanks) {
  PageFixture fx = Line({"a", " ", " ", " ", "b"});
  PDFTextRun::CollapseChainBlanks(RunOf(fx, "r0"));
  fx.page->Purge();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"a| |b"}));
  const PDFTextRun* space = RunOf(fx, "r1");
  EXPECT_EQ(space->corners[1].x, RunOf(fx, "r4")->originX);  // reaches to b
}

TEST(ChainQueries, BoundsAndLineDesc) {
  PageFixture fx = Line({"ab", " ", "cd"});
  PDFTextRun* head = RunOf(fx, "r0");
  const PDFTextRun::ChainRange r = PDFTextRun::GetChainBounds(head, false);
  EXPECT_EQ(r.minX, 1000);
  EXPECT_EQ(r.maxX, 1500);
  EXPECT_EQ(r.minY, 1820);
  EXPECT_EQ(r.maxY, 2060);
  FLOWING_LINE_DESC* d = PDFTextRun::BuildLineDesc(head);
  ASSERT_NE(d, nullptr);
  // The descriptor is owned by the head run, so callers must not delete the returned pointer.
  EXPECT_EQ(d, head->lineDesc.get());
  EXPECT_EQ(d->left, 1000);
  EXPECT_EQ(d->right, 1500);
  EXPECT_EQ(d->textRight, 1500);
  EXPECT_EQ(d->pdfBaseline, 2000);
  EXPECT_EQ(d->maxSize, 240);
  // Ascent 180, descent 60: the box becomes 4 : 1 around the baseline.
  EXPECT_EQ(d->bottom, 2060);
  // The bottom stays 60 below the baseline and the top moves to four times that above it: 2000 - 4
  // * 60 = 1760, higher than the 1820 of the plain bounds.
  EXPECT_EQ(d->top, 1760);
  // A zero-width head takes its x range from the line boxes.
  PageFixture z = MakePage({TextRun("z", "z", 1000, 2000, 0)});
  RunOf(z, "z")->lineBox = {IntPoint{990, 2060}, IntPoint{1010, 2060}, IntPoint{1010, 1800}, IntPoint{990, 1800}};
  const PDFTextRun::ChainRange zr = PDFTextRun::GetChainBounds(RunOf(z, "z"), false);
  EXPECT_EQ(zr.minX, 990);
  EXPECT_EQ(zr.maxX, 1010);
}

TEST(ChainQueries, BoundsWithAndWithoutGlyphBoxesInOneWalk) {
  // Glyph boxes tighter than the line boxes, a raised run, a run without
  // Unicode and a chain of raised runs only (which falls back to all runs):
  // the two-at-once form gives each answer of the single form.
  struct Case {
    const char* name;
    bool glyphBoxes, raisedMiddle, noUnicodeFirst, allRaised;
  } const cases[] = {
      {"line boxes only", false, false, false, false},
      {"glyph boxes", true, false, false, false},
      {"a raised run in the middle", true, true, false, false},
      {"no Unicode in the first run", true, false, true, false},
      {"every run raised", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = Line({"ab", " ", "cd"});
    for (int i = 0; i < 3; ++i) {
      PDFTextRun* r = RunOf(fx, "r" + std::to_string(i));
      // The glyph boxes grow from run to run: 1850 to 2010, 1840 to 2015 and 1830 to 2020, all
      // inside the line boxes' 1820 to 2060. The glyph and font answers therefore differ when
      // glyph boxes are used.
      if (c.glyphBoxes) {
        r->hasGlyphBox = 1;
        r->glyphBoxTwips = {IntPoint{r->originX, 1850 - 10 * i}, IntPoint{r->originX + 100, 1850 - 10 * i},
                            IntPoint{r->originX + 100, 2010 + 5 * i}, IntPoint{r->originX, 2010 + 5 * i}};
      }
      r->attributes.superscript = c.allRaised || (c.raisedMiddle && i == 1);
    }
    RunOf(fx, "r0")->noUnicode = c.noUnicodeFirst;
    const PDFTextRun* head = RunOf(fx, "r0");
    PDFTextRun::ChainRange glyph, font;
    PDFTextRun::GetChainBounds(head, &glyph, &font);
    // The expected ranges come from the single form, so this test proves that the two forms agree,
    // not that the numbers are right.
    const PDFTextRun::ChainRange wantGlyph = PDFTextRun::GetChainBounds(head, true);
    const PDFTextRun::ChainRange wantFont = PDFTextRun::GetChainBounds(head, false);
    EXPECT_EQ(std::tie(glyph.minX, glyph.maxX, glyph.minY, glyph.maxY),
              std::tie(wantGlyph.minX, wantGlyph.maxX, wantGlyph.minY, wantGlyph.maxY));
    EXPECT_EQ(std::tie(font.minX, font.maxX, font.minY, font.maxY),
              std::tie(wantFont.minX, wantFont.maxX, wantFont.minY, wantFont.maxY));
  }
  // The ranges start out filled so that the call has to overwrite them. Without a chain both come
  // back empty, with the minimum above the maximum.
  PDFTextRun::ChainRange glyph{1, 2, 3, 4}, font{1, 2, 3, 4};
  PDFTextRun::GetChainBounds(nullptr, &glyph, &font);
  EXPECT_GT(glyph.minX, glyph.maxX);
  EXPECT_GT(font.minY, font.maxY);
}
