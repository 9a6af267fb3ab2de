/*
 * Plays back scripted answers for the file dialogs and keeps a locked log of the receiver's
 * events. Each dialog call stores what it was given and then takes one answer off the shared
 * queue, so the script must follow the order of the calls. Every noted event goes into the log
 * under the mutex and wakes a waiting test.
 */
#include "tests/app/WordTestSupport.h"

#include <algorithm>
#include <chrono>

namespace apptest {

std::string RecordingMainWindow::Next() {
  if (answers.empty()) return {};
  std::string answer = answers.front();
  answers.pop_front();
  return answer;
}

std::vector<std::string> RecordingMainWindow::ShowOpenPdfDialog(const std::string& initialFolder) {
  proposals.push_back(initialFolder);
  std::string answer = Next();
  if (answer.empty()) return {};
  return {answer};
}

std::string RecordingMainWindow::ShowOpenFileDialog(const FileDialogRequest& request) {
  requests.push_back(request);
  return Next();
}

std::string RecordingMainWindow::ShowSaveFileDialog(const FileDialogRequest& request) {
  requests.push_back(request);
  return Next();
}

std::string RecordingMainWindow::ShowSavePdfDialog(const std::string& proposal) {
  proposals.push_back(proposal);
  return Next();
}

std::string RecordingMainWindow::ShowSavePdfDialogWithSettings(const std::string& proposal,
                                                               PrintPdfSettings& settings) {
  proposals.push_back(proposal);
  settingsShown.push_back(settings);
  std::string answer = Next();
  // settingsShown already holds a copy from before the edit; a cancelled dialog leaves the
  // caller's settings unedited.
  if (!answer.empty() && editSettings) editSettings(settings);
  return answer;
}

void RecordingReceiver::OnOpenFinished(const std::string&, bool ok) {
  std::lock_guard lock(mutex_);
  events_.push_back(ok ? "OpenFinished ok" : "OpenFinished failed");
  ++finished_;
  ok_ = ok;
  changed_.notify_all();
}

bool RecordingReceiver::WaitForOpen(int seconds) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return finished_ > 0; })) return false;
  // Uses up the finished count, so the next call waits for a new open; two finishes before one
  // wait count as one.
  finished_ = 0;
  return ok_;
}

bool RecordingReceiver::WaitForEvent(const std::string& event, int seconds) {
  std::unique_lock lock(mutex_);
  // The log is never cleared, so an event from before the call answers at once.
  return changed_.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
}

std::vector<std::string> RecordingReceiver::Events() {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingReceiver::Note(const std::string& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  changed_.notify_all();
}

}  // namespace apptest
