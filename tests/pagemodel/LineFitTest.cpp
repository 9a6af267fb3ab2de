// Line fitting: horizontal scale, spacing and raise of each segment.
#include <gtest/gtest.h>

#include "tests/pagemodel/FlowLineSupport.h"

namespace {

const IntRect kBox{0, 0, 12240, 15840};

// One word whose PDF width is given, in a flow of its own.
struct OneWord {
  explicit OneWord(int chars, int32_t pdfWidth) : domain(MakeFlowDomain()) {
    head = AddLine(*domain, font, LineSpec{1000, 2000, {chars}, {}, 200});
    head->corners[1].x = head->corners[2].x = 1000 + pdfWidth;
    PDFTextRun::BuildLineDesc(head);
    head->lineDesc->lineBaseline = 2000;
  }
  MeasuringFont font;
  std::unique_ptr<PDFObjectDomain> domain;
  PDFTextRun* head = nullptr;
};

TEST(LineFit, ScaleStaysWithinWhatWordAccepts) {
  struct Case {
    const char* name;
    int chars;         // measured at 100 twips each
    int32_t pdfWidth;  // twips
    int32_t scale;
  } const cases[] = {
      {"as wide as measured", 20, 2001, 100},
      {"15 times wider than measured", 2, 3000, 600},
      {"far narrower than measured", 40, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneWord w(c.chars, c.pdfWidth);
    w.domain->FitLineWidths(kBox);
    EXPECT_EQ(w.head->scaleOverride, c.scale);
    EXPECT_TRUE(w.head->hasRaiseOverride);
    EXPECT_EQ(w.head->raiseOverride, 0);
  }
}

TEST(LineFit, WideSpacingIsStretchedNotScaled) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  // Five 10-character words with 250-twip spaces: the spaces carry the
  // extra width, the words keep their scale.
  PDFTextRun* head = AddLine(*d, font, LineSpec{1000, 2000, {10, 10, 10, 10, 10}, {250, 250, 250, 250}, 200});
  PDFTextRun::BuildLineDesc(head);
  head->lineDesc->lineBaseline = 2100;
  d->FitLineWidths(kBox);
  int64_t trailing = 0;
  for (PDFObject* o = head; o != nullptr; o = o->next) {
    const auto* r = static_cast<const PDFTextRun*>(o);
    EXPECT_EQ(r->scaleOverride, 100);
    EXPECT_EQ(r->raiseOverride, 10);  // 100 twips below the line's baseline
    trailing += r->trailingSpacing;
  }
  // The line is set one twip inside its PDF width.
  EXPECT_EQ(5400 + trailing, 6000 - 1);
  EXPECT_EQ(head->lineDesc->firstIndent, 1000 - d->corners[0].x);
}

// Spaces narrower in the PDF than in the measured face: the word processor
// sets no space narrower than its face's, so the blank runs get no negative
// spacing and the words are scaled to make up the width instead.
TEST(LineFit, NarrowSpacesAreMadeUpByTheScaleNotByNegativeSpacing) {
  MeasuringFont font;  // a space measures 100 twips
  auto d = MakeFlowDomain();
  PDFTextRun* head = AddLine(*d, font, LineSpec{1000, 2000, {10, 10, 10, 10, 10}, {40, 40, 40, 40}, 200});
  PDFTextRun::BuildLineDesc(head);
  d->FitLineWidths(kBox);
  int64_t trailing = 0;
  for (PDFObject* o = head; o != nullptr; o = o->next) {
    const auto* r = static_cast<const PDFTextRun*>(o);
    if (r->IsBlank(false)) {
      EXPECT_GE(r->trailingSpacing, 0);
    }
    EXPECT_LT(r->scaleOverride, 100);
    trailing += r->trailingSpacing;
  }
  // Five words of 1000 twips and four spaces of 100 at the scale, with the
  // spacing left over, take the PDF's 5160 twips.
  const int32_t scale = head->scaleOverride;
  EXPECT_NEAR((5000 + 400) * scale / 100.0 + trailing, 5160 - 1, 5);
}

TEST(LineFit, RightToLeftWordsLoseTheirSpacing) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  PDFTextRun* head = AddLine(*d, font, LineSpec{1000, 2000, {3, 3}, {}, 200});
  head->text = std::u16string(3, u'\u05D0');
  head->trailingSpacing = 50;
  PDFTextRun::BuildLineDesc(head);
  d->FitLineWidths(kBox);
  // Only the rounding remainder of the word's scale is left.
  EXPECT_GE(head->trailingSpacing, 0);
  EXPECT_LE(head->trailingSpacing, 3);
}

}  // namespace
