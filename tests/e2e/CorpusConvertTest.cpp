// Every PDF of the shared corpus converts into a .doc that independent
// readers accept: olefile in strict mode (streams and summary information)
// and LibreOffice.
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

// Conversions run side by side, a few at a time.
constexpr std::size_t kParallelConversions = 4;

class CorpusConvertTest : public ::testing::Test {
 protected:
  // Converts every corpus PDF into out/<stem>.doc; returns the PDF of each
  // .doc written.
  std::map<fs::path, fs::path> ConvertCorpus() {
    fs::create_directories(tmp_ / "out");
    std::vector<fs::path> pdfs = CorpusFiles();
    EXPECT_FALSE(pdfs.empty());
    std::map<fs::path, fs::path> docs;
    for (std::size_t first = 0; first < pdfs.size(); first += kParallelConversions) {
      std::vector<std::pair<fs::path, std::future<Result>>> running;
      for (std::size_t i = first; i < std::min(pdfs.size(), first + kParallelConversions); ++i) {
        fs::path doc = tmp_ / "out" / (pdfs[i].stem().string() + ".doc");
        std::string cmd = Converter() + " " + Quote(pdfs[i].string()) + " " + Quote(doc.string()) + " </dev/null";
        running.emplace_back(pdfs[i], std::async(std::launch::async, e2e::RunCommand, cmd));
      }
      for (auto& [pdf, future] : running) {
        Result r = future.get();
        fs::path doc = tmp_ / "out" / (pdf.stem().string() + ".doc");
        EXPECT_EQ(r.status, 0) << pdf.filename() << ": " << r.output;
        if (r.status == 0 && fs::exists(doc)) docs[doc] = pdf;
      }
    }
    return docs;
  }

  TempFolder tmp_;
};

TEST_F(CorpusConvertTest, OlefileReadsStreamsAndSummaryInformation) {
  auto docs = ConvertCorpus();
  for (const auto& [doc, pdf] : docs) {
    SCOPED_TRACE(pdf.filename().string());
    Result r = RunCommand(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/check_doc.py " + Quote(doc.string()) + " " +
                   Quote(pdf.string()));
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

TEST_F(CorpusConvertTest, LibreOfficeOpensEveryDocument) {
  if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
  auto docs = ConvertCorpus();
  ASSERT_FALSE(docs.empty());
  // One soffice run for all files, with a private profile so that parallel
  // runs do not collide.
  std::string cmd = "cd " + Quote(tmp_.path().string()) + " && soffice --headless -env:UserInstallation=file://" +
                    (tmp_ / "profile").string() + " --convert-to pdf --outdir " + Quote((tmp_ / "pdf").string());
  for (const auto& [doc, pdf] : docs) cmd += " " + Quote(doc.string());
  Result r = RunCommand(cmd);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const auto& [doc, pdf] : docs) {
    SCOPED_TRACE(pdf.filename().string());
    fs::path out = tmp_ / "pdf" / (doc.stem().string() + ".pdf");
    ASSERT_TRUE(fs::exists(out)) << r.output;
    Result info = RunCommand("pdfinfo " + Quote(out.string()) + " | sed -n 's/^Pages: *//p'");
    Result source = RunCommand("pdfinfo " + Quote(pdf.string()) + " | sed -n 's/^Pages: *//p'");
    ASSERT_EQ(info.status, 0);
    // Every source page starts a page of its own.
    EXPECT_GE(std::stoi(info.output), std::stoi(source.output));
  }
}

}  // namespace
