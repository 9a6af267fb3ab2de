#include "wordhook/WordHook.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/KnownFolders.h"
#include "wordhook/HookElements.h"

// Supplied by the program that loads the library, when it has a window
// model to deliver to (HookHost.h); null otherwise.
namespace shell {
__attribute__((weak)) bool SendCopyDataToWindow(WindowHandle window, WindowHandle sender, std::uintptr_t dwData,
                                                std::span<const std::uint8_t> bytes,
                                                std::chrono::milliseconds timeout);
}

namespace {

// The word processor's window classes: the document frame and the document
// window inside it.
constexpr const char* kDocFrameClass = "_WwB";
constexpr const char* kDocFrameClassUpper = "_WWB";
constexpr const char* kDocWindowClass = "_WwG";

// Where a window appears on screen: every widget's "map".
constexpr const char* kShowWindowName = "ShowWindow";
constexpr const char* kShowWindowModule = "GtkWidget";
constexpr const char* kShowWindowSignal = "map";

constexpr int kSwShow = 5;
constexpr auto kSendTimeout = std::chrono::milliseconds(3000);

sDllInfo g_dllInfo;

// Per process: the hooks, and the previous drop handling of the subclassed
// document window (0 until subclassed).
CHookHelper g_hookHelper;
shell::PreviousWindowProc g_prevWndProc = 0;

bool OnWindowShown(shell::NativeWindow widget) {
  HookedShowWindow(widget, kSwShow);
  return true;
}

// Gives the document window its own drop handling back.
void ForgetSubclassedWindow() {
  if (g_prevWndProc != 0) shell::RestoreWindowProc(g_prevWndProc);
  g_prevWndProc = 0;
}

void RemoveAllHooks() { g_hookHelper.RemoveAll(); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWithPdf(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".pdf") == 0;
}

// At unload nothing of the library may stay hooked: its code goes with it.
struct UnloadGuard {
  ~UnloadGuard() { FreeDLL(); }
} g_unloadGuard;

}  // namespace

sDllInfo* InitDll(const char* targetExe, shell::WindowHandle window, shell::WindowHandle notify) {
  std::strncpy(g_dllInfo.target, targetExe != nullptr ? targetExe : "", sizeof g_dllInfo.target - 1);
  g_dllInfo.target[sizeof g_dllInfo.target - 1] = '\0';
  for (char& c : g_dllInfo.target) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&InitDll), &info) != 0) g_dllInfo.module = info.dli_fbase;

  if (g_dllInfo.hook == nullptr) g_dllInfo.hook = shell::SetShellHook(KxShellProc);
  g_dllInfo.enabled = 1;
  g_dllInfo.window = window;
  g_dllInfo.notify = notify;
  g_dllInfo.attached = 0;

  RemoveAllHooks();
  ForgetSubclassedWindow();
  return &g_dllInfo;
}

void FreeDLL() {
  if (g_dllInfo.hook != nullptr) shell::UnhookShellHook(g_dllInfo.hook);
  // The handle is gone with the hook; a later InitDll installs a new one.
  g_dllInfo.hook = nullptr;
  RemoveAllHooks();
  ForgetSubclassedWindow();
}

std::intptr_t KxShellProc(int code, std::uintptr_t wParam, std::intptr_t lParam) {
  if (g_dllInfo.enabled == 0) return 0;
  if (code >= 0) {
    const std::string exe = Lower(win::GetModulePath());
    if (exe.find(g_dllInfo.target) != std::string::npos && g_dllInfo.attached == 0) {
      g_dllInfo.attached = 1;
      InstallWordHooks();
    }
  }
  return shell::CallNextHook(g_dllInfo.hook, code, wParam, lParam);
}

bool InstallWordHooks() {
  auto element = std::make_unique<CAPIHookElement>(kShowWindowModule, kShowWindowSignal, OnWindowShown);
  const bool hooked = element->Hook();
  g_hookHelper.Add(kShowWindowName, std::move(element));
  return hooked;
}

bool HookedShowWindow(shell::NativeWindow hwnd, int) {
  // The window is shown whatever the hook does; it only looks.
  if (g_prevWndProc != 0) return true;
  const std::string className = shell::GetClassName(hwnd);
  if (className == kDocFrameClass || className == kDocFrameClassUpper) {
    if (shell::NativeWindow document = shell::FindChildWindow(hwnd, kDocWindowClass))
      g_prevWndProc = shell::SubclassWindow(document, WordDocWndProc);  // 0: tried again next time
  }
  return true;
}

std::intptr_t WordDocWndProc(shell::NativeWindow hwnd, unsigned message, const shell::DropFiles& drop) {
  if (message != shell::WM_DROPFILES || drop.files.size() != 1)
    return shell::CallWindowProc(g_prevWndProc, hwnd, message, drop);
  const std::string& path = drop.files[0];
  // An item that is no local file, or a file that is no PDF, is the
  // document window's to handle.
  if (path.empty() || !EndsWithPdf(path)) return shell::CallWindowProc(g_prevWndProc, hwnd, message, drop);
  shell::FinishDrop(drop, SendDroppedPdf(g_dllInfo.notify, path));
  return 0;
}

bool SendDroppedPdf(shell::WindowHandle notify, const std::string& path) {
  if (notify == 0 || shell::SendCopyDataToWindow == nullptr) return false;
  std::vector<std::uint8_t> bytes(path.begin(), path.end());
  bytes.push_back(0);
  return shell::SendCopyDataToWindow(notify, 0, 0, bytes, kSendTimeout);
}
