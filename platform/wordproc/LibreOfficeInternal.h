// Inside the LibreOfficeKit host: what the GTK document view of this folder
// needs to let the host work on the document it shows.
#pragma once

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.h>

#include <functional>
#include <string>

#include "platform/wordproc/Word.h"

namespace wordproc {

// The process's office (started on first use); raises AutomationError.
LibreOfficeKit* InProcessOffice();

// What the view does for an adopted document: show it at a zoom (percent).
struct ViewHooks {
  std::function<void(int percent)> setZoom;
};

// Makes doc (loaded and owned by the view, shown in view viewId) the host's
// shown document in place of the one it had; path is the file it came from
// ("" for a new document). The host does not destroy an adopted document:
// the view does.
void AdoptViewDocument(Host& host, LibreOfficeKitDocument* doc, int viewId, const std::string& path,
                       ViewHooks hooks = {});

// Raises AutomationError unless path is a file the host may load: it must
// exist, and a file named .doc or .dot must be a compound file or RTF (a
// damaged .doc is refused with a clear error instead of being imported as
// plain text).
void CheckLoadableDocument(const std::string& path);

// Feeds a state change ("<.uno:Command>=<value>", as LibreOfficeKit's state
// callback and the view's "command-changed" signal carry it) to the host's
// shown document.
void ForwardStateChange(Host& host, const std::string& payload);

}  // namespace wordproc
