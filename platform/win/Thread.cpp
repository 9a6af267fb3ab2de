#include "platform/win/Thread.h"

#include <utility>

namespace win {

Thread::Thread(std::function<void()> body) : finished_(std::make_shared<Event>(Event::Reset::kManual)) {
  thread_ = std::thread([finished = finished_, body = std::move(body)] {
    // The finished event is set however the body ends.
    struct SetOnExit {
      Event& event;
      ~SetOnExit() { event.Set(); }
    } setOnExit{*finished};
    body();
  });
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (thread_.joinable()) thread_.join();
    finished_ = std::move(other.finished_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Thread::~Thread() {
  if (thread_.joinable()) thread_.join();
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool Thread::WaitFor(std::chrono::milliseconds timeout) const {
  if (!finished_) return true;
  return finished_->WaitFor(timeout);
}

void Thread::Detach() {
  if (thread_.joinable()) thread_.detach();
}

}  // namespace win
