// The spool file reader end to end: spool files built here, converted, and
// judged by pdfinfo and qpdf.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "EmfFixtureSupport.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "spl2pdf/SpoolConverter.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

using emffixture::EmfPage;
using emffixture::SpoolFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

// Builds spool files in memory, converts them with CreatePdfFromSpool and checks the outcome
// through pdfinfo, qpdf and the callbacks that a receiver records. The fixture holds the folder,
// settings and receiver of one test; Convert overwrites in.spl there and aims at out.pdf, so a
// test that loops over cases reuses both paths and goes on filling the same receiver. Broken or
// missing files go to the converter directly, and the last test calls ReadSpoolPageSize on an EMF
// held in memory.
class RecordingReceiver : public spl2pdf::SpoolReceiver {
 public:
  void OnSaveProgress(int page, int total) override { progress.emplace_back(page, total); }
  // Zero turns cancelling off. With 3 the answer stays false after two reported pages and becomes
  // true from the third report on.
  bool IsCancelled() override { return cancelAfter > 0 && static_cast<int>(progress.size()) >= cancelAfter; }
  void WriteAppLog(const char* line) override { appLog.push_back(line); }
  void ShowMessage(const char* text) override { messages.push_back(text); }

  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> appLog;
  std::vector<std::string> messages;
  int cancelAfter = 0;  // cancel once this many pages were reported
};

class Spl2PdfSpoolReader : public ::testing::Test {
 protected:
  // The log path is set by a free function and not passed with a conversion, so it would outlast
  // the test. TearDown sets it again while dir still exists.
  void SetUp() override { spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string()); }
  void TearDown() override { spl2pdf::SetSpl2PdfLogPath(""); }

  // Returns the converter's own result. A null settings pointer means the fixture's defaults, and
  // the null fourth argument means that no links file is passed.
  bool Convert(const SpoolFile& spool, const PrintPdfSettings* settings = nullptr) {
    testsupport::WriteFile(spoolPath(), spool.bytes());
    return spl2pdf::CreatePdfFromSpool(spoolPath().c_str(), pdfPath().c_str(),
                                       settings ? settings : &defaults, nullptr, &receiver);
  }
  std::string spoolPath() const { return (dir / "in.spl").string(); }
  std::string pdfPath() const { return (dir / "out.pdf").string(); }
  // The text in extra reaches the shell unquoted, so it may hold options only. Error output is
  // merged in, which lets a failed expectation show why pdfinfo gave no data.
  std::string PdfInfo(const std::string& extra = "") const {
    return RunCommand("pdfinfo " + extra + " " + ShellQuote(pdfPath()) + " 2>&1");
  }
  // Lists the sizes in page order, as pdfinfo's text and not as numbers. Given a page range,
  // pdfinfo prints a numbered size line for each page, and the expression needs that number. Pages
  // after the hundredth are not listed, and a PDF that cannot be read gives an empty list.
  std::vector<std::string> PageSizes() const {
    std::vector<std::string> sizes;
    const std::string info = PdfInfo("-f 1 -l 100");
    static const std::regex re(R"(Page\s+\d+ size:\s+([0-9.]+ x [0-9.]+) pts)");
    for (std::sregex_iterator it(info.begin(), info.end(), re), end; it != end; ++it)
      sizes.push_back((*it)[1]);
    return sizes;
  }

  testsupport::TempFolder dir{"spl2pdf-reader"};
  PrintPdfSettings defaults;
  RecordingReceiver receiver;
};

TEST_F(Spl2PdfSpoolReader, OnePdfPagePerSpoolPageOfItsSize) {
  SpoolFile spool;
  // The unused record between the two pages must neither end the reading nor count as a page: the
  // progress expected below has a total of 2, not 3.
  spool.Page(EmfPage::Letter600().Finish())
      .Raw(13, std::string(12, '\0'))  // a record the reader does not use
      .Page(EmfPage(29700, 21000, 7016, 4961, 297, 210).Finish());
  ASSERT_TRUE(Convert(spool));
  int status = 0;
  // The output is thrown away because the exit status is enough: qpdf returns 0 only if it found
  // neither errors nor warnings.
  RunCommand("qpdf --check " + ShellQuote(pdfPath()) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  // Without a DEVMODE the frame decides: 215.9 x 279.4 mm and A4 landscape.
  EXPECT_EQ(PageSizes(), (std::vector<std::string>{"612 x 792", "841.89 x 595.276"}));
  EXPECT_EQ(receiver.progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_TRUE(receiver.messages.empty());
}

// At 600 dpi the 5100 device pixels are 8.5 inches, or 612 points, while the frame gives 21602 /
// 2540 x 72 = 612.34 points. The width therefore tells which source was used; the height is 792
// either way.
TEST_F(Spl2PdfSpoolReader, DevmodeResolutionChoosesTheDeviceSize) {
  // A frame of 216.02 x 279.4 mm with a 5100 x 6600 device at 600 dpi.
  const std::string page = EmfPage(21602, 27940, 5100, 6600, 216, 279).Finish();
  struct Case {
    const char* name;
    bool devmodeFirst;
    std::uint16_t dmSize;
    std::int16_t yRes;
    const char* size;
  };
  // The last two rows have the same pages as the first. Without a y resolution, or with a dmSize
  // of 156, the DEVMODE does not count and the frame's 612.34 comes back.
  const Case cases[] = {
      {"devmode before the pages", true, 220, 600, "612 x 792"},
      {"devmode after the pages", false, 220, 600, "612 x 792"},
      {"no y resolution", true, 220, 0, "612.34 x 792"},
      {"short devmode", true, 156, 600, "612.34 x 792"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolFile spool;
    if (c.devmodeFirst) spool.Devmode(c.dmSize, 600, c.yRes);
    // Two pages show that the DEVMODE holds for the whole document. When it is stored behind them,
    // it must still be known before the first page gets its size.
    spool.Page(page).Page(page);
    if (!c.devmodeFirst) spool.Devmode(c.dmSize, 600, c.yRes);
    ASSERT_TRUE(Convert(spool));
    const auto sizes = PageSizes();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], c.size);
    EXPECT_EQ(sizes[1], c.size);
  }
}

TEST_F(Spl2PdfSpoolReader, DocumentNameBecomesTheCreator) {
  struct Case {
    const char* name;
    std::u16string docName;
    std::uint32_t offset;     // 0: the valid offset 16
    const char* creatorLine;  // null: no Creator
  };
  // The first row expects the folders to be cut off and the UTF-16 name to arrive as UTF-8. The
  // other offsets point into the 16 bytes of fixed fields or just past the 40-byte header, where
  // no name can start.
  const Case cases[] = {
      {"file part of a path", u"C:\\Users\\me\\Report \u00e9t\u00e9.doc", 0, "Report \xc3\xa9t\xc3\xa9.doc"},
      {"offset below 16", u"Report.doc", 12, nullptr},
      {"offset at the header's end", u"Report.doc", 40, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolFile spool(c.docName, c.offset);
    // "Report.doc" makes a 40-byte header: 16 + 11 UTF-16 units rounded up.
    spool.Page(EmfPage::Letter600().Finish());
    ASSERT_TRUE(Convert(spool));
    const std::string info = PdfInfo();
    std::smatch m;
    const bool has = std::regex_search(info, m, std::regex(R"(Creator:\s+(.*)\n)"));
    if (c.creatorLine) {
      ASSERT_TRUE(has) << info;
      EXPECT_EQ(m[1].str(), c.creatorLine);
    } else {
      // A bad name offset is no reason to fail: the conversion above succeeded, and only the
      // Creator entry is absent.
      EXPECT_FALSE(has) << info;
    }
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Producer:\s+Velmora PDF Printer \d)"))) << info;
  }
}

// Page 3 is still reported, because the receiver answers yes only once three reports are in. Page
// 4 is not, so the request takes effect between pages.
TEST_F(Spl2PdfSpoolReader, CancelStopsAtTheNextPageAndWritesNothing) {
  SpoolFile spool;
  for (int i = 0; i < 5; ++i) spool.Page(EmfPage::Letter600().Finish());
  receiver.cancelAfter = 3;  // the user cancels while page 3 plays
  EXPECT_FALSE(Convert(spool));
  EXPECT_EQ(receiver.progress, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
  // A cancelled job ends with the same message as a failed one, and no partial PDF is left behind.
  EXPECT_EQ(receiver.messages, std::vector<std::string>{"Failed to create pdf."});
  EXPECT_FALSE(std::filesystem::exists(pdfPath()));
}

TEST_F(Spl2PdfSpoolReader, UnreadablePageIsLeftOutButCounted) {
  SpoolFile spool;
  spool.Page(EmfPage::Letter600().Finish())
      .Page(emffixture::Words(14, {0, 16, 20}))                // no EMR_HEADER
      .Page(EmfPage(0, 27940, 5100, 6600, 216, 279).Finish())  // no width
      .Page(EmfPage::Letter600().Finish());
  ASSERT_TRUE(Convert(spool));
  EXPECT_EQ(PageSizes().size(), 2u);
  // Pages 2 and 3 get no report of their own but keep their numbers: the total stays 4, and the
  // last page is reported as 4 and not as 2.
  EXPECT_EQ(receiver.progress, (std::vector<std::pair<int, int>>{{1, 4}, {4, 4}}));
}

TEST_F(Spl2PdfSpoolReader, BrokenSpoolFilesFailWithTheirLogLine) {
  std::string truncated = SpoolFile().bytes();
  // Twenty bytes hold the fixed fields but not the whole header, so the size is accepted and the
  // second read fails.
  truncated.resize(20);
  std::string tiny;
  emffixture::PutU32(tiny, 0x10000);
  emffixture::PutU32(tiny, 8);
  std::string zero(8, '\0');
  std::string huge;
  emffixture::PutU32(huge, 0x10000);
  // The claimed size is close to the largest signed 32-bit value, while the file has 4 + 4 + 8 =
  // 16 bytes.
  emffixture::PutU32(huge, 0x7FFFFFF0);
  huge += std::string(8, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* logLine;
  };
  // The log line tells the stage. SplHeader stands for the leading fields and the check of the
  // size in them, pSplHeader for reading as many bytes as that size claims.
  const Case cases[] = {
      {"empty file", "", "Could not read SplHeader"},
      {"header size 0", zero, "Could not read SplHeader"},
      {"header smaller than its fields", tiny, "Could not read SplHeader"},
      {"header cut short", truncated, "Could not read pSplHeader"},
      {"header larger than the file", huge, "Could not read pSplHeader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expectations compare whole lists, so entries of an earlier case would make the next one
    // fail.
    receiver = RecordingReceiver{};
    testsupport::WriteFile(spoolPath(), c.bytes);
    EXPECT_FALSE(
        spl2pdf::CreatePdfFromSpool(spoolPath().c_str(), pdfPath().c_str(), &defaults, nullptr, &receiver));
    EXPECT_EQ(receiver.appLog, std::vector<std::string>{c.logLine});
    EXPECT_EQ(receiver.messages, std::vector<std::string>{"Failed to create pdf."});
    EXPECT_FALSE(std::filesystem::exists(pdfPath()));
  }
}

TEST_F(Spl2PdfSpoolReader, MissingSpoolFileLeavesTheLinksFile) {
  const std::string links = (dir / "links.bin").string();
  testsupport::WriteFile(links, "x");
  // The fourth argument names the links file. It must survive when the spool file cannot be
  // opened, and be gone after the successful conversion below.
  EXPECT_FALSE(spl2pdf::CreatePdfFromSpool((dir / "none.spl").c_str(), pdfPath().c_str(), &defaults,
                                           links.c_str(), &receiver));
  EXPECT_EQ(receiver.appLog, std::vector<std::string>{"Could not open spool file"});
  EXPECT_TRUE(std::filesystem::exists(links));

  // A conversion that opens its spool file consumes the links file.
  testsupport::WriteFile(spoolPath(), SpoolFile().Page(EmfPage::Letter600().Finish()).bytes());
  EXPECT_TRUE(spl2pdf::CreatePdfFromSpool(spoolPath().c_str(), pdfPath().c_str(), &defaults, links.c_str(),
                                          &receiver));
  EXPECT_FALSE(std::filesystem::exists(links));
}

TEST_F(Spl2PdfSpoolReader, CutOffFileKeepsThePagesRead) {
  const std::string page =
      EmfPage::Letter600().Rectangle(0, 0, 600, 600).Rectangle(600, 600, 1200, 1200).Finish();
  // Two whole pages, to which the next statement adds 152 bytes of a third: 8 for the spool
  // record's head, 108 for the EMF header, 24 for the first rectangle and 12 of the second's 24.
  std::string bytes = SpoolFile().Page(page).Page(page).bytes();
  // The last page is cut inside its second rectangle.
  bytes += SpoolFile().Page(page).bytes().substr(SpoolFile().bytes().size(), 8 + 108 + 24 + 12);
  testsupport::WriteFile(spoolPath(), bytes);
  ASSERT_TRUE(
      spl2pdf::CreatePdfFromSpool(spoolPath().c_str(), pdfPath().c_str(), &defaults, nullptr, &receiver));
  // The cut page is kept as the third page, and the conversion still counts as a success.
  EXPECT_EQ(PageSizes().size(), 3u);
  int status = 0;
  RunCommand("qpdf --check " + ShellQuote(pdfPath()) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
}

TEST(Spl2PdfPageSize, FrameOrDeviceSize) {
  struct Case {
    const char* name;
    std::int32_t frameRight, frameBottom, devCx, devCy;
    int xDpi, yDpi;
    bool ok;
    int width, height;
  };
  // Sizes are points in 16.16 fixed point, cut and not rounded: 21602 x 72 / 2540 x 65536 =
  // 40130324.56 gives 40130324. In the third row the frame is 217 mm wide and the device 215.9 mm,
  // so they differ by 1.1 mm and the frame wins.
  const Case cases[] = {
      {"device size within 1 mm", 21602, 27940, 5100, 6600, 600, 600, true, 612 * 65536, 792 * 65536},
      {"no resolution: the frame", 21602, 27940, 5100, 6600, 0, 0, true, 40130324, 51904512},
      {"device size 1 mm off: the frame", 21700, 27940, 5100, 6600, 600, 600, true, 40312380, 51904512},
      {"zero-width frame", 0, 27940, 5100, 6600, 0, 0, false, 0, 0},
      {"negative frame", -100, -100, 5100, 6600, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string emf = EmfPage(c.frameRight, c.frameBottom, c.devCx, c.devCy, 216, 279).Finish();
    // The stream reads straight from the string's memory, so emf must outlive it. Casting const
    // away does no harm because the mode only reads.
    std::FILE* f = fmemopen(const_cast<char*>(emf.data()), emf.size(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    // The y resolution comes last, after the two output pointers, and is easily swapped with xDpi
    // since both are plain integers.
    EXPECT_EQ(spl2pdf::ReadSpoolPageSize(f, c.xDpi, &w, &h, c.yDpi), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
    std::fclose(f);
  }
}

}  // namespace
