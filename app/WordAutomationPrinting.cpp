// The printer road of a save: when the word processor could not write the
// PDF, the document is printed to the virtual printer, whose render driver
// hands the spool file to the printer agent started here.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/AppLog.h"
#include "app/FilePath.h"
#include "app/PrinterAgent.h"
#include "app/Receiver.h"
#include "app/WordAutomation.h"
#include "platform/spooler/PrintRouting.h"
#include "platform/spooler/SpoolerLog.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/wordproc/HiddenInstance.h"
#include "spl2pdf/LinksFile.h"

namespace {

void RemoveFile(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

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

namespace {

// The links file of a marked copy, for the converter to read: in the
// temporary folder, named after the copy. Its path, or empty when it cannot
// be written (the document is then printed without its links).
std::string WriteMarkedLinks(const MarkedCopy& marked) {
  const std::string links = LinksFilePath(marked.path);
  // A new file of this user's alone: the records are the document's text,
  // and a name in a shared folder is not followed anywhere else.
  const int fd = ::open(links.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    WriteLogLine("[save as pdf] the links file %s cannot be created", links.c_str());
    return {};
  }
  ::close(fd);
  if (!spl2pdf::WriteLinksFile(links, marked.links)) {
    WriteLogLine("[save as pdf] the links file %s cannot be written", links.c_str());
    RemoveFile(links);
    return {};
  }
  return links;
}

}  // namespace

void WordAutomation::PrintMarkedCopy(const MarkedCopy& marked) {
  // A second word processor prints the copy, read-only.
  std::shared_ptr<wordproc::Application> second = wordproc::CreateHiddenApplication();
  std::shared_ptr<wordproc::Document> copy;
  try {
    wordproc::OpenOptions options;
    options.confirmConversions = false;
    options.readOnly = true;
    options.addToRecentFiles = false;
    options.revert = false;
    copy = second->Documents()->Open(marked.path, options);
    const std::string oldPrinter = m_app->ActivePrinter();
    second->SetActivePrinter(spooler::kVirtualPrinterName);
    WriteLogLine("[word automation] old printer= \"%s\", set to \"%s\"", oldPrinter.c_str(),
                 m_app->ActivePrinter().c_str());
    WriteLogLine("[word automation] start printing...");
    copy->PrintOut();
    WriteLogLine("[word automation] ...printing finished, reverting to old printer");
    second->SetActivePrinter(oldPrinter);
  } catch (...) {
    if (copy) copy->Close(false);
    second->Quit(false);
    throw;
  }
  copy->Close(false);
  second->Quit(false);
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
  std::erase_if(m_runningAgents, [](const auto& agent) { return agent->WaitFor(std::chrono::milliseconds(0)); });
  m_printerAgent = StartPrinterAgent(job);
  m_runningAgents.push_back(m_printerAgent);
  SetTitle("Quarnel - " + std::filesystem::path(targetPdf).filename().string());

  // The document's hyperlinks: marked in a copy whose print carries them
  // to the spool converter through the links file.
  const MarkedCopy marked = m_markHyperlinks ? m_markHyperlinks(targetDoc) : MarkedCopy{};
  WriteLogLine("CDocHyperlinksManager::GetHyperlinksInfo");
  if (!marked.path.empty() && !marked.links.empty()) job.linksPath->Set(WriteMarkedLinks(marked));
  try {
    if (job.linksPath->Get().empty())
      PrintHostedDocument();
    else
      PrintMarkedCopy(marked);
  } catch (const wordproc::AutomationError& e) {
    // Nothing reached the printer: the agent stops waiting and reports the
    // failed save; a links file nobody reads goes too.
    WriteLogLine("[word automation] printing failed: %s", e.what());
    m_printerAgent->Abandon();
    RemoveFile(job.linksPath->Get());
  }
  if (!marked.path.empty()) RemoveFile(marked.path);
  if (m_pReceiver != nullptr) m_pReceiver->OnPrintSent();
  m_strNextPdfFile = targetPdf;
  m_strNextDocFile = targetDoc;
  return true;
}
