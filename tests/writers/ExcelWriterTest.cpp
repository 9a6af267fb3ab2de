// ExcelWriter's model: worksheets, rows, shared strings, fonts, XFs,
// column widths, merged ranges and anchors, inspected before Close.
#include "writers/ExcelWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// strncpy stops one byte short of the field and zero-fills what is left of that range, so any
// shorter face name ends in a null. The size counts half-points: 24 means 12 points, or 240 twips
// in the font record.
MSWordCharFormat Format(const char* face, int halfPoints, int fontMetric = 0) {
  MSWordCharFormat f;
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  f.size = halfPoints;
  f.fontMetric = fontMetric;
  return f;
}

// Each test gets its own writer on its own temporary file; the process id and test name in the
// path keep parallel runs apart. The tests look at the model while the file is still open, since
// Close comes only in TearDown.
class ExcelWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("excelwriter-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".xls");
    // A fatal failure here makes the framework skip the test body, while TearDown still runs.
    ASSERT_TRUE(w_.Open(path_.string()));
  }
  void TearDown() override {
    w_.Close();
    fs::remove(path_);
  }
  // Picks the newest worksheet. back() on an empty list is undefined, so the tests call BeginPage
  // before they use this.
  const ExcelWorksheet& Sheet() const { return *w_.Worksheets().back(); }
  std::u16string CellText(std::size_t row, std::size_t column) const {
    const auto& rows = Sheet().rows;
    if (row >= rows.size() || column >= rows[row]->cells.size()) return u"<none>";
    const std::int32_t s = rows[row]->cells[column].stringIndex;
    return s < 0 ? u"" : w_.SharedStrings()[static_cast<std::size_t>(s)]->text;
  }
  // Writes one paragraph in a box 2000 twips wide and 240 high. The format is set after
  // BeginParagraph and before WriteText, so it is current when the text arrives. The ASSERT leaves
  // only this helper, not the calling test.
  void Paragraph(int left, const char16_t* text, int top = 1440, MSWordCharFormat* format = nullptr) {
    MSWordParaFormat p;
    p.left = left;
    p.top = top;
    p.right = left + 2000;
    p.bottom = top + 240;
    p.lineSpacing = 240;
    ASSERT_TRUE(w_.BeginParagraph(&p));
    if (format) w_.SetCharFormat(format);
    w_.WriteText(text);
    w_.EndParagraph(false);
  }

  fs::path path_;
  ExcelWriter w_;
};

TEST_F(ExcelWriterTest, OpenStartsWithDefaultFontsAndXFs) {
  EXPECT_EQ(w_.Fonts().size(), 4u);
  EXPECT_EQ(w_.XFs().size(), 16u);
  EXPECT_EQ(w_.CurrentFont(), 0);
  EXPECT_TRUE(w_.IsOutputComplete());
}

TEST_F(ExcelWriterTest, EmptyPageGetsASpaceInA1) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  // Ending a page that received no content puts a single space into the first cell, and that cell
  // counts as one string reference.
  w_.EndPage(true);
  ASSERT_EQ(Sheet().rows.size(), 1u);
  EXPECT_EQ(CellText(0, 0), u" ");
  EXPECT_EQ(Sheet().rows[0]->cells[0].xf, 0);
  EXPECT_EQ(w_.SharedStringReferences(), 1u);
}

TEST_F(ExcelWriterTest, EqualParagraphsShareOneString) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  Paragraph(1440, u"same");
  Paragraph(1440, u"same");
  Paragraph(1440, u"other");
  // Three paragraphs hold two distinct texts, so the table has two entries, while the reference
  // count goes up for every use.
  EXPECT_EQ(w_.SharedStrings().size(), 2u);
  EXPECT_EQ(w_.SharedStringReferences(), 3u);
  EXPECT_EQ(Sheet().rows[0]->cells[0].stringIndex, Sheet().rows[1]->cells[0].stringIndex);
  EXPECT_EQ(Sheet().rows[0]->height, 240);
}

TEST_F(ExcelWriterTest, ParagraphLandsInTheColumnUnderItsLeftEdge) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  MSWordCharFormat f = Format("Arial", 20, 100);
  // The left edge is 2000 twips right of the margin. One default column of 1015 leaves 985, and
  // 985 * 1024 / 1015 rounds down to the offset 993.
  Paragraph(1440 + 2000, u"x", 1440, &f);
  // Column 1 at offset 993/1024: 993 * 1015 / 1024 = 984 twips of indent,
  // 9 spaces of 100 twips.
  ASSERT_EQ(Sheet().rows[0]->cells.size(), 2u);
  // The skipped column gets a filler cell without a string, so that a cell's place in the row
  // stays equal to its column number.
  EXPECT_EQ(Sheet().rows[0]->cells[0].stringIndex, -1);
  EXPECT_EQ(CellText(0, 1), u"         x");
  // Left and right, top and bottom are the same here, because only the left corner is checked.
  const ExcelWriter::Anchor a = ExcelWriter::ComputeAnchor(Sheet(), 3440, 1440, 3440, 1440);
  EXPECT_EQ(a.leftColumn, 1);
  EXPECT_EQ(a.leftOffset, 993);
}

TEST_F(ExcelWriterTest, RowWithoutHeightGetsTheDefault) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  // Top, bottom and line spacing stay unset, so the paragraph gives no height to take over.
  MSWordParaFormat p;
  p.left = 1440;
  p.right = 2000;
  ASSERT_TRUE(w_.BeginParagraph(&p));
  w_.WriteText(u"x");
  w_.EndParagraph(false);
  EXPECT_EQ(Sheet().rows[0]->height, ExcelWorksheetRow::kDefaultHeight);
}

TEST_F(ExcelWriterTest, FontsAreSharedAndSkipIndexFour) {
  struct Case {
    const char* face;
    int bold;
    std::uint16_t expectedIndex;
    std::uint8_t family;
  } cases[] = {
      {"Arial", 0, 5, 2},
      {"Times New Roman", 1, 6, 1},
      {"Symbol", 0, 7, 0},
      {"Arial", 0, 5, 2},  // equal record: the first one again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    MSWordCharFormat f = Format(c.face, 24);
    f.bold = c.bold;
    w_.SetCharFormat(&f);
    EXPECT_EQ(w_.CurrentFont(), c.expectedIndex);
    // No record is stored for index 4, so fonts from index 5 on sit one place earlier in the list:
    // index 5 is at position 4. Four default fonts and three new ones make the final count of 7.
    const tBiffFONT& font = w_.Fonts()[c.expectedIndex - 1];
    EXPECT_EQ(font.data[0] | font.data[1] << 8, 240);                       // height
    EXPECT_EQ(font.data[6] | font.data[7] << 8, c.bold ? 700 : 400);        // weight
    EXPECT_EQ(font.data[11], c.family);
  }
  EXPECT_EQ(w_.Fonts().size(), 7u);
}

TEST_F(ExcelWriterTest, TableCellsMergesWidthsAndAlignment) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  // The lead of 500 becomes 500 * 1024 / 1015 = 504 offset units, and 504 * 1015 / 1024 brings
  // back 499 twips. That is why column 0 ends up one twip narrower than the lead.
  w_.BeginTable(1440 + 500, 1440);  // 500 twips into column 0
  w_.BeginTableRow();
  // Cell 1: spans 2 rows and 3 columns, left aligned.
  w_.BeginTableCell();
  MSWordParaFormat left;
  left.alignment = 0;
  w_.BeginParagraph(&left);
  w_.WriteText(u"first");
  w_.EndParagraph(false);
  w_.BeginParagraph(&left);
  w_.WriteText(u"line");
  w_.EndParagraph(false);
  MSWordTableCell big;
  big.left = 0;
  big.right = 3000;
  // The lead takes column 0, so this cell starts at column 1: three columns reach column 3, and
  // two rows reach row 1. These are the bounds of the merged range.
  big.rowSpan = 2;
  big.colSpan = 3;
  big.hasLeft = 1;
  big.leftWidth = 40;
  big.background = MakeColorRef(255, 0, 0);
  w_.EndTableCell(&big);
  // Cell 2: mixed alignments.
  w_.BeginTableCell();
  MSWordParaFormat centre;
  centre.alignment = 1;
  w_.BeginParagraph(&left);
  w_.WriteText(u"a");
  w_.EndParagraph(false);
  // The second paragraph is centred after a left-aligned one. With no single alignment for the
  // cell, the horizontal bits of its XF stay 0.
  w_.BeginParagraph(&centre);
  w_.WriteText(u"b");
  w_.EndParagraph(false);
  MSWordTableCell plain;
  plain.left = 3000;
  plain.right = 4000;
  w_.EndTableCell(&plain);
  // The refused height leaves the row at 300 twips, whereas the 500 given to the next row is
  // taken.
  w_.EndTableRow(70000, false);  // too high: unchanged
  w_.BeginTableRow();
  w_.EndTableRow(500, true);
  w_.EndTable();

  const ExcelWorksheet& s = Sheet();
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0]->height, 300);
  EXPECT_EQ(s.rows[1]->height, 500);
  // A lead of 500 twips gets its own column 0, narrowed to the lead
  // (quantised to 1/1024 of the column).
  EXPECT_EQ(s.columnWidths[0], 499);
  ASSERT_EQ(s.rows[0]->cells.size(), 3u);
  EXPECT_EQ(CellText(0, 1), u"first\nline");
  EXPECT_EQ(s.columnWidths[1], 3000);
  ASSERT_EQ(s.merged.size(), 1u);
  EXPECT_EQ(s.merged[0].firstRow, 0);
  EXPECT_EQ(s.merged[0].lastRow, 1);
  EXPECT_EQ(s.merged[0].firstColumn, 1);
  EXPECT_EQ(s.merged[0].lastColumn, 3);

  const tBiffXF& first = w_.XFs()[s.rows[0]->cells[1].xf];
  EXPECT_EQ(first.data[6], 0x18 | 1) << "wrapped, centred vertically, left";
  EXPECT_EQ(first.data[10] & 0x0F, 2) << "medium left border";
  EXPECT_EQ(first.data[17] >> 2, 1) << "solid fill";
  EXPECT_EQ(first.data[18] & 0x7F, 10) << "red from the palette";
  const tBiffXF& mixed = w_.XFs()[s.rows[0]->cells[2].xf];
  EXPECT_EQ(mixed.data[6], 0x18) << "general alignment";
}

TEST_F(ExcelWriterTest, TableStartingBelowTheRowsAddsRows) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  // Three rows of 300 leave 200 twips, and 200 * 256 / 300 rounds down to 170. The fourth row is
  // then cut to 170 * 300 / 256 = 199 twips, so the table starts close to its real top.
  w_.BeginTable(1440, 1440 + 3 * 300 + 200);  // row 3, offset 170 of 256
  EXPECT_EQ(Sheet().rows.size(), 4u);
  EXPECT_EQ(Sheet().rows[3]->height, 170 * 300 / 256);
}

TEST_F(ExcelWriterTest, RowRefusesItsTwoHundredFiftySeventhCell) {
  ExcelWorksheetRow row;
  // Cells 0 to 255 fit; the next one is refused by the return value.
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(row.AddCell({}));
  EXPECT_FALSE(row.AddCell({}));
}

TEST_F(ExcelWriterTest, RichStringRefusesAppendPastItsLimit) {
  ExcelWorksheetRichTextString s;
  EXPECT_TRUE(s.Append(std::u16string(65535, u'a'), 0));
  EXPECT_FALSE(s.Append(u"b", 0));
  // The refused append must leave the text as it was, with no partial copy.
  EXPECT_EQ(s.text.size(), 65535u);
}

TEST_F(ExcelWriterTest, AnchorsBeyondTheRows) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  // The sheet has no rows or set widths, so columns count as 1015 twips and rows as 300. In the
  // second case 507 * 1024 / 1015 gives 511 and 150 * 256 / 300 gives 128. The third is moved to
  // the origin and keeps its width: 1000 * 1024 / 1015 = 1008. The last lies past column 255 and
  // is held there, with its right edge at offset 1023.
  struct Case {
    int left, top, right, bottom;
    ExcelWriter::Anchor expected;
  } cases[] = {
      {1440, 1440, 2455, 1740, {0, 0, 0, 0, 1, 0, 1, 0}},
      {1440 + 1015 + 507, 1440 + 450, 1440 + 2030, 1440 + 600, {1, 511, 1, 128, 2, 0, 2, 0}},
      {0, 0, 1000, 300, {0, 0, 0, 0, 0, 1008, 1, 0}},  // in the margin: width and height kept
      {1440 + 300000, 1440, 1440 + 300001, 1740, {255, 0, 0, 0, 255, 1023, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    const ExcelWriter::Anchor a = ExcelWriter::ComputeAnchor(Sheet(), c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(a.leftColumn, c.expected.leftColumn);
    EXPECT_EQ(a.leftOffset, c.expected.leftOffset);
    EXPECT_EQ(a.topRow, c.expected.topRow);
    EXPECT_EQ(a.topOffset, c.expected.topOffset);
    EXPECT_EQ(a.rightColumn, c.expected.rightColumn);
    EXPECT_EQ(a.rightOffset, c.expected.rightOffset);
    EXPECT_EQ(a.bottomRow, c.expected.bottomRow);
    EXPECT_EQ(a.bottomOffset, c.expected.bottomOffset);
  }
}

TEST_F(ExcelWriterTest, DrawingObjectsOfEachKind) {
  w_.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
  w_.BeginPath();
  w_.MoveTo(2000, 2000);
  w_.LineTo(4000, 3000);
  w_.EndPath(false, nullptr);
  const unsigned char png[] = {0x89, 'P', 'N', 'G'};
  MSWordPicture pic;
  pic.left = 100;
  pic.right = 200;
  pic.bottom = 100;
  pic.kind = 2;
  pic.data = png;
  pic.size = sizeof png;
  w_.DrawPicture(&pic, nullptr);
  // DrawPicture changes the caller's struct: the flag reads 1 afterwards.
  EXPECT_EQ(pic.behindText, 1);
  MSWordTextBox box;
  box.shapeLeft = 2000;
  box.shapeRight = 5000;
  box.shapeTop = 5000;
  box.shapeBottom = 6000;
  box.textLeft = 2000;
  EXPECT_EQ(w_.BeginTextBox(&box), -1);
  MSWordParaFormat p;
  p.left = 2000;
  w_.BeginParagraph(&p);
  w_.WriteText(u"one");
  w_.EndParagraph(false);
  w_.BeginParagraph(&p);
  w_.WriteText(u"two");
  w_.EndParagraph(false);
  w_.EndTextBox();
  const auto& d = Sheet().drawings;
  ASSERT_EQ(d.size(), 3u);
  // The drawings are kept in the order they were finished: path, picture, text box.
  EXPECT_EQ(d[0]->kind, ExcelOfficeDrawingObject::kShape);
  EXPECT_EQ(d[1]->kind, ExcelOfficeDrawingObject::kPicture);
  EXPECT_EQ(d[2]->kind, ExcelOfficeDrawingObject::kTextBox);
  ASSERT_TRUE(d[2]->textBox && d[2]->textBox->text);
  // Paragraphs in a text box are joined by a carriage return, while those in a table cell are
  // joined by a line feed.
  EXPECT_EQ(d[2]->textBox->text->text, u"one\rtwo");
  EXPECT_TRUE(Sheet().rows.empty()) << "text-box paragraphs make no rows";
}

}  // namespace
