/*
 * Drives a word processor so that a PDF can be opened as a .doc, edited and saved as a PDF again.
 * Opening and saving each run in two halves: OpenPdf and SavePdf note the paths in the m_strNext
 * members, and ContinueOpenPdfFile and ContinueFileSave make them the current ones. m_docCache
 * pairs saved PDFs with their .doc files, which lets a PDF be reopened without conversion and
 * overwritten without a dialog. The interfaces fetched by LoadInterfaces belong to the open
 * document, so it runs again after each open, creation or resume.
 */
#include "app/WordAutomation.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/AppLog.h"
#include "app/FilePath.h"
#include "app/MainWindow.h"
#include "app/PdfExport.h"
#include "app/PdfLibrary.h"
#include "app/PdfToDocJob.h"
#include "app/PrinterAgent.h"
#include "app/Receiver.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/MessageBox.h"
#include "platform/wordproc/Office.h"

namespace {

constexpr const char* kMacroTemplateName = "Quarnel Macros.dot";
constexpr const char* kWordFilterName =
    "Microsoft Word Files (*.docx; *.docm; *.dotx; *.dotm; *.doc; *.dot; *.htm; *.html; *.rtf; *.txt; *.mht; "
    "*.mhtml; *.xml; *.wri; *.wpd; *.wps)";
constexpr const char* kWordPatterns =
    "*.docx;*.docm;*.dotx;*.dotm;*.doc;*.dot;*.htm;*.html;*.rtf;*.txt;*.mht;*.mhtml;*.xml;*.wri;*.wpd;*.wps";

std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The overload with an error code does not throw; a path that cannot be examined counts as not
// existing.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void DeleteFile(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

// The error text of an exception, at most 1000 characters as the message
// boxes take it.
std::string ErrorText(const std::exception& error) {
  std::string text = error.what();
  if (text.size() > 1000) text.resize(1000);
  return text;
}

std::string DocumentsOrRoot() {
  std::string folder = win::GetDocumentsFolder();
  return folder.empty() ? std::string("/") : folder;
}

void ShowFolderNotWritable(const std::string& target, const std::string& reason) {
  const std::string folder = std::filesystem::path(target).parent_path().string();
  WriteLogLine("[save as pdf] the folder %s cannot be written: %s", folder.c_str(), reason.c_str());
  win::MessageBox("The PDF file cannot be saved in the folder " + folder + " (" + reason +
                      "). Please choose another folder.",
                  kAppTitle, win::Buttons::kOk, win::Icon::kWarning);
}

// A file that cannot be opened or has fewer than four bytes counts as not a PDF.
bool BeginsWithPdfSignature(const std::string& path) {
  char head[4] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == 4 && std::memcmp(head, "%PDF", 4) == 0;
}

}  // namespace

std::string WorkingDocFolder() {
  std::string folder = GetAppDataFolder() + "/Quarnel";
  win::CreateFolders(folder);
  return folder;
}

bool IsWordInstalled() {
  WriteLogLine("check if word exists");
  const std::string folder = wordproc::FindOfficeProgramFolder();
  if (folder.empty()) return false;
  WriteLogLine("[check if file exists] found %s/soffice.bin", folder.c_str());
  return true;
}

// The fallback receives the error text of the failed save as its third argument and drops it,
// since SaveThroughPrinter takes only the two paths and the settings.
WordAutomation::WordAutomation(std::unique_ptr<wordproc::Host> host, MainWindow* window)
    : m_startJob(StartPdfToDocJob),
      m_saveFallback([this](const std::string& pdf, const std::string& doc, const std::string&,
                            const PrintPdfSettings& settings) { return SaveThroughPrinter(pdf, doc, settings); }),
      m_markHyperlinks([](const std::string& doc) { return MarkHyperlinksForPrinting(doc); }),
      m_strMacroTemplate(win::GetModuleFolder() + "/" + kMacroTemplateName),
      m_host(std::move(host)),
      m_window(window) {}

// Stop joins each agent's thread, so no agent is still running when the members go. An agent whose
// driver has connected finishes its job first, and the destructor waits for that.
WordAutomation::~WordAutomation() {
  for (const std::shared_ptr<PrinterAgent>& agent : m_runningAgents) agent->Stop();
}

void WordAutomation::SetTitle(const std::string& title) {
  if (m_window != nullptr) m_window->SetTitle(title);
}

void WordAutomation::OpenCommand() {
  if (!QuerySave()) return;
  if (m_window == nullptr) return;
  const std::vector<std::string> paths = m_window->ShowOpenPdfDialog(DocumentsOrRoot());
  if (!paths.empty()) OpenPdf(paths.front());
}

// Closes the current document without asking, so a caller that must not lose edits runs QuerySave
// first, as OpenCommand does. The cancel flag is process-wide and is cleared here because one left
// over from an earlier job would stop the new conversion at its first progress call.
void WordAutomation::OpenPdf(const std::string& path) {
  WriteLogLine("[open pdf file] %s", path.c_str());
  CloseDocument();
  GetCancelFlag() = false;
  m_strNextPdfFile = path;
  // A .doc kept from an earlier save is opened directly; otherwise the conversion job writes a new
  // one under a unique name.
  m_strNextDocFile = m_docCache.Find(path);
  if (!m_strNextDocFile.empty()) {
    ContinueOpenPdfFile();
    return;
  }
  m_strNextDocFile = MakeUniqueFileName(WorkingDocFolder()) + ".doc";
  WriteLogLine("[word automation] m_strNextDocFile = %s", m_strNextDocFile.c_str());
  PdfToDocJob job{m_pReceiver, path, m_strNextDocFile};
  if (!m_startJob(job)) {
    // Without a receiver or a thread nothing would ever report the end.
    WriteLogLine("[open pdf file] the conversion of %s could not be started", path.c_str());
    LogMessageBox("Could not open file %s for editing.", FileNamePart(path).c_str());
  }
}

// The second half of opening: the noted paths become the current ones. The settings are forgotten
// because they described the PDF that was open before.
void WordAutomation::ContinueOpenPdfFile() {
  WriteLogLine("[word automation] ContinueOpenPdfFile");
  OpenDocFile(m_strNextDocFile);
  SetTitle("Quarnel - " + FileNamePart(m_strNextPdfFile));
  m_strPdfFile = m_strNextPdfFile;
  m_strDocFile = m_strNextDocFile;
  ForgetPdfSettings();
}

// An AutomationError from the open or from LoadInterfaces is held back until OnBusyFinished has
// been called, so the busy state ends before the message box appears. The result is false in both
// cases.
bool WordAutomation::OpenDocFile(const std::string& path) {
  WriteLogLine("[open doc file] %s", path.c_str());
  if (m_pReceiver != nullptr) m_pReceiver->OnBusyStarted();
  std::string error;
  bool ok = false;
  try {
    m_host->Open(path);
    LoadInterfaces();
    ok = true;
  } catch (const wordproc::AutomationError& e) {
    WriteLogLine("[open doc file] caught exception");
    error = ErrorText(e);
  }
  if (m_pReceiver != nullptr) m_pReceiver->OnBusyFinished();
  if (!ok) LogMessageBox("Could not open file because of error:\n%s", error.c_str());
  return ok;
}

// The order follows the dependencies: the application comes from the document, the selection from
// the application, and font and paragraph format from the selection. The zoom needs m_doc, and the
// macro add-in is loaded before the macro at the end is run.
void WordAutomation::LoadInterfaces() {
  WriteLogLine("[word automation] load interfaces");
  m_doc = m_host->ActiveDocument();
  m_app = m_doc->Application();
  m_selection = m_app->Selection();
  m_font = m_selection->Font();
  m_paragraphFormat = m_selection->ParagraphFormat();
  LoadMacroAddin(true);
  m_bDocumentOpen = true;
  SetZoom(100);
  const std::string version = m_app->Version();
  if ((version == "12.0" || version == "13.0") && m_window != nullptr) m_window->ApplyWord2007Look();
  RunMacro("ViewPage");
}

void WordAutomation::LoadMacroAddin(bool load) {
  WriteLogLine(load ? "Loading Addin" : "Unloading Addin");
  auto addIns = m_app->AddIns();
  // Done when loading too, so that the template is added to a list whose add-ins have been
  // unloaded first.
  addIns->Unload(false);
  if (!load) {
    WriteLogLine("Unloading Addin End");
    return;
  }
  const std::string& path = m_strMacroTemplate;
  if (!FileExists(path)) WriteLogLine("%s DOESN'T EXIST", path.c_str());
  try {
    addIns->Add(path, false);
  } catch (const wordproc::AutomationError& e) {
    // The ribbon's macros are then missing; the document still opens.
    WriteLogLine("[word automation] the macro template was not loaded: %s", e.what());
  }
  WriteLogLine("Loading Addin End");
}

bool WordAutomation::NewDocument() {
  if (!QuerySave()) return false;
  CloseDocument();
  WriteLogLine("[activex] create new");
  m_host->CreateNew();
  LoadInterfaces();
  SetTitle("Quarnel - Untitled");
  return true;
}

// Marks the document as saved before closing it, so its edits are dropped; asking about them is
// QuerySave's part. Does nothing when no document is open, which also covers the time between
// suspend and resume.
void WordAutomation::CloseDocument() {
  WriteLogLine("[activex] close");
  if (!m_bDocumentOpen) return;
  m_doc->SetSaved(true);
  m_host->Close();
  // A .doc whose PDF is in the cache stays for the next opening; another one is a working file and
  // goes. The test needs m_strPdfFile, so it comes before the paths are cleared.
  if (!m_strDocFile.empty() && !m_docCache.Contains(m_strPdfFile)) DeleteFile(m_strDocFile);
  m_strPdfFile.clear();
  m_strDocFile.clear();
  ForgetPdfSettings();
  m_bDocumentOpen = false;
}

// True means the caller may go on to replace the document. "Yes" passes on the result of SavePdf,
// so a failed save or a cancelled dialog holds the caller back just as "Cancel" does.
bool WordAutomation::QuerySave() {
  if (!m_bDocumentOpen || m_doc->Saved()) return true;
  const win::Answer answer = win::MessageBox("Save changes to " + GetPdfFileName() + "?", kAppTitle,
                                             win::Buttons::kYesNoCancel, win::Icon::kWarning);
  if (answer == win::Answer::kYes) return SavePdf(false);
  return answer == win::Answer::kNo;
}

void WordAutomation::SetZoom(int percent) {
  WriteLogLine("[zoom] %d", percent);
  m_doc->ActiveWindow()->SetZoomPercentage(percent);
}

// A macro that fails is only logged, so it does not break off the opening of a document that
// LoadInterfaces is finishing.
void WordAutomation::RunMacro(const std::string& name) {
  try {
    if (m_app) m_app->Run(name);
  } catch (const wordproc::AutomationError& e) {
    WriteLogLine("[word automation] macro %s: %s", name.c_str(), e.what());
  }
}

std::string WordAutomation::GetPdfFileName() const {
  return m_strPdfFile.empty() ? std::string("Untitled.pdf") : FileNamePart(m_strPdfFile);
}

// This and the accessors down to PrintOut use the interfaces without testing them, so
// LoadInterfaces must have run before.
std::string WordAutomation::GetFontName() { return m_font->Name(); }

void WordAutomation::SetFontName(const std::string& name) { m_selection->Font()->SetName(name); }

float WordAutomation::GetFontSize() { return m_font->Size(); }

int WordAutomation::GetAlignment() { return m_paragraphFormat->Alignment(); }

std::string WordAutomation::GetVersion() { return m_app->Version(); }

std::string WordAutomation::GetActivePrinter() { return m_app->ActivePrinter(); }

void WordAutomation::SetActivePrinter(const std::string& printer) { m_app->SetActivePrinter(printer); }

void WordAutomation::PrintOut() { m_app->PrintOut(); }

void WordAutomation::ImportDoc() {
  if (m_window == nullptr) return;
  FileDialogRequest request{"Import DOC", kWordFilterName, kWordPatterns, ".doc", DocumentsOrRoot(), {}};
  const std::string path = m_window->ShowOpenFileDialog(request);
  if (path.empty()) return;
  if (OpenDocFile(path)) {
    // The imported file belongs to the user. With the path empty, CloseDocument does not delete it
    // and SavePdf takes a new .doc instead of writing over it.
    m_strDocFile.clear();
    m_strPdfFile.clear();
    ForgetPdfSettings();
  }
}

void WordAutomation::ExportDoc() {
  if (m_window == nullptr) return;
  const std::string proposal =
      MakeNumberedPath(DocumentsOrRoot() + "/" + RenameExtension(".doc", GetPdfFileName()));
  FileDialogRequest request{"Export to DOC", kWordFilterName, kWordPatterns, ".doc", DocumentsOrRoot(), proposal};
  const std::string path = m_window->ShowSaveFileDialog(request);
  if (path.empty()) return;
  // Writing a copy must not change whether the document counts as saved: the PDF still lacks the
  // edits, and QuerySave relies on this flag to ask about them.
  const bool saved = m_doc->Saved();
  m_host->Save(path, true);
  m_doc->SetSaved(saved);
}

// Repeats the dialog until a target is accepted and reserved, or the user cancels. With
// proposeItself the first round offers targetPdf unchanged; later rounds build on the name last
// refused, so /home/a/report.pdf leads to /home/a/report-modified.pdf, which MakeNumberedPath then
// takes as its base.
bool WordAutomation::AskForPdfTarget(std::string& targetPdf, bool proposeItself, PrintPdfSettings& settings,
                                     std::unique_ptr<PdfSaveTarget>& output) {
  if (m_window == nullptr) return false;
  for (;;) {
    if (proposeItself) {
      proposeItself = false;
    } else {
      const std::string proposal =
          !targetPdf.empty() ? targetPdf.substr(0, targetPdf.size() - FindExtension(targetPdf).size()) + "-modified.pdf"
                             : DocumentsOrRoot() + "/Untitled.pdf";
      targetPdf = MakeNumberedPath(proposal);
    }
    const std::string chosen = m_window->ShowSavePdfDialogWithSettings(targetPdf, settings);
    if (chosen.empty()) return false;
    targetPdf = chosen;
    // An existing file may be replaced only if the cache knows it, that is, if it was saved
    // through ContinueFileSave.
    if (FileExists(targetPdf) && m_docCache.Find(targetPdf).empty()) {
      win::MessageBox("Cannot overwrite an existing PDF file. Please use a different file name.", kAppTitle,
                      win::Buttons::kOk, win::Icon::kWarning);
      continue;
    }
    output = std::make_unique<PdfSaveTarget>(targetPdf);
    std::string error;
    if (!output->Reserve(&error)) {
      ShowFolderNotWritable(targetPdf, error);
      continue;
    }
    return true;
  }
}

void WordAutomation::ForgetPdfSettings() {
  m_pdfSettings = PrintPdfSettings();
  m_bPdfSettingsKnown = false;
}

// Writes the .doc first, then the PDF, by the word processor's own export or, if that fails,
// through the fallback. True means that the PDF was written or the fallback accepted the work; the
// new paths become current only with ContinueFileSave. False leaves the current paths as they
// were.
bool WordAutomation::SavePdf(bool saveAs) {
  GetCancelFlag() = false;
  std::string targetPdf = m_strPdfFile;
  std::string targetDoc = m_strDocFile;
  PrintPdfSettings settings;
  std::unique_ptr<PdfSaveTarget> output;

  const bool known = !saveAs && !m_docCache.Find(targetPdf).empty();
  // A silent save writes the PDF with the settings it was saved with; those
  // of an encrypted PDF saved in an earlier session are not known, and
  // writing it without them would drop its passwords.
  const bool silent =
      known && (m_bPdfSettingsKnown || pdfl::ProbePdfSecurity(targetPdf) != pdfl::PdfFileSecurity::kEncrypted);
  if (silent) {
    // When the settings are not known, the defaults stay: the probe has then found that the PDF is
    // not encrypted.
    if (m_bPdfSettingsKnown) settings = m_pdfSettings;
    output = std::make_unique<PdfSaveTarget>(targetPdf);
    std::string error;
    if (!output->Reserve(&error)) {
      ShowFolderNotWritable(targetPdf, error);
      return false;
    }
  } else if (!AskForPdfTarget(targetPdf, known, settings, output)) {
    return false;
  }
  // Save As always takes a new .doc; so does a document that has none yet.
  if (saveAs || targetDoc.empty()) targetDoc = MakeUniqueFileName(WorkingDocFolder()) + ".doc";

  WriteLogLine("[activex] save %s", targetDoc.c_str());
  m_host->Save(targetDoc, true);

  const PdfExportPlan plan = PlanPdfExport(settings);
  std::string error;
  try {
    WriteLogLine("[activex] trying to save as pdf...");
    m_doc->SaveAs(output->file(), wordproc::wdFormatPDF, plan.filterOptions);
    WriteLogLine("[activex] ...succeeded");
    // A SaveAs that returns without an error is not taken as proof of a PDF. Only a file with the
    // signature is finished and committed; otherwise the fallback gets its turn.
    if (BeginsWithPdfSignature(output->file())) {
      output->Finish(plan);
      output->Commit();
      SetTitle("Quarnel - " + FileNamePart(targetPdf));
      // Set before OnSaveFinished, because ContinueFileSave reads these three once the end of the
      // save has been reported.
      m_strNextPdfFile = targetPdf;
      m_strNextDocFile = targetDoc;
      m_nextPdfSettings = settings;
      if (m_pReceiver != nullptr) m_pReceiver->OnSaveFinished();
      return true;
    }
    WriteLogLine("[save as pdf] the file doesn't begin with \"%cPDF\"", '%');
    error = "The saved file is not a PDF file.";
  } catch (const wordproc::AutomationError& e) {
    error = ErrorText(e);
  }
  // Lets go of the reserved target before the fallback is given the same path.
  output.reset();
  WriteLogLine("%s", error.c_str());
  if (m_saveFallback && m_saveFallback(targetPdf, targetDoc, error, settings)) {
    m_strNextPdfFile = targetPdf;
    m_strNextDocFile = targetDoc;
    m_nextPdfSettings = settings;
    return true;
  }
  // The .doc was saved, the PDF was not: the document still counts as
  // changed, so that closing it asks again instead of dropping the edits.
  m_doc->SetSaved(false);
  if (!m_saveFallback) LogMessageBox("Could not save the PDF file because of error:\n%s", error.c_str());
  return false;
}

// The second half of saving. With the settings known and the pair in the cache, the next plain
// save needs no dialog, and CloseDocument keeps the .doc. The document is marked as saved only
// here, after the PDF exists.
bool WordAutomation::ContinueFileSave() {
  WriteLogLine("[word automation] ContinueFileSave");
  m_strPdfFile = m_strNextPdfFile;
  m_strDocFile = m_strNextDocFile;
  m_pdfSettings = m_nextPdfSettings;
  m_bPdfSettingsKnown = true;
  if (m_doc) m_doc->SetSaved(true);
  m_docCache.Add(m_strPdfFile, m_strDocFile);
  if (m_window != nullptr) m_window->AddToRecentFileList(m_strPdfFile);
  return true;
}

// Parks the document in a temporary .doc and closes it in the host. CloseDocument is not used, as
// it would clear the current paths and might delete the working .doc, both of which are needed
// after the resume.
void WordAutomation::SuspendWordAutomationControl() {
  WriteLogLine("[word automation] SuspendWordAutomationControl");
  LoadMacroAddin(false);
  m_strSuspendFile = MakeUniqueFileName(GetTempFolder()) + ".doc";
  m_host->Save(m_strSuspendFile, true);
  m_host->Close();
  m_bDocumentOpen = false;
}

void WordAutomation::ResumeWordAutomationControl() {
  WriteLogLine("[word automation] ResumeWordAutomationControl");
  // LoadInterfaces must follow the open: it fetches the interfaces anew, loads the add-in that the
  // suspend unloaded and marks the document as open again.
  m_host->Open(m_strSuspendFile);
  LoadInterfaces();
  // The document is the same one; its current paths stay.
  DeleteFile(m_strSuspendFile);
}
