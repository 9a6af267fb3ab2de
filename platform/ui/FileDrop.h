// Files dropped onto a widget: the stand-in for a window that accepts
// dropped files. The widget (a GtkWidget*) accepts text/uri-list drops of
// local files and hands their paths to a callback on the user-interface
// thread; drops over child widgets that accept nothing themselves reach it
// too. Another part (a hook) may take the drop over with DisableFileDrop.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

using FileDropHandler = std::function<void(const std::vector<std::string>& paths)>;

void EnableFileDrop(void* widget, FileDropHandler handler);
void DisableFileDrop(void* widget);

// The local paths of a text/uri-list ("file:///a%20b.pdf\r\n..."); other
// schemes are left out.
std::vector<std::string> PathsFromUriList(const std::string& uris);

}  // namespace ui
