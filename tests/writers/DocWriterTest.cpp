/*
 * Writes Word binary documents through DocWriter into a per-test temporary directory and checks
 * them from the outside. Most cases close the writer, have a Python helper split the compound file
 * into streams, and then read fixed offsets in "WordDocument", whose header holds offset and
 * length pairs that lead into "1Table". Others check return values and file contents, the summary
 * properties or the page sizes of a PDF made by LibreOffice. Reading is valid only once the writer
 * has been closed or destroyed, since that is when the document is written out.
 */
#include "writers/DocWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestCommand.h"
#include "tests/writers/DocFormatDecoder.h"
#include "writers/DocSprms.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::ConvertWithLibreOffice;
using testsupport::Python;
using testsupport::RunCommandMerged;

// Gives an empty vector when the file can't be opened, so a missing stream shows up as a failed
// size check or as an exception from U16.
Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian reads. at() throws past the end, so a wrong offset fails the test instead of
// reading stray memory. Returning 32 bits keeps the shift by 16 in U32 unsigned.
std::uint32_t U16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

class DocWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's files.
    dir_ = fs::temp_directory_path() / ("docwriter-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a document of the given page sizes (width, height).
  fs::path Write(const std::vector<std::pair<int, int>>& pages, const std::string& name = "t.doc") {
    // An empty page list makes no page calls at all, which is how the document without pages comes
    // about. Otherwise the last page alone passes true to EndPage. The "\x80" in the title is a
    // Windows-1252 byte, and the space after it ends the hex escape.
    fs::path path = dir_ / name;
    DocWriter w;
    EXPECT_TRUE(w.Open(path.string()));
    w.SetTitle("Quarterly \x80 report");
    w.SetSubject("Subject");
    w.SetAuthor("Ann Author");
    w.SetKeywords("alpha beta");
    w.SetCreator("Quarnel 2.2.0.25");
    for (std::size_t i = 0; i < pages.size(); ++i) {
      w.BeginPage(pages[i].first, pages[i].second, 1417, 1417, 720, 1417);
      w.EndPage(i + 1 == pages.size());
    }
    w.Close();
    // Asked after Close, because the outcome of the write isn't known before then.
    EXPECT_TRUE(w.LastWriteSucceeded());
    return path;
  }

  // Streams of the file as olefile (strict) reads them.
  std::map<std::string, Bytes> Streams(const fs::path& file) {
    // Emptied on each call, since a test may extract several documents and streams left from an
    // earlier one must not be mistaken for the new ones.
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    int rc = 0;
    std::string out =
        RunCommandMerged(std::string(Python()) + " " QUARNEL_SOURCE_DIR "/tests/storage/ole_extract.py '" +
                             file.string() + "' '" + (dir_ / "out").string() + "'",
                         &rc);
    EXPECT_EQ(rc, 0) << out;
    std::map<std::string, Bytes> streams;
    std::istringstream lines(out);
    // Each output line serves both as the stream's key and as its file name under "out", so the
    // script has to print exactly the names it saves.
    for (std::string line; std::getline(lines, line);) streams[line] = ReadAll(dir_ / "out" / line);
    return streams;
  }

  fs::path dir_;
};

std::set<std::string> Names(const std::map<std::string, Bytes>& m) {
  std::set<std::string> s;
  for (const auto& [k, v] : m) s.insert(k);
  return s;
}

// The names hold a backslash followed by "x01" or "x05" as plain text, the escaped form in which
// the extraction script prints the control character.
const std::set<std::string> kExpectedStreams = {"\\x01CompObj", "WordDocument", "1Table", "\\x05SummaryInformation",
                                                "\\x05DocumentSummaryInformation"};

TEST_F(DocWriterTest, DocumentWithoutPagesHoldsOneParagraphMark) {
  auto streams = Streams(Write({}));
  ASSERT_EQ(Names(streams), kExpectedStreams);  // "Data" was removed
  const Bytes& wd = streams["WordDocument"];
  // The header fills the first 1024 bytes and the text follows it. One paragraph mark of two bytes
  // therefore gives fcMin 1024 and fcMac 1026.
  ASSERT_GE(wd.size(), 1024u);
  EXPECT_EQ(U16(wd, 0), 0xA5ECu);
  EXPECT_EQ(U16(wd, 2), 193u);
  EXPECT_EQ(U32(wd, 0x18), 0x400u);           // fcMin
  EXPECT_EQ(U32(wd, 0x4C), 1u);               // ccpText
  EXPECT_EQ(U32(wd, 0x1C), 1026u);            // fcMac
  EXPECT_EQ(U16(wd, 1024), 13u);              // the paragraph mark
  EXPECT_EQ(U32(wd, 0x40), wd.size());        // cbMac
  // The header names a table by a 4-byte offset followed by a 4-byte length, hence the "+ 4" for
  // lengths. Without a page there is no section, so this length is 0.
  EXPECT_EQ(U32(wd, 0xCA + 4), 0u);           // PlcfSed empty
  EXPECT_EQ(U32(wd, 0x9A), 0u);
  EXPECT_EQ(U32(wd, 0x9A + 4), 158u);
  EXPECT_EQ(U32(wd, 0x192 + 4), 500u);        // DOP
  EXPECT_GT(U32(wd, 0x102 + 4), 0u);          // paragraph bin table
  EXPECT_GT(U32(wd, 0x112 + 4), 0u);          // font table
}

TEST_F(DocWriterTest, CompObjAndStyleSheetBlocks) {
  auto streams = Streams(Write({{12240, 15840}}));
  const Bytes& compObj = streams["\\x01CompObj"];
  ASSERT_EQ(compObj.size(), 106u);
  // The stated length counts the terminating zero: 23 characters plus 1 is 24. The text thus runs
  // from 32 to 55 and the zero sits at 55. "Word.Document.8" likewise takes 15 bytes from 74.
  EXPECT_EQ(U32(compObj, 28), 24u);
  EXPECT_EQ(std::string(compObj.begin() + 32, compObj.begin() + 55), "Microsoft Word Document");
  EXPECT_EQ(std::string(compObj.begin() + 74, compObj.begin() + 89), "Word.Document.8");
  EXPECT_EQ(U32(compObj, 90), 0x71B239F4u);

  // The style sheet's stated sizes add up: 2 + 18 + (2 + 48) + 9 * 2 + (2 + 60) + 4 * 2.
  const Bytes& table = streams["1Table"];
  EXPECT_EQ(U16(table, 0), 18u);
  EXPECT_EQ(U16(table, 2), 15u);    // cstd
  // Skips the 2-byte size and the 18-byte header it announces. Each style then has a 2-byte size
  // before its body, and an unused style is just a size of 0. The walk therefore goes 20, 70, nine
  // steps of 2 to 88, 150, and four more to 158, the length the file header gives for the style
  // sheet.
  std::size_t at = 20;
  std::vector<std::uint32_t> sizes;
  for (int i = 0; i < 15; ++i) {
    sizes.push_back(U16(table, at));
    at += 2 + sizes.back();
  }
  EXPECT_EQ(at, 158u);
  EXPECT_EQ(sizes[0], 48u);
  EXPECT_EQ(sizes[10], 60u);
  EXPECT_EQ(U16(table, 22 + 6), 48u);  // bchUpe of "Normal" equals its size
  std::u16string name;
  // The body of style 0 starts at 22, after its size word at 20. Its name is stored as 16-bit
  // characters from byte 12 of the body.
  for (std::size_t i = 0; i < 6; ++i) name.push_back(static_cast<char16_t>(U16(table, 22 + 12 + 2 * i)));
  EXPECT_EQ(name, u"Normal");
}

TEST_F(DocWriterTest, PagesBecomeSectionsEndingInBreaksAndAMark) {
  auto streams = Streams(Write({{12240, 15840}, {15840, 12240}, {11906, 16838}}));
  const Bytes& wd = streams["WordDocument"];
  const Bytes& table = streams["1Table"];
  EXPECT_EQ(U32(wd, 0x4C), 3u);
  // Three characters of two bytes: a break (12) for each of the first two pages and a paragraph
  // mark (13) for the last.
  EXPECT_EQ(U32(wd, 0x1C), 1024u + 6);
  EXPECT_EQ(U16(wd, 1024), 12u);
  EXPECT_EQ(U16(wd, 1026), 12u);
  EXPECT_EQ(U16(wd, 1028), 13u);
  std::uint32_t fcSed = U32(wd, 0xCA), lcbSed = U32(wd, 0xCA + 4);
  // A table of n sections holds n + 1 character positions of 4 bytes and then n descriptors of 12.
  // With three pages that is 16 + 36 = 52 bytes. Every page holds a single character, so the
  // positions are simply 0, 1, 2 and 3.
  ASSERT_EQ(lcbSed, 4u * 4 + 3 * 12);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(U32(table, fcSed + 4 * i), i);
  // The second section's properties carry its landscape size.
  std::uint32_t fcSepx = U32(table, fcSed + 16 + 12 + 2);
  std::uint32_t cb = U16(wd, fcSepx);
  std::map<std::uint32_t, std::uint32_t> sprms;
  for (std::size_t p = fcSepx + 2; p < fcSepx + 2 + cb;) {
    std::uint32_t code = U16(wd, p);
    // The top three bits of a property code give the operand size. The value 1 means one byte and
    // the rest are read as two; 0xB01F has 5 there, so two. The walk stays in step only while the
    // section uses one- and two-byte operands.
    std::size_t operandSize = (code >> 13) == 1 ? 1 : 2;
    sprms[code] = operandSize == 1 ? wd[p + 2] : U16(wd, p + 2);
    p += 2 + operandSize;
  }
  EXPECT_EQ(sprms[0xB01F], 15840u);
  EXPECT_EQ(sprms[0xB020], 12240u);
  EXPECT_EQ(sprms[0xB021], 1417u);

  // The associated strings carry title (2), subject (3), keywords (4) and author (6).
  std::uint32_t fcAssoc = U32(wd, 0x19A);
  // 0xFFFF announces 16-bit strings. The count follows, then a word that is skipped, so the first
  // string starts at byte 6. Each one is a length in characters and then the text, without a
  // terminator.
  ASSERT_EQ(U16(table, fcAssoc), 0xFFFFu);
  ASSERT_EQ(U16(table, fcAssoc + 2), 18u);
  std::vector<std::u16string> strings;
  for (std::size_t i = 0, p = fcAssoc + 6; i < 18; ++i) {
    std::uint32_t n = U16(table, p);
    std::u16string s;
    for (std::uint32_t c = 0; c < n; ++c) s.push_back(static_cast<char16_t>(U16(table, p + 2 + 2 * c)));
    strings.push_back(s);
    p += 2 + 2 * n;
  }
  EXPECT_EQ(strings[2], u"Quarterly \u20AC report");  // widened from Windows-1252
  EXPECT_EQ(strings[3], u"Subject");
  EXPECT_EQ(strings[4], u"alpha beta");
  EXPECT_EQ(strings[6], u"Ann Author");
  // Write sets nothing for this slot, yet it must be present with length 0 so that the later
  // strings keep their index.
  EXPECT_EQ(strings[5], u"");
}

TEST_F(DocWriterTest, CancelInMidPageStillEndsWithAParagraphMark) {
  struct Case {
    const char* name;
    // Whether the second page was ended or is still open, the result must be the same: two
    // characters, 12 and 13, in two sections. Neither case passes true to EndPage, so the closing
    // mark has to come from the writer itself.
    bool endLastPage;
  } cases[] = {{"cancel-after-page.doc", true}, {"cancel-in-page.doc", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = dir_ / c.name;
    {
      DocWriter w;
      ASSERT_TRUE(w.Open(path.string()));
      w.BeginPage(12240, 15840, 1417, 1417, 720, 1417);
      w.EndPage(false);
      w.BeginPage(12240, 15840, 1417, 1417, 720, 1417);
      if (c.endLastPage) w.EndPage(false);
      // The destructor writes the file.
    }
    // Reads the file after the inner scope has ended, because the writer's destructor must have
    // run first.
    auto streams = Streams(path);
    const Bytes& wd = streams["WordDocument"];
    EXPECT_EQ(U32(wd, 0x4C), 2u);
    EXPECT_EQ(U16(wd, 1024), 12u);
    EXPECT_EQ(U16(wd, 1026), 13u);
    EXPECT_EQ(U32(wd, 0xCA + 4), 3u * 4 + 2 * 12);  // two sections
  }
}

// Enough runs that the run stores move to their temporary files: the
// formatting pages read from the file give every character its size and
// end a paragraph at every mark.
TEST_F(DocWriterTest, RunsKeptInTemporaryFilesComeBackIntoTheFormattingPages) {
  // Neighbouring runs use different formats, so they can't be joined: the sizes go 18, 20, 22, 18
  // and so on. A paragraph is two words and a mark, 9 characters. In all there are 60000 * 4 +
  // 30000 marks + 1 final mark = 270001 characters.
  constexpr int kRuns = 60000;
  constexpr int kRunsPerParagraph = 2;
  constexpr std::uint32_t kDefaultSize = 24;  // the last page's mark
  const fs::path path = dir_ / "long.doc";
  std::vector<std::uint32_t> sizes;  // per character
  std::vector<std::uint32_t> marks;  // CP after each paragraph mark
  {
    DocWriter w;
    ASSERT_TRUE(w.Open(path.string()));
    MSWordCharFormat formats[3];
    for (int i = 0; i < 3; ++i) {
      std::strcpy(formats[i].faceName, "Arial");
      formats[i].size = 18 + 2 * i;
    }
    MSWordParaFormat para;
    para.right = para.bottom = 1000;
    w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
    for (int i = 0; i < kRuns; ++i) {
      if (i % kRunsPerParagraph == 0) w.BeginParagraph(&para);
      MSWordCharFormat& f = formats[i % 3];
      w.SetCharFormat(&f);
      w.WriteText(u"word");
      sizes.insert(sizes.end(), 4, static_cast<std::uint32_t>(f.size));
      if (i % kRunsPerParagraph == kRunsPerParagraph - 1) {
        w.EndParagraph(false);
        // The mark takes the size of the run before it. The position is noted after adding the
        // mark, so the first paragraph ends at 9.
        sizes.push_back(static_cast<std::uint32_t>(f.size));
        marks.push_back(static_cast<std::uint32_t>(sizes.size()));
      }
    }
    w.EndPage(true);
    // Ending the last page adds one more mark, which has the default size and not that of the last
    // run.
    sizes.push_back(kDefaultSize);
    marks.push_back(static_cast<std::uint32_t>(sizes.size()));
    // Asked while the document is still open. If the stores kept this many runs in memory, the
    // rest of the test could pass without touching the temporary files, so these checks guard its
    // purpose.
    EXPECT_TRUE(w.TextStories().Story(0).CharRuns().Spilled());
    EXPECT_TRUE(w.TextStories().Story(0).ParagraphRuns().Spilled());
    w.Close();
    ASSERT_TRUE(w.LastWriteSucceeded());
  }
  auto streams = Streams(path);
  const Bytes& wd = streams["WordDocument"];
  const Bytes& table = streams["1Table"];
  const std::uint32_t textFc = U32(wd, 0x18);
  ASSERT_EQ(U32(wd, 0x4C), sizes.size());
  // Takes the header position of an offset and length pair and cuts that table out of "1Table" for
  // the decoder.
  auto pages = [&](std::size_t pair) {
    return docdecode::DecodeBinTable(
        Bytes(table.begin() + U32(wd, pair), table.begin() + U32(wd, pair) + U32(wd, pair + 4)));
  };
  // Formatting pages are 512 bytes long and are addressed by number, so page 5 covers bytes 2560
  // to 3071.
  auto page = [&](std::uint32_t pn) { return Bytes(wd.begin() + pn * 512, wd.begin() + pn * 512 + 512); };

  // Starts at 0, a size no run uses, so a character that no run covers shows up as a difference.
  // Runs are given in byte offsets; subtracting the start of the text and halving gives the
  // character index. The at() calls throw for a run past the text or one without a size.
  std::vector<std::uint32_t> found(sizes.size(), 0);
  for (const docdecode::BinEntry& bin : pages(DocWriter::kFibPlcfBteChpx))
    for (const docdecode::Run& run : docdecode::DecodeChpxFkp(page(bin.pn)))
      for (std::uint32_t fc = run.fcFirst; fc < run.fcLim; fc += 2)
        found.at((fc - textFc) / 2) = docdecode::SprmMap(run.sprms).at(sprm::kCHps);
  EXPECT_EQ(found, sizes);

  // A paragraph run ends just after its mark, so the run ends must equal the noted positions in
  // number and in order.
  std::vector<std::uint32_t> ends;
  for (const docdecode::BinEntry& bin : pages(DocWriter::kFibPlcfBtePapx))
    for (const docdecode::Run& run : docdecode::DecodePapxFkp(page(bin.pn), {}))
      ends.push_back((run.fcLim - textFc) / 2);
  EXPECT_EQ(ends, marks);
}

TEST_F(DocWriterTest, SecondCloseOnlyResets) {
  fs::path path = dir_ / "twice.doc";
  DocWriter w;
  ASSERT_TRUE(w.Open(path.string()));
  w.BeginPage(12240, 15840, 1417, 1417, 720, 1417);
  w.EndPage(true);
  w.Close();
  Bytes first = ReadAll(path);
  EXPECT_FALSE(w.IsOpen());
  w.Close();
  // The whole file is compared, so a second Close that wrote anything different or emptied the
  // file would be noticed.
  EXPECT_EQ(ReadAll(path), first);
}

TEST_F(DocWriterTest, OpenFailsWhereNoFileCanBeCreated) {
  DocWriter w;
  // The parent directory doesn't exist. Open must report that and not create the directory, and
  // Close after a failed Open must leave the disk untouched as well.
  EXPECT_FALSE(w.Open((dir_ / "missing" / "x.doc").string()));
  EXPECT_FALSE(w.IsOpen());
  w.Close();
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(DocWriterTest, BeginParagraphRefusesBadDirectionAndOffPageBoxes) {
  DocWriter w;
  ASSERT_TRUE(w.Open((dir_ / "p.doc").string()));
  w.BeginPage(12240, 15840, 1417, 1417, 720, 1417);
  // Directions 3 and -1 are refused on a box that is otherwise accepted. The other refused boxes
  // lie wholly left of, above, right of or below the 12240 x 15840 page. A box that only sticks
  // out is accepted: -100 to 500 still overlaps the page, as does one that starts at 12000, 15800.
  struct Case {
    int left, top, right, bottom, direction;
    bool expected;
  } cases[] = {
      {100, 100, 2000, 400, 0, true},   {100, 100, 2000, 400, 3, false},  {100, 100, 2000, 400, -1, false},
      {-500, 100, -10, 400, 0, false},  {100, -500, 2000, -10, 1, false}, {13000, 100, 14000, 400, 0, false},
      {100, 16000, 2000, 16400, 2, false}, {-100, 100, 500, 400, 0, true}, {12000, 15800, 13000, 16000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom << " d" << c.direction);
    MSWordParaFormat f;
    f.left = c.left;
    f.top = c.top;
    f.right = c.right;
    f.bottom = c.bottom;
    f.direction = c.direction;
    EXPECT_EQ(w.BeginParagraph(&f), c.expected);
  }
}

TEST_F(DocWriterTest, SummaryInformationReadsBack) {
  fs::path path = Write({{12240, 15840}, {12240, 15840}});
  // The script is passed to the shell in single quotes, so it must not contain any itself.
  std::string script =
      "import olefile,sys\n"
      "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
      "m=o.get_metadata()\n"
      "print(m.title,m.subject,m.author,m.keywords,m.num_pages,m.creating_application,m.revision_number,"
      "m.create_time==m.last_saved_time,m.create_time.year>=2020,m.codepage,m.company)\n";
  int rc = 0;
  std::string out = RunCommandMerged(std::string(Python()) + " -c '" + script + "' " + path.string(), &rc);
  ASSERT_EQ(rc, 0) << out;
  // The title comes back as bytes with 0x80 unconverted, to be read with the stated code page
  // 1252. The 2 is the number of pages written.
  EXPECT_EQ(out,
            "b'Quarterly \\x80 report' b'Subject' b'Ann Author' b'alpha beta' 2 b'Quarnel 2.2.0.25' b'1' True True "
            "1252 b''\n");
}

// LibreOffice is the judge of whether the file is a Word document: it must
// open it with the pages in their own sizes and orientations.
TEST_F(DocWriterTest, LibreOfficeOpensPagesInTheirSizes) {
  QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
  fs::path doc = Write({{12240, 15840}, {15840, 12240}, {11906, 16838}});
  int rc = 0;
  std::string out = ConvertWithLibreOffice(dir_, doc, "pdf", dir_ / "pdf", &rc);
  ASSERT_EQ(rc, 0) << out;
  // The PDF is called "t.pdf" because Write names its file "t.doc" by default. The page range
  // makes pdfinfo list a size for each page.
  out = RunCommandMerged("pdfinfo -f 1 -l 3 '" + (dir_ / "pdf" / "t.pdf").string() + "'", &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Pages:           3"), std::string::npos) << out;
  // Twips divided by 20 are points: 12240 x 15840 becomes 612 x 792, and 11906 becomes 595.3. Only
  // the width of the third page is compared.
  EXPECT_NE(out.find("Page    1 size:  612 x 792"), std::string::npos) << out;
  EXPECT_NE(out.find("Page    2 size:  792 x 612"), std::string::npos) << out;
  EXPECT_NE(out.find("Page    3 size:  595.3"), std::string::npos) << out;
}

}  // namespace
