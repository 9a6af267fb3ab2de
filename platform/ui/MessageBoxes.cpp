/*
 * Shows message boxes as modal GTK dialogs and brings the answer back to whichever thread asked. A
 * request on the user-interface thread goes straight to ShowOnUiThread. From another thread, Show
 * queues a callback on the main loop and sleeps until that callback has stored the answer. The
 * owner window is shared by all boxes and read when the dialog is built, so a change made while a
 * request is queued still counts.
 */
#include "platform/ui/MessageBoxes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/UiInternal.h"
#include "platform/ui/Window.h"
#include "platform/win/MessageBox.h"

namespace ui {
namespace {

// Atomic because it may be set on one thread while a dialog is being built on another.
std::atomic<WindowHandle> g_owner{0};

GtkMessageType MessageType(win::Icon icon) {
  switch (icon) {
    case win::Icon::kInformation: return GTK_MESSAGE_INFO;
    case win::Icon::kWarning: return GTK_MESSAGE_WARNING;
    case win::Icon::kError: return GTK_MESSAGE_ERROR;
    case win::Icon::kNone: break;
  }
  return GTK_MESSAGE_OTHER;
}

win::Answer ShowOnUiThread(const win::MessageBoxRequest& request) {
  GtkWindow* parent = internal::ToplevelOf(g_owner);
  // The text is passed as an argument of "%s", so a percent sign in it, as in "50% done", is not
  // read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageType(request.icon), GTK_BUTTONS_NONE,
                                             "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
  struct Choice {
    const char* label;
    win::Answer answer;
  };
  std::vector<Choice> choices;
  switch (request.buttons) {
    case win::Buttons::kOk: choices = {{"OK", win::Answer::kOk}}; break;
    case win::Buttons::kOkCancel: choices = {{"OK", win::Answer::kOk}, {"Cancel", win::Answer::kCancel}}; break;
    case win::Buttons::kYesNo: choices = {{"_Yes", win::Answer::kYes}, {"_No", win::Answer::kNo}}; break;
    case win::Buttons::kYesNoCancel:
      choices = {{"_Yes", win::Answer::kYes}, {"_No", win::Answer::kNo}, {"Cancel", win::Answer::kCancel}};
      break;
  }
  for (const Choice& choice : choices)
    gtk_dialog_add_button(GTK_DIALOG(dialog), choice.label, static_cast<int>(choice.answer));
  // The first choice becomes the default for Enter. Each case above has to fill the list, since
  // front() of an empty vector is undefined.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(choices.front().answer));
  internal::RegisterModal(dialog);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  internal::UnregisterModal(dialog);
  gtk_widget_destroy(dialog);
  // The buttons use the number of their answer as response id, so a match gives the answer
  // directly.
  for (const Choice& choice : choices)
    if (response == static_cast<int>(choice.answer)) return choice.answer;
  // Closed by the window manager or Escape: the safe answer.
  return request.buttons == win::Buttons::kOk ? win::Answer::kOk
         : request.buttons == win::Buttons::kYesNo ? win::Answer::kNo
                                                   : win::Answer::kCancel;
}

class WindowMessageBoxHandler : public win::MessageBoxHandler {
 public:
  win::Answer Show(const win::MessageBoxRequest& request) override {
    if (IsUiThread()) return ShowOnUiThread(request);
    struct Pending {
      win::MessageBoxRequest request;
      win::Answer answer = win::Answer::kCancel;
      bool done = false;
      std::mutex mutex;
      std::condition_variable finished;
    };
    auto pending = std::make_shared<Pending>();
    pending->request = request;
    // A C callback takes a plain pointer, so the callback gets a heap-held shared_ptr of its own
    // and frees it through held. Pending thus lives until both threads are done with it.
    auto* keep = new std::shared_ptr<Pending>(pending);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::shared_ptr<Pending>> held(static_cast<std::shared_ptr<Pending>*>(data));
          Pending& p = **held;
          const win::Answer answer = ShowOnUiThread(p.request);
          // Locked only after the dialog has closed. Locals die in reverse order, so the mutex is
          // unlocked before held drops what may be the last reference to Pending.
          std::lock_guard lock(p.mutex);
          p.answer = answer;
          p.done = true;
          p.finished.notify_all();
          return G_SOURCE_REMOVE;
        },
        keep, nullptr);
    std::unique_lock lock(pending->mutex);
    // Testing done covers an answer that came before the wait began and wake-ups without a notice.
    // The main loop must keep running meanwhile: if the user-interface thread waited for this one,
    // both would block.
    pending->finished.wait(lock, [&] { return pending->done; });
    return pending->answer;
  }
};

}  // namespace

void InstallWindowMessageBoxes() { win::SetMessageBoxHandler(std::make_shared<WindowMessageBoxHandler>()); }

void SetMessageBoxOwner(WindowHandle owner) { g_owner = owner; }

WindowHandle MessageBoxOwner() { return g_owner; }

}  // namespace ui
