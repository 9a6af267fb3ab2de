/*
 * Serializes two property sets into streams of a compound file and has olefile decode them, then
 * checks the time conversion on its own. The sets must be serialized and written before Commit,
 * since the script reads the finished file from disk.
 */
#include "platform/storage/PropertySet.h"

#include "platform/storage/CompoundFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Python;
using testsupport::RunCommandMerged;

TEST(PropertySetTest, SummaryInformationReadsBackThroughOlefile) {
  fs::path file = fs::temp_directory_path() / ("propset-" + std::to_string(::getpid()) + ".cfb");
  auto cf = storage::CompoundFile::Create(file.string());
  ASSERT_TRUE(cf);
  storage::PropertySet summary(storage::kFmtidSummaryInformation);
  summary.SetString(2, "Caf\xE9 title");  // code page 1252
  summary.SetString(4, "");
  summary.SetInt32(14, 5);
  // 2010-08-12 16:27:00 UTC
  summary.SetFileTime(12, storage::ToFileTime(std::chrono::system_clock::time_point(std::chrono::seconds(1281630420))));
  storage::PropertySet doc(storage::kFmtidDocSummaryInformation);
  doc.SetString(15, "odd");  // 3 + 1 bytes: no padding needed
  doc.SetInt32(5, 7);
  for (auto [name, set] : {std::pair{storage::kSummaryInformationName, &summary},
                           std::pair{storage::kDocSummaryInformationName, &doc}}) {
    auto bytes = set->Serialize();
    auto* s = cf->Root().CreateStream(name);
    ASSERT_NE(s, nullptr);
    s->Write(bytes.data(), bytes.size());
  }
  ASSERT_TRUE(cf->Commit());

  // The script is passed to the shell inside single quotes, so it must not contain any itself.
  std::string script =
      "import olefile,sys\n"
      "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
      "m=o.get_metadata()\n"
      "print(repr(m.title),repr(m.author),m.num_pages,m.create_time,m.codepage,m.company,m.lines)\n";
  int rc = 0;
  std::string out = RunCommandMerged(std::string(Python()) + " -c '" + script + "' " + file.string(), &rc);
  // Removed before the assertion, so that a failing script does not leave the file behind.
  fs::remove(file);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "b'Caf\\xe9 title' b'' 5 2010-08-12 16:27:00 1252 b'odd' 7\n");
}

TEST(PropertySetTest, FileTimeOfEpochs) {
  using namespace std::chrono;
  // FILETIME counts 100 ns ticks from 1601, and 1970 lies 11644473600 seconds later, times 10^7.
  // Adding 1281630420 seconds gives 12926104020, hence the second value.
  EXPECT_EQ(storage::ToFileTime(system_clock::time_point{}), 116444736000000000ull);
  // 2010-08-12 16:27:00 UTC
  EXPECT_EQ(storage::ToFileTime(system_clock::time_point{} + seconds(1281630420)), 129261040200000000ull);
}

}  // namespace
