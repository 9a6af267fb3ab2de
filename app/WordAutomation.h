// The view's window on the word processor: it drives the document host (the
// hosted Word, platform/wordproc) and knows which PDF and which working .doc
// the shown document stands for. It opens a PDF (from the document cache, or
// through a conversion job), opens, creates and closes documents, asks
// whether to save, loads the macro template, runs macros by name and reads
// and sets the selection's formatting for the ribbon.
//
// User-interface thread only. Errors of the word processor arrive as
// wordproc::AutomationError: caught where the flow has a fallback (opening a
// .doc, macros), otherwise left to the caller (NewDocument, CloseDocument,
// QuerySave), whose handler decides.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DocCache.h"
#include "app/DocHyperlinksManager.h"
#include "platform/wordproc/Word.h"
#include "spl2pdf/PrintPdfSettings.h"

class MainWindow;
class PdfSaveTarget;
class PrinterAgent;
class Receiver;
struct PdfToDocJob;

class WordAutomation {
 public:
  // host: the document host (owned); window: the main window (not owned,
  // may be null: titles and dialogs are then skipped). Loads the document
  // cache.
  WordAutomation(std::unique_ptr<wordproc::Host> host, MainWindow* window);
  // Closes nothing; stops the printer agents it started (their reports
  // reach the receiver before this returns); writes the document cache.
  ~WordAutomation();
  WordAutomation(const WordAutomation&) = delete;
  WordAutomation& operator=(const WordAutomation&) = delete;

  // The Open command: asks to save, then the open-PDF dialog on the
  // Documents folder, then OpenPdf with the first path chosen.
  void OpenCommand();
  // Opens a PDF: closes the current document, then opens the cached .doc
  // when the cache knows the PDF and its .doc still exists, otherwise starts
  // a conversion into a new working .doc (the job's end, reported to the
  // receiver, leads to ContinueOpenPdfFile).
  void OpenPdf(const std::string& path);
  // Shows the .doc of the pending open and makes its paths the current ones.
  void ContinueOpenPdfFile();
  // Opens a .doc in the host; on failure shows "Could not open file because
  // of error:\n%s" and returns false.
  bool OpenDocFile(const std::string& path);
  // Attaches the Word objects after a document was loaded.
  void LoadInterfaces();
  // Unloads every add-in, then (load) adds the macro template beside the
  // program; a missing template is only logged.
  void LoadMacroAddin(bool load);
  // The New command; false when the user cancelled the save question.
  bool NewDocument();
  // Closes the shown document; deletes its working .doc unless the cache
  // knows its PDF.
  void CloseDocument();
  // Asks "Save changes to %1?" for a changed document; true when the caller
  // may go on.
  bool QuerySave();
  void SetZoom(int percent);
  // Application.Run; a failure is ignored.
  void RunMacro(const std::string& name);
  // The file-name part of the current PDF, or "Untitled.pdf".
  std::string GetPdfFileName() const;

  // Selection formatting through the objects of LoadInterfaces.
  std::string GetFontName();
  void SetFontName(const std::string& name);
  float GetFontSize();
  int GetAlignment();
  std::string GetVersion();
  std::string GetActivePrinter();
  void SetActivePrinter(const std::string& printer);
  void PrintOut();

  // Ribbon commands 377 and 378.
  void ImportDoc();
  void ExportDoc();

  // Saving as PDF through the word processor: the target is the cached PDF
  // (Save of a known PDF, no dialog) or the one chosen in the save dialog
  // with its PDF settings; the working .doc is saved first, then the PDF
  // written beside the target with the settings' description and security,
  // checked for its "%PDF" signature and moved over the target. A silent
  // save takes the settings of the save that wrote the PDF in this session;
  // an encrypted PDF whose settings this session does not know is asked for
  // with the dialog (a silent save would drop its passwords). True when the
  // PDF was written (the receiver then gets OnSaveFinished, which leads to
  // ContinueFileSave), or when the fallback took over; false when the user
  // cancelled or the save failed (the user was told; the target and the
  // opened PDF are as they were).
  bool SavePdf(bool saveAs);
  // Makes the saved PDF the current one and records it in the cache.
  bool ContinueFileSave();
  // The printer road of a save: the printer agent is started, the document
  // printed to the virtual printer "Quarnel Component" (the hosted one, or
  // the marked copy in a second word processor), the previous printer set
  // back. True once the printing was handed over; the agent writes the PDF
  // and reports the end (Receiver::OnSaveFinished), also when it failed.
  bool SaveThroughPrinter(const std::string& targetPdf, const std::string& targetDoc,
                          const PrintPdfSettings& settings);

  // Closes the document into a temporary copy and reopens it (for the
  // watch of a Word window outside the host).
  void SuspendWordAutomationControl();
  void ResumeWordAutomationControl();

  wordproc::Host& host() { return *m_host; }
  DocCache& docCache() { return m_docCache; }

  // The state the Parts name; public as the main frame reads and sets the
  // font and the receiver directly.
  std::string m_strSuspendFile;
  bool m_bDocumentOpen = false;
  std::string m_strPdfFile;
  std::string m_strDocFile;
  Receiver* m_pReceiver = nullptr;
  std::shared_ptr<wordproc::Application> m_app;
  std::shared_ptr<wordproc::Document> m_doc;
  std::shared_ptr<wordproc::Font> m_font;
  std::shared_ptr<wordproc::ParagraphFormat> m_paragraphFormat;
  std::shared_ptr<wordproc::Selection> m_selection;
  std::string m_strNextPdfFile;
  std::string m_strNextDocFile;
  // The PDF settings of the save that wrote m_strPdfFile in this session
  // (known), and of the save in progress. Kept in memory only: they hold
  // the passwords.
  PrintPdfSettings m_pdfSettings;
  bool m_bPdfSettingsKnown = false;
  PrintPdfSettings m_nextPdfSettings;

  // Starts the conversion of OpenPdf (StartPdfToDocJob unless replaced).
  std::function<bool(const PdfToDocJob&)> m_startJob;
  // Takes over a save that the word processor could not write: the printer
  // road (SaveThroughPrinter) unless replaced; unset: the failure is shown
  // and the save returns false. Gets the target PDF and .doc, the error
  // text and the save's PDF settings.
  std::function<bool(const std::string& pdf, const std::string& doc, const std::string& error,
                     const PrintPdfSettings& settings)>
      m_saveFallback;
  // The hyperlinks of the saved .doc, marked for printing: a marked copy to
  // print and the records of the links file; a hidden word processor
  // (MarkHyperlinksForPrinting) unless replaced. Unset, or an empty copy or
  // list: the hosted document is printed as it is.
  std::function<MarkedCopy(const std::string& doc)> m_markHyperlinks;
  // The printer agent of the last printer-road save (for tests and the end
  // of the program).
  std::shared_ptr<PrinterAgent> m_printerAgent;
  // The macro template (beside the program unless replaced).
  std::string m_strMacroTemplate;

 private:
  void SetTitle(const std::string& title);
  // The dialog loop of a save: the chosen target, reserved; false when the
  // user cancelled.
  bool AskForPdfTarget(std::string& targetPdf, bool proposeItself, PrintPdfSettings& settings,
                       std::unique_ptr<PdfSaveTarget>& output);
  void ForgetPdfSettings();
  void PrintHostedDocument();
  void PrintMarkedCopy(const MarkedCopy& marked);

  std::unique_ptr<wordproc::Host> m_host;
  MainWindow* m_window;
  // Every printer agent started and maybe still running: they report to
  // m_pReceiver, so they end before the automation does.
  std::vector<std::shared_ptr<PrinterAgent>> m_runningAgents;
  DocCache m_docCache;
};

// Whether the word processor is installed: LibreOffice's program folder is
// found (kOfficeProgramSetting moves it).
bool IsWordInstalled();

// The working .doc folder: the application-data folder + "Quarnel", created
// when missing.
std::string WorkingDocFolder();
