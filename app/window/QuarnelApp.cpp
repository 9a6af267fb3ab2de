#include "app/window/QuarnelApp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/AppLog.h"
#include "app/PdfLibrary.h"
#include "app/WordAutomation.h"
#include "app/window/MainFrame.h"
#include "app/window/QuarnelDoc.h"
#include "app/window/QuarnelView.h"
#include "app/window/Resource.h"
#include "app/window/SplashWnd.h"
#include "platform/ui/Application.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/WindowChannel.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"

namespace {

CQuarnelApp* g_app = nullptr;

// How long a running instance may take to answer the probe.
constexpr auto kProbeTimeout = std::chrono::milliseconds(200);
constexpr const char* kHandOffFileName = "quarnel-fn";
constexpr const char* kChannelSuffix = ".socket";

}  // namespace

const RegisteredMessages& AppMessages() {
  static const RegisteredMessages messages{
      ui::RegisterWindowMessage(kFileOpenMessageName), ui::RegisterWindowMessage(kFileSaveMessageName),
      ui::RegisterWindowMessage(kFileNewMessageName), ui::RegisterWindowMessage(kInstanceMessageName)};
  return messages;
}

CQuarnelApp* AfxGetApp() { return g_app; }

CQuarnelApp::CQuarnelApp() : m_setupMutex(kSetupMutexName) {
  g_app = this;
  AppMessages();
}

CQuarnelApp::~CQuarnelApp() {
  m_channel.reset();
  m_pView.reset();
  m_pMainWnd.reset();
  m_pDocument.reset();
  if (g_app == this) g_app = nullptr;
}

std::string ParseCommandLineFile(const std::vector<std::string>& arguments) {
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
      continue;
    }
    if (options && argument.size() > 1 && argument[0] == '-') continue;
    if (!argument.empty()) return argument;
  }
  return {};
}

std::string InstanceChannelPath() {
  const std::string folder = win::GetRuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + kInstanceMessageName + kChannelSuffix;
}

std::string HandOffFilePath() {
  const std::string folder = win::GetRuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + kHandOffFileName;
}

std::vector<unsigned char> EncodeHandOff(const std::string& path) {
  const std::uint32_t length = static_cast<std::uint32_t>(path.size() + 1);
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>((length >> (8 * i)) & 0xFF));
  bytes.insert(bytes.end(), path.begin(), path.end());
  bytes.push_back(0);
  return bytes;
}

std::optional<std::string> DecodeHandOff(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t length = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                               (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  if (length == 0 || bytes.size() - 4 < length) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(bytes.data() + 4);
  return std::string(text, strnlen(text, length));
}

bool WriteHandOffFile(const std::string& file, const std::string& path) {
  if (file.empty()) return false;
  // A fresh file renamed over the old one: nothing is written through a
  // link that someone put there.
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const std::vector<unsigned char> bytes = EncodeHandOff(path);
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!written || std::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ReadHandOffFile(const std::string& file) {
  if (file.empty()) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // A path is at most a few kilobytes; more is not a hand-off file.
  constexpr size_t kMaxHandOff = 65536;
  std::vector<unsigned char> bytes(kMaxHandOff);
  size_t size = 0;
  ssize_t n = 0;
  while (size < bytes.size() && (n = ::read(fd, bytes.data() + size, bytes.size() - size)) > 0)
    size += static_cast<size_t>(n);
  ::close(fd);
  bytes.resize(size);
  return DecodeHandOff(bytes);
}

bool CheckSingleInstance(CQuarnelApp& app) {
  if (!app.m_instanceMutex.held()) app.m_instanceMutex = win::NamedMutex(kInstanceMessageName);
  const win::NamedMutex::Status status = app.m_instanceMutex.status();
  if (status != win::NamedMutex::Status::kAlreadyExists && status != win::NamedMutex::Status::kAccessDenied)
    return false;

  // Find the running instance's window: it answers the probe with the
  // message's own number.
  const std::string channel = InstanceChannelPath();
  const auto answer = ui::SendToChannel(channel, kInstanceMessageName, 0, 0, {}, kProbeTimeout);
  if (!answer || answer->result != static_cast<std::intptr_t>(AppMessages().instance)) {
    WriteLogLine("[single instance] another Quarnel holds the mutex, but its window does not answer");
    return true;
  }
  ui::ActivateChannelWindow(channel);
  if (app.m_strCommandLineFile.empty()) return true;
  if (!WriteHandOffFile(HandOffFilePath(), app.m_strCommandLineFile))
    WriteLogLine("[single instance] the hand-off file could not be written");
  ui::PostToChannel(channel, kInstanceMessageName, 0, 1);
  return true;
}

bool CQuarnelApp::InitInstance(int& argc, char**& argv) {
  // The instance mutex comes first: a start that finds another Quarnel
  // running (and only hands its file over) adds its lines to that one's log
  // instead of wiping it.
  m_instanceMutex = win::NamedMutex(kInstanceMessageName);
  const bool another = m_instanceMutex.status() == win::NamedMutex::Status::kAlreadyExists ||
                       m_instanceMutex.status() == win::NamedMutex::Status::kAccessDenied;
  StartAppLog(another ? LogOpenMode::kAppend : LogOpenMode::kTruncate);

  ui::ParseToolkitArguments(argc, argv);
  m_strCommandLineFile = ParseCommandLineFile(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // Kept absolute: the document cache and the save proposals compare and
  // build paths, whatever folder a later start runs in.
  if (!m_strCommandLineFile.empty()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(m_strCommandLineFile, error);
    if (!error) m_strCommandLineFile = absolute.lexically_normal().string();
  }

  if (CheckSingleInstance(*this)) return false;

  m_pPdfLibrarySession = std::make_unique<PdfLibrarySession>();
  StartPdfLibrary(*m_pPdfLibrarySession);

  if (!ui::OpenDisplay()) {
    std::fprintf(stderr, "quarnel: cannot open the display; the console program is quarnel-convert\n");
    WriteLogLine("[startup] no display");
    return false;
  }
  // Message boxes are windows from here on.
  ui::InstallWindowMessageBoxes();

  m_recentFiles.Load();
  PreLoadState();

  CSplashWnd::EnableSplashScreen(true);
  CSplashWnd::ShowSplashScreen();

  // The single-document template: document, frame and view.
  m_pDocument = std::make_unique<CQuarnelDoc>();
  m_pMainWnd = std::make_unique<CMainFrame>();
  if (!m_pMainWnd->LoadFrame(*this, *m_pDocument)) return false;
  ui::SetMessageBoxOwner(m_pMainWnd->handle());
  // Other Quarnel starts (and other programs of this user) reach the frame
  // through its published window.
  m_channel = ui::WindowChannel::Publish(m_pMainWnd->handle(), InstanceChannelPath());
  if (!m_channel) WriteLogLine("[single instance] the window could not be published at %s", InstanceChannelPath().c_str());
  m_pView = std::make_unique<CQuarnelView>(*m_pMainWnd);
  m_pDocument->SetView(m_pView.get());
  m_pMainWnd->SetActiveView(m_pView.get());
  // The Word window hook, armed before the main window is realized, so
  // that it sees the hosted word processor's windows appear.
  ui::SendMessage(m_pView->handle(), WM_APP_LOAD_WORD_HOOK, 0, static_cast<std::intptr_t>(m_pMainWnd->handle()));

  if (!ProcessShellCommand()) return false;

  m_atomQuarnel = ui::GlobalAddAtom("Quarnel");
  m_atomQuarnelVba = ui::GlobalAddAtom("Quarnel VBA");

  m_pMainWnd->Show();
  return true;
}

bool CQuarnelApp::ProcessShellCommand() {
  if (!m_strCommandLineFile.empty()) {
    // The framework opens the file for reading and names the document after
    // it; the view opens the PDF itself.
    std::ifstream file(m_strCommandLineFile, std::ios::binary);
    if (!file) {
      win::MessageBox("Failed to open document.\n\n" + m_strCommandLineFile, kAppTitle, win::Buttons::kOk,
                      win::Icon::kWarning);
      return false;
    }
    m_pDocument->SetPathName(m_strCommandLineFile);
    m_recentFiles.Add(m_strCommandLineFile);
    m_pMainWnd->ribbon().SetRecentFiles(m_recentFiles.entries());
  }
  // The view's initial update starts the Word host. When it cannot, it has
  // asked the loop to end: the window shows and goes with exit code 1.
  m_pView->OnInitialUpdate();
  return true;
}

int CQuarnelApp::Run() { return m_exitCode = ui::RunMessageLoop(); }

void CQuarnelApp::PreLoadState() {
  ui::RegisterContextMenu(kStrEditMenu, {{ID_EDIT_CUT, "Cu&t", false},
                                         {ID_EDIT_COPY, "&Copy", false},
                                         {ID_EDIT_PASTE, "&Paste", false}});
}

int CQuarnelApp::ExitInstance() {
  // No conversion may report to a frame that is gone.
  if (m_pView) m_pView->FinishConversions(std::chrono::seconds(30));
  if (m_pPdfLibrarySession) {
    StopPdfLibrary(*m_pPdfLibrarySession);
    m_pPdfLibrarySession.reset();
  }
  m_channel.reset();
  // The view goes first: its automation writes the document cache.
  m_pView.reset();
  m_pMainWnd.reset();
  return m_exitCode;
}

bool CQuarnelApp::OnCmdMsg(unsigned id, ui::CommandUI* update) {
  if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) {
    const size_t index = id - ID_FILE_MRU_FIRST;
    if (update != nullptr) {
      update->Enable(index < m_recentFiles.entries().size());
      return true;
    }
    OnOpenRecentFile(id);
    return true;
  }
  if (id == ID_APP_ABOUT) {
    if (!update) OnAppAbout();
    return true;
  }
  return false;
}

void CQuarnelApp::OnAppAbout() {
  ui::Dialog about("About Quarnel");
  about.AddIcon(0, "x-office-document", 0, 0);
  about.AddLabel(IDC_ABOUT_VERSION, std::string(kAppTitle) + " " + QUARNEL_PRODUCT_VERSION, 0, 1);
  about.AddDialogButton(ui::IDOK, "OK", true);
  about.DoModal(m_pMainWnd ? m_pMainWnd->handle() : 0);
}

void CQuarnelApp::OnOpenRecentFile(unsigned id) {
  WordAutomation* automation = m_pMainWnd ? m_pMainWnd->GetWordAutomation() : nullptr;
  const size_t index = id - ID_FILE_MRU_FIRST;
  if (automation == nullptr || index >= m_recentFiles.entries().size()) return;
  const std::string path = m_recentFiles.entries()[index];
  try {
    if (automation->QuerySave()) automation->OpenPdf(path);
  } catch (const wordproc::AutomationError& e) {
    LogMessageBox("%s", e.what());
  }
}
