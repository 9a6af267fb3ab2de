// The one channel through which the workers (PDF-to-DOC conversion, OCR
// download, printer agent and the spool converter) and the Word automation
// report progress and results and ask for passwords. The main frame
// implements it; the console front end and tests have their own.
//
// Operations called on a worker thread must not block except where said;
// implementations hand the work to their own thread. Not owned by callers:
// a Receiver outlives every job that reports to it.
#pragma once

#include <string>

class Receiver {
 public:
  // Conversion worker, before the PDF is opened.
  virtual void OnOpenStarted() = 0;
  // Conversion worker: page done of total (isOcr 0), or OCR position done of
  // 1000 (isOcr 1).
  virtual void OnOpenProgress(int done, int total, int isOcr) = 0;
  // Conversion worker at its end; ok: the .doc was written.
  virtual void OnOpenFinished(const std::string& pdfPath, bool ok) = 0;
  // User-interface thread, before and after the host opens a .doc.
  virtual void OnBusyStarted() = 0;
  virtual void OnBusyFinished() = 0;
  // User-interface thread, when saving falls back to the virtual printer.
  virtual void OnSaveStarted() = 0;
  // User-interface thread, after the document was printed to the virtual printer.
  virtual void OnPrintSent() = 0;
  // Printer-agent worker, when the printer driver connected to the pipe.
  virtual void OnConversionStarted() = 0;
  // Printer-agent worker inside the spool converter, per page.
  virtual void OnSaveProgress(int page, int total) = 0;
  // After Word wrote the PDF, or after the spool conversion.
  virtual void OnSaveFinished() = 0;
  // Conversion worker during the OCR plug-in download; maximum is 100.
  virtual void OnDownloadProgress(int percent, int maximum) = 0;
  // Conversion worker when the OCR plug-in installer starts.
  virtual void OnUnpackStarted() = 0;
  // Conversion worker: asks the user for the password of the PDF at path
  // (UTF-8) and blocks until answered. ioPassword holds the caller's text on
  // entry and the password on return. False when the user cancelled. An entry
  // text of "ERROR" means three passwords were refused: the user is told the
  // file cannot be opened instead of being asked.
  virtual bool RequestPassword(std::string& ioPassword, const std::string& path) = 0;
  // As RequestPassword, asking for the document's existing open password.
  virtual bool RequestOldPassword(std::string& ioPassword, const std::string& path) = 0;
  // As RequestPassword, asked on the calling thread itself.
  virtual bool RequestPasswordDirect(std::string& ioPassword, const std::string& path) = 0;

 protected:
  ~Receiver() = default;
};
