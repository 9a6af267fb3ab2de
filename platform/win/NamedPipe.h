// Named pipes, the stand-in for the Win32 message-mode pipes: a pipe name
// becomes a Unix-domain socket of the sequenced-packet kind (one write is
// one message, one read takes one message) in a folder only this user can
// enter, and both ends check that the other end runs as the same user.
//
// Where the sockets live: "quarnel" below $XDG_RUNTIME_DIR when that is an
// absolute folder owned by this user, else "quarnel-<uid>" below the
// temporary folder; the folder is created with mode 0700 and refused when
// it belongs to someone else or others may write to it.
//
// One server holds a name at a time: it keeps a lock file beside the
// socket, so a socket left behind by a server that died is replaced, while
// a name held by a live server is refused (kErrorPipeBusy).
//
// Failures set the calling thread's last error (LastError.h) and return
// false or nullopt; nothing throws. Time limits are given per call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win {

// The folder of this user's pipes, created when missing; empty (last error
// set) when no safe folder can be had.
std::string PipeFolder();
// The socket path of a pipe name; empty when the name is empty, holds a
// '/', or the folder cannot be had. A path too long for a socket becomes a
// hash of itself (in /tmp when the folder is too deep for that as well).
std::string PipePath(const std::string& name);

// One connected end. Movable, not copyable; closing disconnects.
class PipeConnection {
 public:
  PipeConnection() = default;
  explicit PipeConnection(int fd) : fd_(fd) {}
  PipeConnection(PipeConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PipeConnection& operator=(PipeConnection&& other) noexcept;
  ~PipeConnection() { Disconnect(); }
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Reads one message of at most maxBytes. A longer message is cut to
  // maxBytes (last error kErrorMoreData, the part is returned). nullopt when
  // nothing came within the time limit (kErrorTimeout) or the other end
  // closed (kErrorBrokenPipe).
  std::optional<std::vector<std::uint8_t>> ReadMessage(std::size_t maxBytes, std::chrono::milliseconds timeout);
  // Writes one message; false when it could not be sent within the limit.
  bool WriteMessage(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);
  // Ends the connection (DisconnectNamedPipe and CloseHandle in one). A
  // message written before stays readable by the other end.
  void Disconnect();

 private:
  int fd_ = -1;
};

// The listening end of one pipe name.
class PipeServer {
 public:
  // Creates the pipe. nullptr (last error set) when a live server holds
  // the name (kErrorPipeBusy) or the socket cannot be made.
  static std::unique_ptr<PipeServer> Create(const std::string& name);
  // Stops listening and removes the socket.
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  const std::string& path() const { return path_; }

  // Waits for a client that runs as this user; clients of other users are
  // turned away (and counted in refusedClients) and the wait goes on.
  // nullopt on the time limit (kErrorTimeout), after Cancel
  // (kErrorOperationAborted), or when the pipe was closed.
  std::optional<PipeConnection> Accept(std::chrono::milliseconds timeout);
  // Any thread: makes a waiting Accept, and every later one, give up.
  void Cancel();
  // Stops listening: later clients find no pipe. Connections already
  // accepted stay.
  void Close();

  int refusedClients() const { return refused_.load(); }

 private:
  PipeServer() = default;

  std::string path_;
  std::string lockPath_;
  int listenFd_ = -1;
  int lockFd_ = -1;
  int cancelFd_ = -1;
  std::atomic<int> refused_{0};
};

// Connects to the pipe name, trying again while nobody listens, until the
// limit passes. nullopt (last error set) when no server of this user was
// reached: kErrorFileNotFound when nobody listened, kErrorAccessDenied when
// the server runs as someone else.
std::optional<PipeConnection> ConnectPipe(const std::string& name, std::chrono::milliseconds timeout);

}  // namespace win
