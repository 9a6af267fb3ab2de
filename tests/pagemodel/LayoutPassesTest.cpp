/*
 * Runs RunLayoutPasses over small hand-made pages and checks which steps report themselves, in
 * what order, and what the page holds afterwards. A recording LayoutReaderSteps collects the
 * callbacks, while the page fixture and the margin rectangles carry the results. The pages go in
 * untransformed, since the sequence maps them to twips itself with the flip matrix it is given.
 * Output type and the margin rectangles supplied decide which optional steps run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pagemodel/LayoutPasses.h"
#include "tests/pagemodel/LayoutTestPage.h"

using namespace layouttest;
using nlohmann::json;

namespace {

// Records the steps and the reader's hooks as they run.
class RecordingSteps : public LayoutReaderSteps {
 public:
  void RasterizePageIfNeeded(const LayoutPage& page) override { rasterizedPage = page.pageIndex; }
  void StepRan(LayoutStep step) override { steps.push_back(step); }
  bool Ran(LayoutStep s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }
  std::vector<LayoutStep> steps;
  // Stays -1 until the rasterize hook is called, so a missed call cannot pass for page 0.
  int rasterizedPage = -1;
};

// A page in page space (untransformed): two words of one line.
PageFixture RawPage() {
  // "Below" is listed between "Hello" and "World" so that the words of the upper line are not
  // neighbours in the object list. Their gap, 3060 - (2000 + 1000) = 60 twips, then comes out as a
  // space run instead of character spacing.
  json d = {{"fonts", {{"F1", {{"face", "Arial"}}}}},
            {"page", {{"objects", {TextRun("a", "Hello", 2000, 1840, 1000), TextRun("x", "Below", 2000, 3000, 1000),
                                   TextRun("b", "World", 3060, 1840, 1000)}}}}};
  return LoadPageFixture(d);
}

}  // namespace

TEST(LayoutPasses, GatesByOutputType) {
  struct Case {
    int outputType;
    bool copy, occupancy, lineDomains, underscores, leadingBlanks, flowBlock, paragraphs, anchoring;
  } cases[] = {
      {2, false, false, false, false, false, true, true, false},
      {5, false, true, true, true, true, false, true, false},
      {3, true, true, true, false, true, true, false, false},
      {1, true, true, true, true, true, true, true, true},
      {7, true, true, true, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputType);
    PageFixture fx = RawPage();
    PDFObjectDomain clip;
    LayoutOptions options;
    options.outputType = c.outputType;
    IntRect margins{};
    LayoutPage page;
    page.pageIndex = 3;
    page.width = 12240;
    page.height = 15840;
    // With defaultMargins left unset, this one rectangle is enough for MarginsAndFlows and, where
    // the type allows it, the paragraph step.
    page.pageMargins = &margins;
    RecordingSteps steps;
    PageClassCounters counters;
    RunLayoutPasses(*fx.page, clip, FlipMatrix(kPageHeightPt), options, page, steps, counters);
    EXPECT_EQ(steps.Ran(LayoutStep::CopyForAlternative), c.copy);
    EXPECT_EQ(steps.Ran(LayoutStep::MarkOccupiedRegions), c.occupancy);
    EXPECT_EQ(steps.Ran(LayoutStep::WrapLinesInDomains), c.lineDomains);
    EXPECT_EQ(steps.Ran(LayoutStep::ConvertUnderscoreLines), c.underscores);
    EXPECT_EQ(steps.Ran(LayoutStep::RemoveLeadingBlanks), c.leadingBlanks);
    EXPECT_EQ(steps.Ran(LayoutStep::MarkFlowBlock), c.flowBlock);
    EXPECT_EQ(steps.Ran(LayoutStep::LineWidthsAndParagraphs), c.paragraphs);
    EXPECT_EQ(steps.Ran(LayoutStep::AnchorObjectsToFlow), c.anchoring);
    EXPECT_FALSE(steps.Ran(LayoutStep::FirstMargins));  // needs both margin rectangles
    EXPECT_TRUE(steps.Ran(LayoutStep::MarginsAndFlows));
    EXPECT_EQ(steps.rasterizedPage, 3);
    EXPECT_EQ(fx.page->pageLevel, 1);
    EXPECT_EQ(fx.page->continuousOrder, c.outputType == 5 ? 1 : 0);
    // The order of the fixed part of the sequence.
    auto pos = [&](LayoutStep s) { return std::find(steps.steps.begin(), steps.steps.end(), s) - steps.steps.begin(); };
    // A step that never ran gets the position one past the end, so a comparison fails when its
    // left-hand step is missing.
    EXPECT_LT(pos(LayoutStep::TransformObjects), pos(LayoutStep::RemoveOverlappingBlanks));
    EXPECT_LT(pos(LayoutStep::ChainAdjacentRuns), pos(LayoutStep::SortBySequence));
    EXPECT_LT(pos(LayoutStep::BuildLines), pos(LayoutStep::TrimTrailingBlanks));
  }
}

TEST(LayoutPasses, LinesComeOutChainedInTheirDomains) {
  struct Case {
    int outputType;
    bool wrapped;
  } cases[] = {{2, false}, {7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputType);
    PageFixture fx = RawPage();
    PDFObjectDomain clip;
    LayoutOptions options;
    options.outputType = c.outputType;
    // Both margin pointers stay unset, which is why the margin and paragraph steps must not run
    // below, although types 2 and 7 run them in the gating test.
    LayoutPage page;
    page.width = 12240;
    page.height = 15840;
    RecordingSteps steps;
    PageClassCounters counters;
    RunLayoutPasses(*fx.page, clip, FlipMatrix(kPageHeightPt), options, page, steps, counters);
    // With type 7 the lines sit in domains below the page, so their chains are gathered from the
    // child domains. With type 2 the runs are still direct children, and the page's own chains are
    // read instead.
    std::vector<std::string> lines;
    for (int i = 0; i < fx.page->GetCount(); ++i) {
      PDFObject* o = fx.page->GetObjectAt(i);
      if (o->GetType() == PDFOBJ_DOMAIN)
        for (const std::string& l : Chains(static_cast<PDFObjectDomain&>(*o))) lines.push_back(l);
    }
    if (!c.wrapped) lines = Chains(*fx.page);
    // Sorted because the order of the lines is not what is tested here.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Below", "Hello| |World"}));
    EXPECT_FALSE(steps.Ran(LayoutStep::MarginsAndFlows));
    EXPECT_FALSE(steps.Ran(LayoutStep::LineWidthsAndParagraphs));
  }
}

TEST(LayoutPasses, MarginsAndCropOverride) {
  PageFixture fx = RawPage();
  PDFObjectDomain clip;
  LayoutOptions options;
  options.outputType = 2;
  options.useCropOverride = true;
  // The first line's box, 1660..1900, ends above 2500; the second's, 2820..3060, lies wholly below
  // it.
  options.cropOverride = {0, 0, 12240, 2500};  // keeps the first line only
  const IntRect defaults{1440, 1440, 1440, 1440};
  IntRect margins{};
  LayoutPage page;
  page.width = 12240;
  page.height = 15840;
  page.defaultMargins = &defaults;
  page.pageMargins = &margins;
  RecordingSteps steps;
  PageClassCounters counters;
  RunLayoutPasses(*fx.page, clip, FlipMatrix(kPageHeightPt), options, page, steps, counters);
  EXPECT_TRUE(steps.Ran(LayoutStep::FirstMargins));
  EXPECT_EQ(Chains(*fx.page), (std::vector<std::string>{"Hello| |World"}));
  // The rectangle started at zero, so these values were written by the run.
  EXPECT_EQ(margins, (IntRect{1440, 1440, 1440, 1440}));
}

TEST(LayoutPasses, TextBoxesAreMovedLast) {
  json d = {{"page", {{"objects", {{{"type", "domain"}, {"id", "tb"}, {"textBox", 1},
                                    {"objects", {TextRun("t", "t", 1000, 1000, 100)}}},
                                   FilledRect("r", 100, 100, 1000, 1000)}}}}};
  d["fonts"] = {{"F1", {{"face", "Arial"}}}};
  PageFixture fx = LoadPageFixture(d);
  PDFObjectDomain clip;
  LayoutOptions options;
  options.outputType = 2;
  LayoutPage page;
  page.width = 12240;
  page.height = 15840;
  RecordingSteps steps;
  PageClassCounters counters;
  RunLayoutPasses(*fx.page, clip, FlipMatrix(kPageHeightPt), options, page, steps, counters);
  // The text box was listed first; it must now follow the rectangle, with a sequenceId that
  // matches its new index.
  ASSERT_EQ(fx.page->GetCount(), 2);
  EXPECT_EQ(fx.page->GetObjectAt(1), fx.byId.at("tb"));
  EXPECT_EQ(fx.byId.at("tb")->sequenceId, 1);
}
