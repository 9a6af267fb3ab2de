// Message boxes shown as GTK dialogs, for a program with windows: installs a
// win::MessageBoxHandler that shows every box modally over the owner window.
// A box asked for on another thread is shown on the user-interface thread
// while the asking thread waits for the answer.
#pragma once

#include "platform/ui/Message.h"

namespace ui {

// Installs the windowed handler (the console program keeps its own).
void InstallWindowMessageBoxes();
// The window boxes are shown over (0: none).
void SetMessageBoxOwner(WindowHandle owner);
WindowHandle MessageBoxOwner();

}  // namespace ui
