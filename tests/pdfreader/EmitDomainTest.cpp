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
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/PDFDocument.h"
#include "platform/image/Image.h"
#include "tests/pagemodel/FakeFont.h"
#include "writers/MSWordWriter.h"

namespace {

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
  MSWordParaFormat lastPara;
  MSWordTextBox lastBox;
  MSWordPicture lastPicture;
  bool acceptParagraphs = true;
  int nextShapeId = 7;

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
  int BeginTextBox(const MSWordTextBox* box) override {
    lastBox = *box;
    Add("BeginTextBox id=" + std::to_string(box->shapeId) + " " + Pt(box->shapeLeft, box->shapeTop));
    return box->shapeId >= 0 ? box->shapeId : nextShapeId++;
  }
  void EndTextBox() override { Add("EndTextBox"); }
  void DrawPicture(MSWordPicture* p, const char*) override {
    lastPicture = *p;
    Add("Picture " + Pt(p->left, p->top) + " " + Pt(p->right, p->bottom) + " rot=" +
        std::to_string(p->rotation / 65536) + " flipV=" + std::to_string(p->flipV));
  }
  void DrawWordArt(int l, int t, int r, int b, const MSWordCharFormat*, int rotation, int, const char16_t* text,
                   const char*) override {
    Add("WordArt " + Pt(l, t) + " " + Pt(r, b) + " rot=" + std::to_string(rotation / 65536) + " " + Utf8(text));
  }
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

class EmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_.pageLevel = 1;
    page_.pageWidth = 12240;
    page_.pageHeight = 15840;
    font_.ascent = 60000;
    font_.descent = -15000;
  }

  // A horizontal run in twips at x with the given text, 200 twips wide per
  // unit, on the baseline 1000.
  std::unique_ptr<PDFTextRun> MakeRun(int32_t x, std::u16string text, int32_t baseline = 1000) {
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

TEST_F(EmitTest, MissingArgumentsWriteNothing) {
  doc_.EmitDomain(nullptr, &page_, false, true, &area_);
  doc_.EmitDomain(&writer_, nullptr, false, true, &area_);
  doc_.EmitDomain(&writer_, &page_, false, true, nullptr);
  EXPECT_TRUE(writer_.calls.empty());
}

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
  const Case cases[] = {
      {"mid page", 2000, "BeginParagraph 2000,820 2990,1060 align=0"},
      {"near the right edge", 11600, "BeginParagraph 11600,820 12240,1060 align=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  head->corners = {IntPoint{3000, 1000}, IntPoint{3000, 1400}, IntPoint{2760, 1400}, IntPoint{2760, 1000}};
  Emit();
  // Midpoint (2880, 1200); length 400 and height 240 swapped at 90 degrees.
  EXPECT_EQ(writer_.Only({"WordArt"}), (Calls{"WordArt 2760,1000 3000,1400 rot=90 V"}));
}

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

TEST_F(EmitTest, ChildDomainFlagsFollowFlowBlockAndSingleColumn) {
  // A plain domain with one line: single column, so a text box with text.
  auto box = std::make_unique<PDFObjectDomain>();
  box->pageWidth = page_.pageWidth;
  box->pageHeight = page_.pageHeight;
  std::vector<std::unique_ptr<PDFTextRun>> runs;
  runs.push_back(MakeRun(5000, u"T"));
  PDFTextRun* head = AddChain(*box, std::move(runs));
  GiveLine(head, 5000, 800, 5200, 1060);
  ASSERT_TRUE(box->IsSingleColumn());
  ASSERT_TRUE(page_.AddObject(box));
  Emit();
  EXPECT_EQ(writer_.Only({"BeginTextBox", "EndTextBox", "BeginFlowArea", "Text", "EndParagraph"}),
            (Calls{"BeginTextBox id=-1 5000,800", "Text T", "EndParagraph 0", "EndTextBox"}));
}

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

TEST_F(EmitTest, LineJoinsCapsAndWidthMapToTheWriter) {
  struct Case {
    int32_t join, cap;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, "join=1 cap=2"}, {1, 1, "join=2 cap=0"}, {2, 2, "join=0 cap=1"}, {7, 9, "join=2 cap=2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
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

TEST_F(EmitTest, HighlightIsATranslucentClosedQuad) {
  const IntPoint p[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  doc_.flowOffset = 3;
  doc_.EmitHighlight(&writer_, p, 0x0080FF);
  EXPECT_EQ(writer_.calls,
            (Calls{"Line w=12700 dash=0 join=0 cap=0 miter=0 on=1 color=ff7f00 op=32768",
                   "Fill on=1 color=80ff op=8192 kind=2", "BeginPath", "MoveTo 0,3", "LineTo 10,3", "LineTo 10,8",
                   "LineTo 0,8", "LineTo 0,3", "EndPath 0 -"}));
}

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

}  // namespace
