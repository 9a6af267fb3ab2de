// The printer agent: the worker that owns the virtual printer's pipe for one
// print job of the save flow. It waits for the printer's render driver to
// connect and send the path of the EMF spool file it printed, converts that
// file into the target PDF with the spool converter, answers the driver
// with a 32-bit 1 and reports the end of the save to the receiver.
//
// The pipe is "Quarnel Component Printer Agent " followed by the user's
// name (a Unix-domain socket that only this user can reach, see
// platform/win/NamedPipe.h); one connection is served, then the pipe is
// gone, so a second connection finds nothing.
//
// The PDF is written beside the target and renamed over it only when the
// conversion succeeded: a failed or cancelled save leaves an existing PDF
// as it was and no partial file behind.
//
// Failures: whatever ends the job once it is started (no user name, no
// pipe, a driver that does not connect within the wait limit or sends
// nothing, a spool file missing or damaged, a conversion that fails, the
// save flow giving up) shows "Failed to create pdf." and still reports
// Receiver::OnSaveFinished, so the save flow always finishes; a driver
// that connected always gets its answer.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "spl2pdf/PrintPdfSettings.h"

class Receiver;

namespace win {
class PipeConnection;
class PipeServer;
}  // namespace win

// The links-file path shared between the save flow, which sets it before it
// prints, and the agent, which reads it after the driver connected.
class SharedLinksPath {
 public:
  void Set(const std::string& path);
  std::string Get() const;

 private:
  mutable std::mutex mutex_;
  std::string path_;
};

struct PrinterAgentJob {
  std::string outputPdf;
  Receiver* receiver = nullptr;
  PrintPdfSettings settings;
  std::shared_ptr<SharedLinksPath> linksPath;

  // One print job, on the calling thread.
  void Run();

  // Set by StartPrinterAgent: lets the save flow end the wait.
  std::shared_ptr<class PrinterAgent> agent;
};

// The pipe's server end for one job.
class NamedPipe {
 public:
  NamedPipe();
  ~NamedPipe();
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  // Creates the pipe; false (last error set) when it cannot be made.
  bool Create(const std::string& name);
  // Waits for the driver, at most the limit; true when one is connected.
  // The pipe stops listening then: the job serves one connection.
  bool Connect(std::chrono::milliseconds limit);
  // The driver's command line (one message, at most 2048 bytes).
  std::optional<std::string> ReadCommandLine(std::chrono::milliseconds limit, std::string* logText);
  bool WriteAnswer(std::uint32_t value);
  // Disconnects and closes.
  void Close();
  // Any thread: makes a waiting Connect give up.
  void Cancel();

  bool connected() const;

 private:
  std::unique_ptr<win::PipeServer> server_;
  std::unique_ptr<win::PipeConnection> connection_;
};

unsigned PrinterAgentThreadProc(void* job);

// A started agent, as the save flow holds it.
class PrinterAgent {
 public:
  // Ends the wait for the driver (the save flow could not print); the
  // agent then reports the failed save. Nothing happens once the driver
  // connected.
  void Abandon();
  // Waits for the agent's thread to end, at most the limit; true when it
  // has (for tests and the end of the program).
  bool WaitFor(std::chrono::milliseconds limit);
  // Abandons the wait for the driver and joins the agent's thread: once it
  // returns the agent reports to nobody any more. A driver that connected
  // is still served to the end (its answer, the PDF or its failure).
  void Stop();

  PrinterAgent() = default;
  // Joins the thread (from any other thread) unless Stop did.
  ~PrinterAgent();
  PrinterAgent(const PrinterAgent&) = delete;
  PrinterAgent& operator=(const PrinterAgent&) = delete;

 private:
  friend struct PrinterAgentJob;
  friend std::shared_ptr<PrinterAgent> StartPrinterAgent(const PrinterAgentJob& job);
  friend unsigned PrinterAgentThreadProc(void* job);
  std::mutex mutex_;
  NamedPipe* pipe_ = nullptr;  // while the agent waits
  bool abandoned_ = false;
  std::shared_ptr<struct AgentDone> done_;
  std::thread thread_;
};

// Copies the job and runs it on a new thread at once; the agent returned
// owns that thread.
std::shared_ptr<PrinterAgent> StartPrinterAgent(const PrinterAgentJob& job);

// The agent thread's body (PrinterAgentThreadProc, above): runs the job
// and destroys it.

// The spool path in the driver's command line: the UTF-16 text after the
// first character up to the next double quote (or the end), as UTF-8.
std::string SpoolPathFromCommandLine(const std::u16string& commandLine);

// Time limits: the wait for the driver (which covers the recording of the
// printed pages) and for its command line once it connected. Settings for
// tests; $QUARNEL_PRINTER_AGENT_WAIT (seconds) moves the first.
inline constexpr const char* kPrinterAgentWaitSetting = "QUARNEL_PRINTER_AGENT_WAIT";
inline constexpr std::chrono::seconds kDefaultDriverWait{600};
inline constexpr std::chrono::seconds kDefaultCommandLineWait{30};
void SetPrinterAgentTimeLimits(std::chrono::milliseconds driverWait, std::chrono::milliseconds commandLineWait);
