// The save-as dialog of a PDF save: the file chooser "Save To PDF" with the
// PDF settings sheet inside it, so that the file name and the PDF settings
// are chosen in one window. User-interface thread only.
#pragma once

#include <string>

#include "app/window/PrintPdfSettingsSheet.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Message.h"

// A save dialog for a PDF opened on proposal: the filter "Adobe PDF Files
// (*.pdf)", ".pdf" added to a name without extension.
ui::FileDialogOptions PdfSaveDialogOptions(const std::string& proposal);

class CCreatorSaveAsDlg {
 public:
  // The dialog opens on initialPath (its folder and its name).
  explicit CCreatorSaveAsDlg(std::string initialPath);

  // Shows the dialog over owner: ui::IDOK once a file name was chosen and
  // the sheet accepted it (a page that refuses keeps the dialog open), else
  // ui::IDCANCEL. The sheet's controls show its members when it opens and
  // hold them again after OK.
  int DoModal(ui::WindowHandle owner);
  // The chosen path (with ".pdf" added to a name without extension).
  const std::string& GetPathName() const { return path_; }

  CPrintPdfSettingsSheet m_sheet;

 private:
  std::string initialPath_;
  std::string path_;
};

// The dialog for a save: opened on proposal with settings in its sheet; the
// chosen path, with settings holding what the sheet holds; empty when
// cancelled, settings untouched.
std::string AskSavePdfTarget(ui::WindowHandle owner, const std::string& proposal, PrintPdfSettings& settings);
