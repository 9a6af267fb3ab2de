// Message boxes for a program without windows. The process-wide handler
// decides how a box is shown: the default console handler prints the text on
// stderr and reads the answer from the terminal; tests install a scripted
// handler that records every box and answers from a list.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win {

enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class Icon { kNone, kInformation, kWarning, kError };

// The answers keep the Win32 values (IDOK, IDCANCEL, IDYES, IDNO), since
// callers hand them on as plain integers.
enum class Answer : int { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  Buttons buttons = Buttons::kOk;
  Icon icon = Icon::kNone;
};

class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  // Shows the box and returns the user's answer. May be called from any
  // thread; implementations serialise themselves.
  virtual Answer Show(const MessageBoxRequest& request) = 0;
};

// Shows a box through the current handler.
Answer MessageBox(const std::string& text, const std::string& caption = {}, Buttons buttons = Buttons::kOk,
                  Icon icon = Icon::kNone);

// Replaces the process-wide handler (null: back to the console handler) and
// returns the previous one. The handler must outlive its use.
std::shared_ptr<MessageBoxHandler> SetMessageBoxHandler(std::shared_ptr<MessageBoxHandler> handler);

// The default handler: writes caption and text to stderr; for a question it
// reads the answer (y/n, o/c) from the controlling terminal. Without a
// terminal it takes the safe answer without waiting: No, or Cancel.
class ConsoleMessageBoxHandler : public MessageBoxHandler {
 public:
  Answer Show(const MessageBoxRequest& request) override;

 private:
  std::mutex mutex_;
};

// Answers from a list given in advance (then the safe answer: No, Cancel or
// OK) and remembers every box shown.
class ScriptedMessageBoxHandler : public MessageBoxHandler {
 public:
  explicit ScriptedMessageBoxHandler(std::vector<Answer> answers = {});
  Answer Show(const MessageBoxRequest& request) override;

  void AddAnswer(Answer answer);
  std::vector<MessageBoxRequest> Shown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<MessageBoxRequest> shown_;
};

}  // namespace win
