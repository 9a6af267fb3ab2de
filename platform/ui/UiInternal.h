// Inside the window model: GTK helpers shared by the files of this folder.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ui::internal {

inline GtkWidget* Widget(void* native) { return static_cast<GtkWidget*>(native); }

// A signal handler from a lambda without captures (G_CALLBACK cannot take
// one: its commas split the macro's argument).
template <typename F>
GCallback Callback(F handler) {
  return reinterpret_cast<GCallback>(+handler);
}

// Remembers the calling thread as the user-interface thread (once).
void MarkUiThread();

// The top-level GTK window of a window handle (for transient dialogs), or
// null.
GtkWindow* ToplevelOf(unsigned long long handle);

// Registers a dialog window that is shown modally, so that the automation
// can find it; Unregister when it is gone.
void RegisterModal(GtkWidget* dialog);
void UnregisterModal(GtkWidget* dialog);

}  // namespace ui::internal
