// Text boxes, anchors and placement of shapes in DocWriter's collected state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "writers/DocWriter.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with an open document and one begun page of 12240 x 15840 twips, so shapes can
// be placed at once. The state is read straight from the writer; the file on disk is not opened
// again here.
class DocTextBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the paths apart when CTest runs tests in parallel
    // processes.
    path_ = fs::temp_directory_path() / ("doctextbox-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".doc");
    ASSERT_TRUE(w_.Open(path_.string()));
    w_.BeginPage(12240, 15840, 720, 720, 720, 720);
  }
  void TearDown() override {
    // The file is closed before it is removed. A test that has already called Close gets a second
    // call here, so Close must tolerate being repeated.
    w_.Close();
    fs::remove(path_);
  }

  // Shape and text rectangles are equal, so position checks need one set of numbers. The id -1
  // asks for a new shape, while an id returned earlier names the shape that the text belongs to.
  MSWordTextBox Box(int shapeId = -1) {
    MSWordTextBox b;
    b.shapeLeft = b.textLeft = 1000;
    b.shapeTop = b.textTop = 6000;
    b.shapeRight = b.textRight = 4000;
    b.shapeBottom = b.textBottom = 7000;
    b.shapeId = shapeId;
    b.alignment = 1;
    return b;
  }
  MSWordParaFormat Para(int top) {
    MSWordParaFormat p;
    p.left = 1000;
    p.top = top;
    p.right = 5000;
    p.bottom = top + 300;
    return p;
  }
  int BeginBox(int shapeId = -1) {
    const MSWordTextBox b = Box(shapeId);
    return w_.BeginTextBox(&b);
  }
  bool BeginPara(int top) {
    const MSWordParaFormat p = Para(top);
    return w_.BeginParagraph(&p);
  }
  // Story 0 is the main text and story 5 holds the text of the text boxes.
  std::u16string Story(int s) { return w_.TextStories().Story(s).Text(); }

  fs::path path_;
  DocWriter w_;
};

TEST_F(DocTextBoxTest, TextBoxWithOneParagraph) {
  const int id = BeginBox();
  // An empty drawing reports 1025 as its last shape id, so the first shape gets 1026.
  EXPECT_EQ(id, 1026);
  EXPECT_EQ(w_.TextStories().CurrentStoryIndex(), DocTextStories::kTextBoxStory);
  ASSERT_TRUE(BeginPara(6000));
  w_.WriteText(u"x");
  w_.EndParagraph(false);
  w_.EndTextBox();
  EXPECT_EQ(w_.TextStories().CurrentStoryIndex(), DocTextStories::kMainStory);
  // One mark ends the paragraph and the second is added when the box ends. The box's range, 0 to
  // 3, covers the letter and both marks.
  EXPECT_EQ(Story(5), u"x\r\r");
  EXPECT_EQ(Story(0), u"\b");  // the box's anchor
  const DocDrawings& d = w_.Drawings();
  ASSERT_EQ(d.textBoxes.size(), 1u);
  EXPECT_EQ(d.textBoxes[0].cpStart, 0);
  EXPECT_EQ(d.textBoxes[0].cpEnd, 3);
  EXPECT_EQ(d.textBoxes[0].ftxbxs.lid, id);
  ASSERT_EQ(d.anchors.size(), 1u);
  EXPECT_EQ(d.anchors[0].cp, 0);
  EXPECT_EQ(d.anchors[0].fspa.spid, id);
  // Bits 3 and 4 hold the vertical reference: 1 here, for a position on the page, and 2 in 0x4072,
  // for one measured from a paragraph. Bit 14 is set for shapes behind the text.
  EXPECT_EQ(d.anchors[0].fspa.flags, 0x406A);
  // The box's alignment opened its first paragraph.
  const auto runs = w_.TextStories().Story(5).ParagraphRuns().All();
  ASSERT_FALSE(runs.empty());
  const auto sprms = runs.front().Sprms();
  ASSERT_GE(sprms.size(), 3u);
  // A sprm code is stored low byte first, so 0x61 then 0x24, and its one-byte operand follows. The
  // operand is the alignment 1 set in Box, as Para sets none.
  EXPECT_EQ(sprms[0] | (sprms[1] << 8), 0x2461);
  EXPECT_EQ(sprms[2], 1);

  // Tables of the table stream after the final entry.
  const std::vector<std::uint8_t> bkd = w_.Drawings().PlcfTxbxBkdBytes();
  // One box needs two 4-byte character positions, its start and its limit, and one 6-byte record:
  // 14 bytes.
  ASSERT_EQ(bkd.size(), 4u * 2 + 6);
}

TEST_F(DocTextBoxTest, EmptyTextBoxHoldsTwoMarksAndEndWithoutBoxIsIgnored) {
  // With no box open this call must change nothing, or a stray entry would precede the real box.
  w_.EndTextBox();
  EXPECT_TRUE(w_.Drawings().textBoxes.empty());
  BeginBox();
  w_.EndTextBox();
  EXPECT_EQ(Story(5), u"\r\r");
  ASSERT_EQ(w_.Drawings().textBoxes.size(), 1u);
  EXPECT_EQ(w_.Drawings().textBoxes[0].cpEnd, 2);
}

TEST_F(DocTextBoxTest, TextBoxInFlowAreaMakesOnlyTheShapeUntilItsTextComes) {
  w_.BeginFlowArea(720, 4000, 11000, 15000);
  ASSERT_TRUE(BeginPara(4000));
  ASSERT_TRUE(BeginPara(5000));
  const int first = BeginBox();
  const int second = BeginBox();
  // Inside a flow area the box does not switch stories, so text written next still belongs to the
  // main text.
  EXPECT_EQ(w_.TextStories().CurrentStoryIndex(), DocTextStories::kMainStory);
  EXPECT_TRUE(w_.Drawings().textBoxes.empty());
  ASSERT_EQ(w_.Drawings().anchors.size(), 2u);
  // Measured from the second paragraph's top.
  EXPECT_EQ(w_.Drawings().anchors[0].fspa.yaTop, 1000);
  // The bottom edge is stored one past the given value: 7000 - 5000 = 2000, written as 2001.
  EXPECT_EQ(w_.Drawings().anchors[0].fspa.yaBottom, 2001);
  EXPECT_EQ(w_.Drawings().anchors[0].fspa.flags, 0x4072);
  w_.EndParagraph(false);
  w_.EndFlowArea();

  // The texts come in the other order.
  for (int id : {second, first}) {
    // The id, not the order of creation, ties a text to its shape. The text box entries therefore
    // follow the order in which the texts arrive: second, then first.
    EXPECT_EQ(BeginBox(id), id);
    ASSERT_TRUE(BeginPara(6000));
    w_.WriteText(id == first ? u"first" : u"second");
    w_.EndParagraph(false);
    w_.EndTextBox();
  }
  ASSERT_EQ(w_.Drawings().textBoxes.size(), 2u);
  EXPECT_EQ(w_.Drawings().textBoxes[0].ftxbxs.lid, second);
  EXPECT_EQ(w_.Drawings().textBoxes[1].ftxbxs.lid, first);
  EXPECT_EQ(w_.Drawings().anchors.size(), 2u);  // no new anchors for the texts
}

TEST_F(DocTextBoxTest, FreeformPlacementFollowsTheFlowArea) {
  // The path spans 6000 to 6500 vertically each time, so differences between the anchors come only
  // from the flow area and paragraph in force.
  auto draw = [&] {
    w_.BeginPath();
    w_.MoveTo(100, 6000);
    w_.LineTo(900, 6500);
    w_.EndPath(false, nullptr);
  };
  draw();
  w_.BeginFlowArea(720, 4000, 11000, 15000);
  draw();  // before any paragraph: from the area's top
  ASSERT_TRUE(BeginPara(4000));
  ASSERT_TRUE(BeginPara(5000));
  draw();
  w_.EndFlowArea();
  const auto& a = w_.Drawings().anchors;
  ASSERT_EQ(a.size(), 3u);
  // Outside a flow area the top stays a page position. The next two are measured from the area's
  // top, 6000 - 4000 = 2000, and from the latest paragraph's top, 6000 - 5000 = 1000.
  EXPECT_EQ(a[0].fspa.yaTop, 6000);
  EXPECT_EQ(a[0].fspa.flags, 0x406A);
  EXPECT_EQ(a[1].fspa.yaTop, 2000);
  EXPECT_EQ(a[2].fspa.yaTop, 1000);
  EXPECT_EQ(a[2].fspa.yaBottom, 1501);
  EXPECT_EQ(a[2].fspa.flags, 0x4072);
  // Each anchor's shape knows its entry index.
  EXPECT_EQ(a[2].cp, 2);
}

TEST_F(DocTextBoxTest, ShapeInsideTextBoxHangsInTheMainStoryOnThePage) {
  BeginBox();
  w_.BeginPath();
  w_.MoveTo(1200, 6200);
  w_.LineTo(1800, 6800);
  w_.EndPath(false, nullptr);
  w_.EndTextBox();
  const auto& a = w_.Drawings().anchors;
  ASSERT_EQ(a.size(), 2u);
  // The box's own anchor takes position 0 and the path's takes 1. Neither goes into story 5, which
  // keeps just the empty box's two marks.
  EXPECT_EQ(a[1].cp, 1);
  EXPECT_EQ(a[1].fspa.flags, 0x406A);
  EXPECT_EQ(Story(0), u"\b\b");
  EXPECT_EQ(Story(5), u"\r\r");
}

TEST_F(DocTextBoxTest, PicturesAndWordArt) {
  const std::uint8_t bytes[] = {1, 2, 3};
  MSWordPicture p;
  p.left = 100;
  p.top = 200;
  p.right = 300;
  p.bottom = 400;
  p.kind = 2;
  p.data = bytes;
  p.size = 3;
  p.inFront = 1;
  w_.DrawPicture(&p, nullptr);
  // DrawPicture writes the result back into the caller's record: behindText becomes the opposite
  // of inFront.
  EXPECT_EQ(p.behindText, 0);
  p.inFront = 0;
  w_.DrawPicture(&p, nullptr);
  EXPECT_EQ(p.behindText, 1);
  // A picture without data adds no anchor, so the count stays at 2.
  p.size = 0;
  w_.DrawPicture(&p, nullptr);
  ASSERT_EQ(w_.Drawings().anchors.size(), 2u);
  EXPECT_EQ(w_.Drawings().anchors[0].fspa.flags, 0x006A);
  EXPECT_EQ(w_.Drawings().anchors[1].fspa.flags, 0x406A);

  MSWordCharFormat f;
  // The three calls add one anchor in all. The first two share a rectangle that lies wholly left
  // of the page, once without an angle and once with one; the third has no text.
  w_.DrawWordArt(-5000, 100, -100, 500, &f, 0, 0, u"off", nullptr);
  w_.DrawWordArt(-5000, 100, -100, 500, &f, 0x5A0000, 0, u"turned", nullptr);
  w_.DrawWordArt(100, 100, 500, 500, &f, 0, 0, nullptr, nullptr);
  EXPECT_EQ(w_.Drawings().anchors.size(), 3u);
}

TEST_F(DocTextBoxTest, CloseReleasesTheDrawingForTheNextDocument) {
  BeginBox();  // left open: Close finishes it
  w_.Close();
  EXPECT_TRUE(w_.Drawings().anchors.empty());
  EXPECT_TRUE(w_.Drawings().Drawing().PictureStore().empty());
  // The id counter is back at its starting value, so the next document numbers its shapes from
  // 1026 again.
  EXPECT_EQ(w_.Drawings().Drawing().LastShapeId(), 1025);
  EXPECT_TRUE(w_.IsOutputComplete());
}

}  // namespace
