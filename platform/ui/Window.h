// A window of the window model: something that receives messages on the
// user-interface thread. A Window may own a GTK widget (its native widget),
// or be a message target only (as the splash timer or a view's message
// side). Windows are created and destroyed on the user-interface thread;
// their handles may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/Message.h"

namespace ui {

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowHandle handle() const { return handle_; }

  // Handles one message on the user-interface thread; the default handles
  // nothing and answers 0.
  virtual std::intptr_t WindowProc(const Message& message);

  // Starts (or restarts) timer id: a WM_TIMER with wParam id every
  // milliseconds until KillTimer.
  void SetTimer(unsigned id, unsigned milliseconds);
  void KillTimer(unsigned id);
  bool HasTimer(unsigned id) const { return timers_.count(id) != 0; }

  // The GTK widget of this window (a GtkWidget*), or null.
  void* native() const { return native_; }

 protected:
  // Takes a reference on widget as this window's native widget; the
  // reference is dropped by the destructor.
  void SetNative(void* widget);

 private:
  WindowHandle handle_;
  void* native_ = nullptr;
  std::map<unsigned, unsigned> timers_;  // id -> GLib source
};

// Posts a message to a window's queue; any thread. False when no window has
// that handle (any more). The message is dropped when the window is gone by
// the time it would be handled.
bool PostMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                 std::any payload = {});

// Calls the window's WindowProc at once and returns its answer; 0 when there
// is no such window. User-interface thread only.
std::intptr_t SendMessage(WindowHandle window, const Message& message);
std::intptr_t SendMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// Sends WM_COPYDATA with a copy of the block (wParam: the sender's window).
std::intptr_t SendCopyData(WindowHandle window, WindowHandle sender, const CopyData& data);

// The window behind a handle, or null; user-interface thread only.
Window* FromHandle(WindowHandle window);

// Gives a GTK widget (a GtkWidget*) the class name that window queries and
// hooks see for it (its widget name).
void SetWidgetClassName(void* widget, const std::string& className);

// A message number for a name: the same name gives the same number (in
// every process, unless two names of one process meet), different names of
// one process different numbers (0xC000-0xFFFF). Names compare without
// regard to ASCII case, as Windows does.
std::uint32_t RegisterWindowMessage(const std::string& name);
// The name a registered number stands for; empty for other numbers.
std::string RegisteredMessageName(std::uint32_t id);

// Whether the calling thread is the user-interface thread (the one that
// opened the display, or the first to create a window).
bool IsUiThread();

}  // namespace ui
