/*
 * Gives each window a number and delivers messages by that number. The constructor enters a window
 * in a table guarded by a mutex and the destructor takes it out; sends, posted messages and timer
 * ticks all look the handle up there and end in WindowProc. A send calls it directly, while posts
 * and timers go through GLib sources run by the main loop. A second table, with its own mutex,
 * maps message names to numbers and back.
 */
#include "platform/ui/Window.h"

#include <atomic>
#include <memory>
#include <cctype>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

std::mutex g_windowsMutex;
std::unordered_map<WindowHandle, Window*> g_windows;
// Handles count up from 1 and are not given back when a window goes, so an old handle does not
// find a newer window.
std::atomic<WindowHandle> g_nextHandle{1};

std::once_flag g_uiThreadOnce;
std::thread::id g_uiThread;

// Carries the handle, not a pointer, because the window may be destroyed between posting and
// delivery.
struct Posted {
  WindowHandle window;
  Message message;
};

gboolean DispatchPosted(gpointer data) {
  // Takes ownership, so the message is freed whether or not its window still exists.
  std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
  if (Window* window = FromHandle(posted->window)) window->WindowProc(posted->message);
  return G_SOURCE_REMOVE;
}

struct TimerData {
  WindowHandle window;
  unsigned id;
};

gboolean OnTimer(gpointer data) {
  auto* timer = static_cast<TimerData*>(data);
  if (Window* window = FromHandle(timer->window)) {
    Message message;
    message.id = WM_TIMER;
    message.wParam = timer->id;
    // The handler may kill this very timer or destroy the window, so the timer data is not used
    // after this call. Returning G_SOURCE_CONTINUE does not revive a source that was removed
    // meanwhile.
    window->WindowProc(message);
  }
  return G_SOURCE_CONTINUE;
}

void FreeTimer(gpointer data) { delete static_cast<TimerData*>(data); }

std::string Lower(const std::string& text) {
  std::string lower = text;
  // std::tolower needs a value in the range of unsigned char; a plain char above 127 could be
  // negative.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

struct MessageNames {
  std::mutex mutex;
  std::unordered_map<std::string, std::uint32_t> byName;
  std::unordered_map<std::uint32_t, std::string> byId;
};

// Built on first use, so registering a name works even during static initialisation.
MessageNames& Names() {
  static MessageNames names;
  return names;
}

}  // namespace

namespace internal {

void MarkUiThread() {
  std::call_once(g_uiThreadOnce, [] { g_uiThread = std::this_thread::get_id(); });
}

}  // namespace internal

bool IsUiThread() {
  // Marks first: when no thread has been recorded yet, the caller becomes the user-interface
  // thread and the answer is true. The call_once inside also makes g_uiThread readable here
  // without a lock.
  internal::MarkUiThread();
  return std::this_thread::get_id() == g_uiThread;
}

Window::Window() : handle_(g_nextHandle++) {
  internal::MarkUiThread();
  std::lock_guard lock(g_windowsMutex);
  g_windows[handle_] = this;
}

Window::~Window() {
  // Removing a source also runs FreeTimer on its data.
  for (auto& [id, source] : timers_) g_source_remove(source);
  {
    std::lock_guard lock(g_windowsMutex);
    g_windows.erase(handle_);
  }
  if (native_ != nullptr) g_object_unref(native_);
}

std::intptr_t Window::WindowProc(const Message&) { return 0; }

void Window::SetTimer(unsigned id, unsigned milliseconds) {
  // Without this, a restart would overwrite the stored source number, and the old source would
  // tick on with no way to stop it.
  KillTimer(id);
  timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, OnTimer, new TimerData{handle_, id}, FreeTimer);
}

void Window::KillTimer(unsigned id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_remove(it->second);
  timers_.erase(it);
}

void Window::SetNative(void* widget) {
  if (native_ != nullptr) g_object_unref(native_);
  native_ = widget;
  // Takes over a floating reference, or adds one to a widget that is already owned.
  if (native_ != nullptr) g_object_ref_sink(native_);
}

Window* FromHandle(WindowHandle window) {
  // The lock covers the lookup, not the use of the result. The pointer stays good because windows
  // are destroyed on the same thread that calls this.
  std::lock_guard lock(g_windowsMutex);
  auto it = g_windows.find(window);
  return it == g_windows.end() ? nullptr : it->second;
}

void SetWidgetClassName(void* widget, const std::string& className) {
  if (widget != nullptr) gtk_widget_set_name(internal::Widget(widget), className.c_str());
}

bool PostMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam,
                 std::any payload) {
  {
    // An early answer for the caller only; the window may still go afterwards, so DispatchPosted
    // looks it up again. The lock is released before the source is added.
    std::lock_guard lock(g_windowsMutex);
    if (g_windows.count(window) == 0) return false;
  }
  // One idle source per message: GLib dispatches sources of one priority in
  // the order they were added, and a message handled inside a nested loop
  // (a modal dialog) does not hold back the ones after it.
  auto* posted = new Posted{window, Message{id, wParam, lParam, std::move(payload)}};
  // Attaches to the default main context, which is what lets any thread post. Default priority
  // puts messages level with timers; the usual idle priority would keep them waiting while other
  // sources are busy.
  g_idle_add_full(G_PRIORITY_DEFAULT, DispatchPosted, posted, nullptr);
  return true;
}

std::intptr_t SendMessage(WindowHandle window, const Message& message) {
  Window* target = FromHandle(window);
  return target != nullptr ? target->WindowProc(message) : 0;
}

std::intptr_t SendMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
  return SendMessage(window, Message{id, wParam, lParam, {}});
}

std::intptr_t SendCopyData(WindowHandle window, WindowHandle sender, const CopyData& data) {
  Message message;
  message.id = WM_COPYDATA;
  message.wParam = static_cast<std::uintptr_t>(sender);
  message.payload = data;
  return SendMessage(window, message);
}

std::uint32_t RegisterWindowMessage(const std::string& name) {
  MessageNames& names = Names();
  std::lock_guard lock(names.mutex);
  const std::string key = Lower(name);
  auto it = names.byName.find(key);
  if (it != names.byName.end()) return it->second;
  // The number comes from the name itself, so that every process gives a
  // name the same number (unless two names meet, which moves the later one).
  constexpr std::uint32_t kCount = kLastRegisteredMessage - kFirstRegisteredMessage + 1;
  // With every number taken the search below would never end, so a full table answers 0.
  if (names.byId.size() >= kCount) return 0;
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  // The remainder keeps the number in range. A taken number moves the search one up, and from the
  // last number it wraps to the first.
  std::uint32_t id = kFirstRegisteredMessage + hash % kCount;
  while (names.byId.count(id) != 0) id = id == kLastRegisteredMessage ? kFirstRegisteredMessage : id + 1;
  names.byName[key] = id;
  // Keeps the spelling of the first registration, while byName holds the lower-case key: after
  // "Foo", registering "FOO" gives the same number and the name stays "Foo".
  names.byId[id] = name;
  return id;
}

std::string RegisteredMessageName(std::uint32_t id) {
  MessageNames& names = Names();
  std::lock_guard lock(names.mutex);
  auto it = names.byId.find(id);
  return it == names.byId.end() ? std::string() : it->second;
}

}  // namespace ui
