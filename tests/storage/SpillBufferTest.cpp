/*
 * Runs one list of writes and resizes against a SpillBuffer and a plain vector, comparing size and
 * full contents after each step. The steps build on each other, so their order matters: the buffer
 * starts in memory, passes its threshold on the way and stays spilled until Clear.
 */
#include "platform/storage/SpillBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The same writes against a plain vector, with a threshold small enough
// that the buffer moves to its file halfway.
TEST(SpillBuffer, KeepsTheBytesInMemoryAndInItsFile) {
  struct Op {
    const char* what;
    std::uint64_t offset;
    std::size_t size;  // bytes written (pattern from offset); 0 with resize
    // A negative value marks a write; zero or more makes the step a resize, which ignores offset
    // and size.
    std::int64_t resize = -1;
  } ops[] = {
      {"append in memory", 0, 10},
      {"overwrite in memory", 3, 4},
      {"gap past the end, over the threshold", 40, 30},
      {"overwrite across the old end", 5, 50},
      {"shrink", 0, 0, 60},
      {"grow with zeros", 0, 0, 100},
      {"append after the zeros", 100, 7},
  };
  storage::SpillBuffer buffer(32);
  std::vector<std::uint8_t> expect;
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    if (op.resize >= 0) {
      // Shrinking to 60 and growing to 100 must turn bytes 60 to 69, written earlier, into zeros
      // as the vector does.
      ASSERT_TRUE(buffer.Resize(static_cast<std::uint64_t>(op.resize)));
      expect.resize(static_cast<std::size_t>(op.resize));
    } else {
      std::vector<std::uint8_t> bytes(op.size);
      for (std::size_t i = 0; i < op.size; ++i) bytes[i] = static_cast<std::uint8_t>(op.offset * 7 + i * 13 + 1);
      ASSERT_TRUE(buffer.Write(op.offset, bytes.data(), bytes.size()));
      // The write at 40 finds 10 bytes, so 10 to 39 must read as zeros.
      if (expect.size() < op.offset + op.size) expect.resize(op.offset + op.size);
      std::copy(bytes.begin(), bytes.end(), expect.begin() + static_cast<std::ptrdiff_t>(op.offset));
    }
    ASSERT_EQ(buffer.size(), expect.size());
    std::vector<std::uint8_t> read(expect.size());
    ASSERT_TRUE(buffer.Read(0, read.data(), read.size()));
    EXPECT_EQ(read, expect);
  }
  EXPECT_TRUE(buffer.spilled());
  EXPECT_FALSE(buffer.failed());
  // A piece from the middle.
  std::uint8_t piece[5];
  ASSERT_TRUE(buffer.Read(41, piece, sizeof piece));
  EXPECT_EQ(std::vector<std::uint8_t>(piece, piece + 5), std::vector<std::uint8_t>(expect.begin() + 41, expect.begin() + 46));

  buffer.Clear();
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_FALSE(buffer.spilled());
}

}  // namespace
