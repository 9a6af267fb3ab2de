// The system's file dialog (a GTK file chooser) for opening and saving, with
// filters, a default extension, an initial folder and name, and optionally a
// property sheet shown inside it (the save settings of a PDF).
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Message.h"

namespace ui {

class PropertySheet;

struct FileFilter {
  std::string name;      // "Adobe PDF Files (*.pdf)"
  std::string patterns;  // "*.pdf" or "*.doc;*.rtf"; matched without regard to case
};

struct FileDialogOptions {
  bool save = false;
  std::string title;
  std::vector<FileFilter> filters;
  // Added to a typed name that has no extension ("pdf" or ".pdf").
  std::string defaultExtension;
  std::string initialFolder;
  // The proposed file: a name, or a path whose folder is opened.
  std::string initialName;
  // The chosen file must exist (open) ...
  bool mustExist = false;
  // ... or, when it exists, the user is asked before it is replaced (save).
  bool overwritePrompt = false;
  bool multiple = false;
  // The extra sheet stands to the right of the file list, top-aligned,
  // and widens the dialog (else it stands below the list).
  bool extraBeside = false;
};

// Shows the dialog over owner and returns the chosen paths; empty when the
// user cancelled. extra, when given, is shown inside the dialog and must
// accept (PropertySheet::Accept) before the dialog closes.
std::vector<std::string> ShowFileDialog(WindowHandle owner, const FileDialogOptions& options,
                                        PropertySheet* extra = nullptr);

// A path as the dialog returns it for a typed name: the default extension
// added when the name has none.
std::string CompleteExtension(const std::string& path, const std::string& defaultExtension);

// A GTK file pattern that matches pattern without regard to ASCII case
// ("*.pdf" -> "*.[pP][dD][fF]").
std::string CaseFreePattern(const std::string& pattern);

}  // namespace ui
