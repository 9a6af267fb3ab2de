// Window hooks inside our own process, over GTK: the stand-ins for a shell
// hook (SetWindowsHookEx with WH_SHELL), for watching a function of the
// window system (GTK signal emission hooks, which see every emission of a
// signal on any widget, as a patched entry point sees every call), for the
// window queries a hook makes (GetClassName, FindWindowEx) and for
// subclassing a window's handling of dropped files (SetWindowLong with
// GWL_WNDPROC, CallWindowProc, DragQueryFile, DragFinish).
//
// A window here is a GtkWidget* (NativeWindow). A widget's class name is its
// widget name when one was set (gtk_widget_set_name), else its type name.
// Everything runs on the user-interface thread (the GTK main loop); nothing
// throws. A library that installs hooks removes them before it is unloaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

using NativeWindow = void*;

// ---- The shell hook ------------------------------------------------------

// The shell hook's code for a top-level window that has just been created
// on the screen (realized), before anything in it is shown; wParam is the
// window.
inline constexpr int HSHELL_WINDOWCREATED = 1;

using ShellHookProc = std::intptr_t (*)(int code, std::uintptr_t wParam, std::intptr_t lParam);
struct ShellHook;
using HHOOK = ShellHook*;

// Installs proc at the head of this process's shell-hook chain; null when
// GTK is not initialised.
HHOOK SetShellHook(ShellHookProc proc);
// Removes a hook of the chain; false when it is not installed.
bool UnhookShellHook(HHOOK hook);
// Calls the hooks installed before hook (CallNextHookEx); 0 at the chain's
// end.
std::intptr_t CallNextHook(HHOOK hook, int code, std::uintptr_t wParam, std::intptr_t lParam);

// ---- Watching a window-system function ------------------------------------

// Called at the start of every emission of the signal, on the widget it is
// emitted on; answering false removes the hook.
using EmissionProc = bool (*)(NativeWindow widget);
// Watches signal of the widget type typeName (and its subtypes), such as
// ("GtkWidget", "map"). 0 when the type or signal is unknown or takes no
// hooks. For a "run first" signal the hook runs after the class handler.
unsigned long AddEmissionHook(const char* typeName, const char* signal, EmissionProc proc);
void RemoveEmissionHook(const char* typeName, const char* signal, unsigned long id);

// ---- Window queries -------------------------------------------------------

std::string GetClassName(NativeWindow window);
// The first window below parent (depth first, children in order) whose
// class name is className; null when there is none.
NativeWindow FindChildWindow(NativeWindow parent, const std::string& className);

// ---- Subclassing the handling of dropped files ----------------------------

inline constexpr unsigned WM_DROPFILES = 0x0233;

// One drop of files as the window procedure sees it (the HDROP): the
// dropped items in order, each as a local path ("" for an item that is no
// local file). native carries the window system's drop.
struct DropFiles {
  std::vector<std::string> files;
  const void* native = nullptr;
};

using DropWindowProc = std::intptr_t (*)(NativeWindow window, unsigned message, const DropFiles& drop);
// Stands for the drop handling a window had before it was subclassed; 0 is
// none.
using PreviousWindowProc = std::uint64_t;

// Routes every drop of files onto window (one that takes drops) to proc
// first; returns the previous handling for CallWindowProc, or 0 when the
// window takes no drops or is subclassed already. Other events reach the
// window as before.
PreviousWindowProc SubclassWindow(NativeWindow window, DropWindowProc proc);
// Lets the previous handling have the drop; 0 when that handling or its
// window is gone.
std::intptr_t CallWindowProc(PreviousWindowProc previous, NativeWindow window, unsigned message,
                             const DropFiles& drop);
// Gives the window its previous handling back; false when it is gone or
// was restored already.
bool RestoreWindowProc(PreviousWindowProc previous);
// Tells the drag's source that the drop is over (DragFinish).
void FinishDrop(const DropFiles& drop, bool success);

}  // namespace shell
