/*
 * Presents two stores as one run of bytes: spill_ holds the front and pending_ the tail, with
 * spill_.size() as the boundary that reads and overwrites split at.
 */
#include "platform/storage/AppendBuffer.h"

#include <algorithm>
#include <cstring>

namespace storage {

void AppendBuffer::Append(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  pending_.insert(pending_.end(), p, p + size);
  // All pending bytes go out together, not just kBlockSize: 65,000 pending plus 1,000 appended
  // makes one write of 66,000.
  if (pending_.size() < kBlockSize) return;
  // A refused write marks spill_ failed; failed() reports it.
  spill_.Write(spill_.size(), pending_.data(), pending_.size());
  pending_.clear();
}

bool AppendBuffer::Read(std::uint64_t offset, void* out, std::size_t size) const {
  auto* p = static_cast<std::uint8_t*>(out);
  // Subtracting, once offset is known to be in range, avoids the overflow of offset + size.
  if (offset > this->size() || size > this->size() - offset) {
    std::memset(p, 0, size);
    return false;
  }
  const std::uint64_t split = spill_.size();
  if (offset < split) {
    // With split at 65536, 100 bytes from 65500 take 36 here and 64 from pending_.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, split - offset));
    if (!spill_.Read(offset, p, n)) {
      readFailed_ = true;
      std::memset(p, 0, size);
      return false;
    }
    p += n;
    size -= n;
    offset += n;
  }
  if (size > 0) std::memcpy(p, pending_.data() + (offset - split), size);
  return true;
}

bool AppendBuffer::Overwrite(std::uint64_t offset, const void* data, std::size_t size) {
  if (offset > this->size() || size > this->size() - offset) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint64_t split = spill_.size();
  if (offset < split) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, split - offset));
    // Returning here leaves the part in pending_ unchanged.
    if (!spill_.Write(offset, p, n)) return false;
    p += n;
    size -= n;
    offset += n;
  }
  if (size > 0) std::memcpy(pending_.data() + (offset - split), p, size);
  return true;
}

}  // namespace storage
