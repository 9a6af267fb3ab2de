// The Word window hook, a library that the program loads into itself. Once
// InitDll has run, its shell hook waits for the target program's windows;
// in the target it watches every window that appears, and the first time
// the word processor's document frame (class "_WwB" or "_WWB") appears it
// takes over the drops of the document window inside it (class "_WwG"): a
// drop of exactly one ".pdf" file goes to the notify window as WM_COPYDATA
// (the path and its terminating zero) instead of into the document; every
// other drop reaches the document window as before.
//
// The entry points are exported under their C++ (decorated) names; the
// program looks InitDll up by kInitDllExportName. User-interface thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/shell/HookHost.h"
#include "platform/shell/WindowHooks.h"

// The library's record. The fields keep their order.
struct sDllInfo {
  std::int32_t enabled = 0;   // 1 after InitDll; while 0 the shell hook does nothing
  std::int32_t attached = 0;  // 1 once the target's windows are watched
  shell::HHOOK hook = nullptr;
  shell::WindowHandle window = 0;  // InitDll's second argument; stored only
  shell::WindowHandle notify = 0;  // receives the dropped paths
  void* module = nullptr;          // this library, as the loader knows it
  char target[256] = {};           // the target program's name, lower-case
};

// The decorated name of InitDll as the library exports it.
inline constexpr const char* kInitDllExportName = "_Z7InitDllPKcmm";

// Arms the hook for the program whose executable path contains targetExe
// (compared without regard to case); returns the library's record.
#define WORDHOOK_EXPORT __attribute__((visibility("default")))
WORDHOOK_EXPORT sDllInfo* InitDll(const char* targetExe, shell::WindowHandle window, shell::WindowHandle notify);
// Removes the shell hook and everything the library hooked in this process.
WORDHOOK_EXPORT void FreeDLL();
// The shell hook's procedure.
WORDHOOK_EXPORT std::intptr_t KxShellProc(int code, std::uintptr_t wParam, std::intptr_t lParam);

// The rest of the library's interface, used inside it.
bool InstallWordHooks();
bool HookedShowWindow(shell::NativeWindow hwnd, int nCmdShow);
std::intptr_t WordDocWndProc(shell::NativeWindow hwnd, unsigned message, const shell::DropFiles& drop);
bool SendDroppedPdf(shell::WindowHandle notify, const std::string& path);
