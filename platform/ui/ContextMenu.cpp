/*
 * Shows popup menus that are registered by name and bound to widgets. A right click looks the name
 * up, builds a new menu, and asks the command target for the state of each item; choosing an item
 * sends its id to the same target. Because the lookup happens at click time, a menu may be
 * registered or replaced after EnableContextMenu.
 */
#include "platform/ui/ContextMenu.h"

#include <map>
#include <memory>

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

std::map<std::string, std::vector<MenuItem>>& Menus() {
  static std::map<std::string, std::vector<MenuItem>> menus;
  return menus;
}

// The target is a plain pointer, so it must outlive the widget's signal connection.
struct Binding {
  std::string name;
  CommandTarget* target;
};

struct ItemClick {
  CommandTarget* target;
  unsigned id;
};

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  // A double click also sends GDK_2BUTTON_PRESS, which must not open a second menu.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return FALSE;
  auto* binding = static_cast<Binding*>(data);
  auto it = Menus().find(binding->name);
  if (it == Menus().end()) return FALSE;
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& item : it->second) {
    // Id 0 marks a separator; its text is ignored.
    if (item.id == 0) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* entry = gtk_menu_item_new_with_mnemonic(DisplayText(item.text).c_str());
    CommandUI state(item.id);
    // A non-null state asks without running the command. An item the target does not know is
    // greyed out.
    if (!binding->target->OnCmdMsg(item.id, &state)) state.Enable(false);
    gtk_widget_set_sensitive(entry, state.enabled());
    g_signal_connect_data(entry, "activate", internal::Callback([](GtkMenuItem*, gpointer click) {
                            auto* c = static_cast<ItemClick*>(click);
                            c->target->OnCmdMsg(c->id, nullptr);
                          }),
                          new ItemClick{binding->target, item.id},
                          [](gpointer click, GClosure*) { delete static_cast<ItemClick*>(click); },
                          GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), widget, nullptr);
  g_signal_connect(menu, "deactivate", internal::Callback([](GtkMenuShell* shell, gpointer) {
                     // GTK sends "deactivate" before the chosen item's "activate", so destroying
                     // the menu here would lose the command. The idle callback runs after both.
                     g_idle_add([](gpointer m) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(m));
                       return G_SOURCE_REMOVE;
                     }, shell);
                   }),
                   nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(event));
  // TRUE ends the handling of this click; the FALSE returns above leave it to other handlers.
  return TRUE;
}

}  // namespace

void RegisterContextMenu(const std::string& name, const std::vector<MenuItem>& items) { Menus()[name] = items; }

bool HasContextMenu(const std::string& name) { return Menus().count(name) != 0; }

void EnableContextMenu(void* native, const std::string& name, CommandTarget& target) {
  GtkWidget* widget = internal::Widget(native);
  // A widget may not have asked for button events, and without them the handler would not be
  // called.
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
  g_signal_connect_data(widget, "button-press-event", G_CALLBACK(OnButtonPress), new Binding{name, &target},
                        [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
}

}  // namespace ui
