// RTFWriter: escaping, the control words of character and paragraph
// formats, pages, paths, text boxes and tables, checked in the body text and
// in the written file.
#include "writers/RTFWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks the RTF that RTFWriter produces, mostly word for word. Tests on the RTFWriterTest fixture
// get a writer opened on a temporary file, note the length of Body(), make their calls and compare
// what Since returns, so a check sees just the text added after the mark. Tests of the header and
// of the font and colour tables close the writer first and then read the file back with ReadFile,
// which yields an empty string for a file that cannot be opened. The escape functions are static
// and are tested without a writer.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

MSWordCharFormat Format(const char* face, int halfPoints) {
  MSWordCharFormat f;
  // The limit leaves the last byte of faceName unwritten, so a name that fills the array depends
  // on the value that byte already has. Shorter names are padded with zeros.
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  f.size = halfPoints;
  f.scale = 100;
  f.familyClass = 2;
  return f;
}

// Gives each test its own writer and file. Writer state such as the current format, the open flow
// area and the page count carries over from call to call within a test, so the order of the calls
// there matters.
class RTFWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time from writing to one
    // file.
    path_ = fs::temp_directory_path() / ("rtfwriter-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".rtf");
    ASSERT_TRUE(w_.Open(path_.string()));
  }
  void TearDown() override {
    // The file is closed before it is removed. A test may have closed the writer already, since a
    // second Close does no harm.
    w_.Close();
    fs::remove(path_);
  }
  // The body written since the mark.
  std::string Since(std::size_t mark) const { return w_.Body().substr(mark); }

  fs::path path_;
  RTFWriter w_;
};

TEST(RTFEscape, UnicodeText) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"plain", "plain"},
      {u"a{b}\\c", "a\\{b\\}\\\\c"},
      {u"\u00E9", "\\u233 ?"},
      {u"a\tb\n", "a b "},
      {u"\u4E2D", "\\u20013 ?"},
      {u"\uFB01", "\\u64257 ?"},
      {u"~\u007F", "~\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(RTFWriter::EscapeUnicode(c.in), c.out);
  }
}

// Bytes from 0x80 up are read as Windows-1252 and written as Unicode escapes: 0x80 is the euro
// sign, U+20AC, hence 8364. The result thus does not depend on the code page named in the header.
TEST(RTFEscape, AnsiText) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"http://x/{a}\\b", "http://x/\\{a\\}\\\\b"},
      {"Caf\xE9", "Caf\\u233 ?"},
      {"\x80", "\\u8364 ?"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RTFWriter::EscapeAnsi(c.in), c.out);
  }
}

TEST(RTFWriterFile, EmptyDocumentIsHeaderTablesAndClosingBrace) {
  const fs::path path = fs::temp_directory_path() / ("rtfwriter-empty-" + std::to_string(::getpid()) + ".rtf");
  RTFWriter w;
  ASSERT_TRUE(w.Open(path.string()));
  w.Close();
  w.Close();  // a second close is harmless
  const std::string rtf = ReadFile(path);
  fs::remove(path);
  // The dates vary from run to run and are matched as digits only. regex_match has to cover the
  // whole file, so extra output, for instance from the second Close, would fail the test. Font 0
  // is in the table even when no format was ever set.
  const std::regex expected(
      R"(\{\\rtf1\\ansi\\ansicpg1251\\uc1 \{\\info\{\\version1\}\{\\creatim\\yr\d+\\mo\d+\\dy\d+\\hr\d+\\min\d+\\sec\d+\})"
      R"(\{\\revtim\\yr\d+\\mo\d+\\dy\d+\\hr\d+\\min\d+\\sec\d+\}\}\{\\fonttbl\{\\f0\\froman Times New Roman;\}\}\n)"
      R"(\{\\colortbl;\}\n\{\\\*\\defchp \}\n\})");
  EXPECT_TRUE(std::regex_match(rtf, expected)) << rtf;
}

TEST(RTFWriterFile, OpenFailsForAnUnwritablePath) {
  RTFWriter w;
  EXPECT_FALSE(w.Open("/nonexistent-dir/x.rtf"));
  // Close must also cope with a writer whose Open failed.
  w.Close();
}

TEST(RTFWriterFile, InformationGroupAndTables) {
  const fs::path path = fs::temp_directory_path() / ("rtfwriter-info-" + std::to_string(::getpid()) + ".rtf");
  RTFWriter w;
  ASSERT_TRUE(w.Open(path.string()));
  w.SetTitle("T{1}");
  w.SetAuthor("Ann");
  // The creator is set only to show that it does not reach the file.
  w.SetCreator("never written");
  MSWordCharFormat f = Format("Courier New", 20);
  f.familyClass = 3;
  f.fixedPitch = 1;
  f.color = MakeColorRef(0x12, 0x34, 0x56);
  MSWordCharFormat g = Format("Arial", 20);
  // The ten bytes come out as two hex digits each, so 11 is written as 0B. The Courier New entry,
  // whose panose was not set, has no panose group.
  const std::uint8_t panose[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
  std::memcpy(g.panose, panose, sizeof panose);
  w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  // Setting a format is enough to enter its font and colour in the tables; no text has to follow.
  w.SetCharFormat(&f);
  w.SetCharFormat(&g);
  w.EndPage(true);
  w.Close();
  const std::string rtf = ReadFile(path);
  fs::remove(path);
  EXPECT_NE(rtf.find("{\\info{\\version1}{\\title T\\{1\\}}{\\author Ann}{\\creatim"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("never written"), std::string::npos);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fmodern\\fprq1 Courier New;}"
                     "{\\f2\\fswiss{\\*\\panose 020B0604020202020204} Arial;}}\n"),
            std::string::npos)
      << rtf;
  // The empty entry before the first semicolon is colour 0, so the colours added by the writer
  // count from 1. The second one, black, comes from g, whose colour was left at its default.
  EXPECT_NE(rtf.find("{\\colortbl;\\red18\\green52\\blue86;\\red0\\green0\\blue0;}\n"), std::string::npos) << rtf;
}

TEST_F(RTFWriterTest, CharacterFormatWritesOnlyChanges) {
  MSWordCharFormat f = Format("Arial", 24);
  const std::size_t m0 = w_.Body().size();
  w_.SetCharFormat(&f);
  // The first format writes font, size and colour. A scale of 100 and the attributes that are off
  // produce no words, as they match the state the writer starts from.
  EXPECT_EQ(Since(m0), "\\f1\\fs24\\cf1 ");
  struct Case {
    const char* name;
    void (*change)(MSWordCharFormat&);
    const char* words;
  } cases[] = {
      {"same again", [](MSWordCharFormat&) {}, ""},
      {"bold", [](MSWordCharFormat& x) { x.bold = 1; }, "\\b "},
      {"bold off", [](MSWordCharFormat& x) { x.bold = 0; }, "\\b0 "},
      {"italic underline", [](MSWordCharFormat& x) { x.italic = 1; x.underline = 1; }, "\\i\\ul "},
      {"strike caps shadow", [](MSWordCharFormat& x) { x.italic = 0; x.underline = 0; x.strike = 1; x.smallCaps = 1; x.caps = 1; x.shadow = 1; },
       "\\i0\\ul0\\strike\\scaps\\caps\\shad "},
      {"size and scale", [](MSWordCharFormat& x) { x.size = 30; x.scale = 80; }, "\\charscalex80\\fs30 "},
      {"superscript", [](MSWordCharFormat& x) { x.superscript = 1; }, "\\super "},
      {"to subscript", [](MSWordCharFormat& x) { x.superscript = 0; x.subscript = 1; }, "\\sub\\sub "},
      {"plain baseline", [](MSWordCharFormat& x) { x.subscript = 0; }, "\\nosupersub "},
      {"raise", [](MSWordCharFormat& x) { x.raise = 6; }, "\\up6 "},
      {"lower", [](MSWordCharFormat& x) { x.raise = -4; }, "\\up0\\dn4 "},
      {"colour", [](MSWordCharFormat& x) { x.color = MakeColorRef(255, 0, 0); }, "\\cf2 "},
      {"font", [](MSWordCharFormat& x) { std::strcpy(x.faceName, "Verdana"); }, "\\f2 "},
      {"size not given keeps size", [](MSWordCharFormat& x) { x.size = kCharFormatSizeNotGiven; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(f);
    const std::size_t mark = w_.Body().size();
    w_.SetCharFormat(&f);
    EXPECT_EQ(Since(mark), c.words);
  }
}

TEST_F(RTFWriterTest, FontsWithoutUsableNameUseFontZero) {
  MSWordCharFormat f = Format("", 24);
  const std::size_t mark = w_.Body().size();
  w_.SetCharFormat(&f);
  EXPECT_EQ(Since(mark), "\\f0\\fs24\\cf1 ");
  // With all bytes filled there is no terminator, so the name cannot be read as a C string. The
  // writer has to notice this within the array and add no font, which leaves font 0 as the only
  // entry.
  std::memset(f.faceName, 'x', sizeof f.faceName);  // no terminator
  w_.SetCharFormat(&f);
  EXPECT_EQ(w_.Fonts().size(), 1u);
}

TEST_F(RTFWriterTest, LetterSpacingExpandsTheLastCharacter) {
  MSWordCharFormat f = Format("Arial", 24);
  f.spacing = 40;
  w_.SetCharFormat(&f);
  std::size_t mark = w_.Body().size();
  w_.WriteText(u"abc");
  // The new spacing is written in front of the last character only, so a and b go out before it.
  EXPECT_EQ(Since(mark), "ab\\expndtw40 c");
  f.spacing = 0;
  w_.SetCharFormat(&f);
  mark = w_.Body().size();
  w_.WriteText(u"de");
  // Back at zero, the word comes before the whole text, because the 40 from the last run is still
  // in force and would spread d and e.
  EXPECT_EQ(Since(mark), "\\expndtw0 de");
  mark = w_.Body().size();
  w_.WriteText(u"");
  // An empty text has no last character to put the spacing word in front of, and nothing is
  // written.
  EXPECT_EQ(Since(mark), "");
}

TEST_F(RTFWriterTest, InvisibleTextIsDropped) {
  // Text is dropped here with both the line and the fill switched off, so both calls are needed
  // for the test.
  w_.SetLineStyle(0, 0, 2, 2, 0x80000, false, 0, 0x10000);
  w_.SetFillStyle(false, 0, 0x10000, 0, 0, 0, nullptr, 0);
  const std::size_t mark = w_.Body().size();
  w_.WriteText(u"hidden");
  EXPECT_EQ(Since(mark), "");
}

TEST_F(RTFWriterTest, ParagraphsInFlowAreaAndAsFrames) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  MSWordParaFormat p;
  p.left = 1440;
  p.top = 2000;
  p.right = 5000;
  p.bottom = 2400;
  p.alignment = 3;
  p.firstIndent = -200;
  p.leftIndent = 300;
  p.rightIndent = 100;
  p.lineSpacing = 280;
  p.spaceBefore = 60;
  p.spaceAfter = 120;

  std::size_t mark = w_.Body().size();
  ASSERT_TRUE(w_.BeginParagraph(&p));
  // Outside a flow area the paragraph is a frame: left and top become \posx and \posy, and
  // alignment, indents and spacing do not appear. The same format in a flow area, further down,
  // writes those and no position.
  EXPECT_EQ(Since(mark), "\\pard \\pvpg\\phpg\\posx1440\\posy2000\\dxfrtext144\\dfrmtxtx144\\dfrmtxty0\\frmtxlrtb ");
  p.direction = 1;
  mark = w_.Body().size();
  ASSERT_TRUE(w_.BeginParagraph(&p));
  // In direction 1 the text is fitted to the height of the frame, 2400 - 2000 = 400.
  EXPECT_NE(Since(mark).find("\\frmtxtbrl\\fittext400 "), std::string::npos);

  struct Refused {
    const char* name;
    MSWordParaFormat format;
  } refused[] = {
      {"direction 3", [] { MSWordParaFormat f; f.direction = 3; f.right = 100; f.bottom = 100; return f; }()},
      {"left of the page", [] { MSWordParaFormat f; f.left = -500; f.right = -10; f.bottom = 100; return f; }()},
      {"below the page", [] { MSWordParaFormat f; f.top = 16000; f.bottom = 16500; f.right = 100; return f; }()},
  };
  // The page is 12240 by 15840. A frame that ends at -10 or starts at 16000 lies wholly outside
  // and is refused, which the caller learns from the return value.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(w_.BeginParagraph(&r.format));
  }
  MSWordParaFormat edge;
  edge.left = -100;
  edge.right = 100;
  edge.bottom = 100;
  // A frame that reaches over the edge but still touches the page, here from -100 to 100, is
  // accepted.
  EXPECT_TRUE(w_.BeginParagraph(&edge));

  w_.BeginFlowArea(0, 0, 0, 0);
  p.direction = 0;
  mark = w_.Body().size();
  ASSERT_TRUE(w_.BeginParagraph(&p));
  // RTF takes a negative \sl as an exact line height, so a spacing of 280 is written as -280 with
  // \slmult0.
  EXPECT_EQ(Since(mark), "\\pard \\qj\\fi-200\\li300\\ri100\\sl-280\\slmult0\\sb60\\sa120 ");
  mark = w_.Body().size();
  w_.EndParagraph(true);
  // A continued paragraph in a flow area gets no \par, so the next one can carry on from it. As
  // nothing was written, the mark stays valid for the check that follows.
  EXPECT_EQ(Since(mark), "");
  w_.EndParagraph(false);
  EXPECT_EQ(Since(mark), "\\par\n");
  w_.EndFlowArea();
  mark = w_.Body().size();
  w_.EndParagraph(true);
  // Outside a flow area even a continued paragraph is ended, since each frame stands on its own.
  EXPECT_EQ(Since(mark), "\\par\n");
}

TEST_F(RTFWriterTest, PagesAndBookmarks) {
  std::size_t mark = w_.Body().size();
  w_.BeginPage(30000, 40000, 100, 200, 300, 400);
  // Both sides are cut to 23820 twips while the margins stay as given. BeginPage takes left, top,
  // right, bottom, but the words come out as left, right, top, bottom. The 63 characters end just
  // before the value of \margb.
  EXPECT_EQ(Since(mark).substr(0, 63), "\\sectd\\paperw23820\\paperh23820\\margl100\\margr300\\margt200\\margb");
  EXPECT_NE(Since(mark).find("{\\*\\bkmstart bkmpage0}"), std::string::npos);
  mark = w_.Body().size();
  w_.EndPage(false);
  EXPECT_EQ(Since(mark), "\\pard {\\*\\bkmend bkmpage0}\\sect\n\\plain\n");
  mark = w_.Body().size();
  w_.BeginPage(15840, 12240, 1440, 1440, 1440, 1440);  // Letter, landscape
  // A landscape page uses the section words ending in sxn and adds \lndscpsxn. \psz1 is the paper
  // code for Letter, found although the sides are turned. Bookmark numbers count the pages from 0.
  EXPECT_EQ(Since(mark), "\\sectd\\pgwsxn15840\\pghsxn12240\\marglsxn1440\\margrsxn1440\\margtsxn1440\\margbsxn1440"
                         "\\psz1\\lndscpsxn\n\\plain\n{\\*\\bkmstart bkmpage1}");
  mark = w_.Body().size();
  w_.EndPage(true);
  EXPECT_EQ(Since(mark), "{\\*\\bkmend bkmpage1}\\sect\n\\plain\n");
}

// Vertices are relative to the top left corner of the path's bounds, so (100,100) becomes (0,0)
// and (200,300) becomes (100,200). The second number of each array is its entry count: three lines
// in a row share one segment entry, closing the path adds another, and the count goes from 3 to 4.
// A curve contributes its two control points and its end point.
TEST_F(RTFWriterTest, PathGeometry) {
  struct Case {
    const char* name;
    void (*draw)(RTFWriter&);
    const char* vertices;
    const char* segments;
  } cases[] = {
      {"open polyline",
       [](RTFWriter& w) { w.MoveTo(100, 100); w.LineTo(200, 100); w.LineTo(200, 300); w.LineTo(100, 300); },
       "{\\sp{\\sn pVerticies}{\\sv 8;4;(0,0);(100,0);(100,200);(0,200)}}",
       "{\\sp{\\sn pSegmentInfo}{\\sv 2;3;16384;3;32768}}"},
      {"closed rectangle",
       [](RTFWriter& w) { w.MoveTo(100, 100); w.LineTo(200, 100); w.LineTo(200, 300); w.LineTo(100, 300); w.ClosePath(); },
       "{\\sv 8;4;", "{\\sv 2;4;16384;3;24577;32768}}"},
      {"curve", [](RTFWriter& w) { w.MoveTo(0, 0); w.CurveTo(10, 20, 30, 40, 50, 0); },
       "{\\sv 8;4;(0,0);(10,20);(30,40);(50,0)}}", "{\\sv 2;3;16384;8193;32768}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.BeginPath();
    c.draw(w_);
    const std::size_t mark = w_.Body().size();
    w_.EndPath(false, "http://example.com/a");
    const std::string shape = Since(mark);
    // rfind with position 0 only tests whether the string starts with the given text.
    EXPECT_EQ(shape.rfind("{\\shp{\\*\\shpinst\\shpleft", 0), 0u) << shape;
    EXPECT_NE(shape.find(c.vertices), std::string::npos) << shape;
    EXPECT_NE(shape.find(c.segments), std::string::npos) << shape;
    EXPECT_NE(shape.find("{\\sp{\\sn pihlShape}{\\sv {\\*\\hl{\\hlfr http://example.com/a}{\\hlsrc "
                         "http://example.com/a}}}}{\\sp{\\sn fIsButton}{\\sv 1}}"),
              std::string::npos);
    EXPECT_NE(shape.find("{\\sp{\\sn fBehindDocument}{\\sv 0}}}}\n"), std::string::npos);
  }
  // Too few points, or a path starting with a close: nothing.
  const std::size_t mark = w_.Body().size();
  w_.BeginPath();
  w_.MoveTo(1, 1);
  w_.EndPath(false, nullptr);
  // Here a LineTo does follow, but the path has no start point when it is closed. One mark covers
  // both paths, so output from either would fail the check.
  w_.BeginPath();
  w_.ClosePath();
  w_.LineTo(5, 5);
  w_.EndPath(false, nullptr);
  EXPECT_EQ(Since(mark), "");
}

TEST_F(RTFWriterTest, LineOutsideAPathIsOneSegmentShape) {
  w_.SetLineStyle(12700, 3, 1, 0, 0x80000, true, MakeColorRef(0, 0, 255), 0x8000);
  w_.MoveTo(10, 10);
  const std::size_t mark = w_.Body().size();
  // With no path open, LineTo writes the shape at once, from the point that MoveTo left to the new
  // one.
  w_.LineTo(110, 10);
  const std::string shape = Since(mark);
  EXPECT_NE(shape.find("{\\sv 8;2;(0,0);(100,0)}}"), std::string::npos) << shape;
  // A colour value holds red in its lowest byte, so pure blue is 255 << 16 = 16711680. Opacity is
  // a fraction of 0x10000, which makes 0x8000 one half.
  EXPECT_NE(shape.find("{\\sp{\\sn fLine}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv 16711680}}{\\sp{\\sn lineWidth}{\\sv "
                       "12700}}{\\sp{\\sn lineDashing}{\\sv 3}}{\\sp{\\sn lineOpacity}{\\sv 32768}}{\\sp{\\sn "
                       "lineEndCapStyle}{\\sv 0}}{\\sp{\\sn lineJoinStyle}{\\sv 1}}"),
            std::string::npos)
      << shape;
  EXPECT_NE(shape.find("fBehindDocument}{\\sv 1}"), std::string::npos);
}

TEST_F(RTFWriterTest, TextBoxes) {
  MSWordTextBox box;
  box.shapeLeft = 100;
  box.shapeTop = 200;
  box.shapeRight = 3000;
  box.shapeBottom = 1200;
  box.marginLeft = 10;
  box.lineOn = 1;
  box.lineWidth = 20;
  box.lineColor = MakeColorRef(255, 0, 0);
  box.alignment = 1;
  std::size_t mark = w_.Body().size();
  EXPECT_EQ(w_.BeginTextBox(&box), -1);
  w_.EndTextBox();
  const std::string empty = Since(mark);
  EXPECT_EQ(empty.rfind("{\\shp{\\*\\shpinst\\shpleft100\\shpright3000\\shptop200\\shpbottom1200", 0), 0u);
  // Text box lengths come in as twips and shape properties go out in EMU, 635 to the twip: the
  // margin of 10 gives 6350 and the line width of 20 gives 12700.
  EXPECT_NE(empty.find("{\\sp{\\sn dxTextLeft}{\\sv 6350}}"), std::string::npos);
  EXPECT_NE(empty.find("{\\sp{\\sn lineWidth}{\\sv 12700}}"), std::string::npos);
  // A box without a paragraph still gets an empty one, and \qc in it comes from the box's own
  // alignment of 1.
  EXPECT_NE(empty.find("{\\shptxt\\plain\n\\f0\\fs20\\fcs0\\qc\\par}}}\\plain\n"), std::string::npos) << empty;

  // A paragraph inside: no extra \par; its flow format is written; the flow
  // state that was there before comes back.
  w_.BeginTextBox(&box);
  MSWordParaFormat p;
  p.alignment = 2;
  w_.BeginParagraph(&p);
  w_.WriteText(u"x");
  mark = w_.Body().size();
  w_.EndParagraph(true);  // continued inside a text box still ends the paragraph
  w_.EndTextBox();
  EXPECT_EQ(Since(mark), "\\par\n}}}\\plain\n");
  mark = w_.Body().size();
  EXPECT_TRUE(w_.BeginParagraph(&p));
  EXPECT_NE(Since(mark).find("\\posx"), std::string::npos) << "outside a flow area again";
}

TEST_F(RTFWriterTest, Tables) {
  w_.BeginTable(1000, 2000);
  std::size_t mark = w_.Body().size();
  w_.BeginTableRow();
  w_.EndTableRow(300, false);
  // The empty row is not counted either: the next row is still written as \irow0.
  EXPECT_EQ(Since(mark), "") << "a row without cells writes nothing";

  MSWordTableCell a;
  a.left = 0;
  a.right = 2000;
  a.leftWidth = 20;
  a.leftColor = MakeColorRef(0, 255, 0);
  // The upper cell of a vertical merge has a rowSpan above 1 and is written with \clvmgf; a cell
  // hidden by a merge has covered set and gets \clvmrg.
  a.rowSpan = 2;
  MSWordTableCell b;
  b.left = 2000;
  b.right = 4000;
  b.background = MakeColorRef(255, 255, 0);
  b.covered = 1;

  w_.BeginTableRow();
  w_.BeginTableCell();
  w_.BeginFlowArea(0, 0, 0, 0);
  MSWordParaFormat p;
  mark = w_.Body().size();
  w_.BeginParagraph(&p);
  // Inside a cell the paragraph starts with \intbl, which ties it to the table row.
  EXPECT_EQ(Since(mark), "\\plain\\pard\\intbl \\ql ");
  w_.WriteText(u"cell");
  w_.EndParagraph(true);
  w_.EndFlowArea();
  // A cell's format is handed over only after its content, so EndTableRow is the place where the
  // row definition with all its cells is written.
  w_.EndTableCell(&a);
  w_.BeginTableCell();
  w_.EndTableCell(&b);
  mark = w_.Body().size();
  w_.EndTableRow(400, true);
  // The table's origin becomes \tposx and \tposy, and \cellx gives the right edge of each cell.
  // RTF reads a negative \trrh as an exact row height. The border's green was the first colour
  // used and has index 1, so the yellow background has index 2.
  EXPECT_EQ(Since(mark),
            "\\pard\\plain\\intbl\\trowd\\trgaph0\\tphpg\\tpvpg\\irow0\\irowband0\\trrh-400\\tposx1000\\tposy2000"
            "\\trleft0\n"
            "\\clbrdrl\\brdrs\\brdrcf1\\brdrw20\n\\clbrdrt\\brdrnone\n\\clbrdrr\\brdrnone\n\\clbrdrb\\brdrnone\n"
            "\\clshdrawnil\\clvmgf\\cellx2000\n"
            "\\clbrdrl\\brdrnone\n\\clbrdrt\\brdrnone\n\\clbrdrr\\brdrnone\n\\clbrdrb\\brdrnone\n"
            "\\clcbpat2\\clcbpatraw2\\clvmrg\\cellx4000\n"
            "\\lastrow\\row\\pard\n\\plain\n");
  w_.EndTable();
}

TEST_F(RTFWriterTest, PictureShape) {
  const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47};
  MSWordPicture pic;
  pic.left = 10;
  pic.top = 20;
  pic.right = 110;
  pic.bottom = 220;
  pic.pixelWidth = 1;
  pic.pixelHeight = 2;
  pic.kind = 2;
  pic.data = bytes;
  pic.size = sizeof bytes;
  pic.zOrder = 7;
  pic.rotation = 90 << 16;
  pic.flipH = 1;
  std::size_t mark = w_.Body().size();
  w_.DrawPicture(&pic, nullptr);
  const std::string shape = Since(mark);
  // The right and bottom edges are inclusive in MSWordPicture and exclusive in the shape, so 110
  // and 220 become 111 and 221.
  EXPECT_EQ(shape.rfind("{\\shp{\\*\\shpinst\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1\\shpleft10\\shptop20"
                        "\\shpright111\\shpbottom221\\shpz7{\\sp{\\sn shapeType}{\\sv 75}}",
                        0),
            0u)
      << shape;
  // Angles are degrees in 16.16 fixed point: 90 << 16 = 5898240, which comes out negative for this
  // flipped picture.
  EXPECT_NE(shape.find("{\\sp{\\sn fFlipH}{\\sv 1}}{\\sp{\\sn rotation}{\\sv -5898240}}"), std::string::npos);
  EXPECT_NE(shape.find("{\\sp{\\sn pib}{\\sv{\\pict\\picw1\\pich2\\pngblip 89504E47}}}}}\n"), std::string::npos);
  pic.size = 0;
  mark = w_.Body().size();
  w_.DrawPicture(&pic, nullptr);
  // A picture without data leaves no empty shape behind.
  EXPECT_EQ(Since(mark), "");
}

TEST_F(RTFWriterTest, FillPictureLengthNeverPassesTheBytes) {
  // A DIB header claiming a larger image than the bytes given.
  std::vector<unsigned char> dib(44, 0);
  // The first field of a DIB header is the header's own size, 40 bytes, which leaves 4 of the 44
  // bytes for the image.
  dib[0] = 40;
  dib[20] = 0xFF;  // image size 255
  w_.SetFillStyle(true, 0xFFFFFF, 0x10000, 1, 1, 0, dib.data(), static_cast<int>(dib.size()));
  w_.BeginPath();
  w_.MoveTo(0, 0);
  w_.LineTo(10, 10);
  const std::size_t mark = w_.Body().size();
  w_.EndPath(false, nullptr);
  const std::string shape = Since(mark);
  const std::size_t at = shape.find("\\dibitmap0 ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = shape.find('}', at);
  // Each byte is written as two hex digits, so the 44 bytes give 88. Trusting the 255 in the
  // header would read past the end of dib.
  EXPECT_EQ(end - at - std::strlen("\\dibitmap0 "), 2 * dib.size());
}

TEST_F(RTFWriterTest, WordArt) {
  MSWordCharFormat f = Format("Arial", 24);
  f.bold = 1;
  w_.BeginPage(12240, 15840, 0, 0, 0, 0);
  std::size_t mark = w_.Body().size();
  w_.DrawWordArt(-500, -500, -100, -100, &f, 0, -1, u"off", nullptr);
  // The box lies wholly left of and above the page, and without rotation it is dropped.
  EXPECT_EQ(Since(mark), "");
  // The same box is written once it is rotated, so its unrotated edges do not decide here.
  w_.DrawWordArt(-500, -500, -100, -100, &f, 45 << 16, 3, u"a{b}", nullptr);
  const std::string shape = Since(mark);
  // gtextSize is in points as 16.16 fixed point: 24 half points are 12 points, and 12 << 16 =
  // 786432.
  EXPECT_NE(shape.find("\\shpz3{\\sp{\\sn shapeType}{\\sv 136}}{\\sp{\\sn fGtext}{\\sv 1}}{\\sp{\\sn gtextSize}{\\sv "
                       "786432}}{\\sp{\\sn gtextFBold}{\\sv 1}}"),
            std::string::npos)
      << shape;
  EXPECT_NE(shape.find("{\\sp{\\sn gtextFont}{\\sv Arial}}{\\sp{\\sn gtextUNICODE}{\\sv a\\{b\\}}}}}"),
            std::string::npos)
      << shape;
}

}  // namespace
