/*
 * Runs PDFDocument::Convert over small PDFs built in memory and checks what reaches the writer,
 * the progress callback and the output folder. A recording writer takes the place of the real one
 * in most tests: it logs the main calls, keeps the page sizes and margins, and leaves a short text
 * that tells how many pages were ended. The fixture puts input and output into one temporary
 * folder, so a leftover temporary file shows up in its listing. Cancelling keeps the finished
 * pages, whereas a failure must leave an earlier output untouched. The last test needs no PDF and
 * checks the decision on scanned documents from counters alone.
 */
#include "pdfreader/PDFDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pdfl/Session.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

namespace fs = std::filesystem;

// Records the calls Convert makes. Like the real writers it creates its
// file at Open and writes it at Close ("pages=N"); it can be told to fail.
class RecordingWriter : public MSWordWriter {
 public:
  // Size and margins as BeginPage gets them, in twentieths of a point: a letter page, 612 points
  // wide, arrives as 12240.
  struct Page {
    int width, height, left, top, right, bottom;
  };

  bool failOpen = false;
  // Compared with the number of pages begun so far, which is at least 1 at that point, so -1 never
  // throws.
  int throwAtBeginPage = -1;  // 1-based BeginPage call that throws
  bool writeNothing = false;  // Close leaves the file empty, as a failed write does

  std::vector<std::string> calls;
  std::vector<Page> pages;
  std::string openedPath, title, subject, author, keywords, creator;

  // A refused Open is logged but creates no file and leaves open_ false, so a later Close has
  // nothing to write.
  bool Open(const std::string& path) override {
    calls.push_back("Open");
    if (failOpen) return false;
    openedPath = path;
    // The unnamed stream creates or empties the file and closes it again at the end of the
    // statement.
    std::ofstream(path, std::ios::trunc);
    open_ = true;
    return true;
  }
  void Close() override {
    calls.push_back("Close");
    // Closing twice, or after a failed Open, is logged but does not touch the file.
    if (!open_) return;
    open_ = false;
    // Counts pages that were ended, not begun: when page 3 throws in BeginPage, the text is
    // "pages=2".
    if (!writeNothing) std::ofstream(openedPath, std::ios::trunc) << "pages=" << ended_;
  }
  // The setters copy the text into strings, so it can be checked after the caller's buffer is
  // gone. The pointer must not be null.
  void SetCreator(const char* t) override { calls.push_back("SetCreator"), creator = t; }
  void SetKeywords(const char* t) override { calls.push_back("SetKeywords"), keywords = t; }
  void SetAuthor(const char* t) override { calls.push_back("SetAuthor"), author = t; }
  void SetSubject(const char* t) override { calls.push_back("SetSubject"), subject = t; }
  void SetTitle(const char* t) override { calls.push_back("SetTitle"), title = t; }
  // Answers false even after a good run, so a test can tell this answer apart from the result of
  // Convert.
  bool IsOutputComplete() override {
    calls.push_back("IsOutputComplete");
    return false;
  }
  void BeginPage(int w, int h, int l, int t, int r, int b) override {
    calls.push_back("BeginPage");
    pages.push_back({w, h, l, t, r, b});
    // The call and the page are recorded before the throw, so the failing page still counts in
    // pages.
    if (static_cast<int>(pages.size()) == throwAtBeginPage) throw std::runtime_error("disk full");
  }
  void EndPage(bool last) override {
    calls.push_back(last ? "EndPage(last)" : "EndPage");
    ++ended_;
  }
  // Drawing, text and table calls are accepted but not logged, so the expected call lists cover
  // only the document and page frame.
  void BeginPath() override {}
  void EndPath(bool, const char*) override {}
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void CurveTo(int, int, int, int, int, int) override {}
  void ClosePath() override {}
  void SetCharFormat(MSWordCharFormat*) override {}
  bool BeginParagraph(const MSWordParaFormat*) override { return true; }
  int WriteText(const char16_t*) override { return 0; }
  void EndParagraph(bool) override {}
  int BeginTextBox(const MSWordTextBox*) override { return -1; }
  void EndTextBox() override {}
  void DrawPicture(MSWordPicture*, const char*) override {}
  void DrawWordArt(int, int, int, int, const MSWordCharFormat*, int, int, const char16_t*, const char*) override {}
  void SetLineStyle(int, int, int, int, int, bool, COLORREF, int) override {}
  void SetFillStyle(bool, COLORREF, int, int, int, int, const unsigned char*, int) override {}
  void BeginTable(int, int) override {}
  void EndTable() override {}
  void BeginTableRow() override {}
  void EndTableRow(int, bool) override {}
  void BeginTableCell() override {}
  void EndTableCell(const MSWordTableCell*) override {}
  void SetCellPadding(int, int, int, int) override {}
  void BeginFlowArea(int, int, int, int) override {}
  void EndFlowArea() override {}

 private:
  bool open_ = false;
  int ended_ = 0;
};

struct Progress {
  std::vector<std::pair<int, int>> reports;
  // A done count is never negative, so the default of -1 never cancels.
  int cancelAfter = -1;  // answer false once this many pages are done
};

// The user pointer must be a Progress. The report is stored before the answer is given, so the one
// that cancels is the last in the list.
bool RecordProgress(void* user, int32_t done, int32_t total, int32_t) {
  auto* p = static_cast<Progress*>(user);
  p->reports.emplace_back(done, total);
  return done != p->cancelAfter;
}

// A PDF of `pages` empty letter pages with an information dictionary.
std::string PdfOfPages(int pages) {
  // Object n of the PDF is bodies[n - 1]. The page tree keeps an empty place as object 2 until the
  // numbers of its pages are known.
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The first page is object 3, so two pages give "3 0 R 4 0 R ".
    kids += std::to_string(i + 3) + " 0 R ";
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  bodies.push_back("<< /Title (Annual Report) /Author (Ann) /Keywords (k1 k2) >>");
  // The information dictionary was added last, so its object number equals the size of the list: 5
  // for two pages.
  return pdftest::BuildPdf(bodies, "/Info " + std::to_string(bodies.size()) + " 0 R");
}

class PDFDocumentConvertTest : public ::testing::Test {
 protected:
  // Opens a PDF of the given page count; false when it cannot be opened.
  bool OpenPdf(int pages) {
    fs::path pdf = tmp_ / ("in" + std::to_string(pages) + ".pdf");
    pdftest::WriteFile(pdf, PdfOfPages(pages));
    // Set before Open and kept for the later Convert. Both pointers refer to this fixture, so a
    // test can still change cancelAfter after opening.
    doc_.progressCallback = RecordProgress;
    doc_.progressUser = &progress_;
    return doc_.Open(pdf.string());
  }
  // Files of the output folder other than the input PDFs.
  std::vector<std::string> OutputFolderFiles() {
    std::vector<std::string> names;
    // Looks at the extension only, so a temporary file of any other kind is listed along with the
    // output.
    for (const auto& e : fs::directory_iterator(tmp_.path()))
      if (e.path().extension() != ".pdf") names.push_back(e.path().filename().string());
    return names;
  }

  // Members are built in this order and destroyed in reverse: session_ spans the life of doc_, and
  // output_ needs tmp_ to exist already.
  pdfl::Session session_;
  pdftest::TempFolder tmp_;
  PDFDocument doc_;
  RecordingWriter writer_;
  Progress progress_;
  std::string output_ = (tmp_ / "out.doc").string();
};

TEST_F(PDFDocumentConvertTest, WritesEveryPageAndTheProperties) {
  ASSERT_TRUE(OpenPdf(3));
  EXPECT_TRUE(doc_.Convert(output_, writer_));
  // Comparing the whole list checks the order as well as the calls. SetSubject is absent because
  // the information dictionary has no subject, and Close must come after IsOutputComplete.
  EXPECT_EQ(writer_.calls,
            (std::vector<std::string>{"Open", "SetTitle", "SetAuthor", "SetKeywords", "SetCreator", "BeginPage",
                                      "EndPage", "BeginPage", "EndPage", "BeginPage", "EndPage(last)",
                                      "IsOutputComplete", "Close"}));
  EXPECT_EQ(writer_.title, "Annual Report");
  EXPECT_EQ(writer_.creator, "Quarnel 2.2.0.25");
  // Takes over the writer's answer, while Convert itself still returned true.
  EXPECT_FALSE(doc_.outputComplete);
  // One report comes before the first page and one after each page, so three pages give four
  // reports.
  EXPECT_EQ(progress_.reports, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  ASSERT_EQ(writer_.pages.size(), 3u);
  for (const auto& p : writer_.pages) {
    EXPECT_EQ(p.width, 12240);
    EXPECT_EQ(p.height, 15840);
  }
  // The writer wrote a temporary file beside the output, now moved into place.
  EXPECT_NE(writer_.openedPath, output_);
  // With both files in one folder, moving the result into place stays within one file system.
  EXPECT_EQ(fs::path(writer_.openedPath).parent_path(), fs::path(output_).parent_path());
  EXPECT_EQ(pdftest::ReadFile(output_), "pages=3");
  EXPECT_EQ(OutputFolderFiles(), std::vector<std::string>{"out.doc"});
}

// The left margin of 1417 is about 2.5 cm in twentieths of a point. Type 6 doubles it to 2834, and
// the other three margins do not depend on the type.
TEST_F(PDFDocumentConvertTest, DefaultLeftMarginDependsOnOutputType) {
  struct Case {
    int outputType;
    int left;
  } cases[] = {{1, 1417}, {6, 2834}, {7, 1417}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputType);
    // Document and writer are new for each case, since a reused writer would keep the pages of the
    // case before.
    PDFDocument doc;
    pdftest::WriteFile(tmp_ / "m.pdf", PdfOfPages(2));
    ASSERT_TRUE(doc.Open((tmp_ / "m.pdf").string()));
    doc.outputType = c.outputType;
    RecordingWriter writer;
    EXPECT_TRUE(doc.Convert(output_, writer));
    ASSERT_EQ(writer.pages.size(), 2u);
    for (const auto& p : writer.pages) {
      // Empty pages are not read, so the default margins apply.
      EXPECT_EQ(p.left, c.left);
      EXPECT_EQ(p.top, 1417);
      EXPECT_EQ(p.right, 720);
      EXPECT_EQ(p.bottom, 1417);
    }
  }
}

TEST_F(PDFDocumentConvertTest, PagesOfAnySizeGetMarginsTheyCanHold) {
  // Pages: size in points and content (none: the page cannot be read and
  // gets the default margins).
  struct Case {
    const char* name;
    int width, height;
    const char* content;
  } cases[] = {
      {"letter without content", 612, 792, nullptr},
      {"label without content", 40, 15, nullptr},
      {"label with a word", 40, 15, "BT /F1 6 Tf 14 5 Td (ID) Tj ET"},
      {"card with a word", 144, 36, "BT /F1 10 Tf 60 14 Td (Card) Tj ET"},
  };
  // Objects 1 to 3 are the catalog, the page tree and the font all pages share, so the first page
  // becomes object 4.
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const Case& c : cases) {
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(c.width) + " " +
                       std::to_string(c.height) + "] /Resources << /Font << /F1 3 0 R >> >>";
    if (c.content) {
      const std::string data = c.content;
      // The stream goes in before its page, so the list size is its object number right after. The
      // third case makes stream 6 and page 7, the fourth stream 8 and page 9.
      bodies.push_back("<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
      page += " /Contents " + std::to_string(bodies.size()) + " 0 R";
    }
    bodies.push_back(page + " >>");
    kids += std::to_string(bodies.size()) + " 0 R ";
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(std::size(cases)) + " >>";
  pdftest::WriteFile(tmp_ / "sizes.pdf", pdftest::BuildPdf(bodies));
  ASSERT_TRUE(doc_.Open((tmp_ / "sizes.pdf").string()));
  ASSERT_TRUE(doc_.Convert(output_, writer_));
  ASSERT_EQ(writer_.pages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto& p = writer_.pages[i];
    EXPECT_EQ(p.width, cases[i].width * 20);
    EXPECT_EQ(p.height, cases[i].height * 20);
    // The margins leave at least half of each side to the text.
    EXPECT_GE(p.left, 0);
    EXPECT_GE(p.right, 0);
    EXPECT_GE(p.top, 0);
    EXPECT_GE(p.bottom, 0);
    // Doubled instead of halving the width, so no rounding enters the check.
    EXPECT_LE(2 * (p.left + p.right), p.width);
    EXPECT_LE(2 * (p.top + p.bottom), p.height);
  }
  // A page that holds the default margins keeps them; a label keeps their
  // proportions within half of its sides.
  EXPECT_EQ(writer_.pages[0].left, 1417);
  EXPECT_EQ(writer_.pages[0].top, 1417);
  EXPECT_EQ(writer_.pages[0].right, 720);
  EXPECT_EQ(writer_.pages[0].bottom, 1417);
  // The label is 800 wide, so its side margins share 400 in the ratio 1417 to 720. The left one is
  // rounded down to 265.
  EXPECT_EQ(writer_.pages[1].left, 1417 * 400 / 2137);
  // Takes the remainder, 135, instead of its own rounded share, so the two add up to exactly 400.
  EXPECT_EQ(writer_.pages[1].right, 400 - 1417 * 400 / 2137);
  // The label is 300 high, which leaves 150, split evenly because the top and bottom defaults are
  // equal.
  EXPECT_EQ(writer_.pages[1].top, 75);
  EXPECT_EQ(writer_.pages[1].bottom, 75);
}

TEST_F(PDFDocumentConvertTest, CancelAfterSecondPageKeepsThePagesWritten) {
  ASSERT_TRUE(OpenPdf(5));
  progress_.cancelAfter = 2;
  // A cancelled run returns false although it leaves a usable output, so false alone does not mean
  // that no file was written.
  EXPECT_FALSE(doc_.Convert(output_, writer_));
  // Nothing is reported after the callback answered false, and the third page is never begun.
  EXPECT_EQ(progress_.reports, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}}));
  EXPECT_EQ(writer_.pages.size(), 2u);
  EXPECT_EQ(writer_.calls.back(), "Close");
  EXPECT_EQ(pdftest::ReadFile(output_), "pages=2");
  EXPECT_EQ(OutputFolderFiles(), std::vector<std::string>{"out.doc"});
}

TEST_F(PDFDocumentConvertTest, CancelWithTheDocWriterGivesAValidDocument) {
  ASSERT_TRUE(OpenPdf(5));
  progress_.cancelAfter = 2;
  // Uses the document's own writer, so the result is a real file that another library can read
  // back.
  EXPECT_FALSE(doc_.Convert(output_, doc_.docWriter));
  EXPECT_FALSE(doc_.docWriter.IsOpen());
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // With this defect level olefile raises an error on incorrect structures instead of reading past
  // them, and the expected line is then not printed.
  auto r = pdftest::Run(python +
                        " -c 'import olefile,sys; o=olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT);"
                        " m=o.get_metadata(); print(m.num_pages, m.title)' " +
                        pdftest::ShellQuote(output_));
  // The page count in the metadata covers the two pages written, not the five of the PDF. Python
  // prints the title as bytes.
  EXPECT_EQ(r.output, "2 b'Annual Report'\n");
  // The output has the usual permissions, not those of a private temporary file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // The mask can only be read by setting it, hence the two calls above, of which the second
  // restores it. A mask of 022 gives 0644.
  EXPECT_EQ(static_cast<mode_t>(fs::status(output_).permissions()), 0666 & ~mask);
  EXPECT_EQ(OutputFolderFiles(), std::vector<std::string>{"out.doc"});
}

// The cases fail at three stages: before any page, in the middle of the pages, and at Close. Each
// must end in the same state.
TEST_F(PDFDocumentConvertTest, FailuresLeaveNoOutputBehind) {
  struct Case {
    const char* name;
    bool failOpen;
    int throwAtBeginPage;
    bool writeNothing;
  } cases[] = {{"writer cannot open", true, -1, false},
               {"writer throws on page 3", false, 3, false},
               {"writer fails to write", false, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    pdftest::WriteFile(tmp_ / "f.pdf", PdfOfPages(5));
    ASSERT_TRUE(doc.Open((tmp_ / "f.pdf").string()));
    RecordingWriter writer;
    writer.failOpen = c.failOpen;
    writer.throwAtBeginPage = c.throwAtBeginPage;
    writer.writeNothing = c.writeNothing;
    // An earlier output stays as it was.
    pdftest::WriteFile(output_, "earlier");
    // The exception thrown on page 3 must not leave Convert: it has to come out as false like the
    // other failures. The third case throws nothing and shows only as an empty file.
    EXPECT_FALSE(doc.Convert(output_, writer));
    EXPECT_EQ(pdftest::ReadFile(output_), "earlier");
    EXPECT_EQ(OutputFolderFiles(), std::vector<std::string>{"out.doc"});
    fs::remove(output_);
  }
}

TEST_F(PDFDocumentConvertTest, NoDocumentOrNoPageNeverOpensTheWriter) {
  EXPECT_FALSE(doc_.Convert(output_, writer_));  // nothing open
  // A page tree without pages.
  OpenPdf(0);
  EXPECT_FALSE(doc_.Convert(output_, writer_));
  EXPECT_TRUE(writer_.calls.empty());
  // OpenPdf has set the callback, so an empty list shows that not even a report of zero pages was
  // made.
  EXPECT_TRUE(progress_.reports.empty());
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(PDFDocumentConvertTest, OcrOnlyModeNeverOpensTheWriter) {
  ASSERT_TRUE(OpenPdf(2));
  doc_.ocrMode = 1;
  // Without the OCR plug-in the OCR run fails.
  EXPECT_FALSE(doc_.Convert(output_, writer_));
  // The mode is checked through the call log: even a refused Open would have left an entry there.
  EXPECT_TRUE(writer_.calls.empty());
}

// Fills in the counters directly, so no file is opened. Two ways lead to true: scanned and empty
// pages together make up the document with at least one of them scanned, or a scanner's creator
// text comes with no blocks.
TEST(PDFDocumentScannedTest, ScannedDecision) {
  struct Case {
    const char* name;
    int pages, empty, scanned, blocks;
    const char* creator;
    bool expected;
  } cases[] = {
      {"all scanned", 2, 0, 2, 0, nullptr, true},
      {"one scanned, one empty", 2, 1, 1, 0, nullptr, true},
      {"all empty", 2, 2, 0, 0, nullptr, false},
      {"one text page", 2, 0, 1, 3, nullptr, false},
      {"scanner creator, no blocks", 2, 0, 0, 0, "Xerox WorkCentre 7855", true},
      {"scanner creator with blocks", 2, 0, 0, 4, "Xerox WorkCentre 7855", false},
      {"other creator", 2, 0, 0, 0, "Xerox", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDocument doc;
    doc.emptyPages = c.empty;
    doc.scannedPages = c.scanned;
    doc.blockCount = c.blocks;
    // A null creator in the table leaves the document's initial value, so those cases rest on the
    // counters.
    if (c.creator) doc.creator = c.creator;
    // The page count is passed in, not taken from the document. With 2 pages, 1 empty and 1
    // scanned add up and give true, while 2 empty ones give false for want of a scan.
    EXPECT_EQ(doc.IsScannedDocument(c.pages), c.expected);
  }
}

}  // namespace
