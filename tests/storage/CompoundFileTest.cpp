/*
 * Builds compound files through storage::CompoundFile and reads them back with olefile in a child
 * Python process, so the writer is checked by a separate reader. A round-trip test fills its
 * streams and calls Commit before Extract, which returns the entry names and leaves the stream
 * contents on disk, where ReadAll can fetch them for comparison. The other tests run no script and
 * check through return values that bad names, an unwritable path and oversized growth are refused.
 * The fixture gives each test its own directory.
 */
#include "platform/storage/CompoundFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;
using storage::CompoundFile;

namespace {

using testsupport::Python;

// The bytes depend only on size and seed, so a test can regenerate them after extraction instead
// of keeping them. Each byte is taken from bit 16 up, since the low bits of a generator modulo
// 2^32 repeat quickly. With seed 0, x starts at 1, becomes 0x41C67EA6 and yields 0xC6.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> v(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return v;
}

// A file that cannot be opened gives an empty vector, just like an empty file, so a caller
// expecting zero bytes has to check separately that the entry exists.
std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CompoundFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time apart; remove_all then clears
    // what an earlier run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("cfbtest-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs olefile in strict mode over the file; returns the listed entries
  // and leaves the streams' bytes in dir_/out.
  std::set<std::string> Extract(const fs::path& file) {
    // The single quotes let the paths contain spaces, but not single quotes. With stderr merged
    // in, an error message reaches the failure output, and any stray warning would also count as
    // an entry name.
    std::string cmd = std::string(Python()) + " " QUARNEL_SOURCE_DIR "/tests/storage/ole_extract.py '" + file.string() + "' '" +
                      (dir_ / "out").string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) text += buf;
    // pclose waits for the script, so its output files are complete on return. EXPECT is used here
    // because ASSERT needs a function returning void.
    int rc = p ? ::pclose(p) : -1;
    EXPECT_EQ(rc, 0) << text;
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
  }

  fs::path dir_;
};

// 4095 and 4096 fall on either side of the cutoff. With 512-byte sectors, 9 MiB takes 18432
// sectors, and at 128 entries per FAT sector that is 144 FAT sectors, above the 109 the header can
// list.
TEST_F(CompoundFileTest, StreamsOfBoundarySizesRoundTrip) {
  // Sizes around the mini-stream cutoff and one large enough for DIFAT sectors
  // (more than 109 FAT sectors).
  const std::size_t sizes[] = {0, 100, 4095, 4096, 5000, 9 * 1024 * 1024};
  fs::path file = dir_ / "sizes.cfb";
  auto cf = CompoundFile::Create(file.string());
  ASSERT_TRUE(cf);
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    auto* s = cf->Root().CreateStream(u"S" + std::u16string(1, char16_t(u'0' + i)));
    ASSERT_NE(s, nullptr);
    auto data = Pattern(sizes[i], static_cast<unsigned>(i));
    ASSERT_TRUE(s->Write(data.data(), data.size()));
  }
  // A stream that was written and then removed before Commit must leave no entry in the file.
  auto* data = cf->Root().CreateStream(u"Data");
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->Write("xyz", 3));
  EXPECT_TRUE(cf->Root().Remove(u"Data"));
  EXPECT_EQ(cf->Root().OpenStream(u"Data"), nullptr);
  ASSERT_TRUE(cf->Commit());

  auto names = Extract(file);
  EXPECT_EQ(names.size(), std::size(sizes));
  EXPECT_FALSE(names.count("Data"));
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    std::string name = "S" + std::to_string(i);
    ASSERT_TRUE(names.count(name));
    EXPECT_EQ(ReadAll(dir_ / "out" / name), Pattern(sizes[i], static_cast<unsigned>(i)));
  }
}

TEST_F(CompoundFileTest, InterleavedWritesWithSeeks) {
  fs::path file = dir_ / "interleaved.cfb";
  auto cf = CompoundFile::Create(file.string());
  ASSERT_TRUE(cf);
  auto* a = cf->Root().CreateStream(u"WordDocument");
  auto* b = cf->Root().CreateStream(u"1Table");
  auto* sub = cf->Root().CreateStorage(u"ObjectPool");
  ASSERT_TRUE(a && b && sub);
  auto* c = sub->CreateStream(u"\u0001Ole");
  ASSERT_NE(c, nullptr);

  std::vector<std::uint8_t> ea, eb, ec;
  // Applies the same write to the stream and to a plain vector, whose resize fills any gap with
  // zeros. A failing ASSERT leaves only this lambda, not the test.
  auto write = [](storage::Stream* s, std::vector<std::uint8_t>& expect, std::uint64_t at,
                  const std::vector<std::uint8_t>& bytes) {
    s->Seek(at);
    ASSERT_TRUE(s->Write(bytes.data(), bytes.size()));
    if (expect.size() < at + bytes.size()) expect.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), expect.begin() + static_cast<std::ptrdiff_t>(at));
  };
  for (unsigned round = 0; round < 20; ++round) {
    write(a, ea, ea.size(), Pattern(700 + round, round));
    write(b, eb, eb.size(), Pattern(90, round + 100));
    // Each write starts 10 bytes after the previous one and is 33 long, so it overwrites 23 bytes
    // and adds 10; the stream ends at 190 + 33 = 223 bytes.
    write(c, ec, round * 10, Pattern(33, round + 200));
  }
  // Rewrite a header in place and seek beyond the end (zero gap).
  write(a, ea, 0, Pattern(1024, 7));
  // The offset is computed before the vector grows: 1800 + 50 = 1850, so both the size and the
  // stream position end at 1860.
  write(b, eb, eb.size() + 50, Pattern(10, 8));
  EXPECT_EQ(b->Tell(), eb.size());
  ASSERT_TRUE(cf->Commit());

  auto names = Extract(file);
  EXPECT_EQ(names, (std::set<std::string>{"WordDocument", "1Table", "ObjectPool__\\x01Ole", "storage:ObjectPool"}));
  EXPECT_EQ(ReadAll(dir_ / "out" / "WordDocument"), ea);
  EXPECT_EQ(ReadAll(dir_ / "out" / "1Table"), eb);
  EXPECT_EQ(ReadAll(dir_ / "out" / "ObjectPool__\\x01Ole"), ec);
}

TEST_F(CompoundFileTest, ManyStreamsKeepAValidDirectoryTree) {
  // Enough siblings for several tree levels, created in an order unrelated
  // to the directory order (names of differing lengths and cases).
  fs::path file = dir_ / "many.cfb";
  auto cf = CompoundFile::Create(file.string());
  ASSERT_TRUE(cf);
  std::set<std::string> expect;
  for (int i = 0; i < 37; ++i) {
    // The numbers stay distinct over the loop (0, 919, 838, ...), as they must, because a
    // duplicate name would make CreateStream return null.
    std::string name = (i % 2 ? "s" : "Z") + std::to_string((i * 7919) % 1000);
    ASSERT_NE(cf->Root().CreateStream(std::u16string(name.begin(), name.end())), nullptr) << name;
    expect.insert(name);
  }
  ASSERT_TRUE(cf->Commit());
  EXPECT_EQ(Extract(file), expect);
}

TEST_F(CompoundFileTest, RefusesBadNamesAndDuplicates) {
  auto cf = CompoundFile::Create((dir_ / "names.cfb").string());
  ASSERT_TRUE(cf);
  EXPECT_NE(cf->Root().CreateStream(u"Data"), nullptr);
  EXPECT_EQ(cf->Root().CreateStream(u"DATA"), nullptr);     // names compare without case
  // Streams and storages under one parent share their names, so the existing stream blocks this
  // storage too.
  EXPECT_EQ(cf->Root().CreateStorage(u"data"), nullptr);
  EXPECT_EQ(cf->Root().CreateStream(u""), nullptr);
  EXPECT_EQ(cf->Root().CreateStream(u"a/b"), nullptr);
  // 31 characters is the longest name accepted, as the directory entry holds 32 UTF-16 units
  // including the terminator.
  EXPECT_EQ(cf->Root().CreateStream(std::u16string(32, u'x')), nullptr);
  EXPECT_NE(cf->Root().CreateStream(std::u16string(31, u'x')), nullptr);
  EXPECT_FALSE(cf->Root().Remove(u"missing"));
}

TEST_F(CompoundFileTest, CreateFailsForUnwritablePath) {
  std::string error;
  EXPECT_EQ(CompoundFile::Create((dir_ / "no-such-dir" / "x.doc").string(), &error), nullptr);
  EXPECT_NE(error.find("cannot create"), std::string::npos);
}

TEST_F(CompoundFileTest, StreamRefusesGrowthBeyondFormatLimit) {
  storage::Stream s(u"x");
  // Seeking to the limit does not grow the stream by itself. The refused write must also leave the
  // size at 0, without creating the gap before it.
  s.Seek(storage::Stream::kMaxSize);
  EXPECT_FALSE(s.Write("a", 1));
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_FALSE(s.SetSize(storage::Stream::kMaxSize + 1));
}

}  // namespace
