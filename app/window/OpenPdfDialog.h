// The Open command's file dialog, filtered to PDF files.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Message.h"

// Shows the dialog over owner on the initial folder; non-zero when the user
// chose a file, whose path is then appended to paths.
int ShowOpenPdfDialog(ui::WindowHandle owner, const char* initialFolder, std::vector<std::string>& paths);

// Whether the maker's PDF shell object can be created; the desktop has none,
// so this is always false and the plain dialog is shown.
bool IsConvoletAvailable();
