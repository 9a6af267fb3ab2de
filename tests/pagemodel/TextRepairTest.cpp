/*
 * Checks three repairs of a page's text: splitting free-standing lines into chains of one format,
 * turning lines of underscores into drawn rules, and decoding placeholder runs again with their
 * font. The tests build a page from JSON, mostly with short runs laid end to end and chained into
 * lines, and then reach single runs by id to change their attributes. Those changes have to come
 * before the repair, which reads them. The repair is called on the page, and the chains, shapes or
 * texts it leaves are compared.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pagemodel/PDFShape.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

// Runs laid out one after another from x, 100 twips per character, chained
// into one line; the ids are prefix0, prefix1, ...
json LineRuns(const std::vector<std::string>& texts, json* chain, const std::string& prefix, double y,
              double x = 1000, int color = 0) {
  json objects = json::array();
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string id = prefix + std::to_string(i);
    // An empty text still gets the width of one character, so no two runs of a line start at the
    // same place.
    const double w = 100.0 * static_cast<double>(std::max<size_t>(texts[i].size(), 1));
    objects.push_back(TextRun(id, texts[i], x, y, w, 240, 50, color));
    chain->push_back(id);
    x += w;
  }
  return objects;
}

PageFixture OneLine(const std::vector<std::string>& texts, const std::string& prefix = "r") {
  json chain = json::array();
  json objects = LineRuns(texts, &chain, prefix, 2000);
  return MakePage(objects, json::array({chain}));
}

void SetFreeStanding(PageFixture& fx, const std::string& prefix, size_t count) {
  for (size_t i = 0; i < count; ++i) RunOf(fx, prefix + std::to_string(i))->attributes.freeStanding = 1;
}

const PDFShape* LastShape(const PDFObjectDomain& domain) {
  // Searches from the end, so the shape added last is found first; the result is null when the
  // domain holds none.
  for (int32_t i = domain.GetCount() - 1; i >= 0; --i) {
    const PDFObject* o = domain.GetObjectAt(i);
    if (o && o->GetType() == PDFOBJ_SHAPE) return static_cast<const PDFShape*>(o);
  }
  return nullptr;
}

// A font whose code map is a table: codes absent from it have no value;
// the cleaning spells out the fi ligature and maps the private-use small
// capital a back, as the reader's fonts do.
class MappedFont : public FakeFont {
 public:
  struct Entry {
    std::u16string text;
    // A code can have a text and still be unreliable, as the space at 0x20 below; a placeholder
    // run does not take such a text.
    bool unreliable = false;
  };
  std::optional<std::u16string> CodeToUnicode(int32_t code, bool& unreliable) const override {
    // Set before the lookup, so that a code absent from the table reports unreliable along with no
    // value.
    unreliable = true;
    auto it = map.find(code);
    if (it == map.end()) return std::nullopt;
    unreliable = it->second.unreliable;
    return it->second.text;
  }
  std::u16string NormalizeUnicode(std::u16string text, bool& smallCaps) const override {
    smallCaps = false;
    std::u16string out;
    for (char16_t c : text) {
      // One unit becomes two here, so the cleaned text can be longer than the decoded one.
      if (c == 0xFB01) {
        out += u"fi";
      } else if (c == 0xF761) {
        out += u'a';
        smallCaps = true;
      } else {
        out += c;
      }
    }
    return out;
  }
  std::map<int32_t, Entry> map;
};

}  // namespace

// ---- Free-standing chains ----

TEST(FreeStandingChains, SplitWhereTheFormatChanges) {
  // "Big Bold" with the second word bold: the title becomes two chains, and
  // the space left at the end of the first goes.
  PageFixture fx = OneLine({"B", "i", "g", " ", "B", "o", "l", "d"});
  SetFreeStanding(fx, "r", 8);
  for (int i = 4; i < 8; ++i) RunOf(fx, "r" + std::to_string(i))->attributes.fakeBold = 1;
  fx.page->SplitFreeStandingChains();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"B|i|g", "B|o|l|d"}));

  // A change of colour, and one back again: three pieces.
  PageFixture colours = OneLine({"a", "b", "c", "d"});
  SetFreeStanding(colours, "r", 4);
  RunOf(colours, "r1")->attributes.textColor = 0xFF;
  RunOf(colours, "r2")->attributes.textColor = 0xFF;
  colours.page->SplitFreeStandingChains();
  // Only neighbours are compared: a and d share a colour but are not joined across the piece
  // between them.
  EXPECT_EQ(Chains(*colours.page), (std::vector<std::string>{"a", "b|c", "d"}));
}

TEST(FreeStandingChains, RaiseAndSmallSpacingDoNotSplit) {
  // A raised run and trailing spacing up to half the size (240 twips: 120)
  // keep the chain whole.
  PageFixture fx = OneLine({"x", "2", "y"});
  SetFreeStanding(fx, "r", 3);
  RunOf(fx, "r1")->hasRaiseOverride = 1;
  RunOf(fx, "r1")->raiseOverride = 6;
  RunOf(fx, "r0")->trailingSpacing = 120;
  RunOf(fx, "r1")->trailingSpacing = 30;
  fx.page->SplitFreeStandingChains();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"x|2|y"}));
}

// The limit is half the 240-twip size: 120 still holds the line together and 121 cuts it. The cut
// falls behind the run that has the spacing, and a wider gap changes nothing more, as 2000 shows.
TEST(FreeStandingChains, WideGapCutsAfterTheRun) {
  struct Case {
    int trailing;
    std::vector<std::string> chains;
  } cases[] = {
      {120, {"a|b|c"}},
      {121, {"a", "b|c"}},
      {2000, {"a", "b|c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trailing);
    PageFixture fx = OneLine({"a", "b", "c"});
    SetFreeStanding(fx, "r", 3);
    RunOf(fx, "r0")->trailingSpacing = c.trailing;
    fx.page->SplitFreeStandingChains();
    EXPECT_EQ(Chains(*fx.page), c.chains);
  }
  // The last run's spacing cuts nothing.
  PageFixture last = OneLine({"a", "b"});
  SetFreeStanding(last, "r", 2);
  // No run follows, so there is no gap to cut at, however wide the spacing.
  RunOf(last, "r1")->trailingSpacing = 5000;
  last.page->SplitFreeStandingChains();
  EXPECT_EQ(Chains(*last.page), (std::vector<std::string>{"a|b"}));
}

// Trimming works inwards from both ends and stops at the first run that is not plain blank; blanks
// further in stay, as in W| |o. A chain of nothing but blanks disappears.
TEST(FreeStandingChains, BlankEndsAreTrimmed) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    // A placeholder's text is a space too, but it stands for a character with no known value, so
    // dropping it would lose content. With run 0 marked, the real blank behind it stays as well.
    std::vector<int> noUnicode;  // indexes of placeholder runs
    std::vector<std::string> chains;
  } cases[] = {
      {"blanks on both sides", {" ", " ", "W", " ", "o", " "}, {}, {"W| |o"}},
      {"all blank", {" ", " "}, {}, {}},
      {"a placeholder stops the trimming", {" ", " ", "A", " "}, {0}, {" | |A"}},
      {"an empty run stops the trimming", {"A", " ", ""}, {}, {"A| |"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = OneLine(c.texts);
    SetFreeStanding(fx, "r", c.texts.size());
    for (int i : c.noUnicode) RunOf(fx, "r" + std::to_string(i))->noUnicode = 1;
    fx.page->SplitFreeStandingChains();
    EXPECT_EQ(Chains(*fx.page), c.chains);
  }
}

TEST(FreeStandingChains, OrdinaryLinesStayAndChildDomainsAreHandled) {
  // A line that is not free-standing keeps its format changes and blanks;
  // the free-standing line inside a child domain is split and trimmed.
  json outer = json::array(), inner = json::array();
  json objects = LineRuns({" ", "a", "b"}, &outer, "p", 2000);
  json innerRuns = LineRuns({"c", "d", " "}, &inner, "q", 4000);
  objects.push_back(
      {{"type", "domain"}, {"id", "d"}, {"objects", innerRuns}, {"chains", json::array({inner})}});
  PageFixture fx = MakePage(objects, json::array({outer}));
  RunOf(fx, "p2")->attributes.fakeBold = 1;
  SetFreeStanding(fx, "q", 3);
  // Bold on q1 alone cuts on both sides of it: c, d and the blank. The blank piece is then trimmed
  // away entirely.
  RunOf(fx, "q1")->attributes.fakeBold = 1;
  fx.page->SplitFreeStandingChains();
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{" |a|b"}));
  EXPECT_EQ(Chains(static_cast<PDFObjectDomain&>(*fx.byId.at("d"))), (std::vector<std::string>{"c", "d"}));
}

// ---- Underscore rules ----

TEST(UnderscoreLines, FiveUnderscoresBecomeARule) {
  json chain = json::array();
  json objects = LineRuns({"_", "_", "_", "_", "_"}, &chain, "u", 2000, 1000, 0x0000FF);
  PageFixture fx = MakePage(objects, json::array({chain}));
  // Read now, because the conversion takes the runs off the page.
  const int32_t headSequence = RunOf(fx, "u0")->sequenceId;
  EXPECT_TRUE(fx.page->ConvertUnderscoreLines());
  EXPECT_TRUE(Chains(*fx.page).empty());
  ASSERT_EQ(fx.page->GetCount(), 1);
  const PDFShape* rule = LastShape(*fx.page);
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(rule->synthetic);
  EXPECT_EQ(rule->paintOp, kPaintStroke);
  ASSERT_EQ(rule->SegmentCount(), 2);
  EXPECT_EQ(rule->GetSegment(0).type, kSegMoveTo);
  EXPECT_EQ(rule->GetSegment(1).type, kSegLineTo);
  // A sixth of the 240-twip size below the baseline, from the first run's
  // origin to the end of the last run.
  EXPECT_EQ(rule->GetSegment(0).twipsPoints[0], (IntPoint{1000, 2040}));
  // 2000 + 240 / 6 = 2040 down the page; five runs of 100 twips lead from 1000 to 1500.
  EXPECT_EQ(rule->GetSegment(1).twipsPoints[0], (IntPoint{1500, 2040}));
  // The bounds follow the line itself and have no height; the stroke width is not added.
  EXPECT_EQ(rule->bounds, (IntRect{1000, 2040, 1500, 2040}));
  // The rule takes the text's colour as its stroke and has no fill; the shape and its graphic
  // state must hold the same values.
  EXPECT_EQ(rule->strokeColor, 0x0000FF);
  EXPECT_EQ(rule->graphicState.strokeColor, 0x0000FF);
  EXPECT_EQ(rule->fillColor, kNoColorValue);
  EXPECT_EQ(rule->graphicState.fillColor, kNoColorValue);
  EXPECT_EQ(rule->graphicState.miterLimit, 8 * pdfl::kFixedOne);
  // 3175 is 5 twips at 635 units to the twip.
  EXPECT_EQ(rule->strokeWidth, 3175);
  EXPECT_TRUE(rule->IsStroked());
  EXPECT_FALSE(rule->IsFilled());
  // The rule keeps the underscores' place in the drawing order.
  EXPECT_EQ(rule->sequenceId, headSequence);
  EXPECT_EQ(rule->parent, fx.page.get());
}

// The line must consist of at least five runs, each of them a single underscore. Ten underscores
// in runs of two do not count, and one letter or a space at the end is enough to keep the text.
TEST(UnderscoreLines, LinesThatStayText) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
  } cases[] = {
      {"four underscores", {"_", "_", "_", "_"}},
      {"a letter among them", {"_", "_", "a", "_", "_", "_"}},
      {"runs of two underscores", {"__", "__", "__", "__", "__"}},
      {"underscores and a space", {"_", "_", "_", "_", "_", " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = OneLine(c.texts, "u");
    EXPECT_FALSE(fx.page->ConvertUnderscoreLines());
    EXPECT_EQ(CountShapes(*fx.page), 0);
    EXPECT_EQ(Chains(*fx.page).size(), 1u);
  }
}

TEST(UnderscoreLines, OnlyInSingleColumnFlows) {
  // A label on the same row as the underscores: the lines share a row, so
  // the domain is no flow and nothing changes.
  json c1 = json::array(), c2 = json::array();
  json objects = LineRuns({"N", "a", "m", "e"}, &c1, "n", 2000, 1000);
  for (const json& o : LineRuns({"_", "_", "_", "_", "_"}, &c2, "u", 2000, 3000)) objects.push_back(o);
  PageFixture fx = MakePage(objects, json::array({c1, c2}));
  EXPECT_FALSE(fx.page->ConvertUnderscoreLines());
  EXPECT_EQ(Chains(*fx.page).size(), 2u);

  // The same label on a row of its own: the underscores become a rule.
  json d1 = json::array(), d2 = json::array();
  json flow = LineRuns({"N", "a", "m", "e"}, &d1, "n", 2000, 1000);
  for (const json& o : LineRuns({"_", "_", "_", "_", "_"}, &d2, "u", 3000, 1000)) flow.push_back(o);
  PageFixture ok = MakePage(flow, json::array({d1, d2}));
  EXPECT_TRUE(ok.page->ConvertUnderscoreLines());
  EXPECT_EQ(Chains(*ok.page), (std::vector<std::string>{"N|a|m|e"}));
  EXPECT_EQ(CountShapes(*ok.page), 1);
}

TEST(UnderscoreLines, RuleOfAChildDomainGoesToTheRoot) {
  json chain = json::array();
  json runs = LineRuns({"_", "_", "_", "_", "_", "_"}, &chain, "u", 2000);
  for (int textBox : {0, 1}) {
    SCOPED_TRACE(textBox);
    json objects = json::array({{{"type", "domain"},
                                 {"id", "d"},
                                 {"textBox", textBox},
                                 {"pageWidth", 12240},
                                 {"pageHeight", 15840},
                                 {"objects", runs},
                                 {"chains", json::array({chain})}}});
    PageFixture fx = MakePage(objects);
    auto& d = static_cast<PDFObjectDomain&>(*fx.byId.at("d"));
    const pdfl::ASFixedMatrix flip = FlipMatrix(kPageHeightPt);
    if (!textBox) d.TransformObjects(&flip);
    // Needed before the conversion: the rule of a child domain goes to its root, which is set
    // here.
    fx.page->SetRootDomain(fx.page.get());
    EXPECT_EQ(fx.page->ConvertUnderscoreLines(), textBox == 0);
    if (textBox) {
      EXPECT_EQ(Chains(d).size(), 1u);  // a text box is left alone
      EXPECT_EQ(CountShapes(*fx.page), 0);
    } else {
      EXPECT_TRUE(Chains(d).empty());
      EXPECT_EQ(CountShapes(d), 0);
      ASSERT_EQ(CountShapes(*fx.page), 1);
      // Six runs of 100 twips from 1000, and 40 below the baseline at 2000.
      EXPECT_EQ(LastShape(*fx.page)->GetSegment(1).twipsPoints[0], (IntPoint{1600, 2040}));
    }
  }
}

// ---- Decoding runs again ----

TEST(RedecodeRunText, PlaceholdersTakeTheFontsText) {
  struct Case {
    const char* name;
    int32_t code;
    std::u16string text;
    bool noUnicode;
    bool smallCaps;
  } cases[] = {
      {"code now known", 0x41, u"A", false, false},
      {"code still unknown", 0x99, u" ", true, false},
      {"stand-in space", 0x20, u" ", true, false},
      {"ligature spelt out", 0x66, u"fi", false, false},
      {"small capital", 0x61, u"a", false, true},
      {"empty decoding keeps the placeholder", 0x50, u" ", true, false},
      {"astral character keeps the placeholder", 0x51, u" ", true, false},
  };
  // Declared outside the loop, so it outlives each page whose run points to it.
  MappedFont font;
  font.map[0x41] = {u"A"};
  font.map[0x20] = {u" ", true};
  font.map[0x66] = {u"\uFB01"};
  font.map[0x61] = {u"\uF761"};
  font.map[0x50] = {u""};
  // Above U+FFFF a character takes two UTF-16 units. The length alone is not what refuses it, as
  // the spelt-out fi has two units too.
  font.map[0x51] = {u"\U0001D400"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = MakePage({TextRun("r", " ", 1000, 2000, 100)});
    PDFTextRun* r = RunOf(fx, "r");
    r->font = &font;
    r->noUnicode = 1;
    r->charCode = c.code;
    fx.page->RedecodeRunText();
    EXPECT_EQ(r->text, c.text);
    // The length must follow the text: the ligature turns one character into two.
    EXPECT_EQ(r->Length(), c.text.size());
    EXPECT_EQ(r->noUnicode != 0, c.noUnicode);
    EXPECT_EQ(r->attributes.smallCaps != 0, c.smallCaps);
  }
}

TEST(RedecodeRunText, OnlyPlaceholderRunsAtEveryDepth) {
  MappedFont font;
  font.map[0x41] = {u"A"};
  json objects = json::array({TextRun("plain", "x", 1000, 2000, 100),
                              {{"type", "domain"},
                               {"id", "d"},
                               {"objects", json::array({TextRun("inner", " ", 1000, 3000, 100)})}}});
  PageFixture fx = MakePage(objects);
  // Both runs get the same font and code, so the difference between them comes from noUnicode; the
  // inner run also shows that child domains are visited.
  for (const char* id : {"plain", "inner"}) {
    RunOf(fx, id)->font = &font;
    RunOf(fx, id)->charCode = 0x41;
  }
  RunOf(fx, "inner")->noUnicode = 1;
  fx.page->RedecodeRunText();
  EXPECT_EQ(RunOf(fx, "plain")->text, u"x");  // had its text already
  EXPECT_EQ(RunOf(fx, "inner")->text, u"A");
  EXPECT_EQ(RunOf(fx, "inner")->noUnicode, 0);
}
