// The application object: brings the Quarnel window program up and down.
// InitInstance opens the log, hands a command-line file to a Quarnel that
// already runs (and ends), starts the PDF library, the display and the
// splash, creates the document, the main frame and the view (whose start-up
// opens the command-line PDF or a new document) and shows the main window.
// ExitInstance ends the PDF library session.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PdfLibrary.h"
#include "app/window/RecentFileList.h"
#include "platform/ui/Commands.h"
#include "platform/win/NamedMutex.h"

namespace ui {
class WindowChannel;
}

class CMainFrame;
class CQuarnelDoc;
class CQuarnelView;

class CQuarnelApp : public ui::CommandTarget {
 public:
  CQuarnelApp();
  ~CQuarnelApp();
  CQuarnelApp(const CQuarnelApp&) = delete;
  CQuarnelApp& operator=(const CQuarnelApp&) = delete;

  // Start-up; false ends the process before the message loop (argv as main
  // got it; the toolkit's options are taken out).
  bool InitInstance(int& argc, char**& argv);
  // Runs the message loop; its exit code.
  int Run();
  int ExitInstance();

  bool OnCmdMsg(unsigned id, ui::CommandUI* update) override;
  // Registers the "Edit" context menu (Cut, Copy, Paste).
  void PreLoadState();
  void OnAppAbout();
  void OnOpenRecentFile(unsigned id);

  CMainFrame* mainFrame() const { return m_pMainWnd.get(); }
  RecentFileList& recentFiles() { return m_recentFiles; }

  std::string m_strCommandLineFile;
  std::unique_ptr<PdfLibrarySession> m_pPdfLibrarySession;
  win::NamedMutex m_setupMutex;
  unsigned m_atomQuarnel = 0;
  unsigned m_atomQuarnelVba = 0;
  // The instance mutex, held for the life of the process.
  win::NamedMutex m_instanceMutex;

 private:
  bool ProcessShellCommand();

  std::unique_ptr<CQuarnelDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainWnd;
  std::unique_ptr<CQuarnelView> m_pView;
  std::unique_ptr<ui::WindowChannel> m_channel;
  RecentFileList m_recentFiles;
  int m_exitCode = 0;
};

// The application object of the process (null outside the window program).
CQuarnelApp* AfxGetApp();

// The command line's file: the first argument that is not an option ("--"
// ends the options); empty when none.
std::string ParseCommandLineFile(const std::vector<std::string>& arguments);

// Whether another Quarnel runs (this process must end); hands it
// app.m_strCommandLineFile on the way.
bool CheckSingleInstance(CQuarnelApp& app);

// Where the running instance's window is published, and the hand-off file
// of a second start, both in the user's private runtime folder.
std::string InstanceChannelPath();
std::string HandOffFilePath();

// The hand-off file's bytes for a path: its length with the terminating
// zero as a little-endian uint32, then the path and its zero.
std::vector<unsigned char> EncodeHandOff(const std::string& path);
// The path a hand-off file holds; nullopt when its length field is 0 or
// the file is shorter than the field says.
std::optional<std::string> DecodeHandOff(const std::vector<unsigned char>& bytes);
// Writes the file (replacing it without following links); false when it
// cannot be written.
bool WriteHandOffFile(const std::string& file, const std::string& path);
std::optional<std::string> ReadHandOffFile(const std::string& file);
