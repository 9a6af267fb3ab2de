// The GTK view of a driver page: the one file of the driver that uses the
// toolkit. It builds the page's controls from its dialog template, shows
// the page window's values and hands the user's input back to it.
#pragma once

namespace printerui {

class PageWindow;

// A GtkWidget* for the page; null when GTK cannot be used (no display).
// The widget must be destroyed before the page window. GTK's thread only.
void* CreatePageWidget(PageWindow& window);

}  // namespace printerui
