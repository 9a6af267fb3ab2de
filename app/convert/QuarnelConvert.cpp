// quarnel-convert INPUT.pdf OUTPUT.doc
//
// Converts a PDF file into a Word 97-2003 document. Progress goes to stderr;
// a password is asked for on the terminal when the PDF needs one (without
// echo; without a terminal one line is read from stdin, and end of input
// cancels). Exit status 0 on success; otherwise a one-line error on stderr
// and 1 (2 for a usage error). Ctrl-C cancels: the pages converted so far are
// kept in a complete document, and the exit status is 1. The application log
// is written to the application-data folder ("Quarnel/Quarnel_log.txt").
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppLog.h"
#include "app/ConsoleReceiver.h"
#include "app/CrashReporter.h"
#include "app/PdfLibrary.h"
#include "app/PdfToDocJob.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "quarnel-convert";

void OnTerminate(int) { GetCancelFlag().store(true); }

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  // The output is complete and closed, the conversion's threads have ended
  // and its temporary files are gone; the log is written line by line. What
  // the process's exit would still do is free memory the system takes back
  // anyway (the PDF library's parameters, the font catalogue, the glyph
  // database: a millisecond or more of every run), so the streams are
  // flushed and the process ends without it. A sanitizer build ends as
  // usual, so that its leak check at exit still runs.
#if defined(__SANITIZE_ADDRESS__)
  return status;
#else
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}

namespace {

// The run itself; the exit status.
int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.pdf OUTPUT.doc\n", kProgram);
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  // The page threads allocate and free whole pages of objects. The reader,
  // the writer and the layout workers each allocate all the time: with four
  // arenas among ten threads they spent as long waiting on each other's
  // arena locks as working; with eight the waits are rare, for some twenty
  // megabytes more than four (an arena a thread costs ten more again).
  mallopt(M_ARENA_MAX, 8);
  // Decoded pictures, their converted and cropped copies and their
  // encodings are blocks of megabytes that live for one page. By default
  // the allocator raises its mmap threshold after the first such block is
  // freed, and later ones are carved out of the threads' arenas, where the
  // holes they leave stay resident (a thousand pages of pictures ended at
  // 255 MB, of which half was such holes). Blocks from 256 KB on are
  // always mapped apart and go back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // A thread's arena grows by what a request lacks plus this pad, each time
  // with an mprotect, which takes the address space's lock against every
  // other thread's page faults and makes them all flush their TLBs: with the
  // default 128 KB a five-page document grew its arenas some 3,000 times
  // (7 % of its processor time), with a 1 MB pad some 1,900; 4 MB (600)
  // was no faster and left a thousand pages of pictures and text 12 MB
  // higher at their peak (152 MB against 140 MB).
  mallopt(M_TOP_PAD, 1024 * 1024);
  // The OCR engine splits each recognition over a team of OpenMP threads
  // that spin while they wait; the pages are in parallel already, so one
  // thread each does the same work for far less processor time. Set before
  // the OCR plug-in (and with it the OpenMP runtime) is loaded; a value the
  // user gives is kept.
  ::setenv("OMP_THREAD_LIMIT", "1", 0);
  // Poppler's parameters and the installed-font catalogue, which every
  // conversion needs, are set up on threads of their own meanwhile.
  const ConversionWarmUp warmUp;
  InstallCrashReporter();
  // The log goes to the application-data folder; without it we still convert.
  StartAppLog();
  WriteLogLine("[open pdf file] %s -> %s", input.c_str(), output.c_str());
  GetCancelFlag() = false;
  InstallConsoleCancelHandler();
  std::signal(SIGTERM, OnTerminate);

  // The job reports only success or failure: a folder we cannot write into
  // is told apart before it starts.
  std::error_code error;
  fs::path folder = fs::absolute(fs::path(output), error).parent_path();
  if (error || !fs::is_directory(folder, error) || ::access(folder.c_str(), W_OK) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", kProgram, output.c_str());
    return 1;
  }

  // The conversion job runs on this thread, which has nothing else to do
  // meanwhile (a thread of its own cost its start and a malloc arena of its
  // own, and Ctrl-C, delivered here, did not interrupt a password prompt
  // there); the console receiver shows its progress and asks for passwords.
  ConsoleReceiver console;
  PdfToDocJob{&console, input, output}.Run();
  if (console.succeeded()) return 0;
  if (GetCancelFlag() && !console.converting())
    std::fprintf(stderr, "%s: cancelled\n", kProgram);  // before the PDF opened: nothing written
  else if (GetCancelFlag())
    std::fprintf(stderr, "%s: cancelled; %s holds the pages converted so far\n", kProgram, output.c_str());
  else if (!console.converting())
    std::fprintf(stderr, "%s: cannot open %s\n", kProgram, input.c_str());
  else
    std::fprintf(stderr, "%s: cannot write %s\n", kProgram, output.c_str());
  return 1;
}

}  // namespace
