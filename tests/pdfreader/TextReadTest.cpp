// The text reader on tiny PDFs written at test time: one run per character
// with its paint, direction, size, scale, Unicode and chain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/ContentWalk.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFont.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Page.h"
#include "tests/pdfl/ContentTestPdf.h"

namespace {

constexpr pdfl::ASFixed k1 = pdfl::kFixedOne;

// Object numbers follow the order of kFonts: 5 is Helvetica, 6 the Type3 font and 7 the glyph
// procedure its CharProcs name. An entry put in front of these shifts the numbers here and in
// /CharProcs.
const std::string kResources = "<< /Font << /F1 5 0 R /F2 6 0 R >> >>";
// Widths of codes 66..200 of the Type3 font: 600 for the two it draws.
std::string Type3Widths() {
  std::string w = "[600";
  // Codes 67 to 199 get 133 zeros, which with the two widths of 600 makes the 135 entries that
  // /FirstChar 66 and /LastChar 200 ask for.
  for (int code = 67; code < 200; ++code) w += " 0";
  return w + " 600]";
}

const std::vector<std::string> kFonts = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    // A Type3 font drawing B and code 200.
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs "
    "<< /qzxglyph 7 0 R /B 7 0 R >> /Encoding << /Type /Encoding /Differences [66 /B 200 /qzxglyph] >> "
    "/FirstChar 66 /LastChar 200 /Widths " +
        Type3Widths() + " /Resources << >> >>",
    contenttest::StreamObject("", "600 0 0 0 600 700 d1 0 0 600 700 re f"),
};

// Reads every text element of the page content into a domain.
class TextReadTest : public ::testing::Test {
 protected:
  // Hands the text elements of page 0 to doc_.ReadTextElement, which adds their runs to domain_,
  // and gathers the runs from there. The returned pointers refer to objects held by domain_ and
  // are good only while its children stay.
  std::vector<PDFTextRun*> Read(const std::string& name, const std::string& content) {
    const std::string path = contenttest::OnePagePdf(name + ".pdf", content, kResources, kFonts);
    // ASSERT_TRUE needs a function returning void, so a failed open is recorded here and the check
    // of IsOpen below leaves before pdDoc is used.
    EXPECT_TRUE(doc_.Open(path)) << path;
    runs_.clear();
    if (!doc_.IsOpen()) return {};
    page_ = pdfl::Page::Acquire(*doc_.pdDoc, 0);
    // Type3 fonts read their glyph procedures with the page's resources.
    doc_.fonts.currentPage = page_.get();
    content_ = page_->AcquireContent();
    for (int32_t i = 0; i < content_->NumElems(); ++i) {
      const pdfl::Element* e = content_->GetElem(i);
      if (e->kind() != pdfl::ElementKind::kText) continue;
      // With the identity as the outer matrix and scales of one, expected positions are simply the
      // numbers of the content stream.
      const pdfl::ASFixedMatrix m = ContentWalk::GetElementMatrix(*e, pdfl::ASFixedMatrix::Identity());
      doc_.ReadTextElement(&domain_, static_cast<const pdfl::TextElement&>(*e), m, k1, k1, nullptr, true, false);
    }
    for (int32_t i = 0; i < domain_.GetCount(); ++i)
      if (auto* o = domain_.GetObjectAt(i); o && o->GetType() == PDFOBJ_TEXTRUN)
        runs_.push_back(static_cast<PDFTextRun*>(o));
    return runs_;
  }

  // Members are destroyed from the last to the first: the content goes before the page it came
  // from, and the page before the document.
  PDFDocument doc_;
  std::unique_ptr<pdfl::Page> page_;
  PDFObjectDomain domain_;
  std::unique_ptr<pdfl::Content> content_;
  std::vector<PDFTextRun*> runs_;
};

TEST_F(TextReadTest, PaintDirectionAndScaleOfOneCharacter) {
  struct Case {
    const char* name;
    std::string ops;  // between "BT /F1 12 Tf" and "(A) Tj ET"
    size_t runs;
    int32_t orientation;
    int32_t rotationDegrees;
    int32_t hScalePercent;
    bool fakeBold, stroked, freeStanding, oblique;
  };
  // Rotation is expected clockwise in degrees, so a matrix turned 90 counterclockwise gives 360 -
  // 90 = 270. Orientation is 0 for upright text, 1 for 90, 2 for 270 and 3 for a slanting angle
  // such as 315. Modes 3 and 7 paint nothing and give no run. Shear that leaves the baseline level
  // (0.3 as the third number) is oblique text, while 0.3 as the second number tilts the baseline
  // against upright stems and gives no run. Rows with 0 runs leave the remaining expectations
  // unused.
  const Case cases[] = {
      {"plain", "100 700 Td", 1, 0, 0, 100, false, false, false, false},
      {"invisible", "3 Tr 100 700 Td", 0, 0, 0, 0, false, false, false, false},
      {"clip only", "7 Tr 100 700 Td", 0, 0, 0, 0, false, false, false, false},
      {"fill and stroke same colour", "1 0 0 rg 1 0 0 RG 2 Tr 100 700 Td", 1, 0, 0, 100, true, false, false, false},
      {"fill and stroke two colours", "1 0 0 rg 0 0 1 RG 2 Tr 100 700 Td", 1, 0, 0, 100, false, true, true, false},
      {"outline only", "1 Tr 100 700 Td", 1, 0, 0, 100, false, true, true, false},
      {"turned 90", "0 1 -1 0 300 300 Tm", 1, 2, 270, 100, false, false, true, false},
      {"turned 270", "0 -1 1 0 300 300 Tm", 1, 1, 90, 100, false, false, true, false},
      {"turned 45", "0.7071 0.7071 -0.7071 0.7071 300 300 Tm", 1, 3, 315, 100, false, false, true, false},
      {"sheared", "1 0 0.3 1 100 700 Tm", 1, 0, 0, 100, false, false, false, true},
      {"skewed", "1 0.3 0 1 100 700 Tm", 0, 0, 0, 0, false, false, false, false},
      {"condensed", "50 Tz 100 700 Td", 1, 0, 0, 50, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read gathers whatever domain_ holds, so the previous case's run would be counted again
    // without this.
    domain_.DeleteChildren();
    std::vector<PDFTextRun*> runs = Read(c.name, "BT /F1 12 Tf " + c.ops + " (A) Tj ET");
    ASSERT_EQ(runs.size(), c.runs);
    if (runs.empty()) continue;
    const PDFTextRun& r = *runs[0];
    EXPECT_EQ(r.text, u"A");
    EXPECT_EQ(r.charCode, 65);
    EXPECT_EQ(r.noUnicode, 0);
    EXPECT_EQ(r.orientation, c.orientation);
    EXPECT_NEAR(r.rotation, c.rotationDegrees * k1, k1 / 2);
    EXPECT_NEAR(r.hScale, c.hScalePercent * k1, k1 / 100);
    // The size is 12 in every row that gives a run. For the sheared one that rules out measuring
    // along the slanted stem: its length is sqrt(1 + 0.09) = 1.044, which would give 12.53. The
    // condensed row shows its 50 percent in hScale alone.
    EXPECT_NEAR(r.fontSize, 12 * k1, k1 / 100);
    EXPECT_EQ(r.attributes.fakeBold != 0, c.fakeBold);
    EXPECT_EQ(r.attributes.stroked != 0, c.stroked);
    EXPECT_EQ(r.attributes.freeStanding != 0, c.freeStanding);
    EXPECT_EQ(r.attributes.oblique != 0, c.oblique);
    EXPECT_EQ(r.font, runs[0]->font);
    EXPECT_NE(r.font, nullptr);
  }
}

TEST_F(TextReadTest, ColoursOfFillAndStroke) {
  std::vector<PDFTextRun*> runs = Read("colours", "BT /F1 12 Tf 0 0 1 rg 1 0 0 RG 2 Tr 100 700 Td (A) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  // COLORREF is 0x00BBGGRR.
  EXPECT_EQ(runs[0]->attributes.textColor, 0xFF0000);
  EXPECT_EQ(runs[0]->fillColor, 0xFF0000);
  EXPECT_EQ(runs[0]->strokeColor, 0x0000FF);
  EXPECT_EQ(runs[0]->renderMode, 2);
}

TEST_F(TextReadTest, CharactersOfOneShowingOperationAreChainedInOrder) {
  std::vector<PDFTextRun*> runs = Read("chain", "BT /F1 10 Tf 72 700 Td (Hi!) Tj 0 -20 Td (ok) Tj ET");
  ASSERT_EQ(runs.size(), 5u);
  std::u16string text;
  for (const PDFTextRun* r : runs) text += r->text;
  EXPECT_EQ(text, u"Hi!ok");
  // Numbers run on through both showing operations, 0 to 4, although the chain is cut after run 2.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(runs[i]->creationId, i);
  EXPECT_EQ(runs[0]->prev, nullptr);
  EXPECT_EQ(runs[0]->next, runs[1]);
  EXPECT_EQ(runs[2]->next, nullptr);  // the second Tj starts a chain of its own
  EXPECT_EQ(runs[3]->prev, nullptr);
  EXPECT_EQ(runs[3]->next, runs[4]);
  // Baseline origins advance along x in page space (16.16 points).
  EXPECT_NEAR(runs[0]->originX, 72 * k1, k1 / 100);
  EXPECT_NEAR(runs[0]->baseline, 700 * k1, k1 / 100);
  EXPECT_GT(runs[1]->originX, runs[0]->originX);
  // Td counts from the start of the current line, not from the end of the shown text: 700 - 20 =
  // 680.
  EXPECT_NEAR(runs[3]->baseline, 680 * k1, k1 / 100);
  // The quad spans the glyph: its top edge above its bottom edge.
  EXPECT_GT(runs[0]->quad[0].v, runs[0]->quad[3].v);
  // Corners go clockwise from the top left: 0 and 1 are the top edge, 2 and 3 the bottom edge,
  // with 3 under 0.
  EXPECT_GT(runs[0]->quad[1].h, runs[0]->quad[0].h);
}

TEST_F(TextReadTest, InvisibleCharacterBreaksTheChainButKeepsItsNumber) {
  std::vector<PDFTextRun*> runs = Read("gap", "BT /F1 10 Tf 72 700 Td (a) Tj 3 Tr (b) Tj 0 Tr (c) Tj ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->creationId, 0);
  // The b shown in mode 3 uses up number 1 without leaving a run.
  EXPECT_EQ(runs[1]->creationId, 2);
}

// One character read directly, with a hand-made element and font: the
// font's code map decides, and without a library font to ask, a code the
// map lacks becomes a marked space.
TEST_F(TextReadTest, UnicodeOfACodeFromTheFontMap) {
  struct Case {
    const char* name;
    int32_t mapValue;
    std::u16string text;
    uint8_t noUnicode;
  };
  // 0x1D400 lies above 0xFFFF and would take two UTF-16 units; the expected result is the same
  // marked space as for a code without a mapping.
  const Case cases[] = {
      {"mapped", 0x41, u"A", 0},
      {"no mapping", kCodeUnknown, u" ", 1},
      {"beyond the basic plane", 0x1D400, u" ", 1},
  };
  pdfl::TextElement element(pdfl::FloatMatrix{}, nullptr, nullptr);
  pdfl::TextRun run;
  run.state.fontSize = 12;
  pdfl::TextChar ch;
  ch.code = 65;
  // The numbers agree with each other: a width of 0.5 at size 12 is the advance of 6, and the quad
  // below runs from 100 to 106.
  ch.width = 0.5;
  ch.advance = 6;
  ch.textMatrix = pdfl::FloatMatrix{1, 0, 0, 1, 100, 700};
  ch.quad = {pdfl::ASFixedPoint{100 * k1, 698 * k1}, pdfl::ASFixedPoint{106 * k1, 698 * k1},
             pdfl::ASFixedPoint{106 * k1, 709 * k1}, pdfl::ASFixedPoint{100 * k1, 709 * k1}};
  run.chars.push_back(ch);
  element.mutableRuns().push_back(run);
  PDFGraphicState state;
  state.fillColor = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFFont font(&doc_);
    font.codeMap.assign(256, kCodeUnknown);
    font.codeMap.Set(65, c.mapValue);
    std::unique_ptr<PDFTextRun> r = doc_.ReadTextCharacter(element, 0, 0, pdfl::ASFixedMatrix::Identity(), &font,
                                                           state, k1, k1, nullptr, true, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->noUnicode, c.noUnicode);
    EXPECT_EQ(r->charCode, 65);
    EXPECT_NEAR(r->fontSize, 12 * k1, k1 / 100);
    EXPECT_EQ(r->quad[0], (pdfl::ASFixedPoint{100 * k1, 709 * k1}));  // top-left first
    EXPECT_EQ(r->quad[2], (pdfl::ASFixedPoint{106 * k1, 698 * k1}));
  }
}

TEST_F(TextReadTest, Type3TextGetsTheDefaultSizeBeforeAnyCapital) {
  std::vector<PDFTextRun*> runs = Read("type3", "BT /F2 1 Tf 72 700 Td (B) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  // At size 1 the B stands 0.7 points high. The rule of the next test would make that 0.7 x 4/3 =
  // 0.93 points, so the 7 here is the default and not a measured size.
  EXPECT_EQ(runs[0]->fontSize, 7 * k1);
  EXPECT_EQ(runs[0]->hSize, 7 * k1);
  EXPECT_EQ(runs[0]->orientation, 0);
}

TEST_F(TextReadTest, Type3CapitalsGiveType3TextItsSizeAndBox) {
  // B's glyph is 700 of 1000 units high: at 100/7 points its capitals stand
  // 10 points high, for a size of 10 x 4/3 points.
  std::vector<PDFTextRun*> runs = Read("type3-size", "BT /F2 14.285714 Tf 72 700 Td (B) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(runs[0]->fontSize, 13.333 * k1, k1 / 50);
  EXPECT_EQ(runs[0]->hSize, runs[0]->fontSize);
  ASSERT_TRUE(runs[0]->hasGlyphBox);
  // The glyph box from the procedure's painted rectangle, top-left first.
  EXPECT_NEAR(runs[0]->glyphBox[0].h, 72 * k1, k1 / 50);
  EXPECT_NEAR(runs[0]->glyphBox[0].v, 710 * k1, k1 / 50);
  // 600 of 1000 units at 100/7 points are 60/7 = 8.57 points, written as 600 / 70 to stay in
  // integers.
  EXPECT_NEAR(runs[0]->glyphBox[2].h, 72 * k1 + 600 * k1 / 70, k1 / 50);
  EXPECT_NEAR(runs[0]->glyphBox[2].v, 700 * k1, k1 / 50);
}

TEST_F(TextReadTest, SmallCharacterSpacingBecomesLetterSpacing) {
  struct Case {
    const char* name;
    const char* spacing;
    pdfl::ASFixed expected;
  };
  // A spacing above the glyph's advance takes the font-metric quad, which
  // carries no letter spacing: the next run's position shows the gap.
  const Case cases[] = {{"none", "0", 0}, {"small", "0.1", k1 / 10}, {"wide", "2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    domain_.DeleteChildren();
    std::vector<PDFTextRun*> runs =
        Read(std::string("spacing-") + c.name, std::string("BT /F1 10 Tf ") + c.spacing + " Tc 72 700 Td (AB) Tj ET");
    ASSERT_EQ(runs.size(), 2u);
    // Tc is in unscaled text units, so 0.1 means 0.1 points here and is not multiplied by the size
    // of 10.
    EXPECT_NEAR(runs[0]->letterSpacing, c.expected, k1 / 100);
  }
}

TEST_F(TextReadTest, NothingWithoutTextReadingOrDomain) {
  doc_.readText = false;
  EXPECT_TRUE(Read("off", "BT /F1 12 Tf 100 700 Td (A) Tj ET").empty());
  doc_.readText = true;
  // Read fetches the page content even with text reading off, so the same element serves again.
  // readText is back on by now, which leaves the null domain as the reason for reading nothing.
  ASSERT_TRUE(content_);
  const auto* e = content_->GetElem(0);
  ASSERT_EQ(e->kind(), pdfl::ElementKind::kText);
  doc_.ReadTextElement(nullptr, static_cast<const pdfl::TextElement&>(*e), pdfl::ASFixedMatrix::Identity(), k1, k1,
                       nullptr, true, false);
  EXPECT_EQ(domain_.GetCount(), 0);
}

// All text of the runs in a domain and its child domains, in child order.
std::u16string DomainText(const PDFObjectDomain& domain) {
  std::u16string text;
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* o = domain.GetObjectAt(i);
    // A removed domain is skipped before the recursion, so its whole subtree is left out too.
    if (!o || o->removed) continue;
    if (o->GetType() == PDFOBJ_TEXTRUN) text += static_cast<const PDFTextRun*>(o)->text;
    if (o->GetType() == PDFOBJ_DOMAIN) text += DomainText(static_cast<const PDFObjectDomain&>(*o));
  }
  return text;
}

TEST(TextReadPageTest, ReadingAPageFillsThePageDomainWithItsText) {
  const std::string path = contenttest::OnePagePdf("readpage-text.pdf", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
                                                   kResources, kFonts);
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(path));
  ASSERT_TRUE(doc.ReadPage(0));
  EXPECT_NE(DomainText(doc.pageDomain).find(u"Hello"), std::u16string::npos);
  EXPECT_EQ(doc.nextRunId, 5);
  doc.readText = false;
  ASSERT_TRUE(doc.ReadPage(0));
  // The second read goes into the same pageDomain, which must lose the runs of the first one for
  // the text to be empty.
  EXPECT_EQ(DomainText(doc.pageDomain), u"");
}

}  // namespace
