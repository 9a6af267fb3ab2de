#include "platform/win/NamedMutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/win/KnownFolders.h"

namespace win {
namespace {

// How often a read lock is tried while another creator holds the write lock
// for the moment of its check.
constexpr int kReadLockAttempts = 50;

bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

std::string NamedMutex::LockPath(const std::string& name) {
  const std::string folder = GetRuntimeFolder();
  if (folder.empty()) return {};
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\0') c = '_';
  return folder + "/" + file + ".lock";
}

NamedMutex::NamedMutex(const std::string& name) {
  const std::string path = LockPath(name);
  if (path.empty()) return;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    status_ = errno == EACCES || errno == EPERM || errno == ELOOP ? Status::kAccessDenied : Status::kFailed;
    return;
  }
  if (SetLock(fd_, F_WRLCK)) {
    // Nobody held it: keep it as a reader, like everyone after us.
    SetLock(fd_, F_RDLCK);
    status_ = Status::kCreated;
    return;
  }
  for (int attempt = 0; attempt < kReadLockAttempts; ++attempt) {
    if (SetLock(fd_, F_RDLCK)) {
      status_ = Status::kAlreadyExists;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Someone holds it exclusively all along; it exists, though we hold nothing.
  ::close(fd_);
  fd_ = -1;
  status_ = Status::kAlreadyExists;
}

NamedMutex::~NamedMutex() { Close(); }

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
  }
  return *this;
}

void NamedMutex::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace win
