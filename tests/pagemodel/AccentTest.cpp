#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

// One character drawn at x (twips), 200 twips wide, 240 twips high on the
// baseline.
struct Glyph {
  std::u16string text;
  double x;
  double baseline = 2000;
  double width = 200;
};

PageFixture GlyphPage(const std::vector<Glyph>& glyphs) {
  json objects = json::array();
  for (size_t i = 0; i < glyphs.size(); ++i)
    objects.push_back(
        TextRun("g" + std::to_string(i), "x", glyphs[i].x, glyphs[i].baseline, glyphs[i].width));
  PageFixture fx = MakePage(objects);
  for (size_t i = 0; i < glyphs.size(); ++i) RunOf(fx, "g" + std::to_string(i))->text = glyphs[i].text;
  return fx;
}

// The texts of the live runs of the domain, in child order.
std::vector<std::u16string> Texts(const PDFObjectDomain& domain) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* o = domain.GetObjectAt(i);
    if (o && !o->removed && o->GetType() == PDFOBJ_TEXTRUN)
      out.push_back(static_cast<const PDFTextRun*>(o)->text);
  }
  return out;
}

}  // namespace

TEST(Accents, LetterAndAccentBecomeOneCharacter) {
  // The letter at x 1000, the accent shifted right by dx: dx 60 covers 70 %
  // of both boxes, 80 exactly 60 %, 90 only 55 %.
  struct Case {
    const char* name;
    char16_t base;
    char16_t accent;
    double dx;
    char16_t composed;  // 0: the two stay apart
  } cases[] = {
      {"acute over e", u'e', 0x00B4, 60, 0x00E9},
      {"acute over e at exactly 60 %", u'e', 0x00B4, 80, 0x00E9},
      {"acute over e at 55 %", u'e', 0x00B4, 90, 0},
      {"acute over e at 40 %", u'e', 0x00B4, 120, 0},
      {"grave over dotless i", 0x0131, u'`', 0, 0x00EC},
      {"ogonek over dotless i", 0x0131, 0x02DB, 0, 0x012F},
      {"caron over H has no row", u'H', 0x02C7, 0, 0},
      {"letter is no base of the accent", u'q', 0x00B4, 0, 0},
      {"accent over an accent", 0x00B4, 0x00B4, 0, 0},
      {"cedilla under c", u'c', 0x00B8, 0, 0x00E7},
      {"ring over w", u'w', 0x02DA, 0, 0x1E98},
      {"double acute over u", u'u', 0x02DD, 0, 0x0171},
      {"dot above over long s", 0x017F, 0x02D9, 0, 0x1E9B},
      {"macron over dot-below L", 0x1E36, 0x00AF, 0, 0x1E38},
      {"tilde over a circumflex", 0x00E2, 0x02DC, 0, 0x1EAB},
      {"comma accent under S is a comma below", u'S', 0xF6C3, 0, 0x0218},
      {"comma accent under T is a cedilla", u'T', 0xF6C3, 0, 0x0162},
      {"Greek tonos over alpha", 0x03B1, 0x0384, 0, 0x03AC},
      {"Greek tonos over the Ohm sign", 0x2126, 0x0384, 0, 0x038F},
      {"Greek tonos over a dieresis", 0x00A8, 0x0384, 0, 0x0385},
      {"dieresis over Greek capital iota", 0x0399, 0x00A8, 0, 0x03AA},
      {"acute over a dieresis", 0x00A8, 0x00B4, 0, 0xF6D7},
      {"grave over a dieresis", 0x00A8, u'`', 0, 0xF6D8},
      {"macron over d gives d with stroke", u'd', 0x00AF, 0, 0x0111},
      {"dot above L gives L with middle dot", u'L', 0x02D9, 0, 0x013F},
      {"dot above l gives l with middle dot", u'l', 0x02D9, 0, 0x0140},
      {"caron over DZ", 0x01F1, 0x02C7, 0, 0x01C4},
      {"caron over Dz", 0x01F2, 0x02C7, 0, 0x01C5},
      {"circumflex over dotless j", 0xF6BE, 0x02C6, 0, 0x0135},
      {"caron over dotless j", 0xF6BE, 0x02C7, 0, 0x01F0},
      {"caron over ezh", 0x0292, 0x02C7, 0, 0x01EF},
      {"C over the copyright sign", 0x00A9, u'C', 0, 0x00A9},
      {"c over the copyright sign", 0x00A9, u'c', 0, 0x00A9},
      {"C over another letter", u'O', u'C', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx =
        GlyphPage({{std::u16string(1, c.base), 1000}, {std::u16string(1, c.accent), 1000 + c.dx}});
    fx.page->ComposeAccents();
    if (c.composed != 0) {
      EXPECT_EQ(Texts(*fx.page), std::vector<std::u16string>{std::u16string(1, c.composed)});
      EXPECT_EQ(fx.page->GetCount(), 1);  // the accent run is gone, not only flagged
    } else {
      EXPECT_EQ(Texts(*fx.page),
                (std::vector<std::u16string>{std::u16string(1, c.base), std::u16string(1, c.accent)}));
    }
  }
}

TEST(Accents, EitherBoxMayBeCovered) {
  // A narrow accent wholly inside a wide letter box, and a wide accent over
  // a narrow letter: 60 % of one of the two boxes is enough.
  struct Case {
    const char* name;
    Glyph letter, accent;
    char16_t composed;
  } cases[] = {
      {"small accent inside the letter", {u"a", 1000, 2000, 400}, {u"\u02C6", 1150, 2000, 100}, 0x00E2},
      {"letter inside a wide accent", {u"a", 1150, 2000, 100}, {u"\u02C6", 1000, 2000, 400}, 0x00E2},
      {"accent raised above most of the letter", {u"a", 1000, 2000}, {u"\u02C6", 1000, 1900}, 0},
      {"accent raised a little", {u"a", 1000, 2000}, {u"\u02C6", 1000, 1960}, 0x00E2},
      {"accent only touching the letter", {u"a", 1000, 2000}, {u"\u02C6", 1200, 2000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = GlyphPage({c.letter, c.accent});
    fx.page->ComposeAccents();
    if (c.composed != 0)
      EXPECT_EQ(Texts(*fx.page), std::vector<std::u16string>{std::u16string(1, c.composed)});
    else
      EXPECT_EQ(Texts(*fx.page), (std::vector<std::u16string>{c.letter.text, c.accent.text}));
  }
}

TEST(Accents, OnlySingleCharacterRunsCompose) {
  struct Case {
    const char* name;
    std::u16string letter, accent;
  } cases[] = {
      {"two-character accent run", u"e", u"\u00B4\u00B4"},
      {"two-character letter run", u"ee", u"\u00B4"},
      {"empty letter run", u"", u"\u00B4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture fx = GlyphPage({{c.letter, 1000}, {c.accent, 1000}});
    fx.page->ComposeAccents();
    EXPECT_EQ(Texts(*fx.page), (std::vector<std::u16string>{c.letter, c.accent}));
  }
}

TEST(Accents, FirstFittingLetterInChildOrderTakesTheAccent) {
  // Both letters lie under the accent; the earlier child wins, even when it
  // stands after the accent in the list and the later one is covered more.
  PageFixture fx = GlyphPage({{u"\u00B4", 1000}, {u"e", 1050}, {u"o", 1000}});
  fx.page->ComposeAccents();
  EXPECT_EQ(Texts(*fx.page), (std::vector<std::u16string>{u"\u00E9", u"o"}));

  // A letter covered too little is passed over for the next one.
  PageFixture second = GlyphPage({{u"e", 1120}, {u"\u00B4", 1000}, {u"o", 1000}});
  second.page->ComposeAccents();
  EXPECT_EQ(Texts(*second.page), (std::vector<std::u16string>{u"e", u"\u00F3"}));

  // A removed letter takes nothing.
  PageFixture removed = GlyphPage({{u"e", 1000}, {u"\u00B4", 1000}, {u"o", 1000}});
  removed.byId.at("g0")->removed = 1;
  removed.page->ComposeAccents();
  EXPECT_EQ(Texts(*removed.page), (std::vector<std::u16string>{u"\u00F3"}));
}

TEST(Accents, StackedAccentsComposeInChildOrder) {
  // Vietnamese: a circumflex and a grave over one a give a with circumflex
  // and grave, the second accent composing with the result of the first.
  PageFixture fx = GlyphPage({{u"a", 1000}, {u"\u02C6", 1000}, {u"`", 1000}});
  fx.page->ComposeAccents();
  EXPECT_EQ(Texts(*fx.page), std::vector<std::u16string>{u"\u1EA7"});
}

TEST(Accents, ChildDomainsAndOtherObjectsAreLeftAlone) {
  // The pair inside a child domain stays apart; a shape under an accent is
  // no letter.
  json objects = json::array({
      {{"type", "domain"},
       {"id", "d"},
       {"objects",
        json::array({TextRun("e", "e", 1000, 2000, 200), TextRun("acute", "x", 1000, 2000, 200)})}},
      FilledRect("box", 3000, 1820, 200, 240),
      TextRun("lone", "x", 3000, 2000, 200),
  });
  PageFixture fx = MakePage(objects);
  RunOf(fx, "acute")->text = u"\u00B4";
  RunOf(fx, "lone")->text = u"\u00B4";
  fx.page->ComposeAccents();
  const auto& d = static_cast<const PDFObjectDomain&>(*fx.byId.at("d"));
  EXPECT_EQ(Texts(d), (std::vector<std::u16string>{u"e", u"\u00B4"}));
  EXPECT_EQ(Texts(*fx.page), std::vector<std::u16string>{u"\u00B4"});
  EXPECT_EQ(fx.page->GetCount(), 3);
}
