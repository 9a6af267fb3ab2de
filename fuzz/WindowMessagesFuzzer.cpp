// The window program's readers of bytes from other processes. The first
// byte chooses what the rest is:
// 0: the single-instance hand-off file a second start leaves for the first,
//    decoded and read back from a file;
// 1: a request to a published window's channel, read off a socket;
// 2: the answer to a channel request, read off a socket;
// 3: a copy-data block, as the word hook or a drop sends a file's path;
// 4: a dropped text/uri-list, turned into local paths.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/window/QuarnelApp.h"
#include "app/window/QuarnelView.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/FileDrop.h"
#include "platform/ui/WindowChannel.h"

namespace {

// Feeds the bytes to reader through a connected socket pair, as the peer
// process would write them, then closes the writing side.
template <typename Reader>
void OverSocket(const uint8_t* data, size_t size, Reader reader) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  std::thread writer([&] {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(fds[1], data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
  });
  reader(fds[0], std::chrono::steady_clock::now() + std::chrono::seconds(2));
  // A reader that stopped early leaves the writer nothing to wait for.
  ::shutdown(fds[0], SHUT_RDWR);
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* rest = data + 1;
  const size_t length = size - 1;
  switch (data[0] % 5) {
    case 0: {
      (void)DecodeHandOff(std::vector<unsigned char>(rest, rest + length));
      const std::string file = fuzzsupport::Scratch().Write("quarnel-fn", rest, length);
      (void)ReadHandOffFile(file);
      break;
    }
    case 1:
      OverSocket(rest, length, [](int fd, auto deadline) { (void)ui::ReadChannelRequest(fd, deadline); });
      break;
    case 2:
      OverSocket(rest, length, [](int fd, auto deadline) { (void)ui::ReadChannelReply(fd, deadline); });
      break;
    case 3: (void)CopyDataPath(std::vector<std::uint8_t>(rest, rest + length)); break;
    default: (void)ui::PathsFromUriList(fuzzsupport::AsString(rest, length)); break;
  }
  return 0;
}
