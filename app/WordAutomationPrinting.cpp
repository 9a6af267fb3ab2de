// The printer road of a save: when the word processor could not write the
// PDF, the document is printed to the virtual printer, whose render driver
// hands the spool file to the printer agent started here.
#include <filesystem>
#include <mutex>

#include "app/AppLog.h"
#include "app/PrinterAgent.h"
#include "app/Receiver.h"
#include "app/WordAutomation.h"
#include "platform/spooler/PrintRouting.h"
#include "platform/spooler/SpoolerLog.h"
#include "platform/spooler/VirtualPrinter.h"

namespace {

// PrintOut to the virtual printer goes to the spooler model, and the
// spooler's lines go to the application log.
void RouteVirtualPrinter() {
  static std::once_flag once;
  std::call_once(once, [] {
    spooler::SetSpoolerLog([](const std::string& line) { WriteLogLine("%s", line.c_str()); });
    spooler::RoutePrinterToSpooler(spooler::kVirtualPrinterName);
  });
}

}  // namespace

void WordAutomation::PrintHostedDocument() {
  const std::string oldPrinter = m_app->ActivePrinter();
  m_app->SetActivePrinter(spooler::kVirtualPrinterName);
  WriteLogLine("[word automation] old printer= \"%s\", set to \"%s\"", oldPrinter.c_str(),
               m_app->ActivePrinter().c_str());
  WriteLogLine("[word automation] start printing...");
  try {
    m_app->PrintOut();
  } catch (...) {
    // The previous printer comes back whatever happened.
    m_app->SetActivePrinter(oldPrinter);
    throw;
  }
  WriteLogLine("[word automation] ...printing finished, reverting to old printer");
  m_app->SetActivePrinter(oldPrinter);
}

bool WordAutomation::SaveThroughPrinter(const std::string& targetPdf, const std::string& targetDoc,
                                        const PrintPdfSettings& settings) {
  RouteVirtualPrinter();
  if (m_pReceiver != nullptr) m_pReceiver->OnSaveStarted();

  PrinterAgentJob job;
  job.outputPdf = targetPdf;
  job.receiver = m_pReceiver;
  job.settings = settings;
  job.linksPath = std::make_shared<SharedLinksPath>();
  m_printerAgent = StartPrinterAgent(job);
  SetTitle("Quarnel - " + std::filesystem::path(targetPdf).filename().string());

  // The document's hyperlinks: marked in a copy whose print carries them
  // to the spool converter through the links file.
  const MarkedCopy marked = m_markHyperlinks ? m_markHyperlinks(targetDoc) : MarkedCopy{};
  WriteLogLine("CDocHyperlinksManager::GetHyperlinksInfo");
  try {
    PrintHostedDocument();
  } catch (const wordproc::AutomationError& e) {
    // Nothing reached the printer: the agent stops waiting and reports the
    // failed save.
    WriteLogLine("[word automation] printing failed: %s", e.what());
    m_printerAgent->Abandon();
  }
  if (m_pReceiver != nullptr) m_pReceiver->OnPrintSent();
  m_strNextPdfFile = targetPdf;
  m_strNextDocFile = targetDoc;
  return true;
}
