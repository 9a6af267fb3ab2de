// The document view of the main window: LibreOfficeKit's GTK view, showing
// and editing the hosted document, and the host (Word.h) that opens,
// creates, saves and closes documents in it. The view loads each document
// itself; the in-process office's host then works on that very document
// (LibreOfficeInternal.h), so commands and formatting act on the user's
// selection and the view's state changes feed Selection.Font and the ribbon.
//
// The office is the process's one in-process office (LibreOfficeHost.h),
// started with its profile before the view is made. User-interface thread
// only; the host's calls that load a document run the message loop until the
// view has it.
#pragma once

#include <functional>
#include <memory>

#include "platform/wordproc/Word.h"

namespace wordproc {

class DocumentView {
 public:
  // Starts the in-process office and makes the view; raises AutomationError
  // (kNotInstalledError when no LibreOffice is installed) when the office
  // cannot start. Needs an open display.
  static std::unique_ptr<DocumentView> Create();
  virtual ~DocumentView() = default;

  // The GTK widget to place in a window (a GtkWidget*): the view inside a
  // scrolled area, empty while no document is shown.
  virtual void* native() = 0;

  // The host that shows its documents in this view. The view must outlive
  // it. Documents it opens must pass CheckLoadableDocument; a load that fails
  // raises AutomationError.
  virtual std::unique_ptr<Host> CreateHost() = 0;

  // Whether a document is shown.
  virtual bool HasDocument() const = 0;
  // The widget that draws the document (a GtkWidget*), null before the
  // first one: tests and hooks look at it.
  virtual void* documentWidget() = 0;

  // Called on the user-interface thread after the shown document reported a
  // state change (".uno:Bold=true"), after the host has taken it.
  std::function<void()> onStateChanged;
};

}  // namespace wordproc
