/*
 * Holds bytes in memory_ or in the file fd_; whether fd_ is set decides which one Write, Resize
 * and Read use. Write and Resize first pass the coming size to Spill, which moves the bytes to a
 * file once that size exceeds the threshold. The move lasts until Clear, even if the buffer
 * shrinks again.
 */
#include "platform/storage/SpillBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace storage {

namespace {

// An unnamed file in the temporary folder; -1 when none can be made.
int MakeTemporaryFile() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
#ifdef O_TMPFILE
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // mkostemp fills in the X's in place, so the name must be writable; after the unlink the file
  // lives on through fd.
  std::string name = (folder / "quarnel-spill-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a failure, since retrying might never end.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

SpillBuffer::~SpillBuffer() { Clear(); }

void SpillBuffer::Clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::vector<std::uint8_t>().swap(memory_);
  size_ = 0;
  failed_ = false;
}

bool SpillBuffer::Spill(std::uint64_t newSize) {
  if (fd_ >= 0) return true;
  // A size equal to the threshold still stays in memory.
  if (noFile_ || newSize <= threshold_) return false;
  const int fd = MakeTemporaryFile();
  if (fd < 0) {
    noFile_ = true;
    return false;
  }
  // memory_ is released after the copy succeeds, so a failed copy loses nothing. noFile_ then
  // stops further attempts, and Clear leaves it set.
  if (!WriteAllAt(fd, memory_.data(), memory_.size(), 0)) {
    ::close(fd);
    noFile_ = true;
    return false;
  }
  fd_ = fd;
  // Swapping with an empty vector gives the storage back, which clear() need not do.
  std::vector<std::uint8_t>().swap(memory_);
  return true;
}

bool SpillBuffer::Write(std::uint64_t offset, const void* data, std::size_t size) {
  if (size == 0) return !failed_;
  const std::uint64_t end = offset + size;
  if (Spill(std::max(end, size_))) {
    if (!WriteAllAt(fd_, static_cast<const std::uint8_t*>(data), size, offset)) {
      failed_ = true;
      return false;
    }
    if (end > size_) size_ = end;
    return !failed_;
  }
  if (end > memory_.size()) memory_.resize(end);
  std::memcpy(memory_.data() + offset, data, size);
  size_ = memory_.size();
  return !failed_;
}

bool SpillBuffer::Resize(std::uint64_t size) {
  if (Spill(size)) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      failed_ = true;
      return false;
    }
    size_ = size;
    return true;
  }
  memory_.resize(size);
  size_ = size;
  return true;
}

bool SpillBuffer::Read(std::uint64_t offset, void* out, std::size_t size) const {
  auto* p = static_cast<std::uint8_t*>(out);
  if (fd_ < 0) {
    std::memcpy(p, memory_.data() + offset, size);
    return true;
  }
  while (size > 0) {
    const ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A hole at the end of the file (Resize) reads as zeros.
      std::memset(p, 0, size);
      // End of file counts as success, a negative n as an error; the rest of out is zeroed either
      // way.
      return n == 0;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace storage
