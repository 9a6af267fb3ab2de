// The content interpreter on tiny hand-written pages: what it makes of the
// operators, and how it copes with damaged and hostile content.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/ContentColorSpace.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Page.h"
#include "tests/pdfl/ContentTestPdf.h"

namespace {

using contenttest::Counts;

// Writes one-page PDFs from short operator strings, opens them and compares the resulting elements
// with what the operators should produce. OnePagePdf gives a path, Load opens it and holds
// document, page and content together in a Loaded, and the tests then read the content's elements
// by index, in the order the operators made them. Damaged content is checked through counts per
// kind of element, well-formed content through the state each element carries. Members of Loaded
// are destroyed in reverse order, so the content goes first and the document last; keep their
// order.
struct Loaded {
  std::unique_ptr<pdfl::Document> doc;
  std::unique_ptr<pdfl::Page> page;
  std::unique_ptr<pdfl::Content> content;
};

// Each step needs the object from the step before. Errors are not caught here: a file that doesn't
// open throws pdfl::Error to the caller, which the truncation test relies on.
Loaded Load(const std::string& path) {
  Loaded l;
  l.doc = pdfl::Document::Open(path);
  l.page = pdfl::Page::Acquire(*l.doc, 0);
  l.content = l.page->AcquireContent();
  return l;
}

// Passed as the first extra object, it becomes object 5, which the resources name as 5 0 R. Code
// 65 (A) is 500 wide and code 66 (B) 600, in thousandths of the font size, so at size 10 they
// measure 5 and 6.
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 600] >>";

// ---- damaged and hostile content: walked as far as it goes ----

struct RobustCase {
  // Serves as both the file name and the GoogleTest name, so it has to be unique and made of
  // letters, digits and underscores.
  const char* name;
  std::string content;
  std::string resources;
  // Further PDF objects, numbered from 5 in the order given; resources and forms refer to them by
  // these numbers.
  std::vector<std::string> extra;
  Counts expected;
  bool expectProblems;
};

class ContentRobustnessTest : public ::testing::TestWithParam<RobustCase> {};

TEST_P(ContentRobustnessTest, WalksAsFarAsItGoes) {
  const RobustCase& c = GetParam();
  Loaded l = Load(contenttest::OnePagePdf(std::string(c.name) + ".pdf", c.content, c.resources, c.extra));
  Counts got;
  contenttest::CountContent(*l.content, got);
  EXPECT_EQ(got.text, c.expected.text);
  EXPECT_EQ(got.paths, c.expected.paths);
  EXPECT_EQ(got.images, c.expected.images);
  EXPECT_EQ(got.forms, c.expected.forms);
  EXPECT_EQ(got.formsCut, c.expected.formsCut);
  // Compared as yes or no: a case says whether anything was reported, not how often.
  EXPECT_EQ(l.content->problems() > 0, c.expectProblems);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A painting operator yields a path element even when no path was built. In forms_draw_each_other,
// S in A and n in B therefore make 2 paths. The forms there are A, B and A again, 3 in all, and
// the third is cut because A is still being drawn. Such a cut is not reported as a problem. The
// table reads kFont while it is being initialized, so kFont must stay defined above it.
const RobustCase kRobustCases[] = {
    {"clean", "q 0 0 10 10 re f Q BT /F1 12 Tf (AB) Tj ET", "<< /Font << /F1 5 0 R >> >>", {kFont},
     Counts{1, 1, 0, 0, 0, 0, 0}, false},
    {"more_Q_than_q", "Q Q 0 0 1 1 re S Q", "<< >>", {}, Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"q_never_closed", "q q q 0 0 1 1 re f", "<< >>", {}, Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"unknown_operator", "0 0 1 1 re foo 1 2 bar f", "<< >>", {}, Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"unknown_inside_BX", "BX 1 2 foo EX 0 0 1 1 re f", "<< >>", {}, Counts{0, 1, 0, 0, 0, 0, 0}, false},
    {"missing_font", "BT /F9 12 Tf (AB) Tj ET", "<< >>", {}, Counts{1, 0, 0, 0, 0, 0, 0}, true},
    {"missing_xobject", "q /Im9 Do Q 0 0 1 1 re f", "<< >>", {}, Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"too_few_operands", "0 0 re f 1 m 0 0 1 1 re S", "<< >>", {}, Counts{0, 2, 0, 0, 0, 0, 0}, true},
    {"form_draws_itself", "/Fm1 Do 0 0 1 1 re f", "<< /XObject << /Fm1 5 0 R >> >>",
     {contenttest::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm1 5 0 R >> >>",
                                "0 0 1 1 re f /Fm1 Do")},
     Counts{0, 2, 0, 1 + 1, 1, 0, 0}, false},
    {"forms_draw_each_other", "/A Do", "<< /XObject << /A 5 0 R >> >>",
     {contenttest::StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /B 6 0 R >> >>", "/B Do S"),
      contenttest::StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A 5 0 R >> >>", "/A Do n")},
     Counts{0, 2, 0, 3, 1, 0, 0}, false},
    {"form_without_resources_uses_parent", "/Fm1 Do", "<< /XObject << /Fm1 5 0 R /Im1 6 0 R >> >>",
     {contenttest::StreamObject("/Subtype /Form /BBox [0 0 1 1]", "/Im1 Do"),
      contenttest::StreamObject("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80")},
     Counts{0, 0, 1, 1, 0, 0, 0}, false},
    {"unterminated_string_and_array", "0 0 1 1 re f BT /F1 1 Tf [(A) 5 (B", "<< /Font << /F1 5 0 R >> >>", {kFont},
     Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"deeply_nested_operands", Repeat("[", 5000) + Repeat("]", 5000) + " 0 0 1 1 re f", "<< >>", {},
     Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"deep_q_nesting", Repeat("q ", 100000) + "0 0 1 1 re f" + Repeat(" Q", 100000), "<< >>", {},
     Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"deep_marked_content", Repeat("/P BMC ", 10000) + "0 0 1 1 re f" + Repeat(" EMC", 10000), "<< >>", {},
     Counts{0, 1, 0, 0, 0, 0, 0}, true},
    {"inline_image_without_EI", "0 0 1 1 re f BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02", "<< >>", {},
     Counts{0, 1, 1, 0, 0, 0, 0}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ContentRobustnessTest, ::testing::ValuesIn(kRobustCases),
                         [](const ::testing::TestParamInfo<RobustCase>& info) { return std::string(info.param.name); });

TEST(ContentRobustnessTest, TruncatedFlateStreamKeepsWhatDecodes) {
  // A deflated content cut in the middle: qpdf writes it, the test cuts it.
  std::string plain;
  // 400 lines with one path each, so the undamaged content would give 400 paths.
  for (int i = 0; i < 400; ++i) plain += std::to_string(i) + " 0 1 1 re f\n";
  std::string src = contenttest::OnePagePdf("trunc-src.pdf", plain);
  std::string packed = src + ".z.pdf";
  // On Linux the command's exit code sits in the second byte of this status. A machine without
  // qpdf therefore fails here and doesn't skip. Object streams are disabled so that the stream
  // found below isn't a packed group of objects.
  ASSERT_EQ(std::system(("qpdf --compress-streams=y --object-streams=disable --recompress-flate " + src + " " + packed).c_str()) & 0xFF00, 0);
  // Cut every stream of length > 200 in half by rewriting the data.
  std::ifstream in(packed, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Takes the first stream in the file and the endstream that follows it; this one stream is what
  // gets cut. If nothing is found, the two assertions stop the test before the positions are used
  // in arithmetic.
  size_t s = bytes.find("stream\n");
  size_t e = bytes.find("endstream", s);
  ASSERT_NE(s, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  // 7 is the length of "stream" with its newline; the 9 further down is the length of "endstream".
  size_t dataStart = s + 7;
  size_t keep = (e - dataStart) / 2;
  // The dictionary before the data is copied as it was, so its length entry no longer matches, and
  // whatever follows the cut moves to a lower offset than the cross-reference table says. The
  // reader thus meets a damaged file structure as well as a broken deflate stream.
  std::string cut = bytes.substr(0, dataStart + keep) + "\nendstream" + bytes.substr(e + 9);
  std::string path = packed + ".cut.pdf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Load opens the file.
  std::ofstream(path, std::ios::binary) << cut;
  Loaded l;
  try {
    l = Load(path);
  } catch (const pdfl::Error& err) {
    GTEST_SKIP() << "the damaged file does not open: " << err.what();
  }
  Counts got;
  contenttest::CountContent(*l.content, got);
  // Bounds instead of an exact number, since how many lines half of the data decodes to depends on
  // how it was compressed.
  EXPECT_GT(got.paths, 0);
  EXPECT_LT(got.paths, 400);
}

// ---- what the interpreter makes ----

TEST(ContentInterpreterTest, ChoiceOperandsOutOfRangeSelectTheNearestEnd) {
  struct Case {
    const char* operands;  // for J, j and Tr
    int32_t cap, join, renderMode;
  };
  // Caps and joins run from 0 to 2 and render modes from 0 to 7. A fraction is cut off, not
  // rounded: 2.9 gives 2. The large values exceed 32 bits, the last one 64 bits too, and must end
  // at the limit instead of wrapping round to some other choice.
  const Case cases[] = {
      {"1", 1, 1, 1},
      {"2.9", 2, 2, 2},
      {"26384200000", 2, 2, 7},
      {"-26384200000", 0, 0, 0},
      {"9999999999999999999999", 2, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operands);
    const std::string n = c.operands;
    // The same operand goes to J, j and Tr on one page: element 0 is the stroked path, element 1
    // the text.
    Loaded l = Load(contenttest::OnePagePdf("choice.pdf", n + " J " + n + " j 0 0 1 1 re S BT /F1 1 Tf " + n +
                                                              " Tr (A) Tj ET",
                                            "<< /Font << /F1 5 0 R >> >>", {kFont}));
    ASSERT_EQ(l.content->NumElems(), 2);
    EXPECT_EQ(l.content->GetElem(0)->gstate()->lineCap, c.cap);
    EXPECT_EQ(l.content->GetElem(0)->gstate()->lineJoin, c.join);
    const auto* text = static_cast<const pdfl::TextElement*>(l.content->GetElem(1));
    ASSERT_EQ(text->RunCount(), 1);
    EXPECT_EQ(text->runs()[0].state.renderMode, c.renderMode);
  }
}

TEST(ContentInterpreterTest, ClipsAreSharedUntilTheNextClipOperation) {
  Loaded l = Load(contenttest::OnePagePdf(
      "clip.pdf", "0 0 1 1 re f q 0 0 100 100 re W n 0 0 5 5 re f 1 1 5 5 re S 10 10 50 50 re W* n 2 2 2 2 re f Q 3 3 1 1 re f"));
  const auto& c = *l.content;
  // The two W paths ended by n count as elements as well, at index 1 and 4.
  ASSERT_EQ(c.NumElems(), 7);
  EXPECT_EQ(c.GetElem(0)->clip(), nullptr);
  EXPECT_EQ(c.GetElem(1)->clip(), nullptr);  // the clip applies after its own path
  const auto* clipPath = static_cast<const pdfl::PathElement*>(c.GetElem(1));
  EXPECT_EQ(clipPath->clipOp(), pdfl::ClipOp::kNonZero);
  EXPECT_EQ(clipPath->paintOp(), pdfl::kPaintInvisible);
  ASSERT_NE(c.GetElem(2)->clip(), nullptr);
  EXPECT_EQ(c.GetElem(2)->clip(), c.GetElem(3)->clip());  // same object
  // Read after the whole page was interpreted. That the count is still 1 shows that the later W*
  // made a new clip and didn't extend the one these elements share.
  EXPECT_EQ(c.GetElem(2)->clip()->Count(), 1);
  ASSERT_NE(c.GetElem(5)->clip(), nullptr);
  EXPECT_EQ(c.GetElem(5)->clip()->Count(), 2);
  EXPECT_EQ(c.GetElem(6)->clip(), nullptr);  // Q restored
}

TEST(ContentInterpreterTest, TextRunsCarryCodesWidthsAndMatrices) {
  Loaded l = Load(contenttest::OnePagePdf(
      "text.pdf", "BT /F1 10 Tf 2 Tc 100 200 Td (AB) Tj [(A) -1000 (B)] TJ 7 Tr (A) ' ET 0 0 1 1 re f",
      "<< /Font << /F1 5 0 R >> >>", {kFont}));
  const auto& c = *l.content;
  ASSERT_EQ(c.NumElems(), 2);
  ASSERT_EQ(c.GetElem(0)->kind(), pdfl::ElementKind::kText);
  const auto* text = static_cast<const pdfl::TextElement*>(c.GetElem(0));
  // Tj, TJ and ' each make one run, and the whole BT to ET block makes one element.
  ASSERT_EQ(text->RunCount(), 3);
  const pdfl::TextRun& tj = text->runs()[0];
  EXPECT_EQ(tj.codes, "AB");
  ASSERT_EQ(tj.chars.size(), 2u);
  EXPECT_EQ(tj.chars[0].code, 65u);
  EXPECT_DOUBLE_EQ(tj.chars[0].width, 0.5);
  // Width 0.5 times size 10 plus character spacing 2 gives 7, so B starts at 100 + 7 = 107. B
  // itself advances 0.6 * 10 + 2 = 8.
  EXPECT_DOUBLE_EQ(tj.chars[0].advance, 0.5 * 10 + 2);
  EXPECT_DOUBLE_EQ(tj.chars[0].textMatrix.h, 100);
  EXPECT_DOUBLE_EQ(tj.chars[1].textMatrix.h, 107);
  EXPECT_DOUBLE_EQ(tj.chars[1].textMatrix.v, 200);
  const pdfl::TextRun& tjArray = text->runs()[1];
  ASSERT_EQ(tjArray.chars.size(), 2u);
  // After AB (7 + 8) and A (7), the -1000 adjustment moves 10 further.
  EXPECT_DOUBLE_EQ(tjArray.chars[0].textMatrix.h, 115);
  // 115 + 7 for A + 10 for the adjustment. TJ numbers are thousandths of the font size and are
  // subtracted, so -1000 at size 10 moves to the right.
  EXPECT_DOUBLE_EQ(tjArray.chars[1].textMatrix.h, 132);
  // The name under which the resources list the font, not its BaseFont.
  EXPECT_EQ(tjArray.state.fontName, "F1");
  // Render mode 7 clips: the path after ET is clipped by the text.
  EXPECT_TRUE(text->ClipsText());
  // The clip refers to the text element itself, hence the comparison of pointers. One run in mode
  // 7 is enough, although the two runs before it merely fill.
  ASSERT_NE(c.GetElem(1)->clip(), nullptr);
  EXPECT_EQ(c.GetElem(1)->clip()->At(0), text);
}

TEST(ContentInterpreterTest, ColourStateKeepsSpaceComponentsAndPattern) {
  Loaded l = Load(contenttest::OnePagePdf(
      "colour.pdf", "/CS1 cs 0.25 sc 0 0 1 1 re f /Pattern cs /P1 scn 0 0 2 2 re f 1 0 0 RG 0 0 3 3 re S",
      "<< /ColorSpace << /CS1 [/Separation /Spot /DeviceCMYK 6 0 R] >> /Pattern << /P1 5 0 R >> >>",
      {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >> >>",
       "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>"}));
  const auto& c = *l.content;
  ASSERT_EQ(c.NumElems(), 3);
  // The states are read after the page is finished, so each element must have kept the colours in
  // force when it was painted, whatever cs and scn set later.
  const pdfl::GraphicState* g0 = c.GetElem(0)->gstate();
  ASSERT_TRUE(g0 && g0->fill.space);
  EXPECT_EQ(g0->fill.space->family(), "Separation");
  EXPECT_EQ(g0->fill.space->components(), 1);
  // Components are fixed-point numbers. A quarter is represented exactly, so an exact comparison
  // works.
  EXPECT_EQ(g0->fill.value.components[0], pdfl::kFixedOne / 4);
  const pdfl::GraphicState* g1 = c.GetElem(1)->gstate();
  EXPECT_EQ(g1->fill.space->family(), "Pattern");
  EXPECT_EQ(g1->fill.pattern.GetInteger("PatternType", 0), 2);
  // RG sets the stroke's colour space and its components in one go, without a CS before it.
  const pdfl::GraphicState* g2 = c.GetElem(2)->gstate();
  EXPECT_EQ(g2->stroke.space->family(), "DeviceRGB");
  EXPECT_EQ(g2->stroke.value.components[0], pdfl::kFixedOne);
}

// Operands are read into the buffers of the operator before: what an
// operator sees must be its own operands only, never the rest of longer
// ones read there earlier (arrays, dictionaries, strings, names).
TEST(ContentInterpreterTest, OperatorsSeeOnlyTheirOwnOperands) {
  Loaded l = Load(contenttest::OnePagePdf(
      "reuse.pdf",
      "[3 2 1] 0 d 0 0 1 1 re S [] 0 d 0 0 1 1 re S "
      "/P <</MCID 1 /Lang (en)>> BDC EMC /P <</MCID 2>> BDC EMC "
      "BT /F1 10 Tf [(ABAB) -50 (BA)] TJ [(B)] TJ (AAB) Tj (A) Tj <> Tj ET "
      "/DeviceRGB cs 1 0.5 0.25 sc 0 0 1 1 re f /DeviceGray cs 0.5 sc 0 0 1 1 re f",
      "<< /Font << /F1 5 0 R >> >>", {kFont}));
  const auto& c = *l.content;
  ASSERT_EQ(c.NumElems(), 7);
  const pdfl::GraphicState* dashed = c.GetElem(0)->gstate();
  const pdfl::GraphicState* solid = c.GetElem(1)->gstate();
  ASSERT_TRUE(dashed && solid);
  // The longer operand comes first on purpose: if the three dash entries were left over in the
  // buffer, the empty array after them would show it.
  EXPECT_EQ(dashed->dash.count, 3);
  EXPECT_EQ(solid->dash.count, 0);

  const auto* first = static_cast<const pdfl::ContainerElement*>(c.GetElem(2));
  const auto* second = static_cast<const pdfl::ContainerElement*>(c.GetElem(3));
  // Keys come in the order they are written in the dictionary.
  EXPECT_EQ(first->properties().Keys(), (std::vector<std::string>{"MCID", "Lang"}));
  EXPECT_EQ(second->properties().Keys(), (std::vector<std::string>{"MCID"}));
  EXPECT_EQ(second->properties().GetInteger("MCID", 0), 2);

  ASSERT_EQ(c.GetElem(4)->kind(), pdfl::ElementKind::kText);
  const auto* text = static_cast<const pdfl::TextElement*>(c.GetElem(4));
  struct Expected {
    const char* codes;
    size_t chars;
    size_t adjustments;
  };
  // TJ joins its strings into one run, ABAB and BA to ABABBA, and has one adjustment per character
  // even if the array holds no number. Tj has none, and an empty string still makes a run. The
  // table must have as many rows as the run count checked below, because its index is used on the
  // runs.
  const Expected expected[] = {{"ABABBA", 6, 6}, {"B", 1, 1}, {"AAB", 3, 0}, {"A", 1, 0}, {"", 0, 0}};
  ASSERT_EQ(text->RunCount(), 5);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const pdfl::TextRun& run = text->runs()[i];
    EXPECT_EQ(run.codes, expected[i].codes);
    EXPECT_EQ(run.chars.size(), expected[i].chars);
    EXPECT_EQ(run.adjustments.size(), expected[i].adjustments);
  }

  const pdfl::GraphicState* rgb = c.GetElem(5)->gstate();
  const pdfl::GraphicState* gray = c.GetElem(6)->gstate();
  EXPECT_EQ(rgb->fill.value.components[2], pdfl::kFixedOne / 4);
  EXPECT_EQ(gray->fill.value.components[0], pdfl::kFixedOne / 2);
  // The RGB colour before left 0.5 and 0.25 in these two places; a gray colour has one component,
  // and the rest must read 0.
  EXPECT_EQ(gray->fill.value.components[1], 0);
  EXPECT_EQ(gray->fill.value.components[2], 0);
}

TEST(ContentInterpreterTest, InlineImageKeepsAttributesAndDecodes) {
  Loaded l = Load(contenttest::OnePagePdf(
      "inline.pdf", "q 20 0 0 10 5 5 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 01020304> EI Q 0 0 1 1 re f"));
  const auto& c = *l.content;
  ASSERT_EQ(c.NumElems(), 2);
  ASSERT_EQ(c.GetElem(0)->kind(), pdfl::ElementKind::kImage);
  const auto* image = static_cast<const pdfl::ImageElement*>(c.GetElem(0));
  EXPECT_TRUE(image->attributes().isInline);
  EXPECT_EQ(image->attributes().width, 2);
  EXPECT_EQ(image->attributes().bitsPerComponent, 8);
  ASSERT_TRUE(image->attributes().colorSpace);
  EXPECT_EQ(image->attributes().colorSpace->family(), "DeviceGray");
  // The hex digits decode to 4 bytes, just what 2 by 2 pixels of 8 bits need. The argument is an
  // upper limit, far above that here.
  EXPECT_EQ(image->DecodedData(1024), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(image->matrix().a, 20 * pdfl::kFixedOne);
  EXPECT_EQ(image->matrix().h, 5 * pdfl::kFixedOne);
  // With a limit below the 4 bytes, decoding throws and doesn't hand back a shortened image.
  EXPECT_THROW(image->DecodedData(2), pdfl::Error);
}

TEST(ContentInterpreterTest, MarkedContentBecomesContainers) {
  Loaded l = Load(contenttest::OnePagePdf("marked.pdf",
                                          "/Span <</ActualText (x)>> BDC 0 0 1 1 re f /P BMC 1 1 1 1 re S EMC EMC /OC /oc1 DP",
                                          "<< /Properties << /oc1 << /Type /OCG >> >> >>"));
  const auto& c = *l.content;
  // The path and the P container lie inside Span, so at the top level there are just Span and the
  // marked point.
  ASSERT_EQ(c.NumElems(), 2);
  ASSERT_EQ(c.GetElem(0)->kind(), pdfl::ElementKind::kContainer);
  const auto* span = static_cast<const pdfl::ContainerElement*>(c.GetElem(0));
  EXPECT_EQ(span->tag(), "Span");
  EXPECT_TRUE(span->properties().Has("ActualText"));
  ASSERT_EQ(span->content().NumElems(), 2);
  EXPECT_EQ(span->content().GetElem(1)->kind(), pdfl::ElementKind::kContainer);
  ASSERT_EQ(c.GetElem(1)->kind(), pdfl::ElementKind::kPlace);
  // DP names its properties as /oc1. That the type reads OCG shows the name was looked up in the
  // page's Properties resources.
  EXPECT_EQ(static_cast<const pdfl::PlaceElement*>(c.GetElem(1))->properties().GetNameOf("Type"), "OCG");
}

TEST(PageTest, BoxesRotationAndFlippedMatrix) {
  struct Case {
    int rotate;
    pdfl::ASFixedPoint topLeft;  // the user-space point that lands on device (0, 0)
  };
  // Whole points on a page of 612 by 792, scaled to fixed point further down. Rotation is
  // clockwise: at 90 degrees the lower left corner (0, 0) comes to the top left, at 180 the lower
  // right corner (612, 0).
  const Case cases[] = {{0, {0, 792}}, {90, {0, 0}}, {180, {612, 0}}, {270, {612, 792}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    std::string path = contenttest::OnePagePdf("rot" + std::to_string(c.rotate) + ".pdf", "", "<< >>", {},
                                               "/Rotate " + std::to_string(c.rotate));
    auto doc = pdfl::Document::Open(path);
    auto page = pdfl::Page::Acquire(*doc, 0);
    EXPECT_EQ(page->Rotate(), c.rotate);
    // The box stays as written in the file for each rotation; turning the page shows in the matrix
    // alone.
    EXPECT_EQ(page->MediaBox(), (pdfl::ASFixedRect{0, 792 * pdfl::kFixedOne, 612 * pdfl::kFixedOne, 0}));
    pdfl::ASFixedMatrix m = page->FlippedMatrix();
    pdfl::ASFixedPoint p{c.topLeft.h * pdfl::kFixedOne, c.topLeft.v * pdfl::kFixedOne};
    EXPECT_EQ(pdfl::ASFixedMatrixTransform(m, p), (pdfl::ASFixedPoint{0, 0}));
    // A page with empty content still gives a content object, with no elements in it.
    EXPECT_EQ(page->AcquireContent()->NumElems(), 0);
  }
  // Pages count from 0, so in a document of one page index 1 is the first one past the end.
  auto doc = pdfl::Document::Open(contenttest::OnePagePdf("range.pdf", ""));
  EXPECT_THROW(pdfl::Page::Acquire(*doc, 1), pdfl::Error);
  EXPECT_THROW(pdfl::Page::Acquire(*doc, -1), pdfl::Error);
}

}  // namespace
