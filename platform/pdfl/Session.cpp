/*
 * Sets up poppler's process-wide parameters once and counts the starts that rest on them.
 * StartLibrary, PrepareLibrary and EnsureGlobalParams go through MakeParams, so whichever runs
 * first decides the resource folders. Poppler's messages arrive at PopplerErrorCallback and pass
 * through Diagnose to a sink that the threads share under one mutex.
 */
#include "platform/pdfl/Session.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <new>

#include <poppler/Error.h>
#include <poppler/GlobalParams.h>

#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

DiagnosticSink& Sink() {
  static DiagnosticSink sink;
  return sink;
}

std::atomic<int> processStarts{0};
thread_local int threadStarts = 0;

void PopplerErrorCallback(ErrorCategory category, Goffset pos, const char* msg) {
  std::string text = msg ? msg : "";
  // A negative pos adds no prefix; pos 120 with "bad token" becomes "at offset 120: bad token".
  if (pos >= 0) text = "at offset " + std::to_string(pos) + ": " + text;
  const bool severe = category == errSyntaxError || category == errIO || category == errInternal ||
                      category == errNotAllowed;
  internal::Diagnose(severe ? DiagnosticLevel::kError : DiagnosticLevel::kWarning, text);
}

// Set up once per process; poppler's parameters then live until exit.
std::once_flag paramsOnce;
bool paramsOk = false;

void MakeParams(const SessionOptions* options) {
  std::call_once(paramsOnce, [options] {
    try {
      setErrorCallback(&PopplerErrorCallback);
      const char* dataDir = options && !options->cmapFolder.empty() ? options->cmapFolder.c_str() : nullptr;
      globalParams = std::make_unique<GlobalParams>(dataDir);
      if (options && !options->fontFolder.empty()) globalParams->setupBaseFonts(options->fontFolder.c_str());
      if (options && options->sink) SetDiagnosticSink(options->sink);
      paramsOk = true;
    } catch (...) {
      // The exception ends here, so call_once counts the set-up as done: later calls find paramsOk
      // false and do not try again.
      globalParams.reset();
      paramsOk = false;
    }
  });
}

}  // namespace

bool StartLibrary(const SessionOptions& options) {
  MakeParams(&options);
  if (!paramsOk) return false;
  ++threadStarts;
  ++processStarts;
  return true;
}

bool PrepareLibrary(const SessionOptions& options) {
  MakeParams(&options);
  return paramsOk;
}

void StopLibrary() {
  // A stop unmatched on this thread is ignored before processStarts is touched, so it cannot take
  // away another thread's start.
  if (threadStarts <= 0) return;
  --threadStarts;
  --processStarts;
}

int ThreadStartCount() { return threadStarts; }
int ProcessStartCount() { return processStarts.load(); }

void SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

namespace internal {

void EnsureGlobalParams() {
  MakeParams(nullptr);
  if (!paramsOk) throw Error(ErrorCode::kNotInitialized, {});
}

void Diagnose(DiagnosticLevel level, std::string_view message) {
  try {
    std::lock_guard<std::mutex> lock(SinkMutex());
    // The sink runs with the mutex held, so it must not call SetDiagnosticSink or Diagnose itself:
    // the mutex is not recursive.
    if (Sink()) Sink()(level, message);
  } catch (...) {
    // A failing sink must not break the reading that reported.
  }
}

}  // namespace internal
}  // namespace pdfl
