// The main frame: Quarnel's only top-level window. It builds the ribbon
// (application menu, Home category, quick access toolbar) and the status bar
// (progress, zoom, Cancel, "Open PDF", "Email PDF"), applies the application
// look, routes commands (view, document, frame, application), turns ribbon
// commands into Word actions, shows the state of Word's selection in the
// ribbon at idle time, handles the messages of the workers (it is their
// Receiver) and of other processes, and closes the application.
//
// User-interface thread only, except the Receiver operations the workers
// call, which only post messages to the frame's window (a password request
// then waits for its answer).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/Receiver.h"
#include "platform/ui/Commands.h"
#include "platform/ui/FrameWindow.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/StatusBar.h"

class CMainFrame;
class CQuarnelApp;
class CQuarnelDoc;
class CQuarnelView;
class WordAutomation;

namespace win {
class Event;
}

// The font name box: a chosen font becomes the selection's font.
class MyCMFCRibbonFontComboBox {
 public:
  MyCMFCRibbonFontComboBox(CMainFrame& frame, ui::RibbonFontCombo& box);
  void OnSelect(const std::string& name);
  ui::RibbonFontCombo& box;

 private:
  CMainFrame& frame_;
};

// The font size box: a chosen or typed size becomes Font.Size; 0 and texts
// that are no number change nothing.
class MyCMFCRibbonComboBox {
 public:
  MyCMFCRibbonComboBox(CMainFrame& frame, ui::RibbonComboBox& box);
  void OnSelect(const std::string& text);
  ui::RibbonComboBox& box;

 private:
  CMainFrame& frame_;
};

// The text colour button: a chosen colour becomes Font.Color.
class MyCMFCRibbonColorButton {
 public:
  MyCMFCRibbonColorButton(CMainFrame& frame, ui::RibbonColorButton& button);
  void OnColor(ui::ColorRef color);
  ui::RibbonColorButton& button;

 private:
  CMainFrame& frame_;
};

// A password request of a worker, on the waiting worker's stack.
struct PASSWORD_REQUEST {
  std::string* ioPassword = nullptr;  // in: the caller's text; out: the password
  const char* path = nullptr;         // UTF-8
  win::Event* event = nullptr;        // set when answered; null: asked directly
  const char* prompt = nullptr;       // null: the password dialog's own prompt
  bool cancelled = false;
};

// The record of WM_APP_OPEN_PROGRESS.
struct OpenProgress {
  int done = 0;
  int total = 0;
  int isOcr = 0;
};

class CMainFrame : public ui::FrameWindow, public Receiver, public MainWindow, public ui::CommandTarget {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Creates the window (hidden) and its contents; false when creation failed.
  bool LoadFrame(CQuarnelApp& app, CQuarnelDoc& doc);
  // The framework's OnCreate: ribbon, status bar, look; -1 ends creation.
  int OnCreate();
  void SetActiveView(CQuarnelView* view);
  CQuarnelView* GetActiveView() const { return m_pView; }
  WordAutomation* GetWordAutomation() const;

  // Command routing: the active view, the document, the frame, the
  // application; the first that knows the command wins.
  bool OnCmdMsg(unsigned id, ui::CommandUI* update) override;
  // The frame's own part of the routing.
  bool FrameCmdMsg(unsigned id, ui::CommandUI* update);

  void OnApplicationLook(unsigned id);
  void OnUpdateApplicationLook(ui::CommandUI& cmdUI);
  void ShowOptionsDialog();
  void OnWordCommand(unsigned id);
  void OnUpdateWordCommand(ui::CommandUI& cmdUI);
  void OnZoomSlider();
  void OnTimer(unsigned id);
  void OnClose();
  void OnCancel();
  void OnOpenPdf();
  void OnEmailPdf();
  void OnSetCursor();

  std::intptr_t OnInstanceMessage(std::uintptr_t wParam, std::intptr_t lParam);
  std::intptr_t OnFileOpenMessage(std::uintptr_t wParam, std::intptr_t lParam);
  std::intptr_t OnFileSaveMessage(std::uintptr_t wParam, std::intptr_t lParam);
  std::intptr_t OnFileNewMessage(std::uintptr_t wParam, std::intptr_t lParam);

  std::intptr_t WindowProc(const ui::Message& message) override;

  // Receiver.
  void OnOpenStarted() override;
  void OnOpenProgress(int done, int total, int isOcr) override;
  void OnOpenFinished(const std::string& pdfPath, bool ok) override;
  void OnBusyStarted() override;
  void OnBusyFinished() override;
  void OnSaveStarted() override;
  void OnPrintSent() override;
  void OnConversionStarted() override;
  void OnSaveProgress(int page, int total) override;
  void OnSaveFinished() override;
  void OnDownloadProgress(int percent, int maximum) override;
  void OnUnpackStarted() override;
  bool RequestPassword(std::string& ioPassword, const std::string& path) override;
  bool RequestOldPassword(std::string& ioPassword, const std::string& path) override;
  bool RequestPasswordDirect(std::string& ioPassword, const std::string& path) override;

  // MainWindow.
  void SetTitle(const std::string& title) override;
  void ApplyWord2007Look() override;
  std::vector<std::string> ShowOpenPdfDialog(const std::string& initialFolder) override;
  std::string ShowOpenFileDialog(const FileDialogRequest& request) override;
  std::string ShowSaveFileDialog(const FileDialogRequest& request) override;
  std::string ShowSavePdfDialog(const std::string& proposal) override;
  // "Save To PDF" with the PDF settings sheet (CreatorSaveAsDlg.h).
  std::string ShowSavePdfDialogWithSettings(const std::string& proposal, PrintPdfSettings& settings) override;
  void AddToRecentFileList(const std::string& path) override;

  // The status bar's text pane, and every text it showed (for tests).
  std::string StatusText() const;
  const std::vector<std::string>& StatusHistory() const { return m_statusHistory; }
  ui::Ribbon& ribbon() { return *m_wndRibbonBar; }
  ui::StatusBar& statusBar() { return *m_wndStatusBar; }
  bool busy() const { return m_bBusy; }

  // Who mails a saved PDF (command 380); unset: the command does nothing
  // after its save question.
  std::function<void(const std::string& pdf)> m_mailPdf;
  // Who opens a saved PDF in the desktop's viewer (command 376); unset:
  // xdg-open.
  std::function<void(const std::string& pdf)> m_openPdf;

  // The state the window shows, named as the frame has always named it.
  bool m_bNoLookSaved = false;
  std::unique_ptr<ui::Ribbon> m_wndRibbonBar;
  std::unique_ptr<ui::StatusBar> m_wndStatusBar;
  std::unique_ptr<MyCMFCRibbonFontComboBox> m_pFontCombo;
  std::unique_ptr<MyCMFCRibbonColorButton> m_pColorButton;
  std::unique_ptr<MyCMFCRibbonComboBox> m_pSizeCombo;
  std::vector<ui::NamedColor> m_lstThemeColors;
  std::vector<ui::NamedColor> m_lstShadeColors;
  std::vector<ui::NamedColor> m_lstStandardColors;
  std::string m_strLastFontName;
  float m_fLastFontSize = 0;
  unsigned m_nAppLook = 0;
  bool m_bWatchWord = false;
  bool m_bBusy = false;

 private:
  void MarqueeOn();
  void MarqueeOff(int maximum);
  void SetText(const std::string& text);
  void IdleState();
  void ShowBusyElements();
  void OnPasswordRequest(PASSWORD_REQUEST& request);
  void BuildApplicationMenu();
  void BuildColorGroups();
  void BuildHomeCategory();
  void BuildQuickAccessToolbar();
  bool BuildStatusBar();
  std::string HandleTestHook(const std::string& request);

  CQuarnelApp* m_pApp = nullptr;
  CQuarnelDoc* m_pDoc = nullptr;
  CQuarnelView* m_pView = nullptr;
  unsigned m_idleHandler = 0;
  std::vector<std::string> m_statusHistory;
  bool m_testHook = false;
};

// The colour names of the colour button's groups, by colour.
const std::map<ui::ColorRef, std::string>& ColorNames();

// The size box's text for a font size: the whole points, with ".5" when the
// fraction exceeds 0.4 (10.5 -> "10.5", 10.25 -> "10", 10.75 -> "10.5").
std::string FontSizeText(float size);

// The status texts of the conversion's progress.
std::string OpenProgressText(int done, int total, int isOcr);
