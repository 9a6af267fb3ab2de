/*
 * Lets a caller inspect and operate the open modal dialogs. Dialogs register themselves in a list
 * whose last element is the newest, the one that SetModalEntryText and PressModalButton act on.
 * Each request walks the widget tree afresh through Collect and Walk, so the answers reflect what
 * is visible at that moment and no widget pointers are kept between calls.
 */
#include "platform/ui/Automation.h"

#include <algorithm>

#include "platform/ui/Ribbon.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

std::vector<GtkWidget*>& Modals() {
  static std::vector<GtkWidget*> modals;
  return modals;
}

struct Found {
  GtkWidget* widget;
  int y, x;
};

// Labels, entries and buttons below widget, each once (a button's own label
// is part of the button).
void Collect(GtkWidget* widget, GtkWidget* top, std::vector<Found>& found) {
  // A hidden widget hides its whole subtree, so a dialog that is not shown yields no texts,
  // entries or buttons.
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_BUTTON(widget) || GTK_IS_ENTRY(widget) || GTK_IS_LABEL(widget)) {
    int x = 0, y = 0;
    // Positions are taken relative to the dialog, which makes widgets from different containers
    // comparable.
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    found.push_back(Found{widget, y, x});
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr; c = c->next) Collect(GTK_WIDGET(c->data), top, found);
    // Frees the list nodes; the widgets still belong to the container.
    g_list_free(children);
  }
}

std::string ButtonText(GtkWidget* widget) {
  const char* label = gtk_button_get_label(GTK_BUTTON(widget));
  std::string text = label != nullptr ? label : "";
  // A button built around its own child has no label property, so a label that is its direct child
  // is used instead.
  if (text.empty()) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child != nullptr && GTK_IS_LABEL(child)) text = gtk_label_get_text(GTK_LABEL(child));
  }
  // Removes all underscores, not just the mnemonic mark: "_Save" becomes "Save" and "a_b" becomes
  // "ab". PressModalButton compares with this form.
  text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
  return text;
}

// The dialog's texts, entries and buttons in reading order: top to bottom,
// then left to right.
void Walk(GtkWidget* dialog, ModalInfo& info, std::vector<GtkWidget*>* entries, std::vector<GtkWidget*>* buttons) {
  std::vector<Found> found;
  Collect(dialog, dialog, found);
  // A label at y 5, x 10, an entry at y 5, x 100 and a button at y 40 come out in that order.
  // Widgets at the same position keep their container order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  for (const Found& f : found) {
    if (GTK_IS_BUTTON(f.widget)) {
      // Both lists grow together, so index i means the same button in each; PressModalButton
      // depends on it.
      if (buttons) buttons->push_back(f.widget);
      info.buttons.push_back(ButtonText(f.widget));
    } else if (GTK_IS_ENTRY(f.widget)) {
      ++info.entries;
      if (entries) entries->push_back(f.widget);
    } else if (const char* text = gtk_label_get_text(GTK_LABEL(f.widget)); text != nullptr && *text) {
      info.texts.emplace_back(text);
    }
  }
}

ModalInfo Describe(GtkWidget* dialog, std::vector<GtkWidget*>* entries, std::vector<GtkWidget*>* buttons) {
  ModalInfo info;
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  info.title = title != nullptr ? title : "";
  Walk(dialog, info, entries, buttons);
  return info;
}

}  // namespace

namespace internal {

void RegisterModal(GtkWidget* dialog) { Modals().push_back(dialog); }

void UnregisterModal(GtkWidget* dialog) {
  auto& modals = Modals();
  // Removes by pointer wherever the dialog stands, so dialogs may close in any order.
  modals.erase(std::remove(modals.begin(), modals.end(), dialog), modals.end());
}

GtkWindow* ToplevelOf(unsigned long long handle) {
  Window* window = FromHandle(handle);
  if (window == nullptr || window->native() == nullptr) return nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(Widget(window->native()));
  // gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, as for a
  // widget not yet placed in one.
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

}  // namespace internal

std::vector<ModalInfo> OpenModals() {
  std::vector<ModalInfo> out;
  for (GtkWidget* dialog : Modals()) out.push_back(Describe(dialog, nullptr, nullptr));
  return out;
}

bool SetModalEntryText(const std::string& text) {
  if (Modals().empty()) return false;
  ModalInfo ignored;
  std::vector<GtkWidget*> entries;
  Walk(Modals().back(), ignored, &entries, nullptr);
  if (entries.empty()) return false;
  gtk_entry_set_text(GTK_ENTRY(entries.front()), text.c_str());
  return true;
}

bool PressModalButton(const std::string& label) {
  if (Modals().empty()) return false;
  ModalInfo info;
  std::vector<GtkWidget*> buttons;
  Walk(Modals().back(), info, nullptr, &buttons);
  for (size_t i = 0; i < buttons.size() && i < info.buttons.size(); ++i) {
    // An insensitive button is passed over, and the search goes on for another with the same
    // label.
    if (info.buttons[i] == label && gtk_widget_is_sensitive(buttons[i])) {
      // Runs the click handlers before returning. They may close the dialog, so its widgets are
      // not touched afterwards.
      gtk_button_clicked(GTK_BUTTON(buttons[i]));
      return true;
    }
  }
  return false;
}

}  // namespace ui
