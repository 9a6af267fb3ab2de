// Pages laid out on worker threads give the same bytes as page after page,
// and a signal ends a conversion soon with the pages written so far.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

// The time every document written here carries, so that two conversions of
// one file can be compared byte for byte.
const std::string kFixedTime = "SOURCE_DATE_EPOCH=1700000000";

int PageCount(const fs::path& pdf) {
  Result r = RunCommand("pdfinfo " + Quote(pdf.string()) + " | awk '/^Pages:/{print $2}'");
  return r.status == 0 && !r.output.empty() ? std::stoi(r.output) : 0;
}

// One document of many pages of every kind: every page of the corpus.
fs::path JoinCorpus(const fs::path& folder, int copies) {
  std::string pages;
  for (int i = 0; i < copies; ++i)
    for (const fs::path& pdf : CorpusFiles()) pages += " " + Quote(pdf.string());
  const fs::path joined = folder / "joined.pdf";
  Result r = RunCommand("qpdf --empty --pages" + pages + " -- " + Quote(joined.string()));
  return r.status == 0 || r.status == 3 ? joined : fs::path();  // 3: warnings only
}

TEST(PageThreads, WorkerThreadsWriteTheSameBytesAsPageAfterPage) {
  TempFolder tmp;
  std::vector<fs::path> inputs;
  for (const fs::path& pdf : CorpusFiles())
    if (PageCount(pdf) > 1) inputs.push_back(pdf);
  const fs::path joined = JoinCorpus(tmp.path(), 1);
  ASSERT_FALSE(joined.empty());
  inputs.push_back(joined);

  // Each input page after page and on three workers, the conversions side
  // by side.
  std::string jobs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (const char* threads : {"1", "3"}) {
      const fs::path out = tmp / (std::to_string(i) + "-" + threads + ".doc");
      jobs += kFixedTime + " QUARNEL_PAGE_THREADS=" + threads + " " + Converter() + " " + Quote(inputs[i].string()) +
              " " + Quote(out.string()) + " </dev/null >/dev/null 2>&1\n";
    }
  }
  const fs::path list = tmp / "jobs.txt";
  std::ofstream(list) << jobs;
  RunCommand("xargs -P 4 -I{} -d '\\n' sh -c {} < " + Quote(list.string()));

  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].string());
    const fs::path sequential = tmp / (std::to_string(i) + "-1.doc");
    const fs::path parallel = tmp / (std::to_string(i) + "-3.doc");
    ASSERT_TRUE(fs::exists(sequential));
    ASSERT_TRUE(fs::exists(parallel));
    EXPECT_EQ(RunCommand("cmp " + Quote(sequential.string()) + " " + Quote(parallel.string())).status, 0);
  }
}

// SIGTERM (a service stopping us) and SIGINT (Ctrl-C) cancel: the program
// ends within moments, with status 1 and a complete document of the pages
// written before the signal; no temporary file is left behind.
TEST(PageThreads, SignalEndsTheConversionWithTheWrittenPages) {
  TempFolder tmp;
  const fs::path joined = JoinCorpus(tmp.path(), 4);
  ASSERT_FALSE(joined.empty());
  const int total = PageCount(joined);
  ASSERT_GT(total, 100);
  for (const char* signal : {"TERM", "INT"}) {
    SCOPED_TRACE(signal);
    const fs::path out = tmp / (std::string(signal) + ".doc");
    const fs::path log = tmp / (std::string(signal) + ".log");
    // Waits for page 3 to be written, signals, and reports the exit status.
    const std::string script = Converter() + " " + Quote(joined.string()) + " " + Quote(out.string()) +
                               " </dev/null 2>" + Quote(log.string()) + " & pid=$!; " +
                               "for i in $(seq 600); do grep -q 'page [3-9]/' " + Quote(log.string()) +
                               " && break; sleep 0.05; done; kill -" + signal + " $pid; " +
                               "( sleep 60; kill -KILL $pid ) >/dev/null 2>&1 & guard=$!; wait $pid; echo status=$?; "
                               "kill $guard 2>/dev/null";
    Result r = RunCommand(script);
    EXPECT_NE(r.output.find("status=1"), std::string::npos) << r.output;
    ASSERT_TRUE(fs::exists(out));
    Result pages = RunCommand(Python() + " -c " +
                              Quote("import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).get_metadata().num_pages)") +
                              " " + Quote(out.string()));
    ASSERT_EQ(pages.status, 0) << pages.output;
    const int written = std::stoi(pages.output);
    EXPECT_GE(written, 3);
    EXPECT_LT(written, total);
    for (const auto& e : fs::directory_iterator(tmp.path()))
      EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
  }
}

}  // namespace
