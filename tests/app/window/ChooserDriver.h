// Drives the save-as dialog's file chooser and its PDF settings sheet as a
// user would, from timers that run inside the dialog's own loop: the
// widgets of the sheet found by kind and label, and steps that act on the
// shown chooser one after the other.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/UiTestDisplay.h"

namespace windowtest {

// One step: act runs on the shown chooser once per tick until done answers
// true (null: once). The steps end when the chooser is gone; a chooser
// still shown after all of them and twenty seconds more is cancelled.
struct ChooserStep {
  std::function<void(GtkFileChooser*)> act;
  std::function<bool()> done;
};


// Starts the steps for the next chooser that is shown.
inline void DriveChooser(std::vector<ChooserStep> steps) {
  struct State {
    ~State() {
      if (chooser != nullptr) g_object_remove_weak_pointer(G_OBJECT(chooser), reinterpret_cast<gpointer*>(&chooser));
    }
    std::vector<ChooserStep> steps;
    size_t next = 0;
    bool seen = false;
    int idle = 0;
    // The chooser the steps act on; null once it is destroyed.
    GtkFileChooser* chooser = nullptr;
  };
  auto state = std::make_shared<State>();
  state->steps = std::move(steps);
  uitest::WhenModal([state] {
    GtkFileChooser* chooser = uitest::ShownChooser();
    // The steps end with their chooser: a later one is another's.
    if (state->seen) {
      if (chooser == nullptr || chooser != state->chooser) return true;
    } else {
      if (chooser == nullptr) return false;
      state->seen = true;
      state->chooser = chooser;
      g_object_add_weak_pointer(G_OBJECT(chooser), reinterpret_cast<gpointer*>(&state->chooser));
    }
    if (state->next < state->steps.size()) {
      ChooserStep& step = state->steps[state->next];
      if (step.done && step.done()) {
        ++state->next;
        return false;
      }
      step.act(chooser);
      if (!step.done) ++state->next;
    } else if (++state->idle > 400) {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    }
    return false;
  });
}

// Types name into folder and presses Save, as often as it takes until
// done (null: until the chooser has closed).
inline ChooserStep Accept(const std::string& folder, const std::string& name, std::function<bool()> done = nullptr) {
  auto first = std::make_shared<bool>(true);
  return {[folder, name, first](GtkFileChooser* chooser) {
            if (*first) {
              *first = false;
              gtk_file_chooser_set_current_folder(chooser, folder.c_str());
              gtk_file_chooser_set_current_name(chooser, name.c_str());
              return;
            }
            gtk_file_chooser_set_current_name(chooser, name.c_str());
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
          },
          done ? std::move(done) : std::function<bool()>([] { return false; })};
}

// A widget and all below it, a grid's children in reading order.
inline void Collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* list = gtk_container_get_children(GTK_CONTAINER(widget));
  std::vector<GtkWidget*> children;
  for (GList* c = list; c != nullptr; c = c->next) children.push_back(GTK_WIDGET(c->data));
  g_list_free(list);
  if (GTK_IS_GRID(widget)) {
    auto place = [widget](GtkWidget* child) {
      int top = 0, left = 0;
      gtk_container_child_get(GTK_CONTAINER(widget), child, "top-attach", &top, "left-attach", &left, nullptr);
      return std::make_pair(top, left);
    };
    std::stable_sort(children.begin(), children.end(),
                     [&](GtkWidget* a, GtkWidget* b) { return place(a) < place(b); });
  }
  for (GtkWidget* child : children) Collect(child, out);
}

// The sheet inside the chooser, and its pages (0 Description, 1 Security,
// 2 Advanced).
inline GtkNotebook* Sheet(GtkFileChooser* chooser) {
  std::vector<GtkWidget*> all;
  Collect(GTK_WIDGET(chooser), all);
  for (GtkWidget* w : all) {
    if (!GTK_IS_NOTEBOOK(w) || gtk_notebook_get_n_pages(GTK_NOTEBOOK(w)) == 0) continue;
    const char* first = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(w), gtk_notebook_get_nth_page(GTK_NOTEBOOK(w), 0));
    if (first != nullptr && std::string(first) == "Description") return GTK_NOTEBOOK(w);
  }
  return nullptr;
}

// The chooser's own file list and name entry.
inline GtkWidget* FileList(GtkFileChooser* chooser) {
  std::vector<GtkWidget*> all;
  Collect(GTK_WIDGET(chooser), all);
  for (GtkWidget* w : all)
    if (GTK_IS_FILE_CHOOSER_WIDGET(w)) return w;
  return nullptr;
}

inline GtkWidget* Page(GtkFileChooser* chooser, int index) {
  GtkNotebook* sheet = Sheet(chooser);
  return sheet != nullptr ? gtk_notebook_get_nth_page(sheet, index) : nullptr;
}

// The text entries of a page in the order they were made (the editable
// combo box's entry included).
inline std::vector<GtkEntry*> Entries(GtkWidget* page) {
  std::vector<GtkWidget*> all;
  if (page != nullptr) Collect(page, all);
  std::vector<GtkEntry*> entries;
  for (GtkWidget* w : all)
    if (GTK_IS_ENTRY(w)) entries.push_back(GTK_ENTRY(w));
  return entries;
}

// The check box labelled label, or null.
inline GtkToggleButton* CheckButton(GtkWidget* page, const std::string& label) {
  std::vector<GtkWidget*> all;
  if (page != nullptr) Collect(page, all);
  for (GtkWidget* w : all)
    if (GTK_IS_CHECK_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
        label == gtk_button_get_label(GTK_BUTTON(w)))
      return GTK_TOGGLE_BUTTON(w);
  return nullptr;
}

}  // namespace windowtest
