// A worker thread, the stand-in for the framework's thread start: runs one
// function on a new thread and lets the starter wait for its end, or let it go.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/win/Event.h"

namespace win {

class Thread {
 public:
  Thread() = default;
  // Starts body on a new thread at once. Throws std::system_error when the
  // system cannot create a thread.
  explicit Thread(std::function<void()> body);
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&& other) noexcept;
  // Waits for a thread that was neither joined nor detached.
  ~Thread();

  // Waits until the thread's function has returned.
  void Join();
  // Waits at most timeout for the function to return; true when it has.
  bool WaitFor(std::chrono::milliseconds timeout) const;
  // Lets the thread run on its own; this object no longer refers to it.
  void Detach();
  bool Joinable() const { return thread_.joinable(); }

 private:
  std::shared_ptr<Event> finished_;
  std::thread thread_;
};

}  // namespace win
