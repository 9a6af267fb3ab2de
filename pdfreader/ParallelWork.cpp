/*
 * Hands out indexes from one shared atomic counter to the calling thread and its helpers, and
 * keeps exceptions until all of them have finished.
 */
#include "pdfreader/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

void RunInParallel(size_t count, size_t maxThreads, const std::function<void(size_t)>& work) {
  if (count == 0) return;
  std::vector<std::exception_ptr> errors(count);
  std::atomic<size_t> next{0};
  const auto runSome = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        // Each index has its own element, so no lock is needed; the joins below make them visible
        // here.
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  // The caller counts as one thread: count 3 and maxThreads 8 give 2 helpers.
  const size_t helperCount = std::min(count, std::max<size_t>(maxThreads, 1)) - 1;
  for (size_t t = 0; t < helperCount; ++t) {
    try {
      helpers.emplace_back(runSome);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  runSome();
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}
