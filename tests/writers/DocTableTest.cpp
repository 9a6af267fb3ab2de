// Tables of DocWriter: the cell and row marks in the story, the paragraph
// properties of each mark and the table properties of each row, decoded
// from what the writer collected.
#include "writers/DocTables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestCommand.h"
#include "tests/writers/DocFormatDecoder.h"
#include "writers/DocSprms.h"
#include "writers/DocTextStories.h"
#include "writers/DocWriter.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using docdecode::Get16;
using docdecode::Get32;

using docdecode::Sprm;
std::vector<Sprm> ParseAll(const Bytes& b) { return docdecode::ParseSprms(b); }

// Order and duplicates are kept, so a comparison with the result also checks the sequence of the
// sprms.
std::vector<std::uint16_t> Codes(const std::vector<Sprm>& sprms) {
  std::vector<std::uint16_t> c;
  for (const Sprm& s : sprms) c.push_back(s.code);
  return c;
}

// Gives the first match, which hides a repeated sprm; tests that care about repeats use Count as
// well.
std::optional<Sprm> Find(const std::vector<Sprm>& sprms, std::uint16_t code) {
  for (const Sprm& s : sprms)
    if (s.code == code) return s;
  return std::nullopt;
}

int Count(const std::vector<Sprm>& sprms, std::uint16_t code) {
  int n = 0;
  for (const Sprm& s : sprms) n += s.code == code;
  return n;
}

// A decoded sprmTDefTable operand.
struct TableDef {
  // One more edge than there are cells: the left edge of the first cell, then the right edge of
  // each.
  std::vector<std::int16_t> centers;
  struct Tc {
    std::uint16_t rgf, width;
    std::uint32_t brc[4];  // top, left, bottom, right
  };
  std::vector<Tc> cells;
};

// Reads a count byte n, n + 1 edges of two bytes and n cells of 20 bytes. For two cells that is 1
// + 6 + 40 = 47 bytes, with the second cell at offset 27.
TableDef DecodeDefTable(const Bytes& op) {
  TableDef d;
  const std::size_t n = op.at(0);
  // Checked before the reads below, so a wrong length stops the test with an exception instead of
  // giving shifted values.
  if (op.size() != 1 + 2 * (n + 1) + 20 * n) throw std::runtime_error("sprmTDefTable operand size");
  for (std::size_t i = 0; i <= n; ++i) d.centers.push_back(static_cast<std::int16_t>(Get16(op, 1 + 2 * i)));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 1 + 2 * (n + 1) + 20 * i;
    TableDef::Tc tc{static_cast<std::uint16_t>(Get16(op, at)), static_cast<std::uint16_t>(Get16(op, at + 2)), {}};
    for (int s = 0; s < 4; ++s) tc.brc[s] = Get32(op, at + 4 + 4 * s);
    d.cells.push_back(tc);
  }
  return d;
}

// A width of 20 is one point, which the border test below sees as 8 eighths.
MSWordTableCell Cell(int left, int right) {
  MSWordTableCell c;
  c.left = left;
  c.right = right;
  c.hasLeft = c.hasTop = c.hasRight = c.hasBottom = 1;
  c.leftWidth = c.topWidth = c.rightWidth = c.bottomWidth = 20;
  return c;
}

// Neighbours share an edge: Row(2) gives 0 to 1440 and 1440 to 2880, hence the edges 0, 1440, 2880
// in the table definition.
std::vector<MSWordTableCell> Row(int cells, int width = 1440) {
  std::vector<MSWordTableCell> row;
  for (int i = 0; i < cells; ++i) row.push_back(Cell(i * width, (i + 1) * width));
  return row;
}

// Goes straight to AddRowSprms without a writer or a story, so the result holds the row's table
// properties without the paragraph properties that a real row mark also carries.
std::vector<Sprm> RowSprms(const std::vector<MSWordTableCell>& cells, int height = 300, int x = 0, int y = 0) {
  PAPX papx(DocGrpprl::Kind::kPapx);
  doctable::AddRowSprms(papx, cells, height, x, y);
  return ParseAll(papx.bytes);
}

// The size is in half points and reaches sprmCHps unchanged, so 20 means 10 pt text.
MSWordCharFormat Format(const char* face, int halfPoints) {
  MSWordCharFormat f;
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  f.size = halfPoints;
  f.scale = 100;
  return f;
}

// Holds an open writer for each test. The tests mostly look at the collected stories while the
// writer is still open; the one that reads the file has to close it first.
class DocTableWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // file.
    path_ = fs::temp_directory_path() / ("doctable-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".doc");
    ASSERT_TRUE(w_.Open(path_.string()));
  }
  void TearDown() override {
    // Closing comes before the file is removed. A test that has already closed the writer gets a
    // second Close here, so Close has to accept that.
    w_.Close();
    fs::remove(path_);
  }

  void BeginPageAndFlow() {
    w_.BeginPage(12240, 15840, 720, 720, 720, 720);
    // The area fills the page inside its margins: 12240 - 720 = 11520 and 15840 - 720 = 15120.
    w_.BeginFlowArea(720, 720, 11520, 15120);
  }

  // One cell as the emission writes it: its content as a flow area holding
  // one continued paragraph, which the cell mark ends.
  void WriteCell(const char16_t* text, const MSWordTableCell& cell) {
    w_.BeginTableCell();
    w_.BeginFlowArea(cell.left, 1000, cell.right, 1300);
    MSWordParaFormat p;
    p.left = 1000 + cell.left;
    p.top = 1000;
    p.right = 1000 + cell.right;
    p.bottom = 1300;
    EXPECT_TRUE(w_.BeginParagraph(&p));
    w_.WriteText(text);
    w_.EndParagraph(true);
    w_.EndFlowArea();
    // The cell's edges and borders arrive here, after its text, and show up later in the table
    // definition at the row mark. That is why the row's properties cannot be written before its
    // last cell has ended.
    w_.EndTableCell(&cell);
  }

  void WriteRow(const std::vector<const char16_t*>& texts, int height = 400) {
    w_.BeginTableRow();
    for (std::size_t i = 0; i < texts.size(); ++i)
      WriteCell(texts[i], Cell(static_cast<int>(i) * 1440, static_cast<int>(i + 1) * 1440));
    w_.EndTableRow(height, false);
  }

  // A reference to the live story, so what it shows grows with each call to the writer.
  DocWriterText& Main() { return w_.TextStories().Story(DocTextStories::kMainStory); }

  // The closed paragraph runs of a story with the character each ends on.
  struct Para {
    char16_t last;
    std::vector<Sprm> sprms;
  };
  std::vector<Para> Paragraphs(const DocWriterText& story) {
    std::vector<Para> out;
    // endCp is exclusive, so the character a run ends on lies at endCp - 1. For a table paragraph
    // that is the cell or row mark.
    for (const auto& p : story.ParagraphRuns().All())
      out.push_back({story.At(p.endCp - 1), ParseAll(p.bytes)});
    return out;
  }

  // The character run covering a CP.
  std::vector<std::uint8_t> CharSprmsAt(const DocWriterText& story, std::int32_t cp) {
    // Runs are half open, so a CP on a boundary belongs to the run that starts there and an empty
    // run matches nothing.
    for (const auto& r : story.CharRuns().All())
      if (r.startCp <= cp && cp < r.endCp) return r.Sprms();
    ADD_FAILURE() << "no run at " << cp;
    return {};
  }

  fs::path path_;
  DocWriter w_;
};

TEST_F(DocTableWriterTest, TwoByTwoTableWritesCellAndRowMarks) {
  BeginPageAndFlow();
  w_.BeginTable(1000, 2000);
  WriteRow({u"a", u"b"});
  WriteRow({u"c", u"d"});
  w_.EndTable();
  EXPECT_FALSE(w_.Tables().InTable());
  // The literals are split because a hex escape takes in every hex digit that follows: written
  // together, \x07 and the b, c or d after it would be read as one character.
  EXPECT_EQ(Main().Text(), u"a\x07" u"b\x07\x07" u"c\x07" u"d\x07\x07");

  const auto paras = Paragraphs(Main());
  ASSERT_EQ(paras.size(), 6u);
  for (std::size_t i = 0; i < paras.size(); ++i) {
    SCOPED_TRACE(i);
    // Each row gives three paragraphs, two cell marks and then the row mark, so the row marks are
    // paragraphs 2 and 5.
    const bool rowMark = i % 3 == 2;
    const auto& s = paras[i].sprms;
    EXPECT_EQ(paras[i].last, 7);
    ASSERT_EQ(Count(s, sprm::kPFInTable), 1);
    EXPECT_EQ(Find(s, sprm::kPFInTable)->Value(), 1u);
    ASSERT_EQ(Count(s, sprm::kPItap), 1);
    EXPECT_EQ(Find(s, sprm::kPItap)->bytes, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Count(s, sprm::kPFTtp), rowMark ? 1 : 0);
    EXPECT_EQ(Count(s, sprm::kTDefTable), rowMark ? 1 : 0);
    // The cells' own paragraph properties come first.
    if (!rowMark) {
      EXPECT_EQ(Count(s, sprm::kPFWidowControl), 1);
    }
  }
  const TableDef def = DecodeDefTable(Find(paras[2].sprms, sprm::kTDefTable)->bytes);
  // The edges count from the table's own left side. The position 1000, 2000 given to BeginTable
  // travels in the two sprms checked next.
  EXPECT_EQ(def.centers, (std::vector<std::int16_t>{0, 1440, 2880}));
  EXPECT_EQ(Find(paras[2].sprms, sprm::kTDxaAbs)->Value(), 1000u);
  EXPECT_EQ(Find(paras[2].sprms, sprm::kTDyaAbs)->Value(), 2000u);
  EXPECT_EQ(w_.Tables().RowsEnded(), 2);
}

TEST_F(DocTableWriterTest, RowSprmsComeInWordsOrderWithTheirValues) {
  auto cells = Row(2);
  // The shaded cell brings in the two shading sprms and the missing top border brings in
  // sprmTBrcTopCv, so the order is checked with these optional sprms present.
  cells[1].background = MakeColorRef(0xFF, 0, 0);
  cells[0].hasTop = 0;
  const auto sprms = RowSprms(cells, 400, 1500, 2500);
  EXPECT_EQ(Codes(sprms), (std::vector<std::uint16_t>{sprm::kTDefTable, sprm::kTDyaRowHeight, sprm::kTPc,
                                                      sprm::kTDxaAbs, sprm::kTDyaAbs, sprm::kTDefTableShd80,
                                                      sprm::kTDefTableShd, sprm::kTTableWidth, sprm::kTBrcTopCv,
                                                      sprm::kTWidthIndent}));
  // A negative height means exactly this height, not at least. Value is unsigned, so -400 reads as
  // 65136.
  EXPECT_EQ(Find(sprms, sprm::kTDyaRowHeight)->Value(), static_cast<std::uint16_t>(-400));
  EXPECT_EQ(Find(sprms, sprm::kTPc)->Value(), 0x90u);
  EXPECT_EQ(Find(sprms, sprm::kTDxaAbs)->Value(), 1500u);
  EXPECT_EQ(Find(sprms, sprm::kTDyaAbs)->Value(), 2500u);
  EXPECT_EQ(Find(sprms, sprm::kTTableWidth)->bytes, (Bytes{1, 0, 0}));
  EXPECT_EQ(Find(sprms, sprm::kTWidthIndent)->bytes, (Bytes{3, 3, 0}));

  // The 16-bit size of sprmTDefTable counts the operand plus one.
  PAPX papx(DocGrpprl::Kind::kPapx);
  doctable::AddRowSprms(papx, cells, 400, 0, 0);
  EXPECT_EQ(Get16(papx.bytes, 0), sprm::kTDefTable);
  // One count byte, three edges and two cells make 47 bytes, so the field holds 48.
  EXPECT_EQ(Get16(papx.bytes, 2), (1u + 2 * 3 + 20 * 2) + 1);
}

TEST(DocTableSprms, CellEdgesWidthsMergesAndBorders) {
  struct Case {
    const char* name;
    std::vector<MSWordTableCell> cells;
    std::vector<std::int16_t> centers;
    std::vector<std::uint16_t> widths;
    std::vector<std::uint16_t> rgf;
  };
  // The number of rows spanned does not appear in the operand. The first cell of the merge differs
  // from a plain one by 0x60 in its flags and the covered cell by 0x20.
  MSWordTableCell spanning = Cell(0, 1000);
  spanning.rowSpan = 3;
  MSWordTableCell covered = Cell(1000, 2500);
  covered.covered = 1;
  const Case cases[] = {
      {"two plain cells", {Cell(0, 1440), Cell(1440, 2880)}, {0, 1440, 2880}, {1440, 1440}, {0x0600, 0x0600}},
      {"indented first cell", {Cell(200, 1000), Cell(1000, 4000)}, {200, 1000, 4000}, {800, 3000}, {0x0600, 0x0600}},
      {"merged and covered", {spanning, covered}, {0, 1000, 2500}, {1000, 1500}, {0x0660, 0x0620}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DefTableOperand gives the operand alone, without the sprm code and size that AddRowSprms
    // puts before it, so it can be decoded directly.
    const TableDef d = DecodeDefTable(doctable::DefTableOperand(c.cells));
    EXPECT_EQ(d.centers, c.centers);
    ASSERT_EQ(d.cells.size(), c.cells.size());
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
      EXPECT_EQ(d.cells[i].width, c.widths[i]) << i;
      EXPECT_EQ(d.cells[i].rgf, c.rgf[i]) << i;
    }
  }

  // Borders: line width in eighths of a point, single, ico, in the order
  // top, left, bottom, right; four zero bytes for a side without border.
  MSWordTableCell b = Cell(0, 1000);
  b.topWidth = 20;
  b.topColor = MakeColorRef(0xFF, 0, 0);
  // 1 x 8 / 20 is less than one eighth and becomes 0, but the line type stays single, so the side
  // still counts as having a border.
  b.leftWidth = 1;
  b.hasBottom = 0;
  b.rightWidth = 100000;  // more than the byte holds
  // Dark grey has no ico of its own and falls to the nearest, black, which is 1.
  b.rightColor = MakeColorRef(0x3F, 0x3F, 0x3F);
  const TableDef d = DecodeDefTable(doctable::DefTableOperand(std::vector{b}));
  EXPECT_EQ(d.cells[0].brc[0], 8u | 1u << 8 | 6u << 16);
  EXPECT_EQ(d.cells[0].brc[1], 0u | 1u << 8 | 1u << 16);
  EXPECT_EQ(d.cells[0].brc[2], 0u);
  EXPECT_EQ(d.cells[0].brc[3], 255u | 1u << 8 | 1u << 16);
  // A negative width is held at 0 instead of wrapping round into the byte.
  EXPECT_EQ(doctable::Brc80(true, -40, 0), 0u | 1u << 8 | 1u << 16);
}

TEST(DocTableSprms, BorderColoursOnlyWhenNotAllExact) {
  struct Case {
    const char* name;
    std::vector<MSWordTableCell> cells;
    std::vector<std::uint16_t> colorSprms;
    std::vector<std::uint32_t> topColors;  // when sprmTBrcTopCv is expected
  };
  auto noTop = Row(2);
  noTop[1].hasTop = 0;
  auto inexactLeft = Row(2);
  // Blue of 0xFE is one step off the table's blue, so the ico alone would lose it and the left
  // side needs its exact colour.
  inexactLeft[0].leftColor = 0x00FE0000;
  auto exactBlue = Row(2);
  for (auto& c : exactBlue) c.topColor = c.leftColor = c.bottomColor = c.rightColor = MakeColorRef(0, 0, 0xFF);
  const Case cases[] = {
      {"all black", Row(3), {}, {}},
      {"all one table colour", exactBlue, {}, {}},
      {"a cell without top border", noTop, {sprm::kTBrcTopCv}, {0, 0xFF000000u}},
      {"an inexact colour", inexactLeft, {sprm::kTBrcLeftCv}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sprms = RowSprms(c.cells);
    std::vector<std::uint16_t> found;
    // Taking the whole range of side codes makes a sprm for a side that needs none fail the test,
    // just as a missing one does.
    for (const Sprm& s : sprms)
      if (s.code >= sprm::kTBrcTopCv && s.code <= sprm::kTBrcRightCv) found.push_back(s.code);
    EXPECT_EQ(found, c.colorSprms);
    if (!c.topColors.empty()) {
      const Bytes op = Find(sprms, sprm::kTBrcTopCv)->bytes;
      // Every cell has a four-byte entry, even the one without a top border, which holds
      // 0xFF000000. Leaving it out would shift the colours of the cells after it.
      ASSERT_EQ(op.size(), 4 * c.topColors.size());
      for (std::size_t i = 0; i < c.topColors.size(); ++i) EXPECT_EQ(Get32(op, 4 * i), c.topColors[i]) << i;
    }
  }
  const auto left = Find(RowSprms(inexactLeft), sprm::kTBrcLeftCv)->bytes;
  EXPECT_EQ(Get32(left, 0), 0x00FE0000u);
}

TEST(DocTableSprms, ShadingOnlyWithAShadedCell) {
  EXPECT_FALSE(Find(RowSprms(Row(3)), sprm::kTDefTableShd80));
  EXPECT_FALSE(Find(RowSprms(Row(3)), sprm::kTDefTableShd));

  auto cells = Row(3);
  cells[1].background = MakeColorRef(0xFF, 0, 0);       // ico 6
  cells[2].background = MakeColorRef(0x12, 0x34, 0x56);  // no ico near enough
  const auto sprms = RowSprms(cells);
  const Bytes shd80 = Find(sprms, sprm::kTDefTableShd80)->bytes;
  ASSERT_EQ(shd80.size(), 6u);
  EXPECT_EQ(Get16(shd80, 0), 0u);
  // The background ico sits five bits up in the 16-bit shading, so red gives 6 x 32 = 192.
  EXPECT_EQ(Get16(shd80, 2), 6u << 5);
  const Bytes shd = Find(sprms, sprm::kTDefTableShd)->bytes;
  ASSERT_EQ(shd.size(), 30u);
  // Ten bytes a cell: foreground, background, pattern. Red is the low byte of a colour, so 0x12,
  // 0x34, 0x56 reads as 0x00563412, and the unshaded first cell keeps 0xFF000000.
  const std::uint32_t back[] = {0xFF000000u, 0x000000FFu, 0x00563412u};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Get32(shd, 10 * i), 0xFF000000u);
    EXPECT_EQ(Get32(shd, 10 * i + 4), back[i]);
    EXPECT_EQ(Get16(shd, 10 * i + 8), 0u);
  }
}

TEST(DocTableSprms, ShadingOfManyCellsIsSplitWhereOneSizeByteCannotHoldIt) {
  auto cells = Row(30, 300);
  for (auto& c : cells) c.background = MakeColorRef(0, 0xFF, 0);
  const auto sprms = RowSprms(cells);
  EXPECT_EQ(Find(sprms, sprm::kTDefTableShd80)->bytes.size(), 60u);
  // Thirty cells need 300 bytes, more than a size byte can count. The first sprm takes 22 cells,
  // the second the other 8, while the short form with two bytes a cell fits in one.
  EXPECT_EQ(Find(sprms, sprm::kTDefTableShd)->bytes.size(), 220u);
  EXPECT_EQ(Find(sprms, sprm::kTDefTableShd2nd)->bytes.size(), 80u);
  EXPECT_FALSE(Find(sprms, sprm::kTDefTableShd3rd));
  // Offset 4 is the background of the 23rd cell, which shows that the second sprm carries on where
  // the first stopped.
  EXPECT_EQ(Get32(Find(sprms, sprm::kTDefTableShd2nd)->bytes, 4), MakeColorRef(0, 0xFF, 0));
}

TEST_F(DocTableWriterTest, RowWithoutCellsWritesNothing) {
  BeginPageAndFlow();
  // Beginning the page may already have left a run in the store, so the count is compared with
  // this one and not with zero.
  const std::size_t paras = Main().ParagraphRuns().Size();
  w_.BeginTable(0, 0);
  w_.BeginTableRow();
  w_.EndTableRow(300, true);
  w_.EndTable();
  EXPECT_EQ(Main().CharacterCount(), 0);
  EXPECT_EQ(Main().ParagraphRuns().Size(), paras);
  // The row counts as ended although it left no mark in the text.
  EXPECT_EQ(w_.Tables().RowsEnded(), 1);
}

TEST_F(DocTableWriterTest, MarksTakeTheCellFormatButRowMarksTheDefault) {
  BeginPageAndFlow();
  w_.BeginTable(0, 0);
  w_.BeginTableRow();
  // An empty cell before any format: the default character properties.
  w_.BeginTableCell();
  w_.EndTableCell(&Row(1)[0]);
  // The format is set between the two cells, so CP 0 is a mark from before it, CPs 1 and 2 are the
  // text and its mark under it, and CP 3 is the row mark.
  MSWordCharFormat f = Format("Arial", 20);
  f.bold = 1;
  w_.SetCharFormat(&f);
  WriteCell(u"x", Cell(1440, 2880));
  w_.EndTableRow(300, true);
  w_.EndTable();
  ASSERT_EQ(Main().Text(), u"\x07x\x07\x07");

  const auto mark0 = docdecode::SprmMap(CharSprmsAt(Main(), 0));
  EXPECT_EQ(mark0.size(), 2u);
  EXPECT_EQ(mark0.at(sprm::kCHps), 24u);
  const auto mark2 = docdecode::SprmMap(CharSprmsAt(Main(), 2));
  EXPECT_EQ(mark2.at(sprm::kCHps), 20u);
  EXPECT_EQ(mark2.count(sprm::kCFBold), 1u);
  EXPECT_EQ(CharSprmsAt(Main(), 1), CharSprmsAt(Main(), 2));  // the text and its mark share one run
  const auto rowMark = docdecode::SprmMap(CharSprmsAt(Main(), 3));
  // Two sprms and size 24, as for the first mark: the bold 10 pt format still in force does not
  // reach the row mark.
  EXPECT_EQ(rowMark.size(), 2u);
  EXPECT_EQ(rowMark.at(sprm::kCHps), 24u);
}

TEST_F(DocTableWriterTest, MarkWithoutOpenParagraphPropertiesGetsNoTableSprms) {
  // No page yet: the main story has no open paragraph properties.
  w_.BeginTable(0, 0);
  w_.BeginTableRow();
  w_.BeginTableCell();
  w_.EndTableCell(&Row(1)[0]);
  w_.EndTableRow(300, true);
  w_.EndTable();
  EXPECT_EQ(Main().Text(), u"\x07\x07");
  EXPECT_TRUE(Main().ParagraphRuns().Empty());
  // The marks still need character properties, so the character run covers both of them even
  // though no paragraph run exists.
  EXPECT_EQ(Main().CharRuns().Last()->endCp, 2);
}

TEST_F(DocTableWriterTest, TableInsideATextBoxLiesInTheTextBoxStory) {
  w_.BeginPage(12240, 15840, 720, 720, 720, 720);
  MSWordTextBox box;
  box.shapeLeft = box.textLeft = 1000;
  box.shapeTop = box.textTop = 1000;
  box.shapeRight = box.textRight = 5000;
  box.shapeBottom = box.textBottom = 3000;
  box.shapeId = -1;
  box.fitShapeToText = 1;
  ASSERT_GE(w_.BeginTextBox(&box), 0);
  w_.BeginTable(1000, 1000);
  WriteRow({u"p", u"q"});
  w_.EndTable();
  w_.EndTextBox();
  const DocWriterText& story = w_.TextStories().Story(DocTextStories::kTextBoxStory);
  // Only the start is compared, so what follows the table in the text box story does not matter.
  EXPECT_TRUE(story.Text().starts_with(u"p\x07q\x07\x07")) << story.Text().size();
  EXPECT_EQ(Main().Text().find(u'\x07'), std::u16string::npos);
  const auto paras = Paragraphs(story);
  ASSERT_GE(paras.size(), 3u);
  EXPECT_TRUE(Find(paras[2].sprms, sprm::kTDefTable));
}

TEST_F(DocTableWriterTest, SecondRowStartsWithEmptyCellList) {
  BeginPageAndFlow();
  w_.BeginTable(0, 0);
  WriteRow({u"a", u"b", u"c"});
  w_.BeginTableRow();
  WriteCell(u"d", Cell(0, 4320));
  // The count belongs to the current row: 1, not 4 with the three cells before. Cells carried over
  // would also give this row's definition too many edges.
  EXPECT_EQ(w_.Tables().CellsEnded(), 1);
  w_.EndTableRow(300, true);
  w_.EndTable();
  const auto paras = Paragraphs(Main());
  // Three cell marks and a row mark, then one cell mark and a row mark, so the row marks are
  // paragraphs 3 and 5.
  ASSERT_EQ(paras.size(), 6u);
  EXPECT_EQ(DecodeDefTable(Find(paras[3].sprms, sprm::kTDefTable)->bytes).cells.size(), 3u);
  const TableDef second = DecodeDefTable(Find(paras[5].sprms, sprm::kTDefTable)->bytes);
  EXPECT_EQ(second.centers, (std::vector<std::int16_t>{0, 4320}));
}

TEST_F(DocTableWriterTest, HyperlinkFieldEndsBeforeTheCellMark) {
  BeginPageAndFlow();
  w_.BeginTable(0, 0);
  w_.BeginTableRow();
  w_.BeginTableCell();
  MSWordCharFormat f = Format("Arial", 20);
  f.hyperlink = "http://example.com/";
  w_.SetCharFormat(&f);
  w_.WriteText(u"link");
  // No paragraph end: the cell mark itself ends the field's paragraph.
  w_.EndTableCell(&Row(1)[0]);
  w_.EndTableRow(300, true);
  w_.EndTable();
  const std::u16string text = Main().Text();
  EXPECT_TRUE(text.ends_with(u"link\x15\x07\x07")) << text.size();
  const auto& fields = w_.TextStories().MainFields().Entries();
  ASSERT_EQ(fields.size(), 3u);
  // The field's end character is followed by the cell mark and the row mark, which puts it three
  // from the end. After the cell mark it would lie outside the cell that holds the field's start.
  EXPECT_EQ(fields[2].cp, static_cast<std::int32_t>(text.size()) - 3);
}

// Closing the writer inside an unfinished row keeps the table whole in the
// file: the row gets its row mark.
TEST_F(DocTableWriterTest, CloseInsideARowEndsTheRowInTheFile) {
  BeginPageAndFlow();
  w_.BeginTable(0, 0);
  w_.BeginTableRow();
  WriteCell(u"x", Cell(0, 1440));
  w_.Close();
  ASSERT_TRUE(w_.LastWriteSucceeded());

  // The streams are unpacked from the saved file, because this test is about what Close wrote and
  // not about the stories in memory.
  const fs::path out = path_.string() + ".streams";
  fs::create_directories(out);
  int rc = 0;
  const std::string listing = testsupport::RunCommandMerged(
      std::string(testsupport::Python()) + " " QUARNEL_SOURCE_DIR "/tests/storage/ole_extract.py " +
          testsupport::ShellQuote(path_.string()) + " " + testsupport::ShellQuote(out.string()),
      &rc);
  ASSERT_EQ(rc, 0) << listing;
  std::ifstream in(out / "WordDocument", std::ios::binary);
  const Bytes doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove_all(out);
  const std::size_t ccpText = Get32(doc, 0x4C);
  std::u16string text;
  // The text starts at byte 1024 with two bytes a character. The first mark after the x ends the
  // cell, the second ends the row.
  for (std::size_t i = 0; i < ccpText; ++i) text.push_back(static_cast<char16_t>(Get16(doc, 1024 + 2 * i)));
  EXPECT_TRUE(text.starts_with(u"x\x07\x07")) << text.size();
}

// A writer closed in the middle of a row still ends that row.
TEST(DocTablesState, FinishOpenTableEndsARowWithCells) {
  DocTextStories stories;
  stories.BeginPage(12240, 15840, 720, 720, 720, 720);
  DocTables t;
  t.BeginTable(0, 0);
  t.BeginRow();
  t.BeginCell();
  t.EndCell(stories, Cell(0, 1440));
  t.BeginCell();
  t.EndCell(stories, Cell(1440, 2880));
  // This cell leaves no mark and does not enter the definition: the text has two cell marks and a
  // row mark, and the definition two cells.
  t.BeginCell();  // begun, never ended
  t.FinishOpenTable(stories);
  EXPECT_FALSE(t.InTable());
  EXPECT_EQ(stories.Story(0).Text(), u"\x07\x07\x07");
  const auto runs = stories.Story(0).ParagraphRuns().All();
  ASSERT_EQ(runs.size(), 3u);
  const auto row = ParseAll(runs[2].bytes);
  EXPECT_EQ(DecodeDefTable(Find(row, sprm::kTDefTable)->bytes).cells.size(), 2u);
  // EndRow was not called, so no height is known and the row gets 0.
  EXPECT_EQ(Find(row, sprm::kTDyaRowHeight)->Value(), 0u);

  // Nothing more for a table without an open row.
  DocTables empty;
  empty.BeginTable(0, 0);
  empty.FinishOpenTable(stories);
  // The same stories are used again, so the count stays at the three marks of the first table.
  EXPECT_EQ(stories.Story(0).CharacterCount(), 3);
}

TEST(DocTablesState, WideRowPropertiesGoToTheDataStream) {
  DocTextStories stories;
  stories.BeginPage(12240, 15840, 720, 720, 720, 720);
  DocTables t;
  t.BeginTable(0, 0);
  t.BeginRow();
  // With 25 cells the table definition takes 1 + 52 + 500 = 553 bytes, more than a whole 512-byte
  // format page, so the properties cannot stay in the page.
  auto cells = Row(25, 400);
  cells[3].background = MakeColorRef(0xC0, 0xC0, 0xC0);
  for (const auto& c : cells) {
    t.BeginCell();
    t.EndCell(stories, c);
  }
  t.EndRow(stories, 500);
  t.EndTable();
  stories.EndPage(true);
  stories.FinishText();
  Bytes data;
  const DocFormatPages pages = stories.BuildFormatPages(1024, 2048, data);
  ASSERT_FALSE(data.empty());
  bool found = false;
  for (std::size_t p = 0; p < pages.ParaBins().size(); ++p) {
    // The character pages come first and the paragraph pages after them, so the index skips the
    // character ones.
    const std::size_t at = (pages.CharBins().size() + p) * 512;
    const Bytes page(pages.Pages().begin() + static_cast<std::ptrdiff_t>(at),
                     pages.Pages().begin() + static_cast<std::ptrdiff_t>(at + 512));
    // The decoder gets the data stream too, since the page alone does not hold the properties of
    // the wide row.
    for (const auto& run : docdecode::DecodePapxFkp(page, data)) {
      const auto sprms = ParseAll(run.sprms);
      if (const auto def = Find(sprms, sprm::kTDefTable)) {
        found = true;
        // Twenty-five empty cells and the row mark are 26 characters of two bytes, so the row
        // mark's run ends at 1024 + 52 = 1076.
        EXPECT_EQ(run.fcLim, 1024u + 2 * 26);
        EXPECT_EQ(DecodeDefTable(def->bytes).cells.size(), 25u);
        EXPECT_EQ(Get32(Find(sprms, sprm::kTDefTableShd)->bytes, 3 * 10 + 4), MakeColorRef(0xC0, 0xC0, 0xC0));
      }
    }
  }
  // Without this the test would pass when no run held a table definition, as the checks inside the
  // loop would not be reached.
  EXPECT_TRUE(found);
}

}  // namespace
