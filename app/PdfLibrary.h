// The PDF library session of one thread and the process-wide cancel flag.
#pragma once

#include <atomic>
#include <string>

// The resource folders a thread's library session was started with. The
// strings stay alive while the session is open.
struct PdfLibrarySession {
  std::string fontFolder;  // "Datalogics/Font" beside the program, if present
  std::string cmapFolder;  // "Datalogics/CMap" beside the program, if present
  bool started = false;
};

// Starts the PDF library for the calling thread with the resource folders
// beside the program (a folder that is not there is left to the library's
// defaults). When the library cannot start, shows "Could not initialize
// APDFL; exiting." and ends the process with exit code -1.
void StartPdfLibrary(PdfLibrarySession& session);
// The library's process-wide set-up with the resource folders beside the
// program, as the first StartPdfLibrary would do it, on whatever thread
// calls it; a StartPdfLibrary meanwhile waits for it. A set-up that fails
// makes StartPdfLibrary fail as it would have.
void PreparePdfLibrary();
// Ends the session of the calling thread and empties both folder names.
void StopPdfLibrary(PdfLibrarySession& session);

// The one process-wide cancel flag: set by the user's Cancel, cleared when an
// open or a save starts, read by the workers. Atomic, since it is written and
// read on different threads (and may be set from a signal handler).
std::atomic<bool>& GetCancelFlag();
