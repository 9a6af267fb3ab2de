// Registered window messages between processes of the same user: the
// stand-in for finding another program's window and sending or posting it a
// registered message. A window is published at a Unix-domain socket (in the
// user's private runtime folder); another process connects, names the
// message, gives wParam, lParam and optional bytes, and for a send waits for
// the answer.
//
// Only processes of the same user are served (the socket is private and
// every peer's credentials are checked). A message arrives at the window as
// the receiving process's own number for that name, with a ChannelData
// payload; what a handler writes into its reply goes back to a sender.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Message.h"

namespace ui {

// The payload of a message that came through a channel.
struct ChannelData {
  std::string bytes;
  // Where the handler puts bytes for the sender (null for a post).
  std::string* reply = nullptr;
};

struct ChannelReply {
  std::intptr_t result = 0;
  std::string bytes;
};

// One request as a channel reads it off its socket.
struct ChannelRequest {
  bool post = false;
  std::string name;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::string bytes;
};

// Largest message name and data a channel carries.
inline constexpr std::size_t kChannelMaxName = 256;
inline constexpr std::size_t kChannelMaxData = 1 << 20;

class WindowChannel {
 public:
  // Serves window's messages at path (replacing a socket left there; the
  // caller makes sure it is the only publisher, e.g. by a named mutex). Null
  // when the socket cannot be made.
  static std::unique_ptr<WindowChannel> Publish(WindowHandle window, const std::string& path);
  ~WindowChannel();
  WindowChannel(const WindowChannel&) = delete;
  WindowChannel& operator=(const WindowChannel&) = delete;

  const std::string& path() const { return path_; }

 private:
  WindowChannel(WindowHandle window, std::string path, int fd);
  static int OnReadable(int fd, unsigned condition, void* self);
  void Serve(int client);

  WindowHandle window_;
  std::string path_;
  int fd_;
  unsigned source_ = 0;
};

// Sends a registered message to the window published at path and waits at
// most timeout for its answer (SendMessageTimeout); nullopt when nobody
// answers in time or no window is published there.
std::optional<ChannelReply> SendToChannel(const std::string& path, const std::string& message, std::uintptr_t wParam,
                                          std::intptr_t lParam, const std::string& bytes,
                                          std::chrono::milliseconds timeout);

// Brings the published window to the front and restores it when it is
// minimised (SetForegroundWindow and ShowWindow(SW_RESTORE) of another
// process's window); false when it could not be reached.
bool ActivateChannelWindow(const std::string& path);

// Posts a registered message (no answer); false when it could not be
// delivered.
bool PostToChannel(const std::string& path, const std::string& message, std::uintptr_t wParam, std::intptr_t lParam,
                   const std::string& bytes = {});

// A request and an answer as they go over the socket.
std::string EncodeChannelRequest(const ChannelRequest& request);
std::string EncodeChannelReply(const ChannelReply& reply);

// The readers of the bytes another process writes to a channel's socket: a
// request (on the publishing side) and its answer (on the sending side).
// Each reads from the connected socket fd until deadline; nullopt when the
// bytes are not a well-formed request or answer within the limits above.
std::optional<ChannelRequest> ReadChannelRequest(int fd, std::chrono::steady_clock::time_point deadline);
std::optional<ChannelReply> ReadChannelReply(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace ui
