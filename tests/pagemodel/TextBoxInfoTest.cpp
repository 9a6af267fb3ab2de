// The writer's text-box record of a domain.
#include <gtest/gtest.h>

#include "tests/pagemodel/FlowLineSupport.h"
#include "writers/MSWordWriter.h"

namespace {

// GetTextBoxInfo reports two rectangles: the shape, which is the domain's corners in each case,
// and the text, which moves in by half the border. Width 3 gives 2, so 1000 becomes 1002 and 5000
// becomes 4998; width 4 gives the same.
TEST(TextBoxInfo, BorderInsetAndProperties) {
  struct Case {
    const char* name;
    bool textBox;
    int32_t borderWidth;
    bool continuousOutput;
    IntRect text;
  } const cases[] = {
      // An odd width insets by the larger half.
      {"border of 3", true, 3, false, {1002, 2002, 4998, 2998}},
      {"border of 4", true, 4, false, {1002, 2002, 4998, 2998}},
      {"continuous output keeps the frame", true, 3, true, {1000, 2000, 5000, 3000}},
      {"plain domain", false, 3, false, {1000, 2000, 5000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeFlowDomain();
    d->corners = {IntPoint{1000, 2000}, IntPoint{5000, 2000}, IntPoint{5000, 3000}, IntPoint{1000, 3000}};
    d->isTextBox = c.textBox;
    // The plain domain gets the border and margins too, so its zeroes below show that these are
    // reported for text boxes only.
    d->hasBorder = 1;
    d->borderWidth = c.borderWidth;
    d->borderColor = 0xFF;
    d->margins = {144, 72, 144, 72};
    d->continuousOrder = c.continuousOutput;
    MSWordTextBox info;
    d->GetTextBoxInfo(&info);
    EXPECT_EQ((IntRect{info.shapeLeft, info.shapeTop, info.shapeRight, info.shapeBottom}),
              (IntRect{1000, 2000, 5000, 3000}));
    EXPECT_EQ((IntRect{info.textLeft, info.textTop, info.textRight, info.textBottom}), c.text);
    EXPECT_EQ(info.lineOn, c.textBox ? 1 : 0);
    EXPECT_EQ(info.lineColor, c.textBox ? 0xFFu : kNoColor);
    EXPECT_EQ(info.marginLeft, c.textBox ? 144 : 0);
    EXPECT_EQ(info.fillColor, c.textBox ? static_cast<COLORREF>(kNoColorValue) : kNoColor);
    EXPECT_EQ(info.fitShapeToText, 0);
  }
}

TEST(TextBoxInfo, PlainDomainIsFittedToItsLines) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  // The test sets no corners, so the shape comes from the line: it starts at 1000 and its ten
  // characters take 1000 twips.
  AddLine(*d, font, LineSpec{1000, 2000, {10}, {}, 200});
  MSWordTextBox info;
  d->GetTextBoxInfo(&info);
  EXPECT_EQ(info.shapeLeft, 1000);
  EXPECT_EQ(info.shapeRight, 1000 + 1000 + 5);  // 5 twips of slack on the right
  EXPECT_EQ(info.shapeTop, 2000 - 192);
  EXPECT_EQ(info.alignment, -1);
}

}  // namespace
