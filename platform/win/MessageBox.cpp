/*
 * Passes each message box to a process-wide handler that can be swapped while the program runs,
 * and supplies a console and a scripted handler. MessageBox packs its arguments into a request,
 * takes its own reference to the current handler and calls Show on it. One mutex guards the
 * handler pointer and each handler has another for its own work, so a box waiting for an answer
 * does not block a swap.
 */
#include "platform/win/MessageBox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <utility>

namespace win {
namespace {

std::mutex g_handlerMutex;
std::shared_ptr<MessageBoxHandler> g_handler;

// Returns a shared copy, so the global lock is free again before Show runs and a handler replaced
// meanwhile lives until its box is answered. The console handler is made at first use, and again
// after a null was installed.
std::shared_ptr<MessageBoxHandler> CurrentHandler() {
  std::lock_guard lock(g_handlerMutex);
  if (!g_handler) g_handler = std::make_shared<ConsoleMessageBoxHandler>();
  return g_handler;
}

Answer SafeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kYesNo: return Answer::kNo;
    case Buttons::kOkCancel:
    case Buttons::kYesNoCancel: return Answer::kCancel;
    case Buttons::kOk: break;
  }
  return Answer::kOk;
}

// Reads one line from the terminal; false at end of input or without one.
bool ReadTerminalLine(std::string& line) {
  int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  line.clear();
  char c = 0;
  bool any = false;
  while (read(fd, &c, 1) == 1) {
    // Tells an empty line from end of input: Enter alone returns true, and so does a last line
    // without a newline.
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  close(fd);
  return any;
}

}  // namespace

Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
  return CurrentHandler()->Show(MessageBoxRequest{text, caption, buttons, icon});
}

std::shared_ptr<MessageBoxHandler> SetMessageBoxHandler(std::shared_ptr<MessageBoxHandler> handler) {
  std::lock_guard lock(g_handlerMutex);
  std::shared_ptr<MessageBoxHandler> previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

Answer ConsoleMessageBoxHandler::Show(const MessageBoxRequest& request) {
  // Held through the question too, so boxes from two threads do not mix and the second waits for
  // the first answer.
  std::lock_guard lock(mutex_);
  const char* kind = request.icon == Icon::kError ? "Error" : request.icon == Icon::kWarning ? "Warning" : "";
  std::string heading = request.caption.empty() ? std::string(kind) : request.caption;
  if (!heading.empty()) std::fprintf(stderr, "%s: ", heading.c_str());
  std::fprintf(stderr, "%s\n", request.text.c_str());
  if (request.buttons == Buttons::kOk) return Answer::kOk;

  const bool yesNo = request.buttons == Buttons::kYesNo || request.buttons == Buttons::kYesNoCancel;
  const bool cancel = request.buttons == Buttons::kYesNoCancel;
  for (;;) {
    std::fprintf(stderr, "%s ", cancel ? "[y/n/c]" : yesNo ? "[y/n]" : "[o/c]");
    std::fflush(stderr);
    std::string line;
    if (!ReadTerminalLine(line)) {
      std::fprintf(stderr, "\n");
      return SafeAnswer(request.buttons);
    }
    // Only the first letter counts, in either case: "Yes" gives y. An empty line gives '\0', which
    // matches nothing, so the question is asked again.
    char c = line.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    if (yesNo && c == 'y') return Answer::kYes;
    if (yesNo && c == 'n') return Answer::kNo;
    if (!yesNo && c == 'o') return Answer::kOk;
    if ((!yesNo || cancel) && c == 'c') return Answer::kCancel;
  }
}

ScriptedMessageBoxHandler::ScriptedMessageBoxHandler(std::vector<Answer> answers)
    : answers_(answers.begin(), answers.end()) {}

Answer ScriptedMessageBoxHandler::Show(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  shown_.push_back(request);
  if (answers_.empty()) return SafeAnswer(request.buttons);
  Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedMessageBoxHandler::AddAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxHandler::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace win
