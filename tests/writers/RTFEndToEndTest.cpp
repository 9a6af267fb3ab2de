// A document written through RTFWriter (two pages, fonts, formatted runs, a
// flowing paragraph, a linked shape, a text box, a picture and a table),
// opened by LibreOffice and checked in its OpenDocument output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "writers/RTFWriter.h"
#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ConvertWithLibreOffice;
using testsupport::RunCommandMerged;

// Builds one RTF document, lets LibreOffice convert it to ODT and looks for the expected text,
// styles and objects in the XML of the result. SetUpTestSuite does the writing and converting once
// and keeps the XML in static strings, which the tests only search. WriteDocument and the tests
// therefore belong together: a changed text, size or colour in the former needs the same change in
// the test that looks for it. Lengths handed to the writer are twips, 1440 to the inch, unless a
// comment says otherwise.
MSWordCharFormat Format(const char* face, int halfPoints, COLORREF color) {
  MSWordCharFormat f;
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  f.size = halfPoints;
  f.scale = 100;
  f.color = color;
  f.familyClass = 2;
  return f;
}

// A 1 x 1 red PNG.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
    0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

class RTFEndToEnd : public testing::Test {
 protected:
  // Runs once for the suite because a conversion is slow. Without soffice it returns before dir_
  // is set, so the strings stay empty and SetUp deals with the missing tool in each test.
  static void SetUpTestSuite() {
    if (access("/usr/bin/soffice", X_OK) != 0) return;
    // The process id keeps parallel runs apart, and remove_all clears what an earlier process with
    // the same id may have left.
    dir_ = fs::temp_directory_path() / ("rtf-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path rtf = dir_ / "doc.rtf";
    WriteDocument(rtf);
    log_ = ConvertWithLibreOffice(dir_, rtf, "odt", dir_);
    const std::string odt = (dir_ / "doc.odt").string();
    // An ODT file is a zip archive; unzip -p prints one member to standard output, so nothing has
    // to be unpacked on disk.
    content_ = RunCommandMerged("unzip -p '" + odt + "' content.xml");
    styles_ = RunCommandMerged("unzip -p '" + odt + "' styles.xml");
    meta_ = RunCommandMerged("unzip -p '" + odt + "' meta.xml");
  }
  static void TearDownTestSuite() {
    // An empty dir_ means the set-up returned early and there is nothing to delete. Setting KEEP
    // in the environment leaves the RTF and ODT files in place for a look by hand.
    if (!dir_.empty() && !std::getenv("KEEP")) fs::remove_all(dir_);
  }
  void SetUp() override {
    QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
    // A failed conversion stops each test here with the converter's log, instead of as a row of
    // missing strings further down.
    ASSERT_NE(content_.find("<office:document-content"), std::string::npos) << log_;
  }

  static void WriteDocument(const fs::path& path) {
    RTFWriter w;
    ASSERT_TRUE(w.Open(path.string()));
    // The title is a byte string in which 0xE9 stands for é; DocumentInformation expects it back
    // as UTF-8.
    w.SetTitle("Caf\xE9 report");
    w.SetAuthor("Quarnel tests");

    // Page 1: Letter portrait, flowing text with formats.
    w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
    // Paragraphs begun inside a flow area are written as running body text; outside one they
    // become positioned frames, as on page 2.
    w.BeginFlowArea(1440, 1440, 10800, 14400);
    MSWordParaFormat para;
    para.left = 1440;
    para.top = 1440;
    para.right = 10800;
    para.bottom = 2000;
    para.alignment = 1;
    para.spaceAfter = 240;
    ASSERT_TRUE(w.BeginParagraph(&para));
    MSWordCharFormat bold = Format("Arial", 28, MakeColorRef(0xFF, 0, 0));
    bold.bold = 1;
    w.SetCharFormat(&bold);
    w.WriteText(u"BoldRed");
    MSWordCharFormat italic = Format("Times New Roman", 20, MakeColorRef(0, 0, 0xFF));
    italic.familyClass = 1;
    italic.italic = 1;
    w.SetCharFormat(&italic);
    w.WriteText(u"ItalicBlue");
    w.EndParagraph(false);
    ASSERT_TRUE(w.BeginParagraph(&para));
    MSWordCharFormat plain = Format("Courier New", 24, 0);
    plain.familyClass = 3;
    w.SetCharFormat(&plain);
    // Braces and the backslash are RTF syntax and must be escaped, while é and 中 have to travel as
    // Unicode escapes. TextArrivesIntact looks for the whole string, so one wrong escape fails it.
    w.WriteText(u"Caf\u00E9 {braces} back\\slash \u4E2D");
    w.EndParagraph(false);
    w.EndFlowArea();

    // A rectangle linked to a web address.
    w.SetLineStyle(12700, 0, 2, 2, 0x80000, true, MakeColorRef(0, 0x80, 0), 0x10000);
    w.SetFillStyle(true, MakeColorRef(0xFF, 0xFF, 0), 0x10000, 0, 0, 0, nullptr, 0);
    w.BeginPath();
    w.MoveTo(1440, 5000);
    w.LineTo(4000, 5000);
    w.LineTo(4000, 6000);
    w.LineTo(1440, 6000);
    w.ClosePath();
    w.EndPath(false, "http://example.com/shape");

    // A picture.
    MSWordPicture pic;
    // The right and bottom edges are inclusive: 7439 - 6000 + 1 gives 1440, a picture one inch
    // wide.
    pic.left = 6000;
    pic.top = 5000;
    pic.right = 7439;
    pic.bottom = 6439;
    pic.pixelWidth = 1;
    pic.pixelHeight = 1;
    pic.kind = 2;
    pic.data = kPng;
    pic.size = sizeof kPng;
    pic.inFront = 1;
    w.DrawPicture(&pic, nullptr);

    // A text box.
    MSWordTextBox box;
    box.shapeLeft = 1440;
    box.shapeTop = 8000;
    box.shapeRight = 6000;
    box.shapeBottom = 9000;
    box.lineOn = 1;
    box.lineWidth = 20;
    box.fillOn = 0;
    w.BeginTextBox(&box);
    ASSERT_TRUE(w.BeginParagraph(&para));
    w.SetCharFormat(&plain);
    w.WriteText(u"BoxText");
    w.EndParagraph(false);
    w.EndTextBox();
    // Readers anchor shapes in the paragraph that follows them.
    w.BeginFlowArea(1440, 9500, 10800, 14400);
    ASSERT_TRUE(w.BeginParagraph(&para));
    w.WriteText(u"AfterBox");
    w.EndParagraph(false);
    w.EndFlowArea();
    w.EndPage(false);

    // Page 2: A4 landscape, a frame paragraph and a table.
    w.BeginPage(16838, 11906, 1000, 1000, 1000, 1000);
    // No flow area is open at this point, so this paragraph is placed as a frame at its own left
    // and top.
    MSWordParaFormat frame;
    frame.left = 2000;
    frame.top = 1500;
    frame.right = 8000;
    frame.bottom = 1900;
    ASSERT_TRUE(w.BeginParagraph(&frame));
    w.SetCharFormat(&plain);
    w.WriteText(u"SecondPage");
    w.EndParagraph(false);
    w.BeginFlowArea(1000, 2000, 15000, 3000);
    ASSERT_TRUE(w.BeginParagraph(&para));
    w.WriteText(u"AfterFrame");
    w.EndParagraph(false);
    w.EndFlowArea();

    w.BeginTable(2000, 4000);
    for (int r = 0; r < 2; ++r) {
      w.BeginTableRow();
      for (int c = 0; c < 2; ++c) {
        w.BeginTableCell();
        // The zero rectangle does not matter for a cell; the open flow area does, since it keeps
        // the paragraph from being written as a positioned frame.
        w.BeginFlowArea(0, 0, 0, 0);
        MSWordParaFormat cp;
        w.BeginParagraph(&cp);
        w.SetCharFormat(&plain);
        // The row picks the letter and the column the digit, so r = 1, c = 0 gives CellB1.
        const std::u16string text = u"Cell" + std::u16string(1, char16_t(u'A' + r)) + std::u16string(1, char16_t(u'1' + c));
        w.WriteText(text.c_str());
        w.EndParagraph(true);
        w.EndFlowArea();
        MSWordTableCell cell;
        // Cell edges count from the left edge of the table, not of the page: the second column
        // runs from 3000 to 6000.
        cell.left = c * 3000;
        cell.right = (c + 1) * 3000;
        cell.leftWidth = cell.topWidth = cell.rightWidth = cell.bottomWidth = 20;
        w.EndTableCell(&cell);
      }
      // The second argument marks the last row, which is r == 1 in this table of two.
      w.EndTableRow(400, r == 1);
    }
    w.EndTable();
    w.EndPage(true);
    w.Close();
  }

  static inline fs::path dir_;
  static inline std::string log_, content_, styles_, meta_;
};

TEST_F(RTFEndToEnd, TextArrivesIntact) {
  for (const char* text : {"BoldRed", "ItalicBlue", "Café {braces} back\\slash 中", "BoxText", "AfterBox", "SecondPage", "AfterFrame",
                           "CellA1", "CellA2", "CellB1", "CellB2"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(content_.find(text), std::string::npos);
  }
}

TEST_F(RTFEndToEnd, RunFormatsAreKept) {
  // The automatic style of each run carries its weight, slant and colour.
  auto styleOf = [&](const std::string& text) -> std::string {
    std::smatch m;
    // The text goes into the pattern unescaped, so pass plain letters only. It must follow the
    // span tag directly; otherwise the lambda returns an empty string and the checks on it fail.
    if (!std::regex_search(content_, m, std::regex("<text:span text:style-name=\"([^\"]+)\">" + text)))
      return "";
    const std::size_t at = content_.find("<style:style style:name=\"" + m[1].str() + "\"");
    if (at == std::string::npos) return "";
    return content_.substr(at, content_.find("</style:style>", at) - at);
  };
  const std::string bold = styleOf("BoldRed");
  EXPECT_NE(bold.find("fo:font-weight=\"bold\""), std::string::npos) << bold;
  EXPECT_NE(bold.find("fo:color=\"#ff0000\""), std::string::npos) << bold;
  // Format was given 28 half points, which are 14 points.
  EXPECT_NE(bold.find("fo:font-size=\"14pt\""), std::string::npos) << bold;
  const std::string italic = styleOf("ItalicBlue");
  EXPECT_NE(italic.find("fo:font-style=\"italic\""), std::string::npos) << italic;
  EXPECT_NE(italic.find("fo:color=\"#0000ff\""), std::string::npos) << italic;
  EXPECT_NE(content_.find("Courier New"), std::string::npos);
}

TEST_F(RTFEndToEnd, ParagraphFormatIsKept) {
  std::smatch m;
  // The group of tags in the middle lets spans or bookmarks stand between the start of the
  // paragraph and its text.
  ASSERT_TRUE(std::regex_search(content_, m, std::regex("<text:p text:style-name=\"([^\"]+)\">(<[^>]*>)*BoldRed")));
  const std::size_t at = content_.find("<style:style style:name=\"" + m[1].str() + "\"");
  // This has to stop the test, as substr with npos would throw.
  ASSERT_NE(at, std::string::npos);
  const std::string style = content_.substr(at, content_.find("</style:style>", at) - at);
  EXPECT_NE(style.find("fo:text-align=\"center\""), std::string::npos) << style;
  // 240 twips are a sixth of an inch, 0.1667. The expected 0.1665 fits a length cut to whole
  // hundredths of a millimetre: 423 / 2540.
  EXPECT_NE(style.find("fo:margin-bottom=\"0.1665in\""), std::string::npos) << style;
}

TEST_F(RTFEndToEnd, PageSizesOfBothSections) {
  // 12240 / 1440 = 8.5 and 15840 / 1440 = 11. Page layouts are kept in styles.xml, not in
  // content.xml.
  EXPECT_NE(styles_.find("fo:page-width=\"8.5in\" fo:page-height=\"11in\""), std::string::npos) << styles_;
  EXPECT_NE(styles_.find("style:print-orientation=\"landscape\""), std::string::npos);
  EXPECT_NE(styles_.find("fo:page-width=\"11.6929in\""), std::string::npos);
}

TEST_F(RTFEndToEnd, ShapesPictureTextBoxAndTable) {
  EXPECT_NE(content_.find("<draw:image"), std::string::npos) << "picture";
  EXPECT_NE(content_.find("draw:text-box"), std::string::npos) << "text box";
  // The space after the name keeps this from matching table:table-row or another longer tag.
  EXPECT_NE(content_.find("<table:table "), std::string::npos) << "table";
  EXPECT_NE(content_.find("<table:table-row"), std::string::npos);
  EXPECT_NE(content_.find("draw:custom-shape"), std::string::npos) << "freeform";
}

TEST_F(RTFEndToEnd, DocumentInformation) {
  EXPECT_NE(meta_.find("<dc:title>Café report</dc:title>"), std::string::npos) << meta_;
  EXPECT_NE(meta_.find("Quarnel tests"), std::string::npos);
}

}  // namespace
