// Test doubles of the window side for the Word automation tests: a main
// window that records titles and answers dialogs from a script, and a
// receiver that records what it was told and lets a test wait for the end of
// a conversion.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/Receiver.h"
#include "spl2pdf/PrintPdfSettings.h"

namespace apptest {

class RecordingMainWindow : public MainWindow {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void ApplyWord2007Look() override { ++lookApplied; }
  std::vector<std::string> ShowOpenPdfDialog(const std::string& initialFolder) override;
  std::string ShowOpenFileDialog(const FileDialogRequest& request) override;
  std::string ShowSaveFileDialog(const FileDialogRequest& request) override;
  std::string ShowSavePdfDialog(const std::string& proposal) override;
  std::string ShowSavePdfDialogWithSettings(const std::string& proposal, PrintPdfSettings& settings) override;
  void AddToRecentFileList(const std::string& path) override { recent.push_back(path); }

  std::vector<std::string> titles;
  int lookApplied = 0;
  std::vector<std::string> recent;
  // Answers of the dialogs, in order; an empty answer (or none left) cancels.
  std::deque<std::string> answers;
  // What the dialogs were opened on.
  std::vector<std::string> proposals;
  // The settings each save-as dialog was filled from, and what the user
  // does to them before a dialog is accepted.
  std::vector<PrintPdfSettings> settingsShown;
  std::function<void(PrintPdfSettings&)> editSettings;
  std::vector<FileDialogRequest> requests;

 private:
  std::string Next();
};

class RecordingReceiver : public Receiver {
 public:
  void OnOpenStarted() override { Note("OpenStarted"); }
  void OnOpenProgress(int, int, int) override {}
  void OnOpenFinished(const std::string& pdfPath, bool ok) override;
  void OnBusyStarted() override { Note("BusyStarted"); }
  void OnBusyFinished() override { Note("BusyFinished"); }
  void OnSaveStarted() override { Note("SaveStarted"); }
  void OnPrintSent() override { Note("PrintSent"); }
  void OnConversionStarted() override { Note("ConversionStarted"); }
  void OnSaveProgress(int, int) override {}
  void OnSaveFinished() override { Note("SaveFinished"); }
  void OnDownloadProgress(int, int) override {}
  void OnUnpackStarted() override {}
  bool RequestPassword(std::string&, const std::string&) override { return false; }
  bool RequestOldPassword(std::string&, const std::string&) override { return false; }
  bool RequestPasswordDirect(std::string&, const std::string&) override { return false; }

  // Waits for OnOpenFinished; its ok, or false after the time-out.
  bool WaitForOpen(int seconds);
  // Waits until event ("SaveFinished", ...) was reported; false after the
  // time-out.
  bool WaitForEvent(const std::string& event, int seconds);
  std::vector<std::string> Events();

 private:
  void Note(const std::string& event);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  int finished_ = 0;
  bool ok_ = false;
};

}  // namespace apptest
