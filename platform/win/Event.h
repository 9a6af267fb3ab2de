// A waitable event, the stand-in for a Win32 event object: manual-reset
// events stay signalled until reset; auto-reset events release one waiter and
// reset themselves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace win {

class Event {
 public:
  enum class Reset { kManual, kAuto };

  explicit Event(Reset reset = Reset::kAuto, bool initiallySignalled = false)
      : manual_(reset == Reset::kManual), signalled_(initiallySignalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event: wakes every waiter of a manual-reset event, one waiter
  // of an auto-reset event (or the next one to come).
  void Set();
  // Clears the signalled state.
  void ResetEvent();
  // Waits until the event is signalled; an auto-reset event is reset by the
  // wait that consumes it.
  void Wait();
  // As Wait, but gives up after timeout. True when the event was signalled.
  bool WaitFor(std::chrono::milliseconds timeout);
  // True when the event is signalled (does not consume an auto-reset event).
  bool IsSet() const;

 private:
  const bool manual_;
  bool signalled_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace win
