// Context menus of the window model, the stand-in for the framework's
// context-menu manager: menus registered by name, shown at the pointer when
// the user presses the right button over a widget; their items route
// command ids to a command target.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Commands.h"
#include "platform/ui/Ribbon.h"

namespace ui {

void RegisterContextMenu(const std::string& name, const std::vector<MenuItem>& items);
bool HasContextMenu(const std::string& name);

// Shows the named menu over widget (a GtkWidget*) on a right click there or
// on a child that leaves the click to it. target must outlive the widget.
void EnableContextMenu(void* widget, const std::string& name, CommandTarget& target);

}  // namespace ui
