#include "platform/fonts/MappedFontFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fonts {

std::unique_ptr<MappedFontFile> MappedFontFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* data = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<MappedFontFile>(new MappedFontFile(data, static_cast<size_t>(st.st_size)));
}

MappedFontFile::~MappedFontFile() { ::munmap(data_, size_); }

void MappedFontFile::ReleaseResidentPages() const {
  // The mapping is read-only and private: a dropped page can only come back
  // as the file's own bytes.
  ::madvise(data_, size_, MADV_DONTNEED);
}

}  // namespace fonts
