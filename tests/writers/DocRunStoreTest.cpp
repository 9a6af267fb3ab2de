#include "writers/DocRunStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "writers/DocWriter.h"

namespace {

using testsupport::FileSizeLimit;

// count runs back to back with bytes of varied length (none, a few, one
// larger than an append block) and every flag and kind.
std::vector<DocGrpprl> MakeRuns(std::size_t count) {
  static const DocGrpprl::Kind kKinds[] = {DocGrpprl::Kind::kChpx, DocGrpprl::Kind::kPapx,
                                           DocGrpprl::Kind::kSepx};
  std::vector<DocGrpprl> runs;
  std::int32_t cp = 0;
  for (std::size_t i = 0; i < count; ++i) {
    DocGrpprl run(kKinds[i % 3]);
    const std::size_t length = i == count / 2 ? 70000 : (i * 7) % 41;
    for (std::size_t k = 0; k < length; ++k) run.bytes.push_back(static_cast<std::uint8_t>(i * 31 + k));
    run.startCp = cp;
    cp += static_cast<std::int32_t>(i % 5);  // empty runs too
    run.endCp = cp;
    run.closed = i % 2 == 1;
    run.tableRow = i % 3 == 1;
    runs.push_back(std::move(run));
  }
  return runs;
}

void ExpectSameRuns(const std::vector<DocGrpprl>& got, const std::vector<DocGrpprl>& want,
                    std::int32_t shift = 0) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].bytes, want[i].bytes);
    EXPECT_EQ(got[i].startCp, want[i].startCp + shift);
    EXPECT_EQ(got[i].endCp, want[i].endCp + shift);
    EXPECT_EQ(got[i].closed, want[i].closed);
    EXPECT_EQ(got[i].tableRow, want[i].tableRow);
  }
}

void AppendAll(DocRunStore& store, const std::vector<DocGrpprl>& runs) {
  for (const DocGrpprl& run : runs) store.Append(std::make_unique<DocGrpprl>(run));
}

// What comes back is what went in: in memory, across the threshold, and
// from the temporary file from the first run on.
TEST(DocRunStore, GivesBackExactlyTheRunsAppended) {
  struct Case {
    const char* what;
    std::size_t threshold;
    std::size_t runs;
    bool spilled;
  } cases[] = {
      {"no run", 1, 0, false},
      {"one run, kept as the last", 1, 1, false},
      {"below the threshold", DocRunStore::kDefaultThreshold, 3000, false},
      {"across the threshold", 100000, 9000, true},
      {"every block in the file", 1, 9000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DocGrpprl> runs = MakeRuns(c.runs);
    DocRunStore store(c.threshold);
    AppendAll(store, runs);
    EXPECT_EQ(store.Size(), runs.size());
    EXPECT_EQ(store.Empty(), runs.empty());
    EXPECT_EQ(store.Spilled(), c.spilled);
    ExpectSameRuns(store.All(), runs);
    // A second pass reads the same.
    ExpectSameRuns(store.All(), runs);
    EXPECT_FALSE(store.Failed());
    if (!runs.empty()) {
      ASSERT_NE(store.Last(), nullptr);
      EXPECT_EQ(store.Last()->bytes, runs.back().bytes);
    } else {
      EXPECT_EQ(store.Last(), nullptr);
    }
  }
}

// The last run may change in place (a merge) until the next one comes.
TEST(DocRunStore, LastRunChangedInPlaceIsStoredChanged) {
  std::vector<DocGrpprl> runs = MakeRuns(4);
  DocRunStore store(1);
  AppendAll(store, {runs[0], runs[1]});
  store.Last()->endCp += 10;
  store.Last()->closed = true;
  runs[1].endCp += 10;
  runs[1].closed = true;
  AppendAll(store, {runs[2], runs[3]});
  ExpectSameRuns(store.All(), runs);
}

// A shift moves every run stored so far, whether encoded or the last one;
// runs appended afterwards keep their CPs.
TEST(DocRunStore, ShiftMovesTheRunsStoredSoFar) {
  for (std::size_t threshold : {std::size_t{1}, DocRunStore::kDefaultThreshold}) {
    SCOPED_TRACE(threshold);
    const std::vector<DocGrpprl> before = MakeRuns(5000);
    const std::vector<DocGrpprl> after = MakeRuns(3);
    DocRunStore store(threshold);
    AppendAll(store, before);
    store.Shift(1000);
    store.Shift(-1);
    AppendAll(store, after);
    const std::vector<DocGrpprl> all = store.All();
    ASSERT_EQ(all.size(), before.size() + after.size());
    ExpectSameRuns({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before.size())}, before, 999);
    ExpectSameRuns({all.begin() + static_cast<std::ptrdiff_t>(before.size()), all.end()}, after);
  }
}

// A temporary file that refuses the runs (a full disk) is reported, not
// taken for the runs.
TEST(DocRunStore, LostWriteIsReported) {
  const std::vector<DocGrpprl> runs = MakeRuns(20000);
  DocRunStore store(1);
  {
    FileSizeLimit limit(64 * 1024);
    AppendAll(store, runs);
  }
  EXPECT_TRUE(store.Spilled());
  EXPECT_TRUE(store.Failed());
  std::size_t visited = 0;
  EXPECT_FALSE(store.ForEach([&](const DocGrpprl&) { ++visited; }));
  EXPECT_LT(visited, runs.size());
  EXPECT_TRUE(store.All().empty());
}

// A document whose runs are lost in their temporary file is not written:
// the run store's file fails past 2 MB while the document itself stays
// smaller, so only the lost runs can make the write fail.
TEST(DocRunStore, WriterReportsRunsLostInTheirFile) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("docrunstore-" + std::to_string(::getpid()) + ".doc");
  DocWriter w;
  ASSERT_TRUE(w.Open(path.string()));
  {
    FileSizeLimit limit(2 << 20);
    MSWordCharFormat formats[2];
    for (MSWordCharFormat& f : formats) std::strcpy(f.faceName, "Arial");
    formats[0].size = 20;
    formats[1].size = 24;
    MSWordParaFormat para;
    para.right = para.bottom = 1000;
    w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
    for (int i = 0; i < 80000; ++i) {
      if (i % 8 == 0) w.BeginParagraph(&para);
      w.SetCharFormat(&formats[i % 2]);
      w.WriteText(u"word");
      if (i % 8 == 7) w.EndParagraph(false);
    }
    w.EndPage(true);
    w.Close();
  }
  EXPECT_FALSE(w.LastWriteSucceeded());
  std::error_code ec;
  EXPECT_EQ(fs::file_size(path, ec), 0u);
  fs::remove(path, ec);
}

}  // namespace
