// The view: the client area of the main frame, which shows the hosted Word
// (the document view of platform/wordproc) and owns the Word automation. At
// start-up it places the host, hides the splash, waits while another Word
// window is open, then opens the command-line PDF or a new document. It
// opens PDF files dropped onto it, and loads the Word window hook on
// request.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Commands.h"
#include "platform/ui/Window.h"
#include "platform/win/Thread.h"

class CMainFrame;
class WordAutomation;

namespace wordproc {
class DocumentView;
}

// The path a copy-data block holds: its bytes up to the first zero (all of
// them when there is none), as the word hook and a drop send a path.
std::string CopyDataPath(const std::vector<std::uint8_t>& bytes);

class CQuarnelView : public ui::Window, public ui::CommandTarget {
 public:
  explicit CQuarnelView(CMainFrame& frame);
  ~CQuarnelView() override;

  // The framework's initial update: the controls' data is loaded once,
  // which starts the Word host.
  void OnInitialUpdate();
  void InitWordHost();

  // Null until the host started (and when it could not).
  WordAutomation* automation() const { return m_automation.get(); }
  // Puts an automation over another host in place of the document view's
  // (tests drive the frame over the in-memory word processor this way).
  void AttachAutomation(std::unique_ptr<WordAutomation> automation);
  wordproc::DocumentView* documentView() const { return m_docView.get(); }

  bool OnCmdMsg(unsigned id, ui::CommandUI* update) override;
  std::intptr_t WindowProc(const ui::Message& message) override;

  // Cancels the conversions that still run and waits for their ends (at
  // most timeout; a conversion stuck longer is let go).
  void FinishConversions(std::chrono::milliseconds timeout);

  std::intptr_t OnLoadWordHook(std::uintptr_t wParam, std::intptr_t lParam);
  std::intptr_t OnCopyData(const ui::Message& message);
  std::intptr_t OnOpenDroppedFile();

  std::string m_strDroppedFile;
  // The sender (wParam) of the last WM_COPYDATA: the view itself for a drop
  // it took, 0 for one the Word hook took over; nullopt before the first.
  std::optional<std::uintptr_t> m_lastCopyDataSender;

 private:
  CMainFrame& m_frame;
  // Destroyed after the automation that works on it.
  std::unique_ptr<wordproc::DocumentView> m_docView;
  std::unique_ptr<WordAutomation> m_automation;
  // The conversion threads the automation started.
  std::vector<win::Thread> m_jobs;
  bool m_bInitialized = false;
};
