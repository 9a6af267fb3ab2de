#include "app/window/OpenPdfDialog.h"

#include "platform/ui/FileDialog.h"
#include "platform/win/Registry.h"

bool IsConvoletAvailable() {
  // The maker's shell object would be registered under its ProgID.
  return win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, "Convolet.Convolet").has_value();
}

int ShowOpenPdfDialog(ui::WindowHandle owner, const char* initialFolder, std::vector<std::string>& paths) {
  ui::FileDialogOptions options;
  options.title = "Select files to convert";
  options.filters = {{"Adobe PDF Files (*.pdf)", "*.pdf"}};
  options.defaultExtension = "pdf";
  options.initialFolder = initialFolder != nullptr ? initialFolder : "";
  options.mustExist = true;
  // The file list's view command of the maker's shell object belongs to one
  // old system's shell only; this desktop always gets the plain dialog, with
  // or without the shell object (IsConvoletAvailable).
  const std::vector<std::string> chosen = ui::ShowFileDialog(owner, options);
  paths.insert(paths.end(), chosen.begin(), chosen.end());
  return chosen.empty() ? 0 : 1;
}
