/*
 * Carries messages between processes of the same user over Unix sockets and leaves a Win32 code in
 * the last error. Both ends turn a name into a socket path through PipePath, which also creates
 * and checks the private folder. PipeServer::Create takes a lock file before it touches the
 * socket, Accept hands out a PipeConnection per client, and ConnectPipe retries until a server
 * listens. Either side drops a peer with another user id. Reads, writes and accepts poll against
 * one fixed deadline, so retries do not lengthen the time limit.
 */
#include "platform/win/NamedPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// The longest socket path sockaddr_un holds, without its terminator.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Pause between two connection attempts while nobody listens yet.
constexpr std::chrono::milliseconds kConnectRetryPause{50};

void SetErrnoError() { SetLastError(ErrorFromErrno(errno)); }

// A folder this user owns and only this user may enter: created with 0700,
// refused when it is a link, someone else's, or open to others.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetErrnoError();
    return false;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    SetErrnoError();
    return false;
  }
  // lstat does not follow links, so a link fails S_ISDIR. The mask 077 covers group and others:
  // 0700 passes, while 0750 leaves 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  return true;
}

bool IsOwnedFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminator must fit as well, since size() + 1 bytes are copied: with Linux's 108-byte
  // sun_path a path of 107 passes and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Never negative, because poll takes a negative timeout as endless; a passed deadline gives 0, a
// check without waiting. Larger values are cut to the largest int.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for events on fd until the deadline; false on the time limit.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, RemainingMs(deadline));
    // A hang-up or socket error also ends the wait with true; the recv or send that follows
    // reports it.
    if (n > 0) return true;
    if (n == 0) {
      SetLastError(kErrorTimeout);
      return false;
    }
    if (errno != EINTR) {
      SetErrnoError();
      return false;
    }
  }
}

}  // namespace

std::string PipeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  // Both ends must see the same XDG_RUNTIME_DIR, or they look in different folders and do not
  // meet.
  if (runtime != nullptr && runtime[0] == '/' && IsOwnedFolder(runtime))
    folder = std::string(runtime) + "/quarnel";
  else
    folder = GetTempFolder() + "/quarnel-" + std::to_string(::geteuid());
  return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string PipePath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) {
    SetLastError(kErrorInvalidParameter);
    return {};
  }
  const std::string folder = PipeFolder();
  if (folder.empty()) return {};
  const std::string full = folder + "/" + name;
  if (full.size() <= kMaxSocketPath) return full;
  // A socket path must fit sockaddr_un: a path too long becomes a hash of
  // itself, in the same folder or, when that is too deep, in the one in
  // /tmp (both ends do the same, so they still meet).
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : full) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  // 16 is the number of hex digits in the hash: a folder of 90 characters gives 90 + 1 + 16 = 107
  // and still fits, one of 91 falls back to /tmp.
  if (folder.size() + 1 + 16 <= kMaxSocketPath) return folder + "/" + hex;
  const std::string shortFolder = "/tmp/quarnel-" + std::to_string(::geteuid());
  return EnsurePrivateFolder(shortFolder) ? shortFolder + "/" + hex : std::string();
}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
  if (this != &other) {
    Disconnect();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::optional<std::vector<std::uint8_t>> PipeConnection::ReadMessage(std::size_t maxBytes,
                                                                     std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    SetLastError(kErrorPipeNotConnected);
    return std::nullopt;
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (!WaitFor(fd_, POLLIN, deadline)) return std::nullopt;
    std::vector<std::uint8_t> buffer(maxBytes);
    // MSG_TRUNC makes the call answer the message's whole length.
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      SetErrnoError();
      return std::nullopt;
    }
    if (n == 0) {
      // The other end closed without a message.
      SetLastError(kErrorBrokenPipe);
      return std::nullopt;
    }
    // The buffer holds only the first maxBytes and the rest is lost with the packet: a 700-byte
    // message read with maxBytes 512 returns 512 bytes and sets kErrorMoreData. Callers tell a cut
    // message from a whole one by the last error.
    if (static_cast<std::size_t>(n) > maxBytes) {
      SetLastError(kErrorMoreData);
    } else {
      buffer.resize(static_cast<std::size_t>(n));
      SetLastError(kErrorSuccess);
    }
    return buffer;
  }
}

bool PipeConnection::WriteMessage(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    SetLastError(kErrorPipeNotConnected);
    return false;
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (!WaitFor(fd_, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE, which by
    // default ends the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      SetLastError(kErrorSuccess);
      return static_cast<std::size_t>(n) == bytes.size();
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    SetErrnoError();
    return false;
  }
}

void PipeConnection::Disconnect() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::unique_ptr<PipeServer> PipeServer::Create(const std::string& name) {
  const std::string path = PipePath(name);
  if (path.empty()) return nullptr;
  std::unique_ptr<PipeServer> server(new PipeServer);
  server->path_ = path;
  server->lockPath_ = path + ".lock";
  sockaddr_un address{};
  if (!FillAddress(path, address)) return nullptr;

  server->lockFd_ = ::open(server->lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (server->lockFd_ < 0) {
    SetErrnoError();
    return nullptr;
  }
  // The kernel drops this lock when its holder ends, even by a crash, so a leftover lock file does
  // not block the name. It must come before the unlink below, which would otherwise take away a
  // live server's socket.
  if (::flock(server->lockFd_, LOCK_EX | LOCK_NB) != 0) {
    // Another live server holds the name; its files are left alone.
    ::close(server->lockFd_);
    server->lockFd_ = -1;
    server->lockPath_.clear();
    server->path_.clear();
    SetLastError(kErrorPipeBusy);
    return nullptr;
  }
  // A socket left behind by a server that is gone.
  ::unlink(path.c_str());

  // SOCK_SEQPACKET keeps message boundaries, on which ReadMessage relies. The mode is set between
  // bind and listen, because no client can connect before listen.
  server->listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (server->listenFd_ < 0 ||
      ::bind(server->listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(server->listenFd_, 8) != 0) {
    SetErrnoError();
    return nullptr;
  }
  server->cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (server->cancelFd_ < 0) {
    SetErrnoError();
    return nullptr;
  }
  SetLastError(kErrorSuccess);
  return server;
}

PipeServer::~PipeServer() {
  // The socket file goes while the lock is still held, so it cannot be one that a new server has
  // just bound.
  Close();
  if (cancelFd_ >= 0) ::close(cancelFd_);
  if (lockFd_ >= 0) {
    if (!lockPath_.empty()) ::unlink(lockPath_.c_str());
    ::close(lockFd_);
  }
}

// Leaves the lock held, so the name stays taken until the server is destroyed. A second call does
// nothing, since listenFd_ is then -1.
void PipeServer::Close() {
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
  }
}

// Makes the eventfd readable, which wakes an Accept waiting in another thread. Accept does not
// read the counter, so the cancellation lasts and later calls end with kErrorOperationAborted too.
void PipeServer::Cancel() {
  if (cancelFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(cancelFd_, &one, sizeof one);
  }
}

std::optional<PipeConnection> PipeServer::Accept(std::chrono::milliseconds timeout) {
  if (listenFd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return std::nullopt;
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    const int n = ::poll(p, 2, RemainingMs(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrnoError();
      return std::nullopt;
    }
    // Tested first, so a cancel wins over a client waiting at the same moment.
    if (p[1].revents & POLLIN) {
      SetLastError(kErrorOperationAborted);
      return std::nullopt;
    }
    if (n == 0) {
      SetLastError(kErrorTimeout);
      return std::nullopt;
    }
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      SetErrnoError();
      return std::nullopt;
    }
    // A client of another user costs only its own connection: it is counted and the wait goes on
    // until the original deadline.
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      ++refused_;
      continue;
    }
    SetLastError(kErrorSuccess);
    return PipeConnection(fd);
  }
}

std::optional<PipeConnection> ConnectPipe(const std::string& name, std::chrono::milliseconds timeout) {
  const std::string path = PipePath(name);
  sockaddr_un address{};
  if (path.empty() || !FillAddress(path, address)) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      SetErrnoError();
      return std::nullopt;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      if (!PeerIsThisUser(fd)) {
        ::close(fd);
        SetLastError(kErrorAccessDenied);
        return std::nullopt;
      }
      SetLastError(kErrorSuccess);
      return PipeConnection(fd);
    }
    const int error = errno;
    ::close(fd);
    // A missing socket file, or one without a listener, may mean that the server is still
    // starting, so these are retried; other errors end the attempt at once.
    if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN) {
      SetLastError(ErrorFromErrno(error));
      return std::nullopt;
    }
    // Gives up when a whole pause no longer fits. With a timeout of 120 ms, attempts come at about
    // 0, 50 and 100 ms, as 150 would pass the limit; a timeout of 0 still gets one attempt.
    if (Clock::now() + kConnectRetryPause > deadline) {
      SetLastError(kErrorFileNotFound);
      return std::nullopt;
    }
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kConnectRetryPause).count()));
  }
}

}  // namespace win
