// Starting and stopping the PDF layer.
//
// The layer keeps one process-wide set of parameters (resource folders, the
// diagnostics sink). They are set up by the first start in the process and
// live until the process ends: documents of other threads may still be using
// them when the last thread stops. Starts and stops are counted per process
// and per thread; a thread should stop as often as it started.
//
// Opening a document without a started session still works (the layer sets
// itself up with the defaults), but the resource folders and the sink are
// only honoured when given to the first start.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pdfl {

enum class DiagnosticLevel { kWarning, kError };

// Receives the backing library's warnings and errors, one message a call.
// Called from whatever thread reads a document; it must be thread-safe.
using DiagnosticSink = std::function<void(DiagnosticLevel level, std::string_view message)>;

struct SessionOptions {
  // Folder of additional base fonts (empty: the system's fonts through
  // fontconfig).
  std::string fontFolder;
  // Folder laid out like poppler-data (cMap/, cidToUnicode/, nameToUnicode/,
  // unicodeMap/); empty: the installed default.
  std::string cmapFolder;
  // Where diagnostics go. Empty: they are dropped (quiet).
  DiagnosticSink sink;
};

// Starts the layer for the calling thread. The first start in the process
// applies options; later starts ignore them. Returns false (and changes
// nothing) when the set-up fails.
bool StartLibrary(const SessionOptions& options = {});
// Sets up the process-wide parameters with options now, as the first start
// would (the starts after it find them ready and ignore their options),
// without starting the calling thread: a program can have the set-up, a
// millisecond or two, done on a thread of its own while it starts. False
// when the set-up fails (and then every start fails).
bool PrepareLibrary(const SessionOptions& options = {});
// Undoes one StartLibrary of the calling thread; extra stops are ignored.
void StopLibrary();

// Number of unmatched starts of the calling thread and of the whole process.
int ThreadStartCount();
int ProcessStartCount();

// Replaces the diagnostics sink (empty: quiet) for the whole process.
void SetDiagnosticSink(DiagnosticSink sink);

// Scoped form: starts in the constructor, stops in the destructor.
class Session {
 public:
  explicit Session(const SessionOptions& options = {}) : started_(StartLibrary(options)) {}
  ~Session() {
    if (started_) StopLibrary();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return started_; }

 private:
  bool started_;
};

}  // namespace pdfl
