/*
 * Builds a GTK grid for a page and keeps its widgets and the PageWindow in step. Input takes one
 * path: a GTK signal reaches a handler, which calls UserType, UserClick or UserChoose on the
 * window. Changes take the other: the window's observer calls PageView::Show, which copies the
 * value into the widget. The updating flag separates the two, since setting a widget raises the
 * same signals as the user does. The grid owns the view, and destroying the grid detaches the
 * observer.
 */
#include "printerui/GtkPageView.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printerui/PageWindow.h"

namespace printerui {
namespace {

// The widgets of one page and the page window they show. Lives as long as
// the page's top widget.
struct PageView {
  // Not owned. It is used once more when the grid is destroyed, so the window must still exist
  // then.
  PageWindow* window = nullptr;
  std::map<int, GtkWidget*> widgets;
  std::map<int, GtkWidget*> radioGroups;  // group -> first button
  // Compared with the window's items in Show, so that a combo box is rebuilt only when its list
  // has changed.
  std::map<int, std::vector<std::string>> listItems;  // what each list shows
  bool updating = false;                  // widgets are being set from the window: signals are not input

  void Show(int id);
};

// The id is stored in the pointer itself, not behind it. An object without the data gives 0, an id
// the window ignores.
int IdOf(GtkWidget* widget) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "quarnel-control-id")); }

// The window stores the text and its observer calls Show for the same id, which finds the entry
// already up to date and leaves it alone.
void OnEntryChanged(GtkEditable* editable, gpointer data) {
  auto* view = static_cast<PageView*>(data);
  if (view->updating) return;
  const int id = IdOf(GTK_WIDGET(editable));
  view->window->UserType(id, gtk_entry_get_text(GTK_ENTRY(editable)));
}

// The signal comes from the buffer, which is no widget, so the id is read from the buffer, where
// MakeControl put it.
void OnTextBufferChanged(GtkTextBuffer* buffer, gpointer data) {
  auto* view = static_cast<PageView*>(data);
  if (view->updating) return;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  view->window->UserType(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(buffer), "quarnel-control-id")), text);
  // GTK hands over a newly allocated copy of the text, and UserType has finished with it by now.
  g_free(text);
}

void OnToggled(GtkToggleButton* button, gpointer data) {
  auto* view = static_cast<PageView*>(data);
  if (view->updating) return;
  const int id = IdOf(GTK_WIDGET(button));
  const bool active = gtk_toggle_button_get_active(button);
  // A radio button reports its release too; only the one checked counts.
  if (GTK_IS_RADIO_BUTTON(button) && !active) return;
  // UserClick toggles the window's value instead of setting it, so it may run only when the two
  // differ. With the window at unchecked and the widget now active, one click makes both checked;
  // a click when they already agree would part them.
  if (view->window->IsButtonChecked(id) == active && !GTK_IS_RADIO_BUTTON(button)) return;
  view->window->UserClick(id);
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
  auto* view = static_cast<PageView*>(data);
  if (view->updating) return;
  const int id = IdOf(GTK_WIDGET(combo));
  const int active = gtk_combo_box_get_active(combo);
  // An index means that a list item was chosen. With -1 an editable list holds free text, which is
  // passed on as typing; a plain list has nothing to report.
  if (active >= 0)
    view->window->UserChoose(id, active);
  else if (gtk_combo_box_get_has_entry(combo))
    view->window->UserType(id, gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)))));
}

void PageView::Show(int id) {
  auto it = widgets.find(id);
  if (it == widgets.end()) return;
  GtkWidget* w = it->second;
  const ControlTemplate* c = window->control(id);
  if (c == nullptr) return;
  // Must be set before the first widget call below and cleared after the last. Otherwise a handler
  // would take the new value for input and send it back to the window, in the middle of the
  // update.
  updating = true;
  switch (c->kind) {
    case ControlKind::kText:
    case ControlKind::kGroup:
      gtk_label_set_text(GTK_LABEL(w), window->GetItemText(id).c_str());
      break;
    case ControlKind::kEdit:
    case ControlKind::kPassword:
      // Setting an entry's text moves its cursor, so an equal text is not set again. This matters
      // while the user types, as each keystroke comes back here through the observer.
      if (window->GetItemText(id) != gtk_entry_get_text(GTK_ENTRY(w)))
        gtk_entry_set_text(GTK_ENTRY(w), window->GetItemText(id).c_str());
      break;
    case ControlKind::kMultiLineEdit: {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      if (window->GetItemText(id) != shown) gtk_text_buffer_set_text(buffer, window->GetItemText(id).c_str(), -1);
      g_free(shown);
      break;
    }
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), window->IsButtonChecked(id));
      break;
    case ControlKind::kDropList:
    case ControlKind::kDropDown: {
      GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(w);
      const std::vector<std::string> items = window->Items(id);
      auto& shownItems = listItems[id];
      // The window reports each AddString by itself, so filling a list of three items rebuilds the
      // combo box three times, with one, two and then three items. Later changes of the selection
      // alone skip this step.
      if (shownItems != items) {
        gtk_combo_box_text_remove_all(combo);
        for (const std::string& item : items) gtk_combo_box_text_append_text(combo, item.c_str());
        shownItems = items;
      }
      // Comes after the rebuild, because the index refers to the new items.
      if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) != window->GetCurSel(id))
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), window->GetCurSel(id));
      // With no item selected, the entry carries text of its own, for example a typed value that
      // matches no item. With a selection, the combo box puts the item's text there itself.
      if (c->kind == ControlKind::kDropDown && window->GetCurSel(id) < 0) {
        GtkEntry* entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(w)));
        if (window->GetItemText(id) != gtk_entry_get_text(entry)) gtk_entry_set_text(entry, window->GetItemText(id).c_str());
      }
      break;
    }
  }
  updating = false;
}

// Makes the widget for one template entry and connects its signal. Handlers receive the view's
// address, so the view must stay in place and outlive the signals. Values are not set here; Show
// does that later.
GtkWidget* MakeControl(PageView& view, const ControlTemplate& c) {
  GtkWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::kText:
      w = gtk_label_new(c.text);
      gtk_label_set_xalign(GTK_LABEL(w), 0);
      break;
    case ControlKind::kGroup: {
      w = gtk_label_new(nullptr);
      // The title is escaped, so that a character such as & or < in it is shown and not parsed as
      // markup.
      char* markup = g_markup_printf_escaped("<b>%s</b>", c.text);
      gtk_label_set_markup(GTK_LABEL(w), markup);
      g_free(markup);
      gtk_label_set_xalign(GTK_LABEL(w), 0);
      break;
    }
    case ControlKind::kEdit:
    case ControlKind::kPassword:
      w = gtk_entry_new();
      if (c.kind == ControlKind::kPassword) {
        gtk_entry_set_visibility(GTK_ENTRY(w), FALSE);
        gtk_entry_set_input_purpose(GTK_ENTRY(w), GTK_INPUT_PURPOSE_PASSWORD);
      }
      g_signal_connect(w, "changed", G_CALLBACK(OnEntryChanged), &view);
      break;
    case ControlKind::kMultiLineEdit: {
      w = gtk_text_view_new();
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
      g_object_set_data(G_OBJECT(buffer), "quarnel-control-id", GINT_TO_POINTER(c.id));
      g_signal_connect(buffer, "changed", G_CALLBACK(OnTextBufferChanged), &view);
      gtk_widget_set_size_request(w, -1, 60);
      break;
    }
    case ControlKind::kCheckBox:
      w = gtk_check_button_new_with_label(c.text);
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), &view);
      break;
    case ControlKind::kRadio: {
      // GTK links radio buttons through a member of the group, so the first button of each group
      // number is remembered and later ones are made from it. For buttons A, B and C of group 1, B
      // and C are both created from A.
      GtkWidget* first = view.radioGroups.count(c.group) ? view.radioGroups[c.group] : nullptr;
      w = first ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), c.text)
                : gtk_radio_button_new_with_label(nullptr, c.text);
      if (!first) view.radioGroups[c.group] = w;
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), &view);
      break;
    }
    case ControlKind::kDropList:
    case ControlKind::kDropDown:
      w = c.kind == ControlKind::kDropDown ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
      g_signal_connect(w, "changed", G_CALLBACK(OnComboChanged), &view);
      if (c.kind == ControlKind::kDropDown) {
        GtkWidget* entry = gtk_bin_get_child(GTK_BIN(w));
        g_object_set_data(G_OBJECT(entry), "quarnel-control-id", GINT_TO_POINTER(c.id));
      }
      break;
  }
  // Set after the signal is connected, which is early enough: the handlers read it only when they
  // run.
  g_object_set_data(G_OBJECT(w), "quarnel-control-id", GINT_TO_POINTER(c.id));
  return w;
}

}  // namespace

// Returns null before anything is allocated when GTK cannot start. Otherwise the grid comes back
// with GTK's floating reference, which the container it is added to takes over.
void* CreatePageWidget(PageWindow& window) {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  auto* view = new PageView;
  view->window = &window;
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  for (const ControlTemplate& c : window.dialog().controls) {
    GtkWidget* w = MakeControl(*view, c);
    gtk_grid_attach(GTK_GRID(grid), w, c.column, c.row, c.span, 1);
    // A show_all on a parent would otherwise make the hidden control visible.
    if (c.hidden) gtk_widget_set_no_show_all(w, TRUE);
    // Controls with id 0 are left out of the map and keep the text they were created with.
    if (c.id != 0) view->widgets[c.id] = w;
  }
  // The view goes with the grid; the window stops telling it then.
  g_object_set_data_full(G_OBJECT(grid), "quarnel-page-view", view, [](gpointer data) {
    auto* v = static_cast<PageView*>(data);
    // The observer holds the view's address, so it is removed before the view is deleted.
    v->window->SetObserver(nullptr);
    delete v;
  });
  // Brings in values the window had before this view existed; the observer reports only later
  // changes.
  for (auto& [id, w] : view->widgets) view->Show(id);
  window.SetObserver([view](int id) { view->Show(id); });
  return grid;
}

}  // namespace printerui
