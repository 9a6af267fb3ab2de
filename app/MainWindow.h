// What the Word automation needs of the main window: its title, the look
// rule of a Word 2007 host, the file dialogs and the recent-file list. The
// main frame implements it; tests have their own.
#pragma once

#include <string>
#include <vector>

class PrintPdfSettings;

// One file dialog of the Import and Export commands.
struct FileDialogRequest {
  std::string title;             // "Import DOC"
  std::string filterName;        // "Microsoft Word Files (*.docx; ...)"
  std::string patterns;          // "*.docx;*.docm;..."
  std::string defaultExtension;  // ".doc"
  std::string initialFolder;
  std::string proposal;          // the proposed file (save dialogs)
};

class MainWindow {
 public:
  // The window title ("Quarnel - a.pdf").
  virtual void SetTitle(const std::string& title) = 0;
  // Applies the look the frame keeps for a Word 2007 host.
  virtual void ApplyWord2007Look() = 0;
  // The open-PDF dialog on initialFolder: the chosen paths, empty when
  // cancelled.
  virtual std::vector<std::string> ShowOpenPdfDialog(const std::string& initialFolder) = 0;
  // The file dialogs of Import and Export: the chosen path, empty when
  // cancelled.
  virtual std::string ShowOpenFileDialog(const FileDialogRequest& request) = 0;
  virtual std::string ShowSaveFileDialog(const FileDialogRequest& request) = 0;
  // The save-as dialog of a PDF save, opened on the proposed path: the chosen
  // path, empty when cancelled.
  virtual std::string ShowSavePdfDialog(const std::string& proposal) = 0;
  // The same with its PDF settings sheet, which shows settings and, on OK,
  // gives them back into it. A window without the sheet leaves them as
  // they are.
  virtual std::string ShowSavePdfDialogWithSettings(const std::string& proposal, PrintPdfSettings& settings) {
    (void)settings;
    return ShowSavePdfDialog(proposal);
  }
  virtual void AddToRecentFileList(const std::string& path) = 0;

 protected:
  ~MainWindow() = default;
};
