#include "platform/storage/AppendBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/FileSizeLimit.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

// The same appends and overwrites against a plain vector, read back whole
// and in pieces that cross the line between the bytes already handed to
// the SpillBuffer and those still collected, in memory and in the file.
TEST(AppendBuffer, GivesBackWhatWasAppendedAndOverwritten) {
  constexpr std::size_t kBlock = storage::AppendBuffer::kBlockSize;
  struct Case {
    const char* what;
    std::size_t threshold;
    bool spilled;
  } cases[] = {{"in memory", std::size_t{8} << 20, false}, {"in its file", 100000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::AppendBuffer buffer(c.threshold);
    std::vector<std::uint8_t> expect;
    auto append = [&](std::size_t size) {
      const auto bytes = Pattern(size, static_cast<std::uint8_t>(expect.size()));
      buffer.Append(bytes.data(), bytes.size());
      expect.insert(expect.end(), bytes.begin(), bytes.end());
    };
    for (std::size_t size :
         {std::size_t{1}, std::size_t{7}, kBlock - 3, std::size_t{5}, 3 * kBlock, std::size_t{100}})
      append(size);
    // Across the line of the collected bytes, and inside each side.
    const std::uint64_t line = expect.size() - 100;
    for (auto [offset, size] :
         {std::pair{line - 4, std::size_t{9}}, std::pair{std::uint64_t{2}, std::size_t{3}},
          std::pair{line + 1, std::size_t{2}}}) {
      const auto bytes = Pattern(size, 0xA0);
      ASSERT_TRUE(buffer.Overwrite(offset, bytes.data(), bytes.size()));
      std::copy(bytes.begin(), bytes.end(), expect.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    ASSERT_EQ(buffer.size(), expect.size());
    EXPECT_EQ(buffer.spilled(), c.spilled);
    std::vector<std::uint8_t> all(expect.size());
    ASSERT_TRUE(buffer.Read(0, all.data(), all.size()));
    EXPECT_EQ(all, expect);
    std::vector<std::uint8_t> piece(9);
    ASSERT_TRUE(buffer.Read(line - 4, piece.data(), piece.size()));
    EXPECT_EQ(piece, std::vector<std::uint8_t>(expect.end() - 104, expect.end() - 95));

    // Nothing outside the buffer.
    EXPECT_FALSE(buffer.Read(expect.size() - 1, piece.data(), 2));
    EXPECT_FALSE(buffer.Overwrite(expect.size(), piece.data(), 1));
    EXPECT_FALSE(buffer.failed());
  }
}

// Bytes the temporary file refuses (a full disk) mark the buffer failed.
TEST(AppendBuffer, LostWriteMarksTheBufferFailed) {
  storage::AppendBuffer buffer(1000);
  const auto bytes = Pattern(storage::AppendBuffer::kBlockSize, 1);
  {
    testsupport::FileSizeLimit limit(3 * storage::AppendBuffer::kBlockSize);
    for (int i = 0; i < 8; ++i) buffer.Append(bytes.data(), bytes.size());
  }
  EXPECT_TRUE(buffer.spilled());
  EXPECT_TRUE(buffer.failed());
}

}  // namespace
