/*
 * Opens and closes a thread's PDF library session with the resource folders found beside the
 * program, and holds the cancel flag. The caller owns the PdfLibrarySession and passes the same
 * one to start and stop.
 */
#include "app/PdfLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/pdfl/Session.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"

namespace {

std::string ResourceFolder(const char* name) {
  std::string folder = win::GetModuleFolder();
  if (folder.empty()) return {};
  std::string path = folder + "/" + name;
  std::error_code error;
  return std::filesystem::is_directory(path, error) ? path : std::string();
}

pdfl::SessionOptions LibraryOptions(const PdfLibrarySession& session) {
  pdfl::SessionOptions options;
  options.fontFolder = session.fontFolder;
  options.cmapFolder = session.cmapFolder;
  return options;
}

void FindResourceFolders(PdfLibrarySession& session) {
  session.fontFolder = ResourceFolder("Datalogics/Font");
  session.cmapFolder = ResourceFolder("Datalogics/CMap");
}

}  // namespace

void PreparePdfLibrary() {
  // Only carries the folder names for this call; started stays false, so no StopPdfLibrary is due.
  PdfLibrarySession session;
  FindResourceFolders(session);
  pdfl::PrepareLibrary(LibraryOptions(session));
}

void StartPdfLibrary(PdfLibrarySession& session) {
  FindResourceFolders(session);
  if (!pdfl::StartLibrary(LibraryOptions(session))) {
    win::MessageBox("Could not initialize APDFL; exiting.", "Quarnel", win::Buttons::kOk, win::Icon::kError);
    std::exit(-1);
  }
  session.started = true;
}

void StopPdfLibrary(PdfLibrarySession& session) {
  // The library stops before the folder names it was given are cleared. A session that never
  // started skips the stop.
  if (session.started) pdfl::StopLibrary();
  session.started = false;
  session.fontFolder.clear();
  session.cmapFolder.clear();
}

std::atomic<bool>& GetCancelFlag() {
  // Built on the first call, which the language makes safe even when several threads arrive
  // together.
  static std::atomic<bool> cancel{false};
  return cancel;
}
