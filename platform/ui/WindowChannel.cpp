/*
 * Carries one request and one answer per connection over a Unix-domain socket. On the sending side
 * Exchange connects, writes the encoded request and reads the reply, all against one deadline. On
 * the publishing side a GLib source calls OnReadable, which accepts each waiting client and has
 * Serve read its request, pass it to the window and write the answer. Serve runs on the main loop,
 * so its waits hold up the user interface and are bounded by kServeTimeout. A refused or malformed
 * request gets no answer, just a closed connection, which the sender sees as nullopt.
 */
#include "platform/ui/WindowChannel.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ui/FrameWindow.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

// Opens each request, so that a peer speaking something else is turned away before any size is
// read.
constexpr char kMagic[4] = {'Q', 'W', 'M', '1'};
constexpr char kSend = 'S';
constexpr char kPost = 'P';
// The message that raises the published window itself.
constexpr const char* kActivateMessage = "ui.activate";
// How long the receiving side waits for a request's bytes.
constexpr auto kServeTimeout = std::chrono::milliseconds(500);

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero that the memset provides: with Linux's
  // 108-byte sun_path, at most 107 bytes.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// Does not go below 0, because poll takes a negative timeout as "wait for ever". Once the deadline
// has passed, a wait becomes a single check.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, Remaining(deadline));
    // A hang-up or error counts as ready too: the send or recv that follows then reports the
    // failure, or reads what is left.
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    // An interrupted wait starts again with the time that remains, not with the full timeout.
    if (errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the process. A send may take part of the bytes, hence the running count.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* out, size_t size, Clock::time_point deadline) {
  auto* bytes = static_cast<char*>(out);
  size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, bytes + done, size - done, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A return of 0 means the peer closed. That is a failure even after some bytes, since callers
    // need exactly size of them.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the value in the machine's own byte order and size. Both ends run on one machine, and the
// readers use the same fixed-width types.
template <typename T>
void Append(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The caller owns the returned descriptor and closes it; -1 means there is nothing to close.
int Connect(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) {
      ::close(fd);
      return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (!WaitFor(fd, POLLOUT, deadline) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

std::optional<ChannelReply> Exchange(char kind, const std::string& path, const std::string& message,
                                     std::uintptr_t wParam, std::intptr_t lParam, const std::string& bytes,
                                     std::chrono::milliseconds timeout) {
  // The reading side refuses larger requests, so they fail here without a connection.
  if (message.size() > kChannelMaxName || bytes.size() > kChannelMaxData) return std::nullopt;
  // One deadline covers connecting, writing and reading: with a timeout of 1000 ms and 300 ms
  // spent connecting, 700 ms remain for the rest.
  const auto deadline = Clock::now() + timeout;
  const int fd = Connect(path, deadline);
  if (fd < 0) return std::nullopt;
  std::optional<ChannelReply> reply;
  ChannelRequest request{kind == kPost, message, wParam, lParam, bytes};
  // A post waits for a reply as well. It carries result 0 and no bytes, and its arrival is what
  // PostToChannel reports as success.
  if (WriteAll(fd, EncodeChannelRequest(request), deadline)) reply = ReadChannelReply(fd, deadline);
  ::close(fd);
  return reply;
}

}  // namespace

std::unique_ptr<WindowChannel> WindowChannel::Publish(WindowHandle window, const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  ::unlink(path.c_str());
  // Created private: nobody but this user may connect.
  const mode_t old = ::umask(077);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 16) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto channel = std::unique_ptr<WindowChannel>(new WindowChannel(window, path, fd));
  // The source keeps a raw pointer to the channel. The object is on the heap, so moving the
  // unique_ptr leaves that pointer valid, and the destructor removes the source before closing the
  // descriptor.
  channel->source_ = g_unix_fd_add(fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&WindowChannel::OnReadable),
                                   channel.get());
  return channel;
}

WindowChannel::WindowChannel(WindowHandle window, std::string path, int fd)
    : window_(window), path_(std::move(path)), fd_(fd) {}

WindowChannel::~WindowChannel() {
  if (source_ != 0) g_source_remove(source_);
  ::close(fd_);
  ::unlink(path_.c_str());
}

int WindowChannel::OnReadable(int fd, unsigned, void* self) {
  for (;;) {
    // The listening socket is non-blocking, so accepting goes on until no client is waiting; one
    // wake-up can stand for several connections.
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    static_cast<WindowChannel*>(self)->Serve(client);
    ::close(client);
  }
  return G_SOURCE_CONTINUE;
}

void WindowChannel::Serve(int client) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel supplies the peer's credentials, so they do not depend on anything the client
  // writes. This comes before any of its bytes are read.
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) return;
  std::optional<ChannelRequest> request = ReadChannelRequest(client, Clock::now() + kServeTimeout);
  if (!request) return;
  const std::string& name = request->name;
  const std::uint64_t wParam = request->wParam;
  const std::int64_t lParam = request->lParam;
  std::string bytes = std::move(request->bytes);
  std::string reply;
  std::int64_t result = 0;
  // The name travels, not the number: another process may have been given a different number for
  // it after a clash.
  const std::uint32_t id = RegisterWindowMessage(name);
  // Handled here and not passed to WindowProc. The result stays 0 when the window is gone or is
  // not a FrameWindow.
  if (name == kActivateMessage) {
    if (auto* frame = dynamic_cast<FrameWindow*>(FromHandle(window_))) {
      if (frame->IsIconic()) frame->Restore();
      frame->BringToFront();
      result = 1;
    }
  } else if (id == 0) {
    return;
  } else if (request->post) {
    // The reply pointer is null because the handler runs later from the main loop, when this
    // function's reply string no longer exists.
    PostMessage(window_, id, static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam),
                ChannelData{std::move(bytes), nullptr});
  } else {
    Message message{id, static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam), {}};
    // Here the handler runs inside SendMessage, so it may write to the local reply, but must not
    // keep the pointer beyond the call.
    message.payload = ChannelData{std::move(bytes), &reply};
    result = SendMessage(window_, message);
  }
  WriteAll(client, EncodeChannelReply({static_cast<std::intptr_t>(result), std::move(reply)}),
           Clock::now() + kServeTimeout);
}

// Layout: magic, kind, name size, name, wParam, lParam, data size, data. A request for
// "ui.activate" without data takes 4 + 1 + 4 + 11 + 8 + 8 + 4 = 40 bytes. ReadChannelRequest reads
// the fields in this order, so the two must change together.
std::string EncodeChannelRequest(const ChannelRequest& request) {
  std::string out(kMagic, sizeof kMagic);
  out += request.post ? kPost : kSend;
  Append<std::uint32_t>(out, static_cast<std::uint32_t>(request.name.size()));
  out += request.name;
  Append<std::uint64_t>(out, request.wParam);
  Append<std::int64_t>(out, request.lParam);
  Append<std::uint32_t>(out, static_cast<std::uint32_t>(request.bytes.size()));
  out += request.bytes;
  return out;
}

// Layout: an 8-byte result, a 4-byte size, then the bytes; a 5-byte answer takes 17.
// ReadChannelReply rejects more than kChannelMaxData bytes, so a handler's reply has to stay
// within that.
std::string EncodeChannelReply(const ChannelReply& reply) {
  std::string out;
  Append<std::int64_t>(out, reply.result);
  Append<std::uint32_t>(out, static_cast<std::uint32_t>(reply.bytes.size()));
  out += reply.bytes;
  return out;
}

std::optional<ChannelRequest> ReadChannelRequest(int fd, Clock::time_point deadline) {
  char magic[4];
  char kind = 0;
  std::uint32_t nameSize = 0;
  if (!ReadAll(fd, magic, sizeof magic, deadline) || std::memcmp(magic, kMagic, sizeof magic) != 0) return std::nullopt;
  if (!ReadAll(fd, &kind, 1, deadline) || (kind != kSend && kind != kPost)) return std::nullopt;
  // The size is checked before the string is allocated, so a peer cannot make this side reserve
  // more than the limit. An empty name is refused as well.
  if (!ReadAll(fd, &nameSize, sizeof nameSize, deadline) || nameSize == 0 || nameSize > kChannelMaxName)
    return std::nullopt;
  ChannelRequest request;
  request.post = kind == kPost;
  request.name.assign(nameSize, '\0');
  std::uint32_t dataSize = 0;
  if (!ReadAll(fd, request.name.data(), nameSize, deadline) ||
      !ReadAll(fd, &request.wParam, sizeof request.wParam, deadline) ||
      !ReadAll(fd, &request.lParam, sizeof request.lParam, deadline) ||
      !ReadAll(fd, &dataSize, sizeof dataSize, deadline) || dataSize > kChannelMaxData)
    return std::nullopt;
  request.bytes.assign(dataSize, '\0');
  if (dataSize > 0 && !ReadAll(fd, request.bytes.data(), dataSize, deadline)) return std::nullopt;
  return request;
}

std::optional<ChannelReply> ReadChannelReply(int fd, Clock::time_point deadline) {
  std::int64_t result = 0;
  std::uint32_t size = 0;
  // As with a request, the size is checked before memory is set aside for it.
  if (!ReadAll(fd, &result, sizeof result, deadline) || !ReadAll(fd, &size, sizeof size, deadline) ||
      size > kChannelMaxData)
    return std::nullopt;
  ChannelReply reply;
  reply.result = static_cast<std::intptr_t>(result);
  reply.bytes.resize(size);
  if (size > 0 && !ReadAll(fd, reply.bytes.data(), size, deadline)) return std::nullopt;
  return reply;
}

// Blocks the calling thread. The answer comes from the publisher's main loop, so the thread that
// runs that loop cannot use this to reach its own channel: the wait would run out.
std::optional<ChannelReply> SendToChannel(const std::string& path, const std::string& message, std::uintptr_t wParam,
                                          std::intptr_t lParam, const std::string& bytes,
                                          std::chrono::milliseconds timeout) {
  return Exchange(kSend, path, message, wParam, lParam, bytes, timeout);
}

bool ActivateChannelWindow(const std::string& path) {
  const auto reply = Exchange(kSend, path, kActivateMessage, 0, 0, {}, std::chrono::milliseconds(1000));
  // Needs the result 1 as well as a reply, since Serve answers 0 when it found no frame to raise.
  return reply && reply->result == 1;
}

bool PostToChannel(const std::string& path, const std::string& message, std::uintptr_t wParam, std::intptr_t lParam,
                   const std::string& bytes) {
  return Exchange(kPost, path, message, wParam, lParam, bytes, std::chrono::milliseconds(1000)).has_value();
}

}  // namespace ui
