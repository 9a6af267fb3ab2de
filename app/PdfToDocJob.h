// The PDF-to-DOC conversion job: converts one PDF into a Word 97-2003 .doc on
// its own thread and reports everything through a Receiver.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "platform/win/Thread.h"

class Receiver;

struct PdfToDocJob {
  Receiver* receiver = nullptr;  // not owned; outlives the job
  std::string pdfPath;           // the PDF to convert (UTF-8)
  std::string docPath;           // the .doc to write (UTF-8)

  // The conversion, on the calling thread: OnOpenStarted, the open (with
  // password requests), the conversion (with progress), then OnOpenFinished
  // with whether the .doc was written. A cancel (the process-wide cancel
  // flag) ends it as a failure; the .doc then holds the pages done.
  void Run() const;
};

// Starts a copy of job on its own thread and lets it run (the thread owns the
// copy). False when job has no receiver or no thread could be started.
bool StartPdfToDocJob(const PdfToDocJob& job);

// As StartPdfToDocJob, but hands the thread back so the caller can wait for
// it. Throws std::system_error when no thread can be started.
win::Thread StartPdfToDocJobThread(const PdfToDocJob& job);

// The set-up every conversion needs whatever its file: the PDF library's
// process-wide parameters (with the glyph-name tables of the standard
// encodings) and the installed-font catalogue, some milliseconds each. Both
// start on threads of their own when the object is made, to run while the
// program starts and the file is opened; a conversion that reaches one
// before it is done waits for it (a thread that cannot be started leaves its
// part to the conversion). The object waits for both when it goes. Make it
// after the environment is set: the set-up reads it.
class ConversionWarmUp {
 public:
  ConversionWarmUp();
  ~ConversionWarmUp();
  ConversionWarmUp(const ConversionWarmUp&) = delete;
  ConversionWarmUp& operator=(const ConversionWarmUp&) = delete;

 private:
  std::thread library_;
  std::thread fonts_;
};

// The setting (an environment variable) with the number of worker threads
// that lay out pages ("1": page after page on the job's thread); unset,
// empty or not a number: one per processor.
inline constexpr const char* kPageThreadsSetting = "QUARNEL_PAGE_THREADS";
int32_t PageThreadsSetting();

// The document's progress callback; user is the job's Receiver. False (stop)
// when the cancel flag is set; otherwise reports to the receiver.
bool OpenProgressCallback(void* user, int32_t done, int32_t total, int32_t isOcr);

// The document's password callback; user is the job's Receiver. False when
// the cancel flag is set; otherwise the receiver's answer (it blocks until
// the user answered).
bool OpenPasswordCallback(std::string& password, const std::string& path, void* user);
