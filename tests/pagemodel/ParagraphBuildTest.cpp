// Paragraph building over laid-out flows: grouping, alignment, pitch and
// the joining of line chains.
#include <gtest/gtest.h>

#include "pagemodel/Paragraphs.h"
#include "tests/pagemodel/FlowLineSupport.h"

namespace {

const IntRect kTextArea{1440, 1440, 10800, 14400};

// A page holding one flow block, laid out, fitted and formatted as the
// page reader does.
class ParagraphPage : public ::testing::Test {
 protected:
  PDFObjectDomain& Flow() {
    if (flow_ == nullptr) {
      auto d = MakeFlowDomain(page_->pageHeight);
      d->flowBlock = 1;
      flow_ = d.get();
      page_->AddObject(d);
    }
    return *flow_;
  }
  void Add(const LineSpec& line) { heads_.push_back(AddLine(Flow(), font_, line)); }
  void Run() {
    page_->LayoutFlows(kTextArea);
    page_->FitLineWidths(kTextArea);
    page_->BuildParagraphs(kTextArea);
  }
  // Full-width justified-looking lines: one 24-character word pair per line.
  void AddFullLines(const std::vector<int32_t>& baselines, int32_t size = 200) {
    for (int32_t b : baselines) {
      LineSpec l;
      l.x = 1440;
      l.baseline = b;
      l.words = {12, 12};
      l.size = size;
      Add(l);
    }
  }
  // One line per entry, starting at its x with its words, 240 twips apart
  // from baseline 2000.
  struct PlacedLine {
    int32_t x;
    std::vector<int> words;
  };
  void AddLinesAt(const std::vector<PlacedLine>& lines) {
    int32_t baseline = 2000;
    for (const PlacedLine& placed : lines) {
      LineSpec l;
      l.x = placed.x;
      l.baseline = baseline;
      l.words = placed.words;
      Add(l);
      baseline += 240;
    }
  }

  MeasuringFont font_;
  std::unique_ptr<PDFObjectDomain> page_ = MakeFlowDomain();
  PDFObjectDomain* flow_ = nullptr;
  std::vector<PDFTextRun*> heads_;
};

TEST_F(ParagraphPage, LeftJustifiedAndCentredGroupsGiveThreeParagraphs) {
  for (const LineSpec& l : LoadLineSpecs(std::string(QUARNEL_TEST_DATA_DIR) + "/pagemodel/paragraph-groups.json"))
    Add(l);
  Run();
  EXPECT_EQ(JoinedGroups(heads_), (std::vector<int>{4, 5, 3}));
  struct Want {
    int index;
    int32_t alignment;
  } const want[] = {{0, 0}, {4, 3}, {9, 1}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.index);
    const FLOWING_LINE_DESC* d = heads_[w.index]->lineDesc.get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->alignment, w.alignment);
    EXPECT_EQ(d->lineSpacing, 240);
    EXPECT_EQ(d->firstIndent, 0);
  }
  // The centred paragraph keeps its own edges as indents, less half the
  // room against rewrapping on each side.
  EXPECT_EQ(heads_[9]->lineDesc->leftIndent, 1670 - 1440 - kRewrapSlack / 2);
  // The grid of the middle paragraph leaves the extra space between them.
  EXPECT_EQ(heads_[0]->lineDesc->spaceAfter, 200);
  EXPECT_EQ(heads_[4]->lineDesc->spaceBefore, 0);
  // Every run sits on its line's baseline.
  for (PDFObject* o = heads_[4]; o != nullptr; o = o->next) {
    const auto* r = static_cast<const PDFTextRun*>(o);
    EXPECT_TRUE(r->hasRaiseOverride);
    EXPECT_EQ(r->raiseOverride, 0);
  }
}

TEST_F(ParagraphPage, SegmentationByPitchAndLineHeight) {
  struct Case {
    const char* name;
    std::vector<int32_t> baselines;
    std::vector<int32_t> sizes;
    std::vector<int> groups;
  } const cases[] = {
      // The last gap 280 is 10 % off the average pitch 253.
      {"pitch breaks after the third line", {2000, 2240, 2480, 2760}, {}, {3, 1}},
      // The first gap is the larger: only the first line goes.
      {"gaps 300 then 240", {2000, 2300, 2540}, {}, {1, 2}},
      {"steady pitch", {2000, 2240, 2480, 2720, 2960}, {}, {5}},
      {"10 pt and 12 pt lines", {2000, 2240}, {170, 200}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = MakeFlowDomain();
    flow_ = nullptr;
    heads_.clear();
    for (size_t i = 0; i < c.baselines.size(); ++i)
      AddFullLines({c.baselines[i]}, i < c.sizes.size() ? c.sizes[i] : 200);
    Run();
    EXPECT_EQ(JoinedGroups(heads_), c.groups);
  }
}

TEST_F(ParagraphPage, ZeroPitchIsAParagraphBreak) {
  AddFullLines({2000, 2240, 2480});
  page_->LayoutFlows(kTextArea);
  // Baselines that do not advance (as a damaged line record gives) must
  // neither divide by zero nor join.
  heads_[1]->lineDesc->pdfBaseline = 2240;
  heads_[2]->lineDesc->pdfBaseline = 2000;
  heads_[0]->lineDesc->pdfBaseline = 2000;
  page_->BuildParagraphs(kTextArea);
  // The first line stands alone; the other two start afresh.
  EXPECT_EQ(JoinedGroups(heads_), (std::vector<int>{1, 2}));
}

TEST_F(ParagraphPage, LongFlowsAreNotLimitedToAFixedTable) {
  page_ = MakeFlowDomain(400000);
  std::vector<int32_t> baselines;
  for (int i = 0; i < 1100; ++i) baselines.push_back(2000 + 240 * i);
  for (int32_t b : baselines) {
    LineSpec l;
    l.x = 1440;
    l.baseline = b;
    l.words = {6};
    Add(l);
  }
  const IntRect tall{1440, 1440, 10800, 390000};
  page_->LayoutFlows(tall);
  page_->BuildParagraphs(tall);
  EXPECT_EQ(JoinedGroups(heads_), (std::vector<int>{1100}));
  EXPECT_EQ(heads_[0]->lineDesc->lineSpacing, 240);
}

TEST_F(ParagraphPage, LinesThatWouldHaveFittedStaySeparate) {
  // The second line's first word (6 characters, 600 twips) would have fitted
  // after the short first line: a manual break, so no paragraph.
  LineSpec a;
  a.x = 1440;
  a.baseline = 2000;
  a.words = {10, 10};
  LineSpec b = a;
  b.baseline = 2240;
  b.words = {6, 40};
  Add(a);
  Add(b);
  Run();
  EXPECT_EQ(JoinedGroups(heads_), (std::vector<int>{1, 1}));
}

TEST_F(ParagraphPage, BlankLineTakesTheUnionOfItsNeighbours) {
  AddFullLines({2000, 2240});
  // A line holding one space run.
  auto* head = AddLine(Flow(), font_, LineSpec{3000, 2480, {1}, {}, 200});
  head->text[0] = u' ';
  heads_.push_back(head);
  LineSpec c;
  c.x = 1640;
  c.baseline = 2720;
  c.words = {12, 12};
  Add(c);
  c.baseline = 2960;
  Add(c);
  Run();
  const FLOWING_LINE_DESC* d = head->lineDesc.get();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->left, 1440);
  EXPECT_EQ(d->right, 1640 + 2500);
}

// Centred lines as wide as their words, far narrower than the box, are a
// title block broken by hand: they stay lines of their own, each centred.
TEST_F(ParagraphPage, ShortCentredLinesStaySeparate) {
  AddLinesAt({{3970, {20, 22}}, {4220, {18, 19}}});
  Run();
  EXPECT_EQ(JoinedGroups(heads_), (std::vector<int>{1, 1}));
  for (PDFTextRun* head : heads_) EXPECT_EQ(head->lineDesc->alignment, 1);
}

// A paragraph set flush right, of which the first line is the widest and
// so reaches the left edge too, is one paragraph, first line included.
TEST_F(ParagraphPage, RightAlignedParagraphStaysWhole) {
  // Lines of 6000, 4000 and 3000 twips ending at x 7440; each line's first
  // word (2000, 2500) would not have fitted after the line before.
  AddLinesAt({{1440, {30, 29}}, {3440, {20, 19}}, {4440, {25, 4}}});
  Run();
  EXPECT_EQ(JoinedGroups(heads_), (std::vector<int>{3}));
  EXPECT_EQ(heads_[0]->lineDesc->alignment, 2);
}

// The paragraph gets room against rewrapping beyond its widest line, as
// long as no line's next word would then fit after it.
TEST_F(ParagraphPage, ParagraphsGetRoomAgainstRewrapping) {
  AddFullLines({2000, 2240, 2480});
  Run();
  ASSERT_EQ(JoinedGroups(heads_), (std::vector<int>{3}));
  const FLOWING_LINE_DESC& d = *heads_[0]->lineDesc;
  // Lines of 2500 twips from x 1440; the next first word (1200 twips) is far
  // too wide for the room, so the whole slack is given.
  EXPECT_EQ(d.rightIndent, kTextArea.right - (1440 + 2500) - 1 - kRewrapSlack - 5);
}

// The room a domain written as a text box gets on its right: a quarter of
// its largest text's size, at least kRewrapSlack, for a box that shows
// nothing of itself; none for framed boxes, flow blocks and vertical
// writing.
TEST(WrittenBoxRoom, GrowsWithTheTextAndOnlyForInvisibleBoxes) {
  struct Case {
    const char* name;
    int32_t size;  // twips
    bool framed, flowBlock, vertical;
    int32_t room;
  } const cases[] = {
      {"10 pt text", 200, false, false, false, kRewrapSlack},
      {"60 pt text", 1200, false, false, false, 300},
      {"framed box", 1200, true, false, false, 0},
      {"flow block", 200, false, true, false, 0},
      {"vertical writing", 200, false, false, true, 0},
  };
  MeasuringFont font;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeFlowDomain();
    AddLine(*d, font, LineSpec{1000, 2000, {5}, {}, c.size});
    d->isTextBox = c.framed;
    d->hasBorder = c.framed;
    d->flowBlock = c.flowBlock;
    d->verticalText = c.vertical;
    EXPECT_EQ(WrittenBoxRoom(*d), c.room);
  }
}

TEST(ClassifyParagraph, OneLineAcrossTheBoxBecomesLeft) {
  MeasuringFont font;
  auto domain = MakeFlowDomain();
  PDFTextRun* head = AddLine(*domain, font, LineSpec{1440, 2000, {30, 29}, {}, 200});
  FLOWING_LINE_DESC* d = PDFTextRun::BuildLineDesc(head);
  ASSERT_NE(d, nullptr);
  FLOWING_LINE_DESC* lines[] = {d};
  tParagraph p;
  p.lines = lines;
  p.lineCount = 1;
  ClassifyParagraph(*domain, IntRect{1440, 0, 1440 + 6000, 10000}, p, false);
  EXPECT_EQ(p.alignment, kParagraphLeft);
  EXPECT_EQ(p.left, 1440);
  EXPECT_EQ(p.right, 7440);
}

}  // namespace
