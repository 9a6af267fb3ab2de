// A byte buffer that grows at its end, held in a SpillBuffer (memory up to
// a threshold, an unnamed temporary file beyond it). Appends collect in a
// block in memory and go to the SpillBuffer a block at a time, so that a
// spilled buffer makes one file write per block rather than one per append:
// for writers that collect many small records of a long document.
//
// A write that the file refuses marks the buffer failed (failed()); later
// reads of the lost bytes give zeros, and the owner must not use the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/storage/SpillBuffer.h"

namespace storage {

class AppendBuffer {
 public:
  // Bytes collected before they go to the SpillBuffer.
  static constexpr std::size_t kBlockSize = 64 * 1024;

  explicit AppendBuffer(std::size_t threshold = SpillBuffer::kDefaultThreshold) : spill_(threshold) {}

  std::uint64_t size() const { return spill_.size() + pending_.size(); }
  bool spilled() const { return spill_.spilled(); }
  bool failed() const { return spill_.failed() || readFailed_; }

  void Append(const void* data, std::size_t size);
  // Copies size bytes at offset into out; false, with out zero-filled, when
  // they do not all lie within the buffer or cannot be read back (the
  // buffer is failed then).
  bool Read(std::uint64_t offset, void* out, std::size_t size) const;
  // Overwrites bytes within the buffer; false when they do not all lie
  // within it or the file refuses them.
  bool Overwrite(std::uint64_t offset, const void* data, std::size_t size);

 private:
  SpillBuffer spill_;
  std::vector<std::uint8_t> pending_;  // the bytes after spill_'s
  mutable bool readFailed_ = false;
};

}  // namespace storage
