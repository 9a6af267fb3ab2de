// The emission against a writer that records its calls: paragraphs and
// their runs, WordArt, text boxes, paths, pictures, styles and highlights,
// on small hand-made page domains (twips).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/PDFDocument.h"
#include "platform/image/Image.h"
#include "tests/pagemodel/FakeFont.h"
#include "writers/MSWordWriter.h"

namespace {

// Makes text readable in a call line: ASCII as it is, every other UTF-16 unit as U+ and four hex
// digits, so alef becomes U+05D0 and a surrogate pair two such groups. Null gives an empty string.
std::string Utf8(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    const char16_t c = *text;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// Records every call as one line of text.
class RecordingWriter : public MSWordWriter {
 public:
  std::vector<std::string> calls;
  // Copied from the caller's structure, so that fields which the call line leaves out can be
  // checked after the emission.
  MSWordParaFormat lastPara;
  MSWordTextBox lastBox;
  MSWordPicture lastPicture;
  // False makes BeginParagraph() refuse; the refused call is still recorded.
  bool acceptParagraphs = true;
  // Handed out to boxes that arrive without an id, counting up from 7.
  int nextShapeId = 7;

  // Document-level calls leave no trace, so an empty list of calls does not rule them out.
  bool Open(const std::string&) override { return true; }
  void Close() override {}
  void SetCreator(const char*) override {}
  void SetKeywords(const char*) override {}
  void SetAuthor(const char*) override {}
  void SetSubject(const char*) override {}
  void SetTitle(const char*) override {}
  bool IsOutputComplete() override { return true; }
  void BeginPage(int, int, int, int, int, int) override { Add("BeginPage"); }
  void EndPage(bool) override { Add("EndPage"); }
  void BeginPath() override { Add("BeginPath"); }
  void EndPath(bool behind, const char* link) override {
    Add("EndPath " + std::to_string(behind) + " " + (link ? link : "-"));
  }
  void MoveTo(int x, int y) override { Add("MoveTo " + Pt(x, y)); }
  void LineTo(int x, int y) override { Add("LineTo " + Pt(x, y)); }
  void CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) override {
    Add("CurveTo " + Pt(x1, y1) + " " + Pt(x2, y2) + " " + Pt(x3, y3));
  }
  void ClosePath() override { Add("ClosePath"); }
  void SetCharFormat(MSWordCharFormat* f) override { Add("Format spacing=" + std::to_string(f->spacing)); }
  bool BeginParagraph(const MSWordParaFormat* f) override {
    lastPara = *f;
    Add("BeginParagraph " + Pt(f->left, f->top) + " " + Pt(f->right, f->bottom) + " align=" +
        std::to_string(f->alignment));
    return acceptParagraphs;
  }
  int WriteText(const char16_t* text) override {
    Add("Text " + Utf8(text));
    return 0;
  }
  void EndParagraph(bool continued) override { Add("EndParagraph " + std::to_string(continued)); }
  // Records the id as it arrived, then answers with it, or with a fresh one when it is negative.
  // The caller can keep the answer and open the same shape again later.
  int BeginTextBox(const MSWordTextBox* box) override {
    lastBox = *box;
    Add("BeginTextBox id=" + std::to_string(box->shapeId) + " " + Pt(box->shapeLeft, box->shapeTop));
    return box->shapeId >= 0 ? box->shapeId : nextShapeId++;
  }
  void EndTextBox() override { Add("EndTextBox"); }
  // Rotation is 16.16 fixed point, so 90 * 65536 is recorded as 90; a fraction of a degree is cut
  // off.
  void DrawPicture(MSWordPicture* p, const char*) override {
    lastPicture = *p;
    Add("Picture " + Pt(p->left, p->top) + " " + Pt(p->right, p->bottom) + " rot=" +
        std::to_string(p->rotation / 65536) + " flipV=" + std::to_string(p->flipV));
  }
  void DrawWordArt(int l, int t, int r, int b, const MSWordCharFormat*, int rotation, int, const char16_t* text,
                   const char*) override {
    Add("WordArt " + Pt(l, t) + " " + Pt(r, b) + " rot=" + std::to_string(rotation / 65536) + " " + Utf8(text));
  }
  // Colours are written in hexadecimal with red in the lowest byte: 0x0000FF appears as ff.
  void SetLineStyle(int width, int dash, int join, int cap, int miter, bool on, COLORREF color,
                    int opacity) override {
    std::ostringstream s;
    s << "Line w=" << width << " dash=" << dash << " join=" << join << " cap=" << cap << " miter=" << miter
      << " on=" << on << " color=" << std::hex << color << std::dec << " op=" << opacity;
    Add(s.str());
  }
  void SetFillStyle(bool on, COLORREF color, int opacity, int, int, int kind, const unsigned char*, int) override {
    std::ostringstream s;
    s << "Fill on=" << on << " color=" << std::hex << color << std::dec << " op=" << opacity << " kind=" << kind;
    Add(s.str());
  }
  void BeginTable(int, int) override { Add("BeginTable"); }
  void EndTable() override { Add("EndTable"); }
  void BeginTableRow() override { Add("BeginTableRow"); }
  void EndTableRow(int, bool) override { Add("EndTableRow"); }
  void BeginTableCell() override { Add("BeginTableCell"); }
  void EndTableCell(const MSWordTableCell*) override { Add("EndTableCell"); }
  void SetCellPadding(int, int, int, int) override {}
  void BeginFlowArea(int l, int t, int r, int b) override { Add("BeginFlowArea " + Pt(l, t) + " " + Pt(r, b)); }
  void EndFlowArea() override { Add("EndFlowArea"); }

  // The calls whose text starts with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
    // A prefix also takes longer names: "BeginTable" picks BeginTableRow and BeginTableCell, and
    // "Line" picks LineTo. The break keeps a call that matches two prefixes from appearing twice.
    std::vector<std::string> out;
    for (const std::string& c : calls)
      for (const char* p : prefixes)
        if (c.rfind(p, 0) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }

 private:
  static std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  void Add(std::string s) { calls.push_back(std::move(s)); }
};

using Calls = std::vector<std::string>;

// Gives each test a page domain, a font, a recording writer and helpers that build text by hand.
// The usual order is MakeRun(), AddChain(), GiveLine() on the head, then Emit().
class EmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Page sizes are in twips, 1440 to the inch: 8.5 by 11 inches.
    page_.pageLevel = 1;
    page_.pageWidth = 12240;
    page_.pageHeight = 15840;
    font_.ascent = 60000;
    font_.descent = -15000;
  }

  // A horizontal run in twips at x with the given text, 200 twips wide per
  // unit, on the baseline 1000.
  std::unique_ptr<PDFTextRun> MakeRun(int32_t x, std::u16string text, int32_t baseline = 1000) {
    // With the default baseline, u"abc" at 2000 gets the box 2000,820 to 2600,1060: 3 * 200 wide,
    // 180 above and 60 below the baseline. The corners go top left, top right, bottom right,
    // bottom left.
    auto run = std::make_unique<PDFTextRun>();
    const int32_t w = 200 * static_cast<int32_t>(text.size());
    run->SetText(std::move(text));
    run->font = &font_;
    run->size = 240;
    run->hScale = 100 * pdfl::kFixedOne;
    run->originX = x;
    run->baseline = baseline;
    run->corners = {IntPoint{x, baseline - 180}, IntPoint{x + w, baseline - 180}, IntPoint{x + w, baseline + 60},
                    IntPoint{x, baseline + 60}};
    run->RecomputeBounds();
    run->graphicState.fillColor = 0;
    run->fillColor = 0;
    run->renderMode = 0;
    run->attributes.filled = 1;
    return run;
  }

  // Appends the runs to domain, chained in order; returns the head.
  PDFTextRun* AddChain(PDFObjectDomain& domain, std::vector<std::unique_ptr<PDFTextRun>> runs) {
    // runs must not be empty. The links are set while the vector still owns the runs, and the head
    // is remembered as a raw pointer because AddObject() is given the owning ones.
    PDFTextRun* head = runs.front().get();
    for (size_t i = 1; i < runs.size(); ++i) {
      runs[i - 1]->next = runs[i].get();
      runs[i]->prev = runs[i - 1].get();
    }
    for (auto& r : runs) EXPECT_TRUE(domain.AddObject(r));
    return head;
  }

  // A child domain of the page, marked as the flow block.
  PDFObjectDomain* AddFlowBlock() {
    auto block = std::make_unique<PDFObjectDomain>();
    block->flowBlock = 1;
    block->pageWidth = page_.pageWidth;
    block->pageHeight = page_.pageHeight;
    PDFObjectDomain* raw = block.get();
    EXPECT_TRUE(page_.AddObject(block));
    return raw;
  }

  // Describes a line as the flow layout would. The description sits on the head run and has its
  // own rectangle, which in the tests differs from the run's box (top 800 against 820), so the
  // output shows which of the two was used. Alignment 3 is what later appears as align=3.
  static void GiveLine(PDFTextRun* head, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    head->lineDesc = std::make_unique<FLOWING_LINE_DESC>();
    head->lineDesc->left = left;
    head->lineDesc->top = top;
    head->lineDesc->right = right;
    head->lineDesc->bottom = bottom;
    head->lineDesc->pdfBaseline = head->baseline;
    head->lineDesc->alignment = 3;
    head->lineDesc->headRun = head;
  }

  void Emit() { doc_.EmitDomain(&writer_, &page_, false, false, &area_); }

  PDFDocument doc_;
  RecordingWriter writer_;
  PDFObjectDomain page_;
  FakeFont font_;
  IntRect area_{1417, 1417, 11520, 14400};
};

// Each pointer is left out in turn while the other two are valid, so every check is met on its
// own.
TEST_F(EmitTest, MissingArgumentsWriteNothing) {
  doc_.EmitDomain(nullptr, &page_, false, true, &area_);
  doc_.EmitDomain(&writer_, nullptr, false, true, &area_);
  doc_.EmitDomain(&writer_, &page_, false, true, nullptr);
  EXPECT_TRUE(writer_.calls.empty());
}

// The spacing belongs after the whole run, so a and b go out with 0 and the format changes to 40
// just before c. Two format calls for three characters show that an unchanged format is not sent
// again.
TEST_F(EmitTest, MultiCharacterRunCarriesItsSpacingOnTheLastCharacterOnly) {
  PDFObjectDomain* block = AddFlowBlock();
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"abc"));
  runs.back()->trailingSpacing = 40;
  PDFTextRun* head = AddChain(*block, std::move(runs));
  GiveLine(head, 2000, 800, 2600, 1060);
  Emit();
  EXPECT_EQ(writer_.Only({"Format", "Text"}),
            (Calls{"Format spacing=0", "Text a", "Text b", "Format spacing=40", "Text c"}));
}

// Everything vertical moves by flowOffset: the line at 800 to 1060 is written at 900 to 1160, and
// the flow area starts at 1517 instead of 1417. The right edge of the line gains 10 twips, 2200 to
// 2210. The block's alignmentOverride of 1 wins over the 3 from GiveLine().
TEST_F(EmitTest, FlowBlockLinesBecomeParagraphsAndTheLastOneContinues) {
  doc_.flowOffset = 100;
  PDFObjectDomain* block = AddFlowBlock();
  std::vector<std::unique_ptr<PDFTextRun>> first;
  first.push_back(MakeRun(2000, u"A"));
  PDFTextRun* a = AddChain(*block, std::move(first));
  GiveLine(a, 2000, 800, 2200, 1060);
  std::vector<std::unique_ptr<PDFTextRun>> second;
  second.push_back(MakeRun(2000, u"B", 1300));
  PDFTextRun* b = AddChain(*block, std::move(second));
  GiveLine(b, 2000, 1100, 2200, 1360);
  // Turns into EndParagraph 1, the flag for a paragraph that continues.
  b->lineDesc->lastInFlow = 1;
  block->alignmentOverride = 1;
  Emit();
  EXPECT_EQ(writer_.Only({"Begin", "End", "Text"}),
            (Calls{"BeginFlowArea 1417,1517 11520,14500", "BeginParagraph 2000,900 2210,1160 align=1", "Text A",
                   "EndParagraph 0", "BeginParagraph 2000,1200 2210,1460 align=1", "Text B", "EndParagraph 1",
                   "EndFlowArea"}));
  EXPECT_EQ(writer_.lastPara.direction, 0);
}

TEST_F(EmitTest, DescribedLinesDirectlyInThePageDomainAreNotWritten) {
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"x"));
  PDFTextRun* head = AddChain(page_, std::move(runs));
  GiveLine(head, 2000, 800, 2200, 1060);
  Emit();
  EXPECT_TRUE(writer_.Only({"BeginParagraph", "Text"}).empty());
}

// A line the flow layout has not described is still written: one left
// aligned paragraph at its bounds, with room to the right (up to the page
// edge) so that a wider substitute font does not wrap it.
TEST_F(EmitTest, UndescribedLineIsWrittenAsOneLeftAlignedParagraphAtItsBounds) {
  struct Case {
    const char* name;
    int32_t x;
    const char* expected;
  };
  // Both chains are 400 twips wide. The first gets room up to 2990, beyond its own end at 2400;
  // for the second the room is cut at the page width, 12240.
  const Case cases[] = {
      {"mid page", 2000, "BeginParagraph 2000,820 2990,1060 align=0"},
      {"near the right edge", 11600, "BeginParagraph 11600,820 12240,1060 align=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would find the first case's runs still on the page.
    page_.DeleteChildren();
    writer_.calls.clear();
    std::vector<std::unique_ptr<PDFTextRun>> runs;
    runs.push_back(MakeRun(c.x, u"H"));
    runs.push_back(MakeRun(c.x + 200, u"i"));
    AddChain(page_, std::move(runs));
    Emit();
    EXPECT_EQ(writer_.Only({"BeginParagraph", "Text", "EndParagraph"}),
              (Calls{c.expected, "Text H", "Text i", "EndParagraph 0"}));
    EXPECT_EQ(writer_.lastPara.lineSpacing, 0);
  }
}

// The refusal must skip the chain's text, formats and closing call, since no paragraph was opened,
// but the flow area around it still has to be closed.
TEST_F(EmitTest, RefusedParagraphDropsOnlyItsChain) {
  writer_.acceptParagraphs = false;
  PDFObjectDomain* block = AddFlowBlock();
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"z"));
  PDFTextRun* head = AddChain(*block, std::move(runs));
  GiveLine(head, 2000, 800, 2200, 1060);
  Emit();
  EXPECT_TRUE(writer_.Only({"Text", "Format", "EndParagraph"}).empty());
  EXPECT_EQ(writer_.Only({"EndFlowArea"}).size(), 1u);
}

// The blank ends a group. Alef and 2 form the first one and come out in reverse, 2 then alef; the
// blank keeps its place and B follows in its normal order.
TEST_F(EmitTest, RightToLeftGroupsAreWrittenInReverseRunOrder) {
  PDFObjectDomain* block = AddFlowBlock();
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"\u05D0"));  // Hebrew alef: A1
  runs.push_back(MakeRun(2200, u"2"));       // A2
  runs.push_back(MakeRun(2400, u" "));       // S
  runs.push_back(MakeRun(2600, u"B"));
  PDFTextRun* head = AddChain(*block, std::move(runs));
  GiveLine(head, 2000, 800, 2800, 1060);
  Emit();
  EXPECT_EQ(writer_.Only({"Text"}), (Calls{"Text 2", "Text U+05D0", "Text  ", "Text B"}));
}

// The two runs become a single WordArt with the text OK in the box that spans both, 2000 to 2400,
// and no paragraph is written beside it.
TEST_F(EmitTest, FreeStandingChainBecomesWordArtWhateverTheFlags) {
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"O"));
  runs.push_back(MakeRun(2200, u"K"));
  PDFTextRun* head = AddChain(page_, std::move(runs));
  head->attributes.freeStanding = 1;
  Emit();
  EXPECT_EQ(writer_.Only({"WordArt", "BeginParagraph"}), (Calls{"WordArt 2000,820 2400,1060 rot=0 OK"}));
}

TEST_F(EmitTest, VerticalWordArtBoxIsTurnedAroundItsMidpoint) {
  // A chain running downwards: length 400 along y, height 240 across.
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(0, u"V"));
  PDFTextRun* head = AddChain(page_, std::move(runs));
  head->orientation = kTextVertical1;
  head->rotation = 90 * pdfl::kFixedOne;
  head->attributes.freeStanding = 1;
  // The first edge runs along the text, here 400 downwards, and the second across it, 240. An
  // unturned box of 400 by 240 around the midpoint would be 2680,1080 to 3080,1320; the quarter
  // turn swaps the sides.
  head->corners = {IntPoint{3000, 1000}, IntPoint{3000, 1400}, IntPoint{2760, 1400}, IntPoint{2760, 1000}};
  Emit();
  // Midpoint (2880, 1200); length 400 and height 240 swapped at 90 degrees.
  EXPECT_EQ(writer_.Only({"WordArt"}), (Calls{"WordArt 2760,1000 3000,1400 rot=90 V"}));
}

// The reversal reaches inside a run: D0 D1 is one run of two characters and comes out as D1 D0.
// The blank stays between the two stretches, and gimel alone is its own reverse.
TEST_F(EmitTest, RightToLeftWordArtReversesEachStretchBetweenBlanks) {
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"\u05D0\u05D1"));
  runs.push_back(MakeRun(2400, u" "));
  runs.push_back(MakeRun(2600, u"\u05D2"));
  PDFTextRun* head = AddChain(page_, std::move(runs));
  head->attributes.freeStanding = 1;
  Emit();
  ASSERT_EQ(writer_.Only({"WordArt"}).size(), 1u);
  EXPECT_NE(writer_.Only({"WordArt"})[0].find("U+05D1U+05D0 U+05D2"), std::string::npos)
      << writer_.Only({"WordArt"})[0];
}

// Characters of vertical writing (em 480) in columns 720 twips apart from
// x = 8000 leftwards, from y = 2000 down, gathered into their text box.
void AddVerticalColumns(PDFObjectDomain& page, const TextRunFont* font, const std::vector<std::u16string>& columns,
                        int32_t firstTop = 2000) {
  // Counts on through all columns, so sequenceId keeps the reading order.
  int32_t sequence = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    PDFTextRun* previous = nullptr;
    for (size_t k = 0; k < columns[c].size(); ++k) {
      auto run = std::make_unique<PDFTextRun>();
      // Column 1, character 1 lands at left 8000 - 720 = 7280 and top 2000 + 480 = 2480. firstTop
      // moves the first column alone.
      const int32_t left = 8000 - 720 * static_cast<int32_t>(c);
      const int32_t top = (c == 0 ? firstTop : 2000) + 480 * static_cast<int32_t>(k);
      run->SetText(std::u16string(1, columns[c][k]));
      run->font = font;
      run->size = 480;
      run->hScale = 100 * pdfl::kFixedOne;
      // For these runs the origin is the middle of the em across the column, and baseline is the
      // top of the character.
      run->originX = left + 240;
      run->baseline = top;
      run->corners = {IntPoint{left, top}, IntPoint{left + 480, top}, IntPoint{left + 480, top + 480},
                      IntPoint{left, top + 480}};
      run->orientation = kTextVertical1;
      run->attributes.freeStanding = 1;
      run->attributes.verticalWriting = 1;
      run->attributes.filled = 1;
      run->fillColor = 0;
      run->sequenceId = sequence++;
      run->RecomputeBounds();
      PDFTextRun* raw = run.get();
      // Characters are chained within a column; previous starts as null for each, so columns stay
      // separate chains.
      if (previous) {
        previous->next = raw;
        raw->prev = previous;
      }
      previous = raw;
      EXPECT_TRUE(page.AddObject(run));
    }
  }
  // Has to come after the last character, since it gathers what is on the page by then.
  page.BuildVerticalTextBoxes();
}

// Column ABC starts at 2480 and is 3 * 480 long, so its paragraph ends at 3920; DE runs from 2000
// to 2960. The runs are marked free-standing, yet no WordArt may appear because the box takes
// them.
TEST_F(EmitTest, VerticalWritingIsATextBoxWithOneParagraphPerColumn) {
  // The first column starts one character lower than the second.
  AddVerticalColumns(page_, &font_, {u"ABC", u"DE"}, 2480);
  Emit();
  EXPECT_EQ(writer_.Only({"BeginTextBox", "BeginParagraph", "Text", "EndParagraph", "EndTextBox", "WordArt"}),
            (Calls{"BeginTextBox id=-1 6980,2000", "BeginParagraph 8000,2480 8480,3920 align=0", "Text A", "Text B",
                   "Text C", "EndParagraph 0", "BeginParagraph 7280,2000 7760,2960 align=0", "Text D", "Text E",
                   "EndParagraph 0", "EndTextBox"}));
  EXPECT_EQ(writer_.lastBox.verticalText, 1);
  EXPECT_EQ(writer_.lastPara.direction, kTextVertical1);
  EXPECT_EQ(writer_.lastPara.lineSpacing, 720);
}

// The vertical box is moved into a hand-made one, and a single BeginTextBox must remain while both
// columns keep their text.
TEST_F(EmitTest, VerticalWritingInsideAnotherTextBoxIsWrittenWithoutABoxOfItsOwn) {
  AddVerticalColumns(page_, &font_, {u"AB", u"CD"});
  auto box = std::make_unique<PDFObjectDomain>();
  box->SetTextBox(false, kNoColorValue, 0, false, kNoColorValue, false, kNoColorValue, 0, 0);
  box->SetPageBox(1.0, IntRect{6000, 1500, 9000, 4000}, page_.pageWidth, page_.pageHeight);
  box->objects.push_back(page_.DetachObjectAt(0));
  // The page has to be cleared first: the emission below takes object 0 and casts it to a domain,
  // so the new box must be the first object.
  page_.Purge();
  ASSERT_TRUE(page_.AddObject(box));
  doc_.EmitDomain(&writer_, static_cast<PDFObjectDomain*>(page_.GetObjectAt(0)), true, true, &area_);
  EXPECT_EQ(writer_.Only({"BeginTextBox", "Text", "EndTextBox"}),
            (Calls{"BeginTextBox id=-1 6000,1500", "Text A", "Text B", "Text C", "Text D", "EndTextBox"}));
}

TEST_F(EmitTest, ChildDomainFlagsFollowFlowBlockAndSingleColumn) {
  // A plain domain with one line: single column, so a text box with text.
  auto box = std::make_unique<PDFObjectDomain>();
  box->pageWidth = page_.pageWidth;
  box->pageHeight = page_.pageHeight;
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(5000, u"T"));
  PDFTextRun* head = AddChain(*box, std::move(runs));
  GiveLine(head, 5000, 800, 5200, 1060);
  // States the condition on which the domain becomes a text box with text and gets no flow area.
  ASSERT_TRUE(box->IsSingleColumn());
  ASSERT_TRUE(page_.AddObject(box));
  Emit();
  // The box starts at 800, the top of the described line, not at 820 where the run's corners
  // start.
  EXPECT_EQ(writer_.Only({"BeginTextBox", "EndTextBox", "BeginFlowArea", "Text", "EndParagraph"}),
            (Calls{"BeginTextBox id=-1 5000,800", "Text T", "EndParagraph 0", "EndTextBox"}));
}

// An anchored domain is written in two steps. Inside the paragraph its shape is opened with id -1,
// and the id the writer answers, 7, is stored in shapeId. After EndFlowArea the same shape is
// opened again by that id and filled with its text.
TEST_F(EmitTest, AnchoredDomainGetsItsShapeInTheParagraphAndItsTextAfterTheFlowArea) {
  PDFObjectDomain* block = AddFlowBlock();
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"a"));
  PDFTextRun* head = AddChain(*block, std::move(runs));
  GiveLine(head, 2000, 800, 2200, 1060);

  auto inner = std::make_unique<PDFObjectDomain>();
  inner->pageWidth = page_.pageWidth;
  inner->pageHeight = page_.pageHeight;
  inner->anchored = 1;
  std::vector<std::unique_ptr<PDFTextRun>> innerRuns;
  innerRuns.push_back(MakeRun(6000, u"q", 3000));
  PDFTextRun* innerHead = AddChain(*inner, std::move(innerRuns));
  GiveLine(innerHead, 6000, 2800, 6200, 3060);
  // The run just points at the domain; the block becomes its owner below.
  head->anchoredObjects.push_back(inner.get());
  PDFObjectDomain* innerRaw = inner.get();
  ASSERT_TRUE(block->AddObject(inner));

  Emit();
  EXPECT_EQ(innerRaw->shapeId, 7);
  EXPECT_EQ(writer_.Only({"Begin", "End", "Text"}),
            (Calls{"BeginFlowArea 1417,1417 11520,14400", "BeginParagraph 2000,800 2210,1060 align=3",
                   "BeginTextBox id=-1 6000,2800", "Text a", "EndParagraph 0", "EndFlowArea",
                   "BeginTextBox id=7 6000,2800", "BeginParagraph 6000,2800 6210,3060 align=3", "Text q",
                   "EndParagraph 0", "EndTextBox"}));
}

// A rectangle segment is spelled out as MoveTo, three LineTo and ClosePath. The first point of the
// curve, 0,0, is the current point and is not written. flowOffset adds 1000 to each y, so 20
// becomes 1020.
TEST_F(EmitTest, ShapePathElementsAndPaintTest) {
  auto shape = std::make_unique<PDFShape>();
  shape->synthetic = 1;
  shape->paintOp = kPaintFillNonZero;
  shape->fillColor = 0x112233;
  shape->strokeColor = kNoColorValue;
  shape->AddSegment(tPathSegment::TwipsSegment(kSegRectangle, {{10, 20}, {110, 20}, {110, 70}, {10, 70}}), true);
  shape->AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {{0, 0}}), true);
  shape->AddSegment(tPathSegment::TwipsSegment(kSegCurveTo, {{0, 0}, {1, 2}, {3, 4}, {5, 6}}), true);
  shape->link = "http://x";
  auto hidden = std::make_unique<PDFShape>();
  // Paints nothing, so it must add neither styles nor a path.
  hidden->paintOp = 0;
  hidden->AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {{0, 0}}), true);
  ASSERT_TRUE(page_.AddObject(shape));
  ASSERT_TRUE(page_.AddObject(hidden));
  doc_.flowOffset = 1000;
  Emit();
  EXPECT_EQ(writer_.Only({"Fill"}), (Calls{"Fill on=1 color=112233 op=65536 kind=2"}));
  EXPECT_EQ(writer_.Only({"BeginPath", "MoveTo", "LineTo", "CurveTo", "ClosePath", "EndPath"}),
            (Calls{"BeginPath", "MoveTo 10,1020", "LineTo 110,1020", "LineTo 110,1070", "LineTo 10,1070",
                   "ClosePath", "MoveTo 0,1000", "CurveTo 1,1002 3,1004 5,1006", "EndPath 1 http://x"}));
}

// Both shapes are objects of the page, yet the second must not be written again on its own: its
// segments continue the path begun by the first.
TEST_F(EmitTest, ChainedShapesAreOnePath) {
  auto a = std::make_unique<PDFShape>();
  auto b = std::make_unique<PDFShape>();
  for (PDFShape* s : {a.get(), b.get()}) {
    s->synthetic = 1;
    s->paintOp = kPaintStroke;
    s->strokeColor = 0;
  }
  a->AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {{1, 1}}), true);
  b->AddSegment(tPathSegment::TwipsSegment(kSegLineTo, {{2, 2}}), true);
  a->next = b.get();
  b->prev = a.get();
  ASSERT_TRUE(page_.AddObject(a));
  ASSERT_TRUE(page_.AddObject(b));
  Emit();
  EXPECT_EQ(writer_.Only({"BeginPath", "MoveTo", "LineTo", "EndPath"}),
            (Calls{"BeginPath", "MoveTo 1,1", "LineTo 2,2", "EndPath 1 -"}));
}

// PDF's joins 0, 1, 2 (miter, round, bevel) become the writer's 1, 2, 0, and its caps 0, 1, 2
// (butt, round, square) become 2, 0, 1. The unknown values 7 and 9 both give 2. The width is
// scaled by the second argument: 12700 * 0.5 = 6350.
TEST_F(EmitTest, LineJoinsCapsAndWidthMapToTheWriter) {
  struct Case {
    int32_t join, cap;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, "join=1 cap=2"}, {1, 1, "join=2 cap=0"}, {2, 2, "join=0 cap=1"}, {7, 9, "join=2 cap=2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // A new writer per case, so that calls[0] is the line style of that case.
    RecordingWriter writer;
    PDFShape shape;
    shape.paintOp = kPaintStroke;
    shape.strokeColor = 0x0000FF;
    shape.strokeWidth = 12700;
    shape.graphicState.lineJoin = c.join;
    shape.graphicState.lineCap = c.cap;
    doc_.SetWriterStyles(&writer, 0.5, &shape);
    ASSERT_FALSE(writer.calls.empty());
    EXPECT_NE(writer.calls[0].find(std::string("w=6350 dash=0 ") + c.expected), std::string::npos)
        << writer.calls[0];
    EXPECT_NE(writer.calls[0].find("on=1 color=ff"), std::string::npos) << writer.calls[0];
  }
}

// The paint operator asks for stroke and fill, but without a colour each must be switched off,
// with width 0 for the line and opacity 0 for the fill.
TEST_F(EmitTest, NoColourSwitchesItsPartOff) {
  PDFShape shape;
  shape.paintOp = kPaintStroke | kPaintFillNonZero;
  shape.fillColor = kNoColorValue;
  shape.strokeColor = kNoColorValue;
  doc_.SetWriterStyles(&writer_, 1.0, &shape);
  ASSERT_EQ(writer_.calls.size(), 2u);
  EXPECT_NE(writer_.calls[0].find("w=0 dash=0 join=1 cap=2 miter=524288 on=0"), std::string::npos)
      << writer_.calls[0];
  EXPECT_NE(writer_.calls[1].find("Fill on=0"), std::string::npos);
  EXPECT_NE(writer_.calls[1].find("op=0"), std::string::npos);
}

// The fill takes the given colour at 8192 / 65536, an eighth; the outline takes its complement,
// 0xFFFFFF - 0x0080FF = 0xFF7F00, at one half. The quad is closed by a fifth point equal to the
// first, not by ClosePath.
TEST_F(EmitTest, HighlightIsATranslucentClosedQuad) {
  const IntPoint p[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  doc_.flowOffset = 3;
  doc_.EmitHighlight(&writer_, p, 0x0080FF);
  EXPECT_EQ(writer_.calls,
            (Calls{"Line w=12700 dash=0 join=0 cap=0 miter=0 on=1 color=ff7f00 op=32768",
                   "Fill on=1 color=80ff op=8192 kind=2", "BeginPath", "MoveTo 0,3", "LineTo 10,3", "LineTo 10,8",
                   "LineTo 0,8", "LineTo 0,3", "EndPath 0 -"}));
}

// The outline is off by default. The writer is not cleared between the two emissions, so the
// single MoveTo also shows that the first one drew nothing.
TEST_F(EmitTest, PageAreaOutlineOnlyWhenAsked) {
  Emit();
  EXPECT_TRUE(writer_.Only({"BeginPath"}).empty());
  doc_.debugPageArea = true;
  Emit();
  EXPECT_EQ(writer_.Only({"MoveTo"}), (Calls{"MoveTo 1417,1417"}));
}

// Pictures placed with a quarter turn: the box is b wide and a high; the
// pixels are turned when they can be decoded, a DIB becomes PNG, and bytes
// that cannot be decoded keep the rotation instead.
TEST_F(EmitTest, ImageQuarterTurnsAndReencoding) {
  std::optional<imaging::Image> pixels = imaging::Image::Create(4, 2, 24);
  ASSERT_TRUE(pixels);
  std::optional<std::vector<uint8_t>> png = EncodeImage(kImageKindPng, *pixels);
  ASSERT_TRUE(png);
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<uint8_t> bytes;
    pdfl::ASFixedMatrix matrix;
    const char* expected;
    int32_t kindOut, widthOut, heightOut;
  };
  const pdfl::ASFixedMatrix quarter{0, pdfl::kFixedOne, -pdfl::kFixedOne, 0, 0, 0};
  // The turned picture goes from 4 by 2 to 2 by 4 pixels and then needs no rotation. Three stray
  // bytes cannot be decoded, so the pixel size stays and rot=90 does the turning.
  const Case cases[] = {
      {"turned png", kImageKindPng, *png, quarter, "Picture 1000,1000 1200,1400 rot=0 flipV=0", kImageKindPng, 2, 4},
      {"undecodable", kImageKindPng, {1, 2, 3}, quarter, "Picture 1000,1000 1200,1400 rot=90 flipV=0", kImageKindPng,
       4, 2},
      {"upright dib", kImageKindDib, pixels->PackedDib(), pdfl::ASFixedMatrix{}, "Picture 900,1100 1300,1300 rot=0 flipV=0",
       kImageKindPng, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWriter writer;
    PDF_IMAGE_DATA data;
    data.width = 4;
    data.height = 2;
    data.kind = c.kind;
    data.encoded = c.bytes;
    PDFImage image;
    image.SetData(&data);
    image.matrix = c.matrix;
    image.sequenceId = 5;
    // A 400 x 200 picture; standing on its side for the quarter turn.
    if (c.matrix == quarter)
      image.corners = {IntPoint{1200, 1000}, IntPoint{1200, 1400}, IntPoint{1000, 1400}, IntPoint{1000, 1000}};
    else
      image.corners = {IntPoint{900, 1300}, IntPoint{1300, 1300}, IntPoint{1300, 1100}, IntPoint{900, 1100}};
    doc_.EmitImage(&image, &writer);
    EXPECT_EQ(writer.Only({"Picture"}), (Calls{c.expected}));
    EXPECT_EQ(writer.lastPicture.kind, c.kindOut);
    EXPECT_EQ(writer.lastPicture.pixelWidth, c.widthOut);
    EXPECT_EQ(writer.lastPicture.pixelHeight, c.heightOut);
    EXPECT_EQ(writer.lastPicture.zOrder, 5);
  }
}

// Neither object may leave a trace, not even a style or format call: one is marked removed, the
// other has no picture data.
TEST_F(EmitTest, RemovedAndNonDrawingObjectsAreSkipped) {
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"r"));
  PDFTextRun* head = AddChain(page_, std::move(runs));
  head->removed = 1;
  auto image = std::make_unique<PDFImage>();  // no data
  ASSERT_TRUE(page_.AddObject(image));
  Emit();
  EXPECT_TRUE(writer_.calls.empty());
}

// The three box colours tell the head run, the blank and the run after it apart: c000 is green,
// c00000 blue and c0c0 yellow, as red is the low byte. The baseline squares are 7f, a dark red,
// for each of them.
TEST_F(EmitTest, DebugRunBoxesColourRunsByTheirState) {
  doc_.debugRunBoxes = true;
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(2000, u"a"));
  runs.push_back(MakeRun(2200, u" "));
  runs.push_back(MakeRun(2400, u"b"));
  AddChain(page_, std::move(runs));
  doc_.DrawDebugOverlay(&writer_, &page_);
  // Each run: its box, then its baseline square.
  EXPECT_EQ(writer_.Only({"Fill"}),
            (Calls{"Fill on=1 color=c000 op=8192 kind=2", "Fill on=1 color=7f op=8192 kind=2",
                   "Fill on=1 color=c00000 op=8192 kind=2", "Fill on=1 color=7f op=8192 kind=2",
                   "Fill on=1 color=c0c0 op=8192 kind=2", "Fill on=1 color=7f op=8192 kind=2"}));
}

TEST_F(EmitTest, FramedTextBoxCarriesItsBorderFillShadowAndMargins) {
  auto box = std::make_unique<PDFObjectDomain>();
  box->pageWidth = page_.pageWidth;
  box->pageHeight = page_.pageHeight;
  // In order: border on, its colour and width, fill on and its colour, shadow on, its colour and
  // its offsets, as the checks below show.
  box->SetTextBox(true, 0x0000FF, 3, true, 0x00FFFF, true, 0x808080, 40, 50);
  box->margins = {144, 72, 100, 20};
  box->corners = {IntPoint{4000, 700}, IntPoint{6000, 700}, IntPoint{6000, 1200}, IntPoint{4000, 1200}};
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(5000, u"T"));
  GiveLine(AddChain(*box, std::move(runs)), 5000, 800, 5200, 1060);
  ASSERT_TRUE(page_.AddObject(box));
  doc_.flowOffset = 10000;
  Emit();
  EXPECT_EQ(writer_.Only({"BeginTextBox", "EndTextBox", "Text"}),
            (Calls{"BeginTextBox id=-1 4000,10700", "Text T", "EndTextBox"}));
  const MSWordTextBox& b = writer_.lastBox;
  // The frame keeps its corners; the text sits inside the border's larger
  // half (3 - 3 / 2 = 2).
  EXPECT_EQ((std::vector<int32_t>{b.shapeLeft, b.shapeTop, b.shapeRight, b.shapeBottom}),
            (std::vector<int32_t>{4000, 10700, 6000, 11200}));
  EXPECT_EQ((std::vector<int32_t>{b.textLeft, b.textTop, b.textRight, b.textBottom}),
            (std::vector<int32_t>{4002, 10702, 5998, 11198}));
  EXPECT_EQ((std::vector<int32_t>{b.marginLeft, b.marginTop, b.marginRight, b.marginBottom}),
            (std::vector<int32_t>{144, 72, 100, 20}));
  EXPECT_EQ(b.lineOn, 1);
  EXPECT_EQ(b.lineColor, 0x0000FFu);
  EXPECT_EQ(b.lineWidth, 3);
  EXPECT_EQ(b.fillOn, 1);
  EXPECT_EQ(b.fillColor, 0x00FFFFu);
  EXPECT_EQ(b.shadowOn, 1);
  EXPECT_EQ(b.shadowColor, 0x808080u);
  EXPECT_EQ(b.shadowDx, 40);
  EXPECT_EQ(b.shadowDy, 50);
  // A framed box keeps the size it was given; the table box further down expects 1.
  EXPECT_EQ(b.fitShapeToText, 0);
}

TEST_F(EmitTest, FramedPictureIsDrawnWithItsBorder) {
  PDF_IMAGE_DATA data;
  data.width = 4;
  data.height = 2;
  data.kind = kImageKindPng;
  data.encoded = {1, 2, 3};
  PDFImage image;
  image.SetData(&data);
  // Pictures list their corners from the bottom left, runs from the top left.
  image.corners = {IntPoint{900, 1300}, IntPoint{1300, 1300}, IntPoint{1300, 1100}, IntPoint{900, 1100}};
  image.strokeColor = 0x0000FF;
  // 20 twips at 635 units each make 12700, the width expected in the line style.
  image.strokeWidth = 20 * 635;
  doc_.EmitImage(&image, &writer_);
  EXPECT_EQ(writer_.Only({"Line"}),
            (Calls{"Line w=12700 dash=0 join=1 cap=2 miter=655360 on=1 color=ff op=65536"}));
}

// ---- Tables ----

// Records the table calls with their arguments.
class TableRecordingWriter : public RecordingWriter {
 public:
  void BeginTable(int x, int y) override { calls.push_back("BeginTable " + std::to_string(x) + "," + std::to_string(y)); }
  void EndTableRow(int height, bool lastRow) override {
    calls.push_back("EndTableRow " + std::to_string(height) + " last=" + std::to_string(lastRow));
  }
  // The cell is copied, so borders and colours can be checked after the call.
  void EndTableCell(const MSWordTableCell* c) override {
    cells.push_back(*c);
    calls.push_back("EndTableCell " + std::to_string(c->left) + ".." + std::to_string(c->right) +
                    " span=" + std::to_string(c->colSpan) + " covered=" + std::to_string(c->covered));
  }
  std::vector<MSWordTableCell> cells;
};

class EmitTableTest : public EmitTest {
 protected:
  // A grid of cells with columns and rows at the given edges, every border
  // 20 twips wide and centred on its edge; the grid position of each cell
  // is its row and column.
  PDFTable* AddTable(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
    auto table = std::make_unique<PDFTable>();
    for (size_t r = 0; r + 1 < ys.size(); ++r) {
      for (size_t c = 0; c + 1 < xs.size(); ++c) {
        // Column first, then row, while FindCell() takes the row first. Cells are added row by
        // row, so cells[0] is the top left one.
        EXPECT_TRUE(table->AddCell(static_cast<int32_t>(c), static_cast<int32_t>(r)));
        CTableCell* cell = table->CurrentCell();
        const int32_t l = xs[c], rt = xs[c + 1], t = ys[r], b = ys[r + 1];
        cell->gridColumn = cell->column;
        cell->gridRow = cell->row;
        // The record holds position, size and colour. With edges 1000, 3000 and 2000, 2500 the top
        // border starts at 1000,1990 and measures 2000 by 20; the left one starts at 990,2000 and
        // measures 20 by 500.
        cell->topBorder = CellBorderRecord(l, t - 10, rt - l, 20, 0);
        cell->hasTop = true;
        table->SetLeftBorder(CellBorderRecord(l - 10, t, 20, b - t, 0));
        // The right border alone is 0xFF, which lets a test see that its colour reaches the right
        // field.
        table->SetRightBorder(CellBorderRecord(rt - 10, t, 20, b - t, 0xFF));
        table->SetBottomBorder(CellBorderRecord(l, b - 10, rt - l, 20, 0));
      }
    }
    PDFTable* raw = table.get();
    EXPECT_TRUE(page_.AddObject(table));
    return raw;
  }

  // One described line of text in the cell's content.
  void PutText(PDFTable* table, int32_t row, int32_t column, std::u16string text) {
    CTableCell& cell = *table->cells[static_cast<size_t>(table->FindCell(row, column))];
    IntRect box{};
    // The box inside the borders; for a cell from 1000,2000 to 3000,2500 it is 1010,2010 to
    // 2990,2490.
    ASSERT_TRUE(cell.GetInnerBox(&box));
    std::vector<std::unique_ptr<PDFTextRun>> runs;
    runs.push_back(MakeRun(box.left + 100, std::move(text), box.top + 300));
    PDFTextRun* head = AddChain(*cell.content, std::move(runs));
    GiveLine(head, box.left + 100, box.top + 100, box.left + 500, box.top + 360);
  }

  void EmitTables() { doc_.EmitDomain(&tables_, &page_, false, false, &area_); }

  TableRecordingWriter tables_;
};

// The table starts at the outer edge of its borders, 1000 - 10 = 990, and cell edges count from
// there: 3000 becomes 2010. Each cell, empty or not, opens a flow area over its inside, and its
// geometry is passed at EndTableCell. Positions move down by flowOffset; the row heights, 500 and
// 800, do not change.
TEST_F(EmitTableTest, TableIsATextBoxWithRowsOfCellsAndTheirText) {
  doc_.outputType = 1;
  doc_.flowOffset = 100;
  PDFTable* table = AddTable({1000, 3000, 6000}, {2000, 2500, 3300});
  PutText(table, 0, 1, u"b");
  PutText(table, 1, 0, u"c");
  EmitTables();
  EXPECT_EQ(tables_.Only({"BeginTextBox", "BeginTable", "BeginTableRow", "BeginTableCell", "BeginFlowArea",
                          "Text", "EndTableCell", "EndTableRow", "EndTable", "EndTextBox"}),
            (Calls{"BeginTextBox id=-1 980,2080", "BeginTable 990,2090", "BeginTableRow", "BeginTableCell",
                   "BeginFlowArea 1010,2110 2990,2590", "EndTableCell 10..2010 span=1 covered=0", "BeginTableCell",
                   "BeginFlowArea 3010,2110 5990,2590", "Text b", "EndTableCell 2010..5010 span=1 covered=0",
                   "EndTableRow 500 last=0", "BeginTableRow", "BeginTableCell", "BeginFlowArea 1010,2610 2990,3390",
                   "Text c", "EndTableCell 10..2010 span=1 covered=0", "BeginTableCell",
                   "BeginFlowArea 3010,2610 5990,3390", "EndTableCell 2010..5010 span=1 covered=0",
                   "EndTableRow 800 last=1", "EndTable", "EndTextBox"}));
  // The box reaches half the widest border beyond the cells.
  EXPECT_EQ(tables_.lastBox.shapeRight, 6020);
  EXPECT_EQ(tables_.lastBox.textBottom, 3420);
  EXPECT_EQ(tables_.lastBox.marginLeft, 10);
  EXPECT_EQ(tables_.lastBox.fitShapeToText, 1);
  ASSERT_EQ(tables_.cells.size(), 4u);
  EXPECT_EQ(tables_.cells[0].rightColor, 0xFFu);
  EXPECT_EQ(tables_.cells[0].rightWidth, 20);
}

// Without a box the table calls must be the first and the last. 1990 is the top edge 2000 less
// half a border, with no flowOffset.
TEST_F(EmitTableTest, ContinuousOutputWritesNoTextBox) {
  doc_.outputType = 5;
  AddTable({1000, 3000}, {2000, 2500});
  EmitTables();
  EXPECT_TRUE(tables_.Only({"BeginTextBox", "EndTextBox"}).empty());
  ASSERT_FALSE(tables_.calls.empty());
  EXPECT_EQ(tables_.calls.front(), "BeginTable 990,1990");
  EXPECT_EQ(tables_.calls.back(), "EndTable");
}

TEST_F(EmitTableTest, WordOutputsWriteAColumnSpanAsOneCell) {
  struct Case {
    int32_t outputType;
    Calls expected;
  };
  // Output 1 writes the span once per row at its full width, 10 to 4010, and marks the second row
  // as covered. Output 7 writes each grid cell at its own width, with the span of 2 kept as a
  // number on the first.
  const Case cases[] = {
      {1, {"EndTableCell 10..4010 span=2 covered=0", "EndTableCell 10..4010 span=2 covered=1"}},
      {7,
       {"EndTableCell 10..2010 span=2 covered=0", "EndTableCell 2010..4010 span=1 covered=0",
        "EndTableCell 10..2010 span=1 covered=0", "EndTableCell 2010..4010 span=1 covered=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputType);
    page_.DeleteChildren();
    tables_.calls.clear();
    doc_.outputType = c.outputType;
    PDFTable* table = AddTable({1000, 3000, 5000}, {2000, 2500, 3000});
    // The first cell covers both columns and both rows.
    table->cells[0]->colSpan = 2;
    table->cells[0]->rowSpan = 2;
    EmitTables();
    EXPECT_EQ(tables_.Only({"EndTableCell"}), c.expected);
  }
}

// A cell alone is not enough: without borders not even the surrounding text box may be opened.
TEST_F(EmitTableTest, TableWithoutBordersIsNotWritten) {
  auto table = std::make_unique<PDFTable>();
  ASSERT_TRUE(table->AddCell(0, 0));
  ASSERT_TRUE(page_.AddObject(table));
  EmitTables();
  EXPECT_TRUE(tables_.calls.empty());
}

// The outline follows the outer edge of the borders, half of 20 beyond 1000 and 2000, giving
// 990,1990.
TEST_F(EmitTableTest, DebugOutlineShowsTheCellExtent) {
  AddTable({1000, 3000}, {2000, 2500});
  doc_.debugTextBoxes = true;
  doc_.DrawDebugOverlay(&tables_, &page_);
  EXPECT_EQ(tables_.Only({"Fill", "MoveTo"}), (Calls{"Fill on=1 color=c00000 op=8192 kind=2", "MoveTo 990,1990"}));
}

}  // namespace
