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
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Page.h"
#include "tests/pdfl/ContentTestPdf.h"

namespace {

constexpr pdfl::ASFixed k1 = pdfl::kFixedOne;

const std::string kResources = "<< /Font << /F1 5 0 R /F2 6 0 R >> >>";
const std::vector<std::string> kFonts = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    // Code 65 names a glyph that no list knows.
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [65 "
    "/qzxglyph] >> >>",
};

// Reads every text element of the page content into a domain.
class TextReadTest : public ::testing::Test {
 protected:
  std::vector<PDFTextRun*> Read(const std::string& name, const std::string& content) {
    const std::string path = contenttest::OnePagePdf(name + ".pdf", content, kResources, kFonts);
    EXPECT_TRUE(doc_.Open(path)) << path;
    runs_.clear();
    if (!doc_.IsOpen()) return {};
    std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*doc_.pdDoc, 0);
    content_ = page->AcquireContent();
    for (int32_t i = 0; i < content_->NumElems(); ++i) {
      const pdfl::Element* e = content_->GetElem(i);
      if (e->kind() != pdfl::ElementKind::kText) continue;
      const pdfl::ASFixedMatrix m = ContentWalk::GetElementMatrix(*e, pdfl::ASFixedMatrix::Identity());
      doc_.ReadTextElement(&domain_, static_cast<const pdfl::TextElement&>(*e), m, k1, k1, nullptr, true, false);
    }
    for (int32_t i = 0; i < domain_.GetCount(); ++i)
      if (auto* o = domain_.GetObjectAt(i); o && o->GetType() == PDFOBJ_TEXTRUN)
        runs_.push_back(static_cast<PDFTextRun*>(o));
    return runs_;
  }

  PDFDocument doc_;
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
  EXPECT_NEAR(runs[3]->baseline, 680 * k1, k1 / 100);
  // The quad spans the glyph: its top edge above its bottom edge.
  EXPECT_GT(runs[0]->quad[0].v, runs[0]->quad[3].v);
  EXPECT_GT(runs[0]->quad[1].h, runs[0]->quad[0].h);
}

TEST_F(TextReadTest, InvisibleCharacterBreaksTheChainButKeepsItsNumber) {
  std::vector<PDFTextRun*> runs = Read("gap", "BT /F1 10 Tf 72 700 Td (a) Tj 3 Tr (b) Tj 0 Tr (c) Tj ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->creationId, 0);
  EXPECT_EQ(runs[1]->creationId, 2);
}

TEST_F(TextReadTest, CodeWithoutUnicodeBecomesAMarkedSpace) {
  std::vector<PDFTextRun*> runs = Read("nounicode", "BT /F2 12 Tf 72 700 Td (AB) Tj ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->text, u" ");
  EXPECT_EQ(runs[0]->noUnicode, 1);
  EXPECT_EQ(runs[0]->charCode, 65);
  EXPECT_EQ(runs[1]->text, u"B");
  EXPECT_EQ(runs[1]->noUnicode, 0);
}

TEST_F(TextReadTest, CharacterSpacingBecomesLetterSpacing) {
  std::vector<PDFTextRun*> runs = Read("spacing", "BT /F1 10 Tf 2 Tc 72 700 Td (AB) Tj ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0]->letterSpacing, 2 * k1, k1 / 100);
}

TEST_F(TextReadTest, NothingWithoutTextReadingOrDomain) {
  doc_.readText = false;
  EXPECT_TRUE(Read("off", "BT /F1 12 Tf 100 700 Td (A) Tj ET").empty());
  doc_.readText = true;
  ASSERT_TRUE(content_);
  const auto* e = content_->GetElem(0);
  ASSERT_EQ(e->kind(), pdfl::ElementKind::kText);
  doc_.ReadTextElement(nullptr, static_cast<const pdfl::TextElement&>(*e), pdfl::ASFixedMatrix::Identity(), k1, k1,
                       nullptr, true, false);
  EXPECT_EQ(domain_.GetCount(), 0);
}

}  // namespace
