#include "app/window/QuarnelView.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <dlfcn.h>

#include "app/AppLog.h"
#include "app/PdfLibrary.h"
#include "app/PdfToDocJob.h"
#include "app/WordAutomation.h"
#include "app/window/MainFrame.h"
#include "app/window/QuarnelApp.h"
#include "app/window/Resource.h"
#include "app/window/SplashWnd.h"
#include "platform/shell/HookHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/FileDrop.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"
#include "platform/wordproc/Word.h"
#include "platform/wordproc/view/DocumentView.h"

namespace {

// The Word window hook library and its entry point: InitDll(const char*
// target, window, notify window), exported under its decorated name.
constexpr const char* kWordHookLibrary = "libsnagwick.so";
constexpr const char* kInitDllSymbol = "_Z7InitDllPKcmm";
using InitDllFunction = void* (*)(const char* target, unsigned long window, unsigned long notify);
static_assert(sizeof(unsigned long) == sizeof(shell::WindowHandle));

// The longest error text the start-up message shows.
constexpr size_t kMaxErrorText = 1000;

bool IsPdfPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".pdf";
}

}  // namespace

// What the hook library asks of this program: the copy-data message to one
// of its windows. The hosted word processor lives in this process, so the
// message is handled at once, on the user-interface thread the drop came
// on.
namespace shell {
bool SendCopyDataToWindow(WindowHandle window, WindowHandle sender, std::uintptr_t dwData,
                          std::span<const std::uint8_t> bytes, std::chrono::milliseconds) {
  if (!ui::IsUiThread() || ui::FromHandle(window) == nullptr) return false;
  ui::CopyData data;
  data.dwData = dwData;
  data.bytes.assign(bytes.begin(), bytes.end());
  ui::SendCopyData(window, sender, data);
  return true;
}
}  // namespace shell

CQuarnelView::CQuarnelView(CMainFrame& frame) : m_frame(frame) {}

CQuarnelView::~CQuarnelView() {
  FinishConversions(std::chrono::seconds(30));
  // The automation goes first: it writes the document cache and works on
  // the view's document.
  m_automation.reset();
  m_docView.reset();
}

void CQuarnelView::FinishConversions(std::chrono::milliseconds timeout) {
  bool running = false;
  for (const win::Thread& job : m_jobs) running = running || !job.WaitFor(std::chrono::milliseconds(0));
  if (!running) {
    m_jobs.clear();
    return;
  }
  // A conversion must not outlive the frame it reports to.
  GetCancelFlag() = true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (win::Thread& job : m_jobs) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (job.WaitFor(std::max(left, std::chrono::milliseconds(0))))
      job.Join();
    else
      job.Detach();
  }
  m_jobs.clear();
}

void CQuarnelView::AttachAutomation(std::unique_ptr<WordAutomation> automation) {
  m_automation = std::move(automation);
  if (m_automation) m_automation->m_pReceiver = &m_frame;
  m_bInitialized = true;
}

void CQuarnelView::OnInitialUpdate() {
  if (m_bInitialized) return;
  m_bInitialized = true;
  InitWordHost();
}

void CQuarnelView::InitWordHost() {
  // Starting the hosted word processor: the in-process office and its view.
  std::string startError;
  try {
    m_docView = wordproc::DocumentView::Create();
    m_automation = std::make_unique<WordAutomation>(m_docView->CreateHost(), &m_frame);
    // The conversions are kept, so that the program's end can wait for them.
    m_automation->m_startJob = [this](const PdfToDocJob& job) {
      if (job.receiver == nullptr) return false;
      std::erase_if(m_jobs, [](win::Thread& t) {
        if (!t.WaitFor(std::chrono::milliseconds(0))) return false;
        t.Join();
        return true;
      });
      try {
        m_jobs.push_back(StartPdfToDocJobThread(job));
        return true;
      } catch (const std::system_error& error) {
        WriteLogLine("[open pdf file] could not start the conversion thread: %s", error.what());
        return false;
      }
    };
  } catch (const wordproc::AutomationError& e) {
    startError = e.what();
    m_docView.reset();
  }

  // 1. The frame receives the automation's reports.
  if (m_automation) m_automation->m_pReceiver = &m_frame;

  // 2. The host fills the view.
  if (m_docView) {
    SetNative(m_docView->native());
    m_frame.SetClient(m_docView->native());
    // Named as the word processor's document frame and document window,
    // which the Word hook looks for.
    ui::SetWidgetClassName(m_frame.clientArea(), kWordDocFrameClass);
    ui::SetWidgetClassName(m_docView->native(), kWordDocWindowClass);
    // A PDF dropped onto the window's document area opens like one the
    // word hook reports: as a copy-data message to the view.
    ui::EnableFileDrop(m_docView->native(), [this](const std::vector<std::string>& paths) {
      for (const std::string& path : paths) {
        if (!IsPdfPath(path)) continue;
        ui::CopyData data;
        data.bytes.assign(path.begin(), path.end());
        data.bytes.push_back(0);
        ui::SendCopyData(handle(), handle(), data);
        break;
      }
    });
    // The "Edit" menu of the right button.
    ui::EnableContextMenu(m_docView->native(), kStrEditMenu, m_frame);
  }

  // 3. The splash goes.
  CSplashWnd::HideSplashScreen();

  // 4. Not while the word processor shows a window of its own.
  bool wordSeen = false;
  while (ui::FindVisibleWindowOfClass(kWordWindowClass)) {
    wordSeen = true;
    win::MessageBox(kStrWordIsOpen, kAppTitle, win::Buttons::kOk, win::Icon::kWarning);
  }

  // 5. The command-line PDF, or a new document (which starts Word).
  try {
    if (!startError.empty()) throw wordproc::AutomationError(startError);
    CQuarnelApp* app = AfxGetApp();
    if (app != nullptr && !app->m_strCommandLineFile.empty())
      m_automation->OpenPdf(app->m_strCommandLineFile);
    else
      m_automation->NewDocument();
  } catch (const wordproc::AutomationError& e) {
    // 6. Without Word the application cannot go on.
    WriteLogLine("CSplashWnd::Hide");
    CSplashWnd::HideSplashScreenAfter(500);
    std::string text = e.what();
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    WriteLogLine("[CException] %s", text.c_str());
    if (IsWordInstalled() || wordSeen)
      LogMessageBox("Could not start Microsoft Word due to error:\n\n%s", text.c_str());
    else if (text == wordproc::kNotInstalledError)
      win::MessageBox("You must have Microsoft Word installed in order to use Quarnel.", kAppTitle);
    else
      LogMessageBox("Could not start Microsoft Word due to error:\n\n%s", text.c_str());
    ui::PostQuitMessage(1);
  }
}

bool CQuarnelView::OnCmdMsg(unsigned id, ui::CommandUI* update) {
  if (id == ID_ZOOM_SLIDER) {
    if (!update) m_frame.OnZoomSlider();
    return true;
  }
  return false;
}

std::intptr_t CQuarnelView::WindowProc(const ui::Message& message) {
  switch (message.id) {
    case WM_APP_LOAD_WORD_HOOK: return OnLoadWordHook(message.wParam, message.lParam);
    case ui::WM_COPYDATA: return OnCopyData(message);
    case WM_APP_OPEN_DROPPED_FILE: return OnOpenDroppedFile();
    default: return ui::Window::WindowProc(message);
  }
}

std::intptr_t CQuarnelView::OnLoadWordHook(std::uintptr_t, std::intptr_t lParam) {
  // From the program's folder, else the search path.
  void* library = dlopen((win::GetModuleFolder() + "/" + kWordHookLibrary).c_str(), RTLD_NOW);
  if (library == nullptr) library = dlopen(kWordHookLibrary, RTLD_NOW);
  if (library == nullptr) {
    WriteLogLine("[word hook] %s could not be loaded", kWordHookLibrary);
    return 0;
  }
  auto initDll = reinterpret_cast<InitDllFunction>(dlsym(library, kInitDllSymbol));
  if (initDll == nullptr) return 0;
  // The word processor runs inside this program: the hook's target is this
  // program's own file name. The library stays loaded; InitDll's record is
  // not used.
  const std::string target = std::filesystem::path(win::GetModulePath()).filename().string();
  initDll(target.c_str(), static_cast<unsigned long>(lParam), handle());
  return 0;
}

std::string CopyDataPath(const std::vector<std::uint8_t>& bytes) {
  // An empty block has no storage to scan.
  if (bytes.empty()) return {};
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  return std::string(text, strnlen(text, bytes.size()));
}

std::intptr_t CQuarnelView::OnCopyData(const ui::Message& message) {
  const auto* data = std::any_cast<ui::CopyData>(&message.payload);
  if (data == nullptr) return ui::Window::WindowProc(message);
  // The block is read as a zero-terminated string and copied; the posted
  // message works on the copy.
  m_lastCopyDataSender = message.wParam;
  m_strDroppedFile = CopyDataPath(data->bytes);
  ui::PostMessage(handle(), WM_APP_OPEN_DROPPED_FILE);
  return ui::Window::WindowProc(message);
}

std::intptr_t CQuarnelView::OnOpenDroppedFile() {
  // Several drops before the first was handled open the latest file once.
  if (m_strDroppedFile.empty() || m_automation == nullptr) return 0;
  const std::string path = std::move(m_strDroppedFile);
  m_strDroppedFile.clear();
  try {
    // Unsaved changes are asked about first, as for every other open.
    if (m_automation->QuerySave()) m_automation->OpenPdf(path);
  } catch (const wordproc::AutomationError& e) {
    LogMessageBox("%s", e.what());
  }
  return 0;
}
