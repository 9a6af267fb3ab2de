// A Receiver for a run on the console: page progress as a bar on stderr,
// password requests on the terminal, and Ctrl-C as the user's Cancel.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "app/Receiver.h"

class ConsoleReceiver : public Receiver {
 public:
  // out receives the progress bar and the prompts; passwords are read from
  // the descriptor input (without echo when it is a terminal).
  explicit ConsoleReceiver(std::FILE* out = stderr, int input = 0) : out_(out), input_(input) {}

  void OnOpenStarted() override;
  void OnOpenProgress(int done, int total, int isOcr) override;
  void OnOpenFinished(const std::string& pdfPath, bool ok) override;
  void OnBusyStarted() override {}
  void OnBusyFinished() override {}
  void OnSaveStarted() override {}
  void OnPrintSent() override {}
  void OnConversionStarted() override {}
  void OnSaveProgress(int page, int total) override;
  void OnSaveFinished() override {}
  void OnDownloadProgress(int percent, int maximum) override;
  void OnUnpackStarted() override;
  // Prompts "Password for <file>: " and reads one line. End of input, an
  // empty answer or an interrupt (Ctrl-C) cancel. "ERROR" on entry: prints
  // "Could not open file <file>" and answers false without asking.
  bool RequestPassword(std::string& ioPassword, const std::string& path) override;
  bool RequestOldPassword(std::string& ioPassword, const std::string& path) override;
  bool RequestPasswordDirect(std::string& ioPassword, const std::string& path) override;

  // Whether the last OnOpenFinished reported success.
  bool succeeded() const;
  // Whether the conversion got as far as its first page report (the PDF
  // opened).
  bool converting() const;

 private:
  void DrawBar(const char* label, int done, int total);
  bool ReadLine(std::string& line, bool noEcho);

  std::FILE* out_;
  int input_;
  mutable std::mutex mutex_;
  bool barShown_ = false;
  bool succeeded_ = false;
  bool converting_ = false;
};

// Makes SIGINT (Ctrl-C) set the process-wide cancel flag instead of ending
// the process. A second Ctrl-C ends it as usual.
void InstallConsoleCancelHandler();
