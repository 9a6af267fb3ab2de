// Cancelling the layout analysis of a page from another thread.
//
// The conversion sets a cancel flag (read with relaxed ordering) for the
// thread that analyses a page; the long passes look at it between their
// steps and stop early once it is set. A cancelled page is never written:
// its half-finished domain is thrown away.
#pragma once

#include <atomic>

// Installs flag (may be null: no cancel) for the calling thread until the
// scope ends; scopes nest.
class LayoutCancelScope {
 public:
  explicit LayoutCancelScope(const std::atomic<bool>* flag);
  ~LayoutCancelScope();
  LayoutCancelScope(const LayoutCancelScope&) = delete;
  LayoutCancelScope& operator=(const LayoutCancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Whether the calling thread's page analysis has been cancelled.
bool LayoutCancelled();

// Thrown by the pass sequence between two passes once the page's analysis is
// cancelled; the domain is left whole (every object still owned), only its
// analysis unfinished.
struct LayoutCancelledError {};
