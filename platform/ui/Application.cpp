/*
 * Wraps the GTK main loop and a few X11 queries behind plain functions. OpenDisplay comes first:
 * until it succeeds, the atom, window and compositing queries answer 0 or false. PostQuitMessage
 * sets shared atomic state and queues a source that ends the loop, while RunMessageLoop reads that
 * state before and after running. Idle handlers are timeout sources whose data lives in a map
 * until they are removed.
 */
#include "platform/ui/Application.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

std::atomic<bool> g_quit{false};
std::atomic<int> g_exitCode{0};
bool g_displayOpen = false;
bool g_displayTried = false;

gboolean QuitLoop(gpointer) {
  // PumpMessages or PumpUntil may dispatch this source with no gtk_main running, and then there is
  // no loop to quit.
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

struct IdleHandler {
  std::function<void()> work;
  guint source = 0;
};

// The map holds pointers because GLib keeps each handler's address, which must not move.
std::map<unsigned, std::unique_ptr<IdleHandler>>& IdleHandlers() {
  static std::map<unsigned, std::unique_ptr<IdleHandler>> handlers;
  return handlers;
}

gboolean RunIdle(gpointer data) {
  static_cast<IdleHandler*>(data)->work();
  return G_SOURCE_CONTINUE;
}

// Null without a display or when GDK runs on another backend than X11, such as Wayland; callers
// then report nothing found.
Display* XDisplay() {
  if (!g_displayOpen) return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

void ParseToolkitArguments(int& argc, char**& argv) { gtk_parse_args(&argc, &argv); }

bool OpenDisplay() {
  if (g_displayTried) return g_displayOpen;
  // A failed attempt is remembered too, so later calls return false without trying again.
  g_displayTried = true;
  internal::MarkUiThread();
  g_displayOpen = gtk_init_check(nullptr, nullptr);
  return g_displayOpen;
}

bool IsDisplayOpen() { return g_displayOpen; }

int RunMessageLoop() {
  // A quit posted before the loop starts skips it. One that arrives between this test and gtk_main
  // still ends the loop, because its source is waiting there. g_quit is not reset, so later calls
  // return at once.
  if (!g_quit) gtk_main();
  return g_exitCode;
}

void PostQuitMessage(int exitCode) {
  // The exit code is stored before the flag, so a thread that sees g_quit set also sees the code.
  g_exitCode = exitCode;
  g_quit = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, QuitLoop, nullptr, nullptr);
}

bool QuitRequested() { return g_quit; }

void PumpMessages() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A timer wakes the loop so that the deadline is noticed without events.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // done() is asked once before the clock is looked at, so even a zero timeout can succeed.
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < deadline) {
    // Blocks until something is dispatched, at the latest the next tick. With a timeout of 50 ms
    // and no events, the ticks near 20, 40 and 60 ms wake it, and it gives up at about 60.
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  return ok;
}

void DiscardPendingInput() {
  if (!g_displayOpen) return;
  // Other events wait here until the queue is empty; put back at once, they would be fetched again
  // without end.
  std::vector<GdkEvent*> kept;
  while (GdkEvent* event = gdk_event_get()) {
    switch (event->type) {
      case GDK_KEY_PRESS:
      case GDK_KEY_RELEASE:
      case GDK_BUTTON_PRESS:
      case GDK_2BUTTON_PRESS:
      case GDK_3BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
      case GDK_MOTION_NOTIFY:
        gdk_event_free(event);
        break;
      default:
        kept.push_back(event);
    }
  }
  for (GdkEvent* event : kept) {
    // gdk_event_put queues a copy, so the original is still ours to free.
    gdk_event_put(event);
    gdk_event_free(event);
  }
}

unsigned AddIdleHandler(std::function<void()> work, std::chrono::milliseconds period) {
  static unsigned nextId = 1;
  auto handler = std::make_unique<IdleHandler>();
  handler->work = std::move(work);
  // Below the redraw priority, so that it runs when the loop is otherwise
  // idle.
  handler->source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(period.count()), RunIdle,
                                       handler.get(), nullptr);
  const unsigned id = nextId++;
  // Moving the unique_ptr leaves the handler at the address given to GLib above.
  IdleHandlers()[id] = std::move(handler);
  return id;
}

void RemoveIdleHandler(unsigned id) {
  auto it = IdleHandlers().find(id);
  if (it == IdleHandlers().end()) return;
  // The source goes first, so that no later tick reaches the freed handler.
  g_source_remove(it->second->source);
  IdleHandlers().erase(it);
}

unsigned GlobalAddAtom(const std::string& name) {
  Display* display = XDisplay();
  return display != nullptr ? static_cast<unsigned>(XInternAtom(display, name.c_str(), False)) : 0;
}

unsigned GlobalFindAtom(const std::string& name) {
  Display* display = XDisplay();
  // True means look up without creating; an unknown name gives None, which is 0.
  return display != nullptr ? static_cast<unsigned>(XInternAtom(display, name.c_str(), True)) : 0;
}

namespace {

// Whether the X window (or the client window below a frame) has class cls
// and is viewable.
bool HasClass(Display* display, ::Window window, const std::string& cls, int depth) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) != 0) {
    // The first window that has a class decides the answer: on a mismatch its children are not
    // searched.
    const bool match = hint.res_class != nullptr && cls == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (match) {
      XWindowAttributes attributes{};
      // IsViewable needs the ancestors mapped as well, so a window inside an unmapped frame does
      // not count.
      return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    return false;
  }
  // A window manager's frame holds the client one level down.
  if (depth > 0) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
      bool found = false;
      for (unsigned i = 0; i < count && !found; ++i) found = HasClass(display, children[i], cls, depth - 1);
      if (children) XFree(children);
      return found;
    }
  }
  return false;
}

}  // namespace

bool FindVisibleWindowOfClass(const std::string& cls) {
  Display* display = XDisplay();
  if (display == nullptr) return false;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  // Depth 1 covers a direct child of the root and, if that has no class, the windows one level
  // below it.
  for (unsigned i = 0; i < count && !found; ++i) found = HasClass(display, children[i], cls, 1);
  if (children) XFree(children);
  return found;
}

bool IsCompositing() {
  if (!g_displayOpen) return false;
  GdkScreen* screen = gdk_screen_get_default();
  // A compositor alone is not enough: without an RGBA visual, windows cannot carry per-pixel
  // alpha.
  return screen != nullptr && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen) != nullptr;
}

}  // namespace ui
