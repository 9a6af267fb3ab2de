// Spreading independent pieces of work over a few threads.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(i) for every i in [0, count), on the calling thread and up to
// maxThreads - 1 helper threads that take the next i as they become free.
// Fewer threads are used when no more can be started. Each work(i) must be
// independent of the others. An exception thrown by work(i) stops nothing
// else; after all have run, the one of the lowest i is rethrown.
void RunInParallel(size_t count, size_t maxThreads, const std::function<void(size_t)>& work);
