// The OCR plug-in's offer on the console: a scan converted without the
// plug-in asks on the terminal; No keeps the converter's own document, Yes
// downloads the signed package from the (local) server, installs it and
// recognises the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using e2e::Quote;

TEST(OcrOfferConsoleTest, TheQuestionIsAskedOnTheTerminal) {
  const std::string package = std::string(QUARNEL_BIN_DIR) + "/../ocr/Glyphex.tar";
  QUARNEL_REQUIRE_TOOL(package, "the OCR plug-in's package (built when Tesseract is installed)");
  e2e::TempFolder dir;
  const std::string tool = std::string(QUARNEL_BIN_DIR) + "/quarnel-ocr-package";
  fs::create_directories(dir / "www/ocr");
  fs::copy_file(package, dir / "www/ocr/Glyphex.tar");
  const e2e::Result key = e2e::RunCommand(Quote(tool) + " keygen " + Quote((dir / "secret").string()));
  ASSERT_EQ(key.status, 0) << key.output;
  const std::string publicKey = key.output.substr(0, key.output.find('\n'));
  ASSERT_EQ(e2e::RunCommand(Quote(tool) + " sign " + Quote((dir / "secret").string()) + " " +
                            Quote((dir / "www/ocr/Glyphex.tar").string()))
                .status,
            0);
  testsupport::TestHttpServer server(dir / "www");
  ASSERT_EQ(e2e::RunCommand(e2e::Python() + " " + Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/ocr_scans.py") +
                            " make " + Quote((dir / "scans").string()) + " " + Quote(QUARNEL_CORPUS_DIR))
                .status,
            0);

  struct Case {
    const char* answer;
    bool installed;
  };
  for (const Case& c : {Case{"n", false}, Case{"y", true}}) {
    SCOPED_TRACE(c.answer);
    const fs::path appData = dir / (std::string("appdata-") + c.answer);
    const fs::path doc = dir / (std::string("text-") + c.answer + ".doc");
    const e2e::Result run = e2e::RunCommand(
        "OMP_THREAD_LIMIT=1 XDG_DATA_HOME=" + Quote(appData.string()) + " QUARNEL_OCR_SERVER=" + Quote(server.url()) +
        " QUARNEL_OCR_TEST_PUBLIC_KEY=" + publicKey + " " + e2e::Python() + " " +
        Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/answer_on_terminal.py") + " '[y/n]' " + c.answer + " " +
        Quote(std::string(QUARNEL_BIN_DIR) + "/quarnel-convert") + " " + Quote((dir / "scans/text.pdf").string()) +
        " " + Quote(doc.string()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Download the OCR plugin now?"), std::string::npos) << run.output;
    EXPECT_EQ(fs::is_directory(appData / "VelmoraOCRHelper/OCR_Languages/Glyphex"), c.installed);
    EXPECT_EQ(run.output.find("Unpacking OCR plugin ...") != std::string::npos, c.installed) << run.output;
    // The recognised page has its words; the converter's own document of a
    // scan has none.
    testsupport::ConvertWithLibreOffice(dir.path(), doc, "pdf", dir.path());
    const std::string text =
        e2e::RunCommand("pdftotext " + Quote(fs::path(doc).replace_extension(".pdf").string()) + " -").output;
    EXPECT_EQ(text.find("enumerate") != std::string::npos, c.installed) << text.substr(0, 300);
  }
  // The package came with its detached signature.
  EXPECT_NE(server.Requests().find("/ocr/Glyphex.tar.sig - direct"), std::string::npos) << server.Requests();
}

}  // namespace
