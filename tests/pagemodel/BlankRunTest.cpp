#include <gtest/gtest.h>

#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

// One chain of runs laid out from x 1000, each 100 twips per character.
json LineRuns(const std::vector<std::string>& texts, json* chain, const std::string& prefix = "r", double y = 2000) {
  json objects = json::array();
  double x = 1000;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string id = prefix + std::to_string(i);
    const double w = 100.0 * static_cast<double>(texts[i].size());
    objects.push_back(TextRun(id, texts[i], x, y, w));
    chain->push_back(id);
    x += w;
  }
  return objects;
}

PageFixture OneLine(const std::vector<std::string>& texts) {
  json chain = json::array();
  json objects = LineRuns(texts, &chain);
  return MakePage(objects, json::array({chain}));
}

}  // namespace

TEST(BlankRuns, RemoveBlankLines) {
  json c1 = json::array(), c2 = json::array(), c3 = json::array();
  json objects = LineRuns({" ", " "}, &c1, "s", 1000);
  for (const json& o : LineRuns({" ", " "}, &c2, "n", 2000)) objects.push_back(o);
  for (const json& o : LineRuns({"a", " "}, &c3, "w", 3000)) objects.push_back(o);
  PageFixture fx = MakePage(objects, json::array({c1, c2, c3}));
  RunOf(fx, "n0")->noUnicode = RunOf(fx, "n1")->noUnicode = 1;
  EXPECT_TRUE(fx.page->RemoveBlankLines(false));
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{" | ", "a| "}));  // placeholders stay
  EXPECT_TRUE(fx.page->RemoveBlankLines(true));
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"a| "}));
  EXPECT_FALSE(fx.page->RemoveBlankLines(true));
}

TEST(BlankRuns, RemoveOverlappingBlanks) {
  struct Case {
    const char* name;
    double spaceX, spaceWidth;
    bool removed;
  } cases[] = {
      {"space over the word", 1100, 200, true},
      {"word inside a wide space", 900, 800, true},
      {"space beside the word, half over it", 1400, 200, false},
      {"mostly over the word", 1000, 260, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage({TextRun("w", "word", 1000, 2000, 500), TextRun("s", " ", c.spaceX, 2000, c.spaceWidth)});
    EXPECT_TRUE(fx.page->RemoveOverlappingBlanks());
    EXPECT_EQ(fx.page->GetCount(), c.removed ? 1 : 2);
  }
  PageFixture none = MakePage(json::array());
  EXPECT_FALSE(none.page->RemoveOverlappingBlanks());
}

TEST(BlankRuns, BreakWideGaps) {
  // A 600-twip run and its successor; the space width is 50 twips, or 0
  // when the font gives none.
  struct Case {
    double gap;
    double spaceWidth;
    bool linked;
    int trailing;
  } cases[] = {
      {400, 50, false, 0},  // wider than half the run
      {20, 50, true, 20},   // kerning: under half a space, kept as spacing
      {22, 50, true, 22},
      {25, 50, false, 0},   // half a space: a word break
      {250, 50, false, 0},
      {250, 0, true, 250},  // no space width: only the run's own length counts
      {300, 0, true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " space " << c.spaceWidth);
    PageFixture fx = MakePage({TextRun("a", "aaaaaa", 1000, 2000, 600, 240, c.spaceWidth),
                               TextRun("b", "b", 1600 + c.gap, 2000, 100, 240, c.spaceWidth)},
                              json::array({json::array({"a", "b"})}));
    fx.page->BreakWideGaps();
    EXPECT_EQ(RunOf(fx, "a")->next == RunOf(fx, "b"), c.linked);
    EXPECT_EQ(RunOf(fx, "b")->prev == RunOf(fx, "a"), c.linked);
    EXPECT_EQ(RunOf(fx, "a")->trailingSpacing, c.trailing);
  }
}

TEST(BlankRuns, WordGapInsideAShownStringBecomesASpace) {
  // "so" and "far" shown glyph by glyph in one string, chained by the
  // reader; the word gap (60 twips, space width 50) is narrower than half
  // a glyph (100 twips). The words must come out with a space between them.
  const std::vector<std::string> ids = {"s", "o", "f", "a", "r"};
  const double xs[] = {1000, 1100, 1260, 1360, 1460};
  json objects = json::array();
  for (size_t i = 0; i < ids.size(); ++i) objects.push_back(TextRun(ids[i], ids[i], xs[i], 2000, 100));
  PageFixture fx = MakePage(objects, json::array({json(ids)}));
  fx.page->BreakWideGaps();
  EXPECT_EQ(RunOf(fx, "f")->prev, nullptr);
  EXPECT_EQ(RunOf(fx, "a")->prev, RunOf(fx, "f"));  // touching glyphs stay linked
  fx.page->BuildLines();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"s|o| |f|a|r"}));
}

TEST(BlankRuns, StraySpaceSplitsTheLine) {
  PageFixture fx = OneLine({"ab", " ", "cd"});
  RunOf(fx, "r1")->trailingSpacing = 151;  // more than three 50-twip spaces
  fx.page->RemoveStraySpaces();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"ab", "cd"}));
}

TEST(BlankRuns, LeadingAndTrailingBlanks) {
  PageFixture fx = OneLine({" ", " ", " ", "word", " ", " "});
  fx.page->RemoveLeadingBlanks();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"word| | "}));
  EXPECT_EQ(RunOf(fx, "r3")->prev, nullptr);
  fx.page->TrimTrailingBlanks();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"word"}));
  // A placeholder run stops the trim.
  PageFixture p = OneLine({"word", " ", " "});
  RunOf(p, "r1")->noUnicode = 1;
  p.page->TrimTrailingBlanks();
  EXPECT_EQ(Chains(*p.page), (std::vector<std::string>{"word| "}));
}

TEST(BlankRuns, TrimLineEnds) {
  struct Case {
    int trailing;
    int right;  // corners[1].x afterwards (run spans 1000..1400)
  } cases[] = {{100, 1300}, {400, 1400}, {0, 1400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trailing);
    PageFixture fx = OneLine({"word"});
    RunOf(fx, "r0")->trailingSpacing = c.trailing;
    fx.page->TrimLineEnds();
    EXPECT_EQ(RunOf(fx, "r0")->corners[1].x, c.right);
    EXPECT_EQ(RunOf(fx, "r0")->corners[2].x, c.right);
  }
}

TEST(BlankRuns, CutCrossDomainChains) {
  json inner = {{"type", "domain"}, {"objects", {TextRun("b", "b", 2000, 2000, 100)}}};
  PageFixture fx = MakePage({TextRun("a", "a", 1000, 2000, 100), inner, TextRun("c", "c", 3000, 2000, 100)},
                            json::array({json::array({"a", "b", "c"})}));
  fx.page->CutCrossDomainChains();
  EXPECT_EQ(RunOf(fx, "a")->next, nullptr);
  EXPECT_EQ(RunOf(fx, "b")->prev, nullptr);
  EXPECT_EQ(RunOf(fx, "b")->next, nullptr);
  EXPECT_EQ(RunOf(fx, "c")->prev, nullptr);
}
