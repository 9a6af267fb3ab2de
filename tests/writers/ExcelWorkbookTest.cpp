// A workbook written through ExcelWriter: the compound file passes
// olefile's strict mode, its "Workbook" stream decodes with the small BIFF8
// reader below, and LibreOffice reads the cell texts back in place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "writers/ExcelWriter.h"
#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ConvertWithLibreOffice;
using testsupport::RunCommandMerged;

// Returns an empty vector if the file is missing. The workbook then has no records, and the tests
// report that through their own checks.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint16_t U16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint16_t>(d.at(at) | d.at(at + 1) << 8);
}
// The upper half is widened before the shift; as a plain int, a value of 0x8000 or more would be
// shifted into the sign bit.
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return U16(d, at) | static_cast<std::uint32_t>(U16(d, at + 2)) << 16;
}

// The position is that of the record's 4-byte header within the stream, the same measure the sheet
// list uses to point at its sheets.
struct Record {
  std::uint16_t type;
  std::size_t position;
  std::vector<std::uint8_t> data;
};

// A small BIFF8 reader: the record list, the shared strings and the cells.
struct Workbook {
  std::vector<Record> records;
  std::vector<std::u16string> strings;
  std::vector<std::size_t> sstPieceFirstBytes;  // first byte of each SST CONTINUE
  // sheet -> (row, column) -> text
  std::vector<std::map<std::pair<int, int>, std::u16string>> cells;

  explicit Workbook(const std::vector<std::uint8_t>& s) {
    // A record is a 2-byte type, a 2-byte length and then the data. The loop needs a whole header
    // to go on. Data that runs past the end of the stream is cut there, and stepping by the stated
    // length still ends the loop.
    for (std::size_t at = 0; at + 4 <= s.size();) {
      Record r{U16(s, at), at, {}};
      const std::size_t n = U16(s, at + 2);
      r.data.assign(s.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), at + 4 + n)));
      records.push_back(std::move(r));
      at += 4 + n;
    }
    // Must come before the cells are gathered, since a cell holds only an index into the shared
    // strings.
    DecodeSst();
    int sheet = -1;
    for (const Record& r : records) {
      // 0x0809 begins a substream, and the word at 2 tells its kind: 0x0010 is a worksheet, 0x0005
      // the workbook globals. Only worksheets advance the sheet number.
      if (r.type == 0x0809 && U16(r.data, 2) == 0x0010) {
        ++sheet;
        cells.emplace_back();
      }
      // A text cell stores row, column, format index and string index at bytes 0, 2, 4 and 6. An
      // index beyond the table throws here and so fails the suite's setup.
      if (r.type == 0x00FD && sheet >= 0)
        cells[static_cast<std::size_t>(sheet)][{U16(r.data, 0), U16(r.data, 2)}] = strings.at(U32(r.data, 6));
    }
  }

  // Joins the string table from its first record and the CONTINUE records after it. Where a piece
  // ends matters: a break between characters puts a new flags byte at the start of the next piece,
  // while a break elsewhere does not. That is why there are two ways to move on. A workbook
  // without a string table leaves the list empty.
  void DecodeSst() {
    std::size_t i = 0;
    while (i < records.size() && records[i].type != 0x00FC) ++i;
    if (i == records.size()) return;
    // Skips two 4-byte counts. The first is the number of uses in cells and the second the number
    // of distinct strings, which is how many are decoded.
    std::size_t piece = i, at = 8;
    const std::uint32_t count = U32(records[i].data, 4);
    // Used only for a break inside a string's characters. It keeps the first byte, so that a test
    // can check the flags with which the text goes on.
    auto next = [&] {
      ++piece;
      at = 0;
      sstPieceFirstBytes.push_back(records.at(piece).data.at(0));
    };
    // For the fields around the text: it moves to the next piece without expecting a flags byte
    // there.
    auto byte = [&]() -> std::uint8_t {
      if (at >= records[piece].data.size()) {
        ++piece;
        at = 0;
      }
      return records.at(piece).data.at(at++);
    };
    for (std::uint32_t k = 0; k < count; ++k) {
      if (at >= records[piece].data.size()) {
        ++piece;
        at = 0;
      }
      const std::uint16_t cch = static_cast<std::uint16_t>(byte() | byte() << 8);
      std::uint8_t flags = byte();
      std::uint16_t runs = 0;
      if (flags & 0x08) runs = static_cast<std::uint16_t>(byte() | byte() << 8);
      std::u16string text;
      // The length counts characters, not bytes. The end of the piece is tested before each
      // character, and a character is then read whole from one piece, so a 16-bit character must
      // not be split across two.
      while (text.size() < cch) {
        if (at >= records[piece].data.size()) {
          next();
          flags = records[piece].data[at++];  // the continued string's flags
        }
        // Bit 0x01 selects two bytes per character. Otherwise one byte is stored and the high byte
        // is zero. The width may change at a break, since the flags are read anew there.
        if (flags & 0x01) {
          const std::uint8_t lo = records[piece].data.at(at++);
          const std::uint8_t hi = records[piece].data.at(at++);
          text += static_cast<char16_t>(lo | hi << 8);
        } else {
          text += static_cast<char16_t>(records[piece].data.at(at++));
        }
      }
      // Formatting runs follow the text at 4 bytes each. They are skipped so that the next string
      // starts at the right byte.
      for (std::uint16_t r = 0; r < 4 * runs; ++r) byte();
      strings.push_back(text);
    }
  }

  // The pointers lead into this workbook's own record list, so they hold only while it exists and
  // the list is unchanged.
  std::vector<const Record*> OfType(std::uint16_t type) const {
    std::vector<const Record*> out;
    for (const Record& r : records)
      if (r.type == type) out.push_back(&r);
    return out;
  }
  // The records of the n-th worksheet substream.
  std::vector<const Record*> Sheet(int n) const {
    std::vector<const Record*> out;
    int sheet = -1;
    bool in = false;
    for (const Record& r : records) {
      // The counter is increased only for worksheet substreams, so n starts at 0 and the globals
      // don't count. The closing 0x000A record is still included, and an n beyond the last sheet
      // gives an empty list.
      if (r.type == 0x0809) {
        in = U16(r.data, 2) == 0x0010 && ++sheet == n;
      }
      if (in) out.push_back(&r);
      if (in && r.type == 0x000A) in = false;
    }
    return out;
  }
};

// The size is in half points, so 24 stands for 12 pt. At most one byte less than the array is
// copied, which leaves its last byte alone.
MSWordCharFormat Format(const char* face, int halfPoints) {
  MSWordCharFormat f;
  std::strncpy(f.faceName, face, sizeof f.faceName - 1);
  f.size = halfPoints;
  return f;
}

constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
    0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// U+0416 doesn't fit in one byte, so the text must be stored in 16 bits. Its 10000 bytes exceed
// the 8224 a record may hold, which forces at least one CONTINUE record.
const std::u16string kLongText(5000, u'\u0416');

// One workbook is written, extracted and converted for the whole suite, and the tests only read
// the shared results. A change to a sheet in WriteWorkbook therefore affects the expectations of
// several tests at once.
class ExcelWorkbook : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("xls-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path xls = dir_ / "book.xls";
    WriteWorkbook(xls);
    const fs::path stream = dir_ / "workbook.bin";
    // The script opens the file so that olefile raises on incorrect structures, lists the streams
    // and saves "Workbook" for the reader. "OK" is printed last, so it appears only if all of that
    // worked.
    oleLog_ = RunCommandMerged(
        "/usr/bin/python3 -c \"import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
        "print('streams', sorted('/'.join(e) for e in o.listdir()))\n"
        "open(sys.argv[2],'wb').write(o.openstream('Workbook').read())\n"
        "print('OK')\" '" +
        xls.string() + "' '" + stream.string() + "'");
    book_ = new Workbook(ReadBytes(stream));
    // The conversion is made only where LibreOffice is installed. Otherwise the CSV text stays
    // empty, and the tests that read the records directly can still run.
    if (access("/usr/bin/soffice", X_OK) == 0) {
      csvLog_ = ConvertWithLibreOffice(dir_, xls, "csv", dir_);
      std::ifstream in(dir_ / "book.csv");
      std::stringstream s;
      s << in.rdbuf();
      csv_ = s.str();
    }
  }
  static void TearDownTestSuite() {
    delete book_;
    book_ = nullptr;
    // Setting KEEP in the environment leaves the workbook and the extracted files in place for
    // inspection. The test for an empty path covers a setup that never chose a directory.
    if (!dir_.empty() && !std::getenv("KEEP")) fs::remove_all(dir_);
  }

  static void Paragraph(ExcelWriter& w, int left, const char16_t* text, MSWordCharFormat* f) {
    MSWordParaFormat p;
    p.left = left;
    p.right = left + 1000;
    p.lineSpacing = 280;
    w.BeginParagraph(&p);
    w.SetCharFormat(f);
    w.WriteText(text);
    w.EndParagraph(false);
  }

  // ASSERT_TRUE leaves only this function, not the setup that called it. If Open fails, the setup
  // goes on and the tests fail on the missing data.
  static void WriteWorkbook(const fs::path& path) {
    ExcelWriter w;
    ASSERT_TRUE(w.Open(path.string()));
    w.SetTitle("Book title");
    w.SetCreator("Quarnel");
    MSWordCharFormat arial = Format("Arial", 24);
    MSWordCharFormat bold = Format("Times New Roman", 20);
    bold.bold = 1;

    // Sheet 1: paragraphs, a 2 x 2 table with a merged cell, three drawings.
    w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
    Paragraph(w, 1440, u"Hello", &arial);
    // Starts 2040 twips right of the margin, 10 more than two steps of 1015, so the text is
    // expected in column 2 and not on its edge.
    Paragraph(w, 1440 + 2 * 1015 + 10, u"World", &bold);
    w.BeginTable(1440, 1440 + 600);
    for (int r = 0; r < 2; ++r) {
      w.BeginTableRow();
      for (int c = 0; c < 2; ++c) {
        w.BeginTableCell();
        MSWordParaFormat p;
        p.alignment = 1;
        w.BeginParagraph(&p);
        w.SetCharFormat(&arial);
        // The text names its own place, such as "T10" for row 1 and column 0, so a misplaced cell
        // shows which one it is.
        const std::u16string text = u"T" + std::u16string(1, char16_t(u'0' + r)) + std::u16string(1, char16_t(u'0' + c));
        w.WriteText(text.c_str());
        w.EndParagraph(false);
        MSWordTableCell cell;
        cell.left = c * 2000;
        cell.right = (c + 1) * 2000;
        cell.hasTop = cell.hasBottom = 1;
        cell.topWidth = cell.bottomWidth = 20;
        // The cell at the top right spans both rows. The cell beneath it is still written, and its
        // text "T11" is expected to stay in the records although the merge covers it.
        if (r == 0 && c == 1) cell.rowSpan = 2;
        w.EndTableCell(&cell);
      }
      w.EndTableRow(400, r == 1);
    }
    w.EndTable();
    w.BeginPath();
    w.MoveTo(2000, 6000);
    w.LineTo(5000, 6000);
    w.LineTo(5000, 7000);
    w.ClosePath();
    w.EndPath(false, nullptr);
    MSWordPicture pic;
    pic.left = 6000;
    pic.top = 6000;
    pic.right = 7000;
    pic.bottom = 7000;
    pic.pixelWidth = pic.pixelHeight = 1;
    pic.kind = 2;
    pic.data = kPng;
    pic.size = sizeof kPng;
    w.DrawPicture(&pic, nullptr);
    MSWordTextBox box;
    box.shapeLeft = box.textLeft = 2000;
    box.shapeTop = box.textTop = 8000;
    box.shapeRight = box.textRight = 6000;
    box.shapeBottom = box.textBottom = 9000;
    box.lineOn = 1;
    box.lineWidth = 20;
    w.BeginTextBox(&box);
    MSWordParaFormat bp;
    bp.left = 2000;
    w.BeginParagraph(&bp);
    w.SetCharFormat(&arial);
    w.WriteText(u"Boxed");
    w.EndParagraph(false);
    w.EndTextBox();
    // An empty text box (as around a table) still writes well-formed records.
    w.BeginTextBox(&box);
    w.EndTextBox();
    w.EndPage(false);

    // Sheet 2: a page of no paper size and no text.
    w.BeginPage(60000, 60000, 0, 0, 0, 0);
    w.EndPage(false);

    // Sheet 3: a long 16-bit string and 2000 merged ranges.
    w.BeginPage(11906, 16838, 1000, 1000, 1000, 1000);
    Paragraph(w, 1000, kLongText.c_str(), &arial);
    w.BeginTable(1000, 2000);
    // Produces more merged ranges than one record can hold: 2000 * 8 + 2 = 16002 bytes against a
    // limit of 8224.
    for (int r = 0; r < 2000; ++r) {
      w.BeginTableRow();
      w.BeginTableCell();
      MSWordTableCell cell;
      cell.right = 1000;
      cell.colSpan = 2;
      w.EndTableCell(&cell);
      w.EndTableRow(300, r == 1999);
    }
    w.EndTable();
    w.EndPage(true);
    w.Close();
  }

  static inline fs::path dir_;
  static inline std::string oleLog_, csvLog_, csv_;
  static inline Workbook* book_ = nullptr;
};

TEST_F(ExcelWorkbook, CompoundFilePassesStrictMode) {
  EXPECT_NE(oleLog_.find("OK"), std::string::npos) << oleLog_;
  EXPECT_NE(oleLog_.find("'Workbook'"), std::string::npos) << oleLog_;
  // Python prints the control character in the name as the text "\x05", hence the doubled
  // backslash.
  EXPECT_NE(oleLog_.find("\\x05SummaryInformation"), std::string::npos) << oleLog_;
  EXPECT_NE(oleLog_.find("\\x05DocumentSummaryInformation"), std::string::npos) << oleLog_;
}

TEST_F(ExcelWorkbook, SubstreamsAndSheetPositions) {
  const Workbook& b = *book_;
  ASSERT_FALSE(b.records.empty());
  EXPECT_EQ(b.records.front().type, 0x0809);
  EXPECT_EQ(U16(b.records.front().data, 2), 0x0005);
  // Also means that nothing follows the end of the last sheet, as trailing padding would be read
  // as further records.
  EXPECT_EQ(b.records.back().type, 0x000A);
  const auto sheets = b.OfType(0x0085);
  ASSERT_EQ(sheets.size(), 3u);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i);
    // A sheet entry holds the stream position of its first record, then four bytes of other
    // fields, then the name from byte 8. The position must hit the start of a worksheet substream
    // exactly, so a wrong length in an earlier record would break it.
    const std::uint32_t bof = U32(sheets[i]->data, 0);
    const std::string name(sheets[i]->data.begin() + 8, sheets[i]->data.end());
    EXPECT_EQ(name, "Sheet" + std::to_string(i + 1));
    auto it = std::find_if(b.records.begin(), b.records.end(), [&](const Record& r) { return r.position == bof; });
    ASSERT_NE(it, b.records.end());
    EXPECT_EQ(it->type, 0x0809);
    EXPECT_EQ(U16(it->data, 2), 0x0010);
  }
  // Every record fits the BIFF8 limit.
  for (const Record& r : b.records) EXPECT_LE(r.data.size(), 8224u);
}

TEST_F(ExcelWorkbook, FontsXFsAndSharedStrings) {
  const Workbook& b = *book_;
  const auto fonts = b.OfType(0x0031);
  // Arial is used for many paragraphs but must be stored once; a writer that added a font for each
  // use would give more than six.
  ASSERT_EQ(fonts.size(), 6u);  // 4 defaults, Arial 12 pt, Times New Roman bold
  EXPECT_EQ(std::string(fonts[4]->data.begin() + 16, fonts[4]->data.end()), "Arial");
  // In a font record the word at 6 is the weight, 700 for bold, byte 11 is the family, with 2 for
  // sans serif, and the name starts at 16.
  EXPECT_EQ(fonts[4]->data[11], 2);
  EXPECT_EQ(U16(fonts[5]->data, 6), 700);
  EXPECT_GE(b.OfType(0x00E0).size(), 17u);
  EXPECT_EQ(b.OfType(0x041E).size(), 8u);

  ASSERT_FALSE(b.strings.empty());
  EXPECT_NE(std::find(b.strings.begin(), b.strings.end(), kLongText), b.strings.end());
  // The long string continues in CONTINUE records that start with its
  // 16-bit flag.
  ASSERT_FALSE(b.sstPieceFirstBytes.empty());
  for (std::uint8_t first : b.sstPieceFirstBytes) EXPECT_EQ(first, 0x01);
}

TEST_F(ExcelWorkbook, CellsInTheirRowsAndColumns) {
  const Workbook& b = *book_;
  ASSERT_EQ(b.cells.size(), 3u);
  const auto& s = b.cells[0];
  // Gives a text that no cell holds when the cell is missing, so the comparison fails with a
  // readable value.
  auto at = [&](int r, int c) {
    auto it = s.find({r, c});
    return it == s.end() ? u"<none>" : it->second;
  };
  EXPECT_EQ(at(0, 0), u"Hello");
  // Leading spaces are dropped first, so the check covers the column and the word but not any
  // indent before it.
  EXPECT_EQ(at(1, 2).substr(at(1, 2).find_first_not_of(u' ')), u"World");
  // The table starts at row 2 (600 twips below the margin), column 0.
  EXPECT_EQ(at(2, 0), u"T00");
  EXPECT_EQ(at(2, 1), u"T01");
  EXPECT_EQ(at(3, 0), u"T10");
  EXPECT_EQ(at(3, 1), u"T11");
  // The page without text still yields one cell, a single space at the top left.
  EXPECT_EQ(b.cells[1].at({0, 0}), u" ");
}

TEST_F(ExcelWorkbook, ColumnsPageSetupAndMergedRanges) {
  const Workbook& b = *book_;
  for (int sheet = 0; sheet < 3; ++sheet) {
    SCOPED_TRACE(sheet);
    int colinfo = 0;
    std::vector<const Record*> merged, setup;
    for (const Record* r : b.Sheet(sheet)) {
      if (r->type == 0x007D) ++colinfo;
      if (r->type == 0x00E5) merged.push_back(r);
      if (r->type == 0x00A1) setup.push_back(r);
    }
    // One record for each of the 256 columns a BIFF8 sheet can have, on the empty sheet as well.
    EXPECT_EQ(colinfo, 256);
    ASSERT_EQ(setup.size(), 1u);
    if (sheet == 0) {
      EXPECT_EQ(U16(setup[0]->data, 0), 1);  // Letter
      // Bit 0x0002 stands for portrait. The sheet without a known paper size also has 0x0004,
      // which marks the paper settings as not valid.
      EXPECT_EQ(U16(setup[0]->data, 10), 0x0002);
      ASSERT_EQ(merged.size(), 1u);
      // The record is a count followed by first row, last row, first column and last column for
      // each range.
      EXPECT_EQ(U16(merged[0]->data, 0), 1);
      EXPECT_EQ(U16(merged[0]->data, 2), 2);  // rows 2..3, column 1
      EXPECT_EQ(U16(merged[0]->data, 4), 3);
      EXPECT_EQ(U16(merged[0]->data, 6), 1);
      EXPECT_EQ(U16(merged[0]->data, 8), 1);
    }
    if (sheet == 1) {
      EXPECT_EQ(U16(setup[0]->data, 0), 0);
      EXPECT_EQ(U16(setup[0]->data, 2), 0);
      EXPECT_EQ(U16(setup[0]->data, 10), 0x0006);
      for (const Record* r : b.Sheet(sheet))
        if (r->type == 0x007D) {
          // Widths are in 1/256 of a character, so 2340 is about 9.14 characters.
          EXPECT_EQ(U16(r->data, 4), 2340);
        }
    }
    if (sheet == 2) {
      ASSERT_EQ(merged.size(), 1u);
      // The 2000 merges give a single record of 1026 ranges. It takes 2 + 1026 * 8 = 8210 bytes
      // and so stays within 8224; the remaining ranges are not written to another record.
      EXPECT_EQ(U16(merged[0]->data, 0), 1026);
    }
  }
}

TEST_F(ExcelWorkbook, DrawingRecords) {
  const Workbook& b = *book_;
  EXPECT_EQ(b.OfType(0x00EB).size(), 1u) << "one drawing group";
  std::vector<std::uint16_t> objects;
  std::vector<std::uint16_t> txoLengths;
  std::size_t drawingBytes = 0;
  for (const Record* r : b.Sheet(0)) {
    if (r->type == 0x005D) objects.push_back(U16(r->data, 4));
    if (r->type == 0x01B6) txoLengths.push_back(U16(r->data, 10));
    if (r->type == 0x00EC) drawingBytes += r->data.size();
  }
  // The object types follow the order of drawing: the path (0x001E), the picture (0x0008) and the
  // two text boxes (0x0006). The text lengths are 5 for "Boxed" and 0 for the empty box.
  EXPECT_EQ(objects, (std::vector<std::uint16_t>{0x001E, 0x0008, 0x0006, 0x0006}));
  EXPECT_EQ(txoLengths, (std::vector<std::uint16_t>{5, 0}));
  // The MSODRAWING records hold exactly the sheet's drawing container.
  const Record* first = nullptr;
  for (const Record* r : b.Sheet(0))
    if (r->type == 0x00EC) {
      first = r;
      break;
    }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(U16(first->data, 2), 0xF002);
  // The container is spread over several records with object and text records in between. Its
  // stated length leaves out its own 8-byte header, so that length plus 8 must equal the sum of
  // the pieces.
  EXPECT_EQ(U32(first->data, 4) + 8, drawingBytes);
}

TEST_F(ExcelWorkbook, LibreOfficeReadsTheCells) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
  ASSERT_FALSE(csv_.empty()) << csvLog_;
  std::vector<std::vector<std::string>> grid;
  std::stringstream lines(csv_);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> row;
    std::stringstream fields(line);
    // Splits at each comma and knows no quoting, which is enough as long as the texts on the first
    // sheet contain neither commas nor quotes.
    for (std::string f; std::getline(fields, f, ',');) row.push_back(f);
    grid.push_back(row);
  }
  auto at = [&](std::size_t r, std::size_t c) -> std::string {
    return r < grid.size() && c < grid[r].size() ? grid[r][c] : "<none>";
  };
  EXPECT_EQ(at(0, 0), "Hello") << csv_;
  // Looks for the word within the field, since spaces may come before it. The cell under the
  // merged one is not looked up here.
  EXPECT_NE(at(1, 2).find("World"), std::string::npos) << csv_;
  EXPECT_EQ(at(2, 0), "T00") << csv_;
  EXPECT_EQ(at(2, 1), "T01");
  EXPECT_EQ(at(3, 0), "T10");
}

}  // namespace
