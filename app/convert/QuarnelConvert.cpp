// quarnel-convert INPUT.pdf OUTPUT.doc
//
// Converts a PDF file into a Word 97-2003 document. Progress goes to stderr;
// a password is asked for on the terminal when the PDF needs one (without
// echo; without a terminal one line is read from stdin, and end of input
// cancels). Exit status 0 on success; otherwise a one-line error on stderr
// and 1 (2 for a usage error). Ctrl-C cancels: the pages converted so far are
// kept in a complete document, and the exit status is 1.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "pdfreader/PDFDocument.h"
#include "platform/pdfl/Session.h"

namespace {

constexpr const char* kProgram = "quarnel-convert";
volatile std::sig_atomic_t gCancel = 0;

void OnInterrupt(int) { gCancel = 1; }

bool ShowProgress(void*, int32_t done, int32_t total, int32_t) {
  if (gCancel) return false;
  std::fprintf(stderr, "\r%s: page %d of %d", kProgram, static_cast<int>(done), static_cast<int>(total));
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
  return true;
}

// Reads one line from stdin, without echo when stdin is a terminal. False at
// the end of input.
bool ReadSecretLine(std::string& line) {
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  bool restore = false;
  if (tty && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (restore) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (ok && !line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

bool AskPassword(std::string& password, const std::string& path, void*) {
  if (gCancel) return false;
  if (password == PDFDocument::kPasswordError) {
    std::fprintf(stderr, "%s: wrong password for %s\n", kProgram, path.c_str());
    return false;
  }
  if (::isatty(STDIN_FILENO)) std::fprintf(stderr, "Password for %s: ", path.c_str());
  std::fflush(stderr);
  std::string line;
  if (!ReadSecretLine(line)) return false;
  password = line;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.pdf OUTPUT.doc\n", kProgram);
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  pdfl::Session session;
  PDFDocument doc;
  doc.progressCallback = ShowProgress;
  doc.passwordCallback = AskPassword;
  if (!doc.Open(input)) {
    std::string why = doc.openError() ? doc.openError()->message() : std::string("unknown error");
    std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, input.c_str(), why.c_str());
    return 1;
  }
  // The options of the application's conversion job.
  doc.readImages = doc.readPaths = doc.readText = doc.readShadings = true;
  doc.mergeImages = doc.chainShapes = doc.extraCleanup = doc.autoRotate = doc.clipImages = true;
  doc.layoutMode = 0;
  doc.useMediaBox = false;
  doc.ocrMode = 0;
  doc.outputType = 1;

  if (doc.pageCount < 1) {
    std::fprintf(stderr, "%s: %s has no pages\n", kProgram, input.c_str());
    return 1;
  }
  if (!doc.Convert(output, doc.docWriter)) {
    if (gCancel)
      std::fprintf(stderr, "\n%s: cancelled; %s holds the pages converted so far\n", kProgram, output.c_str());
    else
      std::fprintf(stderr, "%s: cannot write %s\n", kProgram, output.c_str());
    return 1;
  }
  return 0;
}
