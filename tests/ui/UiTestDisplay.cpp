/*
 * Gives the test program a private X server and plays the user in it. A global googletest
 * environment starts Xvfb and then opens the display for the window code before the first test.
 * Modal windows block their caller, so answers to them are arranged beforehand through WhenModal,
 * whose timer keeps calling an action in the modal window's own loop until it returns true. Clicks
 * come from a separate program and take effect only when the loop runs afterwards.
 */
#include "tests/ui/UiTestDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ui/Application.h"
#include "tests/support/Xvfb.h"

namespace uitest {
namespace {

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<testsupport::XvfbDisplay>();
    ASSERT_TRUE(display_->ok()) << "Xvfb could not be started";
    ASSERT_TRUE(ui::OpenDisplay());
  }
  void TearDown() override {}
  void Stop() { display_.reset(); }

 private:
  std::unique_ptr<testsupport::XvfbDisplay> display_;
};

// Registered during static initialisation, before the tests run. googletest owns the object, so it
// must not be deleted here.
auto* g_environment = static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

}  // namespace

void StopDisplay() { g_environment->Stop(); }

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return ui::PumpUntil(done, timeout);
}

void PumpFor(std::chrono::milliseconds time) {
  ui::PumpUntil([] { return false; }, time);
}

void WhenModal(std::function<bool()> action) {
  // The timer outlives this call, so the action lives on the heap. GLib calls the last function
  // when the timer is removed, which frees it.
  auto* held = new std::function<bool()>(std::move(action));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE; },
      held, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

GtkFileChooser* ShownChooser() {
  GtkFileChooser* chooser = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* w = toplevels; w != nullptr; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      chooser = GTK_FILE_CHOOSER(w->data);
  g_list_free(toplevels);
  return chooser;
}

namespace {

// Sets the dialog up on the first tick, answers on the later ones, and ends
// once the dialog is gone.
void AnswerDialog(std::function<void(GtkFileChooser*)> setUp) {
  auto ticks = std::make_shared<int>(0);
  WhenModal([setUp = std::move(setUp), ticks] {
    GtkFileChooser* chooser = ShownChooser();
    // No chooser means "not shown yet" before the first tick has counted and "closed" after it;
    // only the second ends the timer.
    if (chooser == nullptr) return *ticks > 0;
    if ((*ticks)++ == 0) {
      setUp(chooser);
      return false;
    }
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return false;
  });
}

}  // namespace

void AnswerOpenDialog(const std::string& path) {
  AnswerDialog([path](GtkFileChooser* chooser) { gtk_file_chooser_set_filename(chooser, path.c_str()); });
}

void AnswerSaveDialog(const std::string& folder, const std::string& name) {
  AnswerDialog([folder, name](GtkFileChooser* chooser) {
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, name.c_str());
  });
}

bool AcceptSaveDialog(const std::string& folder, const std::string& name) {
  GtkFileChooser* chooser = ShownChooser();
  if (chooser == nullptr) return false;
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  return true;
}

bool Click(const ui::ScreenRect& rect) {
  if (rect.empty()) return false;
  // The middle by whole-number division: x = 100 and width = 51 give 125.
  const std::string command = "xdotool mousemove " + std::to_string(rect.x + rect.width / 2) + " " +
                              std::to_string(rect.y + rect.height / 2) + " click 1";
  return std::system(command.c_str()) == 0;
}

}  // namespace uitest
