/*
 * Puts the PDF settings sheet inside the save chooser and carries settings through it: the
 * caller's values go into the sheet, the chooser runs modally, and the sheet's values travel back
 * only after an accepted name.
 */
#include "app/window/CreatorSaveAsDlg.h"

#include <utility>
#include <vector>


CCreatorSaveAsDlg::CCreatorSaveAsDlg(std::string initialPath) : initialPath_(std::move(initialPath)) {}

ui::FileDialogOptions PdfSaveDialogOptions(const std::string& proposal) {
  ui::FileDialogOptions options;
  options.save = true;
  options.filters = {{"Adobe PDF Files (*.pdf)", "*.pdf"}};
  options.defaultExtension = "pdf";
  options.initialName = proposal;
  return options;
}

int CCreatorSaveAsDlg::DoModal(ui::WindowHandle owner) {
  ui::FileDialogOptions options = PdfSaveDialogOptions(initialPath_);
  options.title = "Save To PDF";
  options.overwritePrompt = true;
  options.extraBeside = true;
  m_sheet.ToControls();
  // The chooser accepts a name only once the sheet accepted its pages.
  const std::vector<std::string> chosen = ui::ShowFileDialog(owner, options, &m_sheet);
  if (chosen.empty()) return ui::IDCANCEL;
  path_ = chosen.front();
  return ui::IDOK;
}

std::string AskSavePdfTarget(ui::WindowHandle owner, const std::string& proposal, PrintPdfSettings& settings) {
  CCreatorSaveAsDlg dialog(proposal);
  // The last argument gives the direction: false fills the sheet from settings, true reads it
  // back. The return on cancel lies between the two calls, which keeps settings unchanged then.
  ExchangePdfSettings(dialog.m_sheet, settings, false);
  if (dialog.DoModal(owner) != ui::IDOK) return {};
  ExchangePdfSettings(dialog.m_sheet, settings, true);
  return dialog.GetPathName();
}
