// A growable byte buffer that keeps its bytes in memory up to a threshold
// and in an unnamed temporary file beyond it, so that a writer that collects
// a whole document before writing it holds only a bounded part of it in
// memory. The file has no name: it goes when the buffer goes, also when the
// process dies.
//
// When no temporary file can be made the bytes stay in memory. A write that
// the file refuses (a full disk) marks the buffer failed: later reads give
// zeros, and the owner must not write the result out (failed()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace storage {

class SpillBuffer {
 public:
  // Bytes held in memory before the buffer moves to a file.
  static constexpr std::size_t kDefaultThreshold = std::size_t{4} << 20;

  explicit SpillBuffer(std::size_t threshold = kDefaultThreshold) : threshold_(threshold) {}
  ~SpillBuffer();
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;

  std::uint64_t size() const { return size_; }
  bool spilled() const { return fd_ >= 0; }
  bool failed() const { return failed_; }

  // Writes size bytes at offset, growing the buffer (a gap is zero-filled).
  // False when the file refuses them (the buffer is failed then).
  bool Write(std::uint64_t offset, const void* data, std::size_t size);
  // Truncates or zero-extends.
  bool Resize(std::uint64_t size);
  // Copies size bytes at offset (which must lie within the buffer) into out.
  // False, with out zero-filled, on a read error.
  bool Read(std::uint64_t offset, void* out, std::size_t size) const;
  // Empties the buffer and gives its file back.
  void Clear();

 private:
  bool Spill(std::uint64_t newSize);

  std::size_t threshold_;
  std::vector<std::uint8_t> memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool failed_ = false;
  bool noFile_ = false;  // a temporary file could not be made: memory only
};

// Writes all size bytes at offset of the file fd (retrying short writes);
// false on an error.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset);

}  // namespace storage
