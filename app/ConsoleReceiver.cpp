#include "app/ConsoleReceiver.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "app/PdfLibrary.h"

namespace {

// Width of the progress bar in characters.
constexpr int kBarWidth = 40;

std::string FileNamePart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void OnInterrupt(int) {
  GetCancelFlag().store(true);
  // The next Ctrl-C ends the program as it would without us.
  signal(SIGINT, SIG_DFL);
}

}  // namespace

void InstallConsoleCancelHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a password prompt waiting for input is interrupted.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void ConsoleReceiver::DrawBar(const char* label, int done, int total) {
  if (total <= 0) return;
  if (done < 0) done = 0;
  if (done > total) done = total;
  int filled = static_cast<int>(static_cast<long long>(done) * kBarWidth / total);
  std::fprintf(out_, "\r%s %d/%d [%s%s]", label, done, total, std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str());
  std::fflush(out_);
  barShown_ = true;
}

void ConsoleReceiver::OnOpenStarted() {
  // Nothing to show yet: the bar appears with the first page report, and a
  // failed open prints only its one-line error.
  std::lock_guard lock(mutex_);
  converting_ = false;
}

void ConsoleReceiver::OnOpenProgress(int done, int total, int isOcr) {
  std::lock_guard lock(mutex_);
  converting_ = true;
  if (isOcr != 0)
    DrawBar("Performing OCR", done, total);
  else
    DrawBar("Opening page", done, total);
}

void ConsoleReceiver::OnOpenFinished(const std::string&, bool ok) {
  std::lock_guard lock(mutex_);
  if (barShown_) std::fputc('\n', out_);
  barShown_ = false;
  succeeded_ = ok;
  std::fflush(out_);
}

void ConsoleReceiver::OnSaveProgress(int page, int total) {
  std::lock_guard lock(mutex_);
  DrawBar("Saving page", page, total);
}

void ConsoleReceiver::OnDownloadProgress(int percent, int maximum) {
  std::lock_guard lock(mutex_);
  DrawBar("Downloading OCR plugin", percent, maximum);
}

void ConsoleReceiver::OnUnpackStarted() {
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "Unpacking OCR plugin ...\n");
}

bool ConsoleReceiver::ReadLine(std::string& line, bool noEcho) {
  termios saved{};
  bool restore = false;
  if (noEcho && tcgetattr(input_, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    restore = tcsetattr(input_, TCSAFLUSH, &quiet) == 0;
  }
  line.clear();
  bool gotLine = false;
  // Ctrl-C interrupts the wait, or, when it came just before it, is seen at
  // the next look at the cancel flag a tenth of a second later.
  constexpr int kCancelLookMs = 100;
  for (;;) {
    if (GetCancelFlag()) break;
    pollfd ready{input_, POLLIN, 0};
    const int polled = poll(&ready, 1, kCancelLookMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    char c = 0;
    ssize_t n = read(input_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of input, an error, or Ctrl-C
    if (c == '\n') {
      gotLine = true;
      break;
    }
    line.push_back(c);
  }
  if (restore) tcsetattr(input_, TCSAFLUSH, &saved);
  // The answer was not echoed (no echo, or it came from a pipe): end the
  // prompt's line.
  std::fputc('\n', out_);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A last line without its line feed still counts.
  return gotLine || !line.empty();
}

bool ConsoleReceiver::RequestPassword(std::string& ioPassword, const std::string& path) {
  std::lock_guard lock(mutex_);
  if (barShown_) std::fputc('\n', out_);
  barShown_ = false;
  if (ioPassword == "ERROR") {
    std::fprintf(out_, "Could not open file %s\n", FileNamePart(path).c_str());
    std::fflush(out_);
    return false;
  }
  std::fprintf(out_, "Password for %s: ", FileNamePart(path).c_str());
  std::fflush(out_);
  std::string answer;
  bool got = ReadLine(answer, isatty(input_) != 0);
  if (!got || answer.empty() || GetCancelFlag()) return false;
  ioPassword = answer;
  return true;
}

bool ConsoleReceiver::RequestOldPassword(std::string& ioPassword, const std::string& path) {
  return RequestPassword(ioPassword, path);
}

bool ConsoleReceiver::RequestPasswordDirect(std::string& ioPassword, const std::string& path) {
  return RequestPassword(ioPassword, path);
}

bool ConsoleReceiver::succeeded() const {
  std::lock_guard lock(mutex_);
  return succeeded_;
}

bool ConsoleReceiver::converting() const {
  std::lock_guard lock(mutex_);
  return converting_;
}
