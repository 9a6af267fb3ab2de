/*
 * Turns a printed PDF into an EMF print job and installs the handler that does so for a printer.
 * SpoolPdfJob creates the job first, because the new job names the spool file the pages are
 * recorded into, and schedules it only once the recording has succeeded. When a step after the
 * creation fails, it abandons the job before returning false.
 */
#include "platform/spooler/PrintRouting.h"

#include "platform/spooler/EmfSpoolFile.h"
#include "platform/spooler/Spooler.h"
#include "platform/spooler/SpoolerLog.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"
#include "platform/wordproc/Printers.h"

namespace spooler {

void RoutePrinterToSpooler(const std::string& printer, bool routed) {
  if (!routed) {
    wordproc::SetPrintHandler(printer, nullptr);
    return;
  }
  // The handler keeps its own copy of the name, as it may run long after this call has returned.
  wordproc::SetPrintHandler(printer, [printer](const std::string& pdfPath, const std::string& title) {
    std::string error;
    if (SpoolPdfJob(printer, pdfPath, title, &error)) return true;
    SpoolerLog("[spooler] \"" + title + "\" was not printed on \"" + printer + "\": " + error);
    return false;
  });
}

bool SpoolPdfJob(const std::string& printer, const std::string& pdfPath, const std::string& title,
                 std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  const std::optional<NewJob> job = CreateJob(printer, title, win::GetUserName());
  if (!job) {
    // Read at once, since later calls could overwrite the last error.
    const std::uint32_t code = win::GetLastError();
    return fail("the spooler refused the job (error " + std::to_string(code) + ": " +
                win::SystemMessageText(code).value_or("Unknown Error") + ")");
  }
  // The job's DEVMODE, as the printer's driver makes it for a document.
  const std::vector<std::uint8_t> devMode = DocumentProperties(printer);
  auto ui = LoadPrinterDriverUi(printer);
  PrinterHandle* handle = OpenPrinter(printer, PRINTER_ACCESS_USE);
  if (ui && ui->DrvDocumentEvent) ui->DrvDocumentEvent(handle, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr);
  std::string why;
  const bool recorded = RecordPdfAsSpoolFile(pdfPath, title, devMode, job->spoolFile, &why);
  // Sent whether or not the recording worked, so a failed one still ends what STARTDOC began.
  if (ui && ui->DrvDocumentEvent) ui->DrvDocumentEvent(handle, nullptr, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
  if (handle != nullptr) ClosePrinter(handle);
  if (!recorded) {
    AbandonJob(printer, job->jobId);
    return fail(why);
  }
  if (!ScheduleJob(printer, job->jobId)) {
    AbandonJob(printer, job->jobId);
    return fail("the job was deleted before it could be printed");
  }
  SpoolerLog("[spooler] job " + std::to_string(job->jobId) + " \"" + title + "\" spooled to " + job->spoolFile);
  return true;
}

}  // namespace spooler
