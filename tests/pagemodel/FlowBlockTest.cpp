// The choice of the flow block, the merging of flows into it, and the
// fitting of a block's box to its content.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pagemodel/LayoutPasses.h"
#include "pagemodel/PDFImage.h"
#include "pagemodel/SingleColumnFlow.h"
#include "tests/pagemodel/FlowLineSupport.h"
#include "tests/pagemodel/LayoutTestPage.h"

namespace {

// Lines of one word of n characters (100 twips each) at x on the baselines.
std::vector<LineSpec> Column(int32_t x, std::vector<int32_t> baselines, int chars = 10) {
  std::vector<LineSpec> lines;
  for (int32_t b : baselines) lines.push_back(LineSpec{x, b, {chars}, {}, 200});
  return lines;
}

// n baselines 240 twips apart from first.
std::vector<int32_t> Rows(int32_t first, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(first + 240 * i);
  return out;
}

PDFObjectDomain* AddBlock(PDFObjectDomain& page, const MeasuringFont& font, const std::vector<LineSpec>& lines) {
  std::unique_ptr<PDFObjectDomain> block = MakeFlowDomain(page.pageHeight);
  for (const LineSpec& l : lines) AddLine(*block, font, l);
  block->FitToContent(false);
  PDFObjectDomain* raw = block.get();
  if (!page.AddObject(block)) throw std::runtime_error("no room");
  return raw;
}

// Distinct sequence ids for every object of the page, in page order.
void Number(PDFObjectDomain& domain, int32_t* next) {
  for (auto& child : domain.objects) {
    if (!child) continue;
    child->sequenceId = (*next)++;
    if (child->GetType() == PDFOBJ_DOMAIN) Number(static_cast<PDFObjectDomain&>(*child), next);
  }
}
void Number(PDFObjectDomain& page) {
  int32_t next = 0;
  Number(page, &next);
}

std::vector<PDFObjectDomain*> LiveBlocks(const PDFObjectDomain& page) {
  std::vector<PDFObjectDomain*> out;
  for (const auto& child : page.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      out.push_back(static_cast<PDFObjectDomain*>(child.get()));
  return out;
}

TEST(MarkFlowBlock, TheLeftmostOfTheLongestFlows) {
  struct Case {
    const char* name;
    std::vector<std::vector<LineSpec>> blocks;
    int chosen;  // index of the block that gets the flag; -1 none
  } const cases[] = {
      // 50-character lines: 17 lines are 850 characters, 20 lines 1000.
      {"850 characters on the left, 1000 on the right", {Column(1000, Rows(2000, 17), 50), Column(7000, Rows(2000, 20), 50)},
       0},
      {"700 characters on the left, 1000 on the right", {Column(1000, Rows(2000, 14), 50), Column(7000, Rows(2000, 20), 50)},
       1},
      {"one left edge: the higher one", {Column(1000, Rows(8000, 20), 50), Column(1000, Rows(2000, 19), 50)}, 1},
      // Two columns on shared rows make no flow, however long.
      {"a long block that is no flow",
       {[] {
          std::vector<LineSpec> l = Column(1000, Rows(2000, 20), 50);
          std::vector<LineSpec> r = Column(7000, Rows(2000, 20), 50);
          l.insert(l.end(), r.begin(), r.end());
          return l;
        }(),
        Column(1000, Rows(9000, 2), 20)},
       1},
      {"the only block is no flow", {{LineSpec{1000, 2000, {10}, {}, 200}, LineSpec{5000, 2000, {10}, {}, 200}}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto page = MakeFlowDomain();
    std::vector<PDFObjectDomain*> blocks;
    for (const auto& lines : c.blocks) blocks.push_back(AddBlock(*page, font, lines));
    // A flag left from an earlier choice does not survive.
    for (PDFObjectDomain* b : blocks) b->flowBlock = 1;
    page->MarkFlowBlock();
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i]->flowBlock, static_cast<int>(i) == c.chosen ? 1 : 0) << i;
  }
}

TEST(MarkFlowBlock, TextBoxesAndRemovedBlocksTakeNoPart) {
  MeasuringFont font;
  auto page = MakeFlowDomain();
  PDFObjectDomain* box = AddBlock(*page, font, Column(1000, Rows(2000, 20), 50));
  box->isTextBox = 1;
  PDFObjectDomain* gone = AddBlock(*page, font, Column(500, Rows(8000, 20), 50));
  gone->removed = 1;
  PDFObjectDomain* small = AddBlock(*page, font, Column(7000, Rows(2000, 2), 10));
  page->MarkFlowBlock();
  EXPECT_EQ(box->flowBlock, 0);
  EXPECT_EQ(gone->flowBlock, 0);
  EXPECT_EQ(small->flowBlock, 1);
}

TEST(MergeIntoFlowBlock, FlowsThatContinueTheFlowBlock) {
  struct Case {
    const char* name;
    std::vector<LineSpec> other;
    int merged;
  } const cases[] = {
      {"a paragraph below", Column(1000, Rows(4000, 3)), 1},
      {"a paragraph beside, offset by half a line", Column(7000, Rows(2120, 3)), 0},
      {"a column on the same rows", Column(7000, Rows(2000, 3)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuringFont font;
    auto page = MakeFlowDomain();
    PDFObjectDomain* flow = AddBlock(*page, font, Column(1000, Rows(2000, 3)));
    flow->flowBlock = 1;
    AddBlock(*page, font, c.other);
    Number(*page);
    EXPECT_EQ(page->MergeIntoFlowBlock(), c.merged);
    const std::vector<PDFObjectDomain*> blocks = LiveBlocks(*page);
    ASSERT_EQ(blocks.size(), c.merged ? 1u : 2u);
    EXPECT_EQ(blocks[0], flow);
    EXPECT_EQ(LineHeads(*flow).size(), c.merged ? 6u : 3u);
    EXPECT_TRUE(IsSingleColumnFlow(*flow, false));
    for (const auto& o : flow->objects) EXPECT_EQ(o->parent, flow);
  }
}

TEST(MergeIntoFlowBlock, EmptyFillerLinesDoNotHoldARow) {
  MeasuringFont font;
  auto page = MakeFlowDomain();
  PDFObjectDomain* flow = AddBlock(*page, font, Column(1000, Rows(2000, 2)));
  flow->flowBlock = 1;
  // A filler line of the flow layout where the other block's line stands.
  PDFTextRun* filler = AddLine(*flow, font, LineSpec{1000, 4000, {1}, {}, 200});
  filler->text.clear();
  AddBlock(*page, font, Column(1000, {4000, 4240}));
  for (PDFObjectDomain* b : LiveBlocks(*page))
    for (PDFTextRun* head : LineHeads(*b)) PDFTextRun::BuildLineDesc(head);
  Number(*page);
  EXPECT_EQ(page->MergeIntoFlowBlock(), 1);
  ASSERT_EQ(LiveBlocks(*page).size(), 1u);
  // The filler went with the merge: four lines with text remain.
  const std::vector<PDFTextRun*> heads = LineHeads(*flow);
  ASSERT_EQ(heads.size(), 4u);
  for (const PDFTextRun* h : heads) EXPECT_GT(h->Length(), 0u);
}

TEST(MergeIntoFlowBlock, NothingWithoutAFlowBlock) {
  MeasuringFont font;
  auto page = MakeFlowDomain();
  AddBlock(*page, font, Column(1000, Rows(2000, 2)));
  AddBlock(*page, font, Column(1000, Rows(4000, 2)));
  EXPECT_EQ(page->MergeIntoFlowBlock(), 0);
  EXPECT_EQ(LiveBlocks(*page).size(), 2u);
}

TEST(FitToContent, BoxFromTheContent) {
  MeasuringFont font;
  struct Case {
    const char* name;
    bool continuous;
    bool withText;
    IntRect expected;
  } const cases[] = {
      // The line runs from 1000 to 2000 with its box 192 above and 40 below
      // the baseline 3000; the picture spans 4000..6000 x 5000..6000.
      {"text only, 5 twips wider on the right", false, true, {1000, 2808, 2005, 3040}},
      {"a picture without continuous order keeps the old box", false, false, {100, 100, 200, 200}},
      {"a picture in continuous order counts", true, false, {4000, 5000, 6005, 6000}},
      {"text and picture in continuous order", true, true, {1000, 2808, 6005, 6000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeFlowDomain();
    d->corners = {IntPoint{100, 100}, IntPoint{200, 100}, IntPoint{200, 200}, IntPoint{100, 200}};
    d->continuousOrder = c.continuous ? 1 : 0;
    if (c.withText) AddLine(*d, font, LineSpec{1000, 3000, {10}, {}, 200});
    auto picture = std::make_unique<PDFImage>();
    picture->corners = {IntPoint{4000, 5000}, IntPoint{6000, 5000}, IntPoint{6000, 6000}, IntPoint{4000, 6000}};
    ASSERT_TRUE(d->AddObject(picture));
    d->FitToContent(false);
    EXPECT_EQ((IntRect{d->corners[0].x, d->corners[0].y, d->corners[1].x, d->corners[2].y}), c.expected);
  }
}

TEST(FitToContent, TextBoxesKeepTheirFrame) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  d->isTextBox = 1;
  d->corners = {IntPoint{100, 100}, IntPoint{200, 100}, IntPoint{200, 200}, IntPoint{100, 200}};
  AddLine(*d, font, LineSpec{1000, 3000, {10}, {}, 200});
  d->FitToContent(true);
  EXPECT_EQ(d->corners[2], (IntPoint{200, 200}));
}

TEST(FitToContent, LineRecordsGiveTheLineBoxes) {
  MeasuringFont font;
  auto d = MakeFlowDomain();
  PDFTextRun* a = AddLine(*d, font, LineSpec{1000, 3000, {10}, {}, 200});
  PDFTextRun* b = AddLine(*d, font, LineSpec{1000, 3240, {5}, {}, 200});
  PDFTextRun::BuildLineDesc(a)->right = 9000;  // laid out to the text area's width
  PDFTextRun::BuildLineDesc(b);
  d->FitToContent(true);
  EXPECT_EQ(d->corners[1].x, 9005);
  // Without line boxes the glyphs count.
  d->FitToContent(false);
  EXPECT_EQ(d->corners[1].x, 2005);
}

class SilentSteps : public LayoutReaderSteps {
 public:
  void StepRan(LayoutStep) override {}
};

// The texts of the non-blank runs in the domain and below it (the empty
// filler lines of the flow layout left out).
void CollectTexts(const PDFObjectDomain& d, std::multiset<std::string>* out) {
  for (const auto& o : d.objects) {
    if (!o || o->removed) continue;
    if (o->GetType() == PDFOBJ_DOMAIN) CollectTexts(static_cast<const PDFObjectDomain&>(*o), out);
    if (o->GetType() != PDFOBJ_TEXTRUN) continue;
    const auto& r = static_cast<const PDFTextRun&>(*o);
    if (!r.text.empty() && !r.IsBlank(false)) out->insert(std::string(r.text.begin(), r.text.end()));
  }
}

// Whole pages through the layout sequence: the blocks of the occupancy
// map end up in one flow block when their lines form one column.
TEST(FlowBlockOfAPage, OneColumnCutIntoBlocksBecomesOneFlowBlock) {
  struct Case {
    const char* name;
    int32_t rightOffset;  // baseline offset of a second column; -1 none
    bool allInFlow;
  } const cases[] = {
      {"three paragraphs of one column", -1, true},
      // The right column's lines sit between the left one's rows, so both
      // keep their blocks and only one of them is the main flow.
      {"two columns offset by half a line", 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json objects = nlohmann::json::array();
    int n = 0;
    // Paragraphs of three lines 280 twips apart, 900 twips between them:
    // far enough for the occupancy map to keep them apart.
    for (int para = 0; para < 3; ++para)
      for (int line = 0; line < 3; ++line) {
        const double baseline = 2000 + para * 1460 + line * 280;
        objects.push_back(layouttest::TextRun("l" + std::to_string(n), "left" + std::to_string(n), 1440, baseline, 3000));
        ++n;
        if (c.rightOffset >= 0)
          objects.push_back(
              layouttest::TextRun("r" + std::to_string(n), "right" + std::to_string(n), 6480, baseline + c.rightOffset, 3000));
      }
    PageFixture fx = LoadPageFixture({{"fonts", {{"F1", {{"face", "Arial"}}}}}, {"page", {{"objects", objects}}}});
    std::multiset<std::string> all;
    for (const auto& o : fx.page->objects) {
      const auto& r = static_cast<const PDFTextRun&>(*o);
      all.insert(std::string(r.text.begin(), r.text.end()));
    }
    PDFObjectDomain clip;
    LayoutOptions options;
    options.outputType = 1;
    const IntRect defaults{1417, 1417, 720, 1417};
    IntRect margins{};
    LayoutPage page;
    page.width = 12240;
    page.height = 15840;
    page.defaultMargins = &defaults;
    page.pageMargins = &margins;
    SilentSteps steps;
    PageClassCounters counters;
    RunLayoutPasses(*fx.page, clip, FlipMatrix(layouttest::kPageHeightPt), options, page, steps, counters);

    std::vector<PDFObjectDomain*> flows;
    for (PDFObjectDomain* b : LiveBlocks(*fx.page))
      if (b->flowBlock) flows.push_back(b);
    ASSERT_EQ(flows.size(), 1u);
    std::multiset<std::string> inFlow;
    CollectTexts(*flows[0], &inFlow);
    if (c.allInFlow) {
      EXPECT_EQ(inFlow, all);
    } else {
      // One column, whole.
      EXPECT_EQ(inFlow.size(), 9u);
      const std::string first = *inFlow.begin();
      EXPECT_TRUE(std::all_of(inFlow.begin(), inFlow.end(),
                              [&](const std::string& t) { return t.substr(0, 4) == first.substr(0, 4); }));
    }
    // Nothing is lost on the way.
    std::multiset<std::string> kept;
    CollectTexts(*fx.page, &kept);
    EXPECT_EQ(kept, all);
  }
}

}  // namespace
