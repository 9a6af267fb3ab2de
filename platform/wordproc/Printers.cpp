/*
 * Routes a print job by printer name, first to a handler registered in this process and otherwise
 * to the lp program. PrintThroughPdf saves the document to a temporary PDF, passes it to
 * PrintPdfFile, removes it, and then reports a failure. The handler table is shared by the process
 * and guarded by one mutex.
 */
#include "platform/wordproc/Printers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/win/KnownFolders.h"
#include "platform/win/Process.h"
#include "platform/wordproc/Word.h"

namespace wordproc {
namespace {

// Created at first use, so a registration made during static initialisation finds the mutex ready.
std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, PrintHandler>& Handlers() {
  static std::map<std::string, PrintHandler> handlers;
  return handlers;
}

}  // namespace

void SetPrintHandler(const std::string& printer, PrintHandler handler) {
  std::lock_guard lock(HandlerMutex());
  if (handler)
    Handlers()[printer] = std::move(handler);
  else
    Handlers().erase(printer);
}

std::string DefaultPrinterName() {
  if (const char* set = std::getenv("QUARNEL_DEFAULT_PRINTER")) return set;
  if (win::FindProgram("lpstat").empty()) return {};
  std::string out;
  if (FILE* p = ::popen("lpstat -d 2>/dev/null", "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
  }
  // "system default destination: NAME"
  const auto colon = out.find(": ");
  // Without a default queue lpstat's answer holds no ": ", which gives an empty name.
  if (colon == std::string::npos) return {};
  std::string name = out.substr(colon + 2);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name;
}

bool PrintPdfFile(const std::string& printer, const std::string& pdfPath, const std::string& title,
                  std::string* error) {
  // The handler is copied under the lock and called after its release, so a handler may itself
  // call SetPrintHandler without deadlocking on the mutex.
  PrintHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    auto it = Handlers().find(printer);
    if (it != Handlers().end()) handler = it->second;
  }
  if (handler) {
    if (handler(pdfPath, title)) return true;
    if (error) *error = "The printer \"" + printer + "\" refused the document.";
    return false;
  }
  if (printer.empty()) {
    if (error) *error = "No printer is selected.";
    return false;
  }
  const std::string lp = win::FindProgram("lp");
  if (lp.empty()) {
    if (error) *error = "There is no printer \"" + printer + "\" (no print system is installed).";
    return false;
  }
  const int pid = win::StartProcess({lp, "-d", printer, "-t", title, "--", pdfPath});
  int status = 0;
  // An exit code of 0 means that lp accepted the job, not that the pages are printed.
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (error) *error = "The document could not be sent to the printer \"" + printer + "\".";
    return false;
  }
  return true;
}

void PrintThroughPdf(const std::function<void(const std::string& pdfPath)>& savePdf, const std::string& printer,
                     const std::string& title) {
  std::string pdf = win::GetTempFolder() + "/quarnel-print-XXXXXX";
  // mkstemp creates the file and writes the chosen name over the six X's, hence the writable
  // pdf.data().
  const int fd = ::mkstemp(pdf.data());
  if (fd < 0) throw AutomationError("The document could not be printed: no temporary file.");
  ::close(fd);
  std::string error;
  bool printed = false;
  try {
    savePdf(pdf);
    printed = PrintPdfFile(printer, pdf, title, &error);
  } catch (const AutomationError& e) {
    // The message is kept and raised again below, after the temporary file is gone.
    error = e.what();
  }
  std::error_code ignored;
  std::filesystem::remove(pdf, ignored);
  if (!printed) throw AutomationError(error);
}

}  // namespace wordproc
