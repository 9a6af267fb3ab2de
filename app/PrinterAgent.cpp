/*
 * Serves one print job on a thread of its own: takes a spool file's path from the printer driver
 * over a pipe, has the file converted to a PDF and reports the end to driver and receiver.
 * StartPrinterAgent gives a heap copy of the job to PrinterAgentThreadProc, whose Run creates the
 * pipe, waits for the driver, reads the path, converts, renames and answers, in that order. The
 * agent and its thread share the waiting pipe's pointer and the abandoned flag under the agent's
 * mutex; AgentDone signals the thread's end.
 */
#include "app/PrinterAgent.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "app/AppLog.h"
#include "app/FilePath.h"
#include "app/PdfLibrary.h"
#include "app/Receiver.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/Event.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBox.h"
#include "platform/win/NamedPipe.h"
#include "platform/win/Unicode.h"
#include "spl2pdf/SpoolConverter.h"

// Kept apart from the agent because the thread signals it after letting go of the job, and with
// the job perhaps of the last reference to the agent. The event is manual-reset, so once set it
// satisfies repeated and later waits alike.
struct AgentDone {
  win::Event event{win::Event::Reset::kManual};
};

namespace {

constexpr const char* kFailedMessage = "Failed to create pdf.";
// The answer every driver gets once the job is done.
constexpr std::uint32_t kDriverAnswer = 1;
constexpr std::chrono::seconds kAnswerWriteLimit{10};

// Negative means not set, which leaves the choice to the environment variable or the default.
std::atomic<long long> g_driverWaitMs{-1};
std::atomic<long long> g_commandLineWaitMs{
    std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultCommandLineWait).count()};

// A limit set through SetPrinterAgentTimeLimits wins, zero included. The environment variable
// counts only as a whole positive number: "90" gives 90 seconds, while "90s", "0" and an empty
// text fall through to the default of 600 seconds.
std::chrono::milliseconds DriverWait() {
  const long long set = g_driverWaitMs.load();
  if (set >= 0) return std::chrono::milliseconds(set);
  if (const char* value = std::getenv(kPrinterAgentWaitSetting)) {
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    if (end != value && *end == 0 && seconds > 0) return std::chrono::seconds(seconds);
  }
  return kDefaultDriverWait;
}

void ShowFailure() {
  WriteLogLine("MessageBox: %s", kFailedMessage);
  win::MessageBox(kFailedMessage, kAppTitle, win::Buttons::kOk, win::Icon::kError);
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The converter's view of the application: progress to the receiver, the
// process-wide cancel flag, the application log and message boxes.
class AgentSpoolReceiver : public spl2pdf::SpoolReceiver {
 public:
  explicit AgentSpoolReceiver(Receiver* receiver) : receiver_(receiver) {}
  void OnSaveProgress(int page, int total) override {
    if (receiver_ != nullptr) receiver_->OnSaveProgress(page, total);
  }
  bool IsCancelled() override { return GetCancelFlag().load(); }
  void WriteAppLog(const char* line) override { WriteLogLine("%s", line); }
  void ShowMessage(const char* text) override {
    WriteLogLine("MessageBox: %s", text);
    win::MessageBox(text, kAppTitle, win::Buttons::kOk, win::Icon::kError);
  }

 private:
  Receiver* receiver_;
};

}  // namespace

void SharedLinksPath::Set(const std::string& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
}

std::string SharedLinksPath::Get() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void SetPrinterAgentTimeLimits(std::chrono::milliseconds driverWait, std::chrono::milliseconds commandLineWait) {
  g_driverWaitMs = driverWait.count();
  g_commandLineWaitMs = commandLineWait.count();
}

// Drops the first character whatever it is, then cuts before the next quote. In "/tmp/a.spl" -x,
// quotes included, the second quote is at index 11, so the 10 characters from index 1 are kept:
// /tmp/a.spl. Empty text is caught first because substr(1) would throw on it.
std::string SpoolPathFromCommandLine(const std::u16string& commandLine) {
  if (commandLine.empty()) return {};
  const std::size_t end = commandLine.find(u'"', 1);
  std::u16string path = commandLine.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
  // A driver that sent its terminator inside the text ends it there.
  path = path.substr(0, path.find(u'\0'));
  return win::Utf16ToUtf8(path);
}

NamedPipe::NamedPipe() = default;
NamedPipe::~NamedPipe() { Close(); }

bool NamedPipe::Create(const std::string& name) {
  server_ = win::PipeServer::Create(name);
  return server_ != nullptr;
}

bool NamedPipe::Connect(std::chrono::milliseconds limit) {
  if (!server_) return false;
  std::optional<win::PipeConnection> client = server_->Accept(limit);
  if (!client) return false;
  connection_ = std::make_unique<win::PipeConnection>(std::move(*client));
  server_->Close();
  return true;
}

std::optional<std::string> NamedPipe::ReadCommandLine(std::chrono::milliseconds limit, std::string* logText) {
  if (!connection_) return std::nullopt;
  const auto bytes = connection_->ReadMessage(spooler::kPrinterAgentCommandLineBytes, limit);
  if (!bytes) return std::nullopt;
  std::u16string text;
  // Joins the bytes in pairs, low byte first: 0x2F 0x00 becomes a slash. The bound i + 1 leaves
  // out a lone last byte instead of reading past the end.
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
    text += static_cast<char16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
  if (logText != nullptr) *logText = win::Utf16ToUtf8(text.substr(0, text.find(u'\0')));
  return SpoolPathFromCommandLine(text);
}

bool NamedPipe::WriteAnswer(std::uint32_t value) {
  if (!connection_) return false;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return connection_->WriteMessage(bytes, kAnswerWriteLimit);
}

void NamedPipe::Close() {
  connection_.reset();
  server_.reset();
}

void NamedPipe::Cancel() {
  if (server_) server_->Cancel();
}

bool NamedPipe::connected() const { return connection_ != nullptr; }

// The flag stops an agent that has not begun its wait, Cancel one that has. Cancel is called under
// the lock because Run clears pipe_ under the same lock before its local pipe goes away.
void PrinterAgent::Abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  if (pipe_ != nullptr) pipe_->Cancel();
}

bool PrinterAgent::WaitFor(std::chrono::milliseconds limit) { return !done_ || done_->event.WaitFor(limit); }

// A thread cannot join itself, so a call from the agent's own thread only abandons the wait. After
// the join the destructor finds nothing left to join.
void PrinterAgent::Stop() {
  Abandon();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

PrinterAgent::~PrinterAgent() {
  if (!thread_.joinable()) return;
  // The job holds the agent too: the last reference may go on the agent's
  // own thread, which is then at its end.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void PrinterAgentJob::Run() {
  // Whatever ends the job, the save flow learns of its end.
  auto finish = [this](bool showFailure) {
    if (showFailure) ShowFailure();
    if (receiver != nullptr) receiver->OnSaveFinished();
  };

  WriteLogLine("[spl2pdf] connecting pipe...");
  const std::string user = win::GetUserName();
  if (user.empty()) {
    WriteLogLine("[printer agent] Couldn't get user name");
    finish(true);
    return;
  }
  const std::string pipeName = spooler::kPrinterAgentPipePrefix + user;
  NamedPipe pipe;
  if (!pipe.Create(pipeName)) {
    const std::uint32_t code = win::GetLastError();
    WriteLogLine("[printer agent] the pipe \"%s\" cannot be created: %s", pipeName.c_str(),
                 win::SystemMessageText(code).value_or("Unknown Error").c_str());
    finish(true);
    return;
  }
  WriteLogLine("[printer agent] waiting for signal from printer driver at pipe \"%s\"", pipeName.c_str());
  bool abandoned = false;
  if (agent) {
    // Publishes the pipe and reads the flag in one locked step: an Abandon that came earlier is
    // seen here, and one that comes later finds the pipe to cancel.
    std::lock_guard lock(agent->mutex_);
    agent->pipe_ = &pipe;
    abandoned = agent->abandoned_;
  }
  const bool connected = !abandoned && pipe.Connect(DriverWait());
  if (agent) {
    std::lock_guard lock(agent->mutex_);
    agent->pipe_ = nullptr;
  }
  if (!connected) {
    WriteLogLine(win::GetLastError() == win::kErrorTimeout
                     ? "[printer agent] the printer driver did not connect in time"
                     : "[printer agent] the save gave up waiting for the printer driver");
    pipe.Close();
    finish(true);
    return;
  }
  if (receiver != nullptr) receiver->OnConversionStarted();

  WriteLogLine("[spl2pdf] read cmdline args");
  std::string args;
  // No value means that no message was read. A message without a path still gives a value, an
  // empty text, and goes on to the converter.
  const std::optional<std::string> spool =
      pipe.ReadCommandLine(std::chrono::milliseconds(g_commandLineWaitMs.load()), &args);
  WriteLogLine("[spl2pdf] args= %s", args.c_str());
  bool converted = false;
  if (!spool) {
    WriteLogLine("[printer agent] the printer driver sent no command line");
    ShowFailure();
  } else {
    WriteLogLine("[spl2pdf] spl= \"%s\" | output= \"%s\"", spool->c_str(), outputPdf.c_str());
    // The PDF is made beside the target and replaces it only when whole.
    const std::filesystem::path target(outputPdf);
    // A bare file name such as report.pdf has no parent, so "." stands in. Keeping the partial
    // file in the target's folder lets the rename replace the target without crossing file
    // systems.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string partial = MakeUniqueFileName(folder) + ".pdf";
    const std::string links = linksPath ? linksPath->Get() : std::string();
    AgentSpoolReceiver spoolReceiver(receiver);
    converted = spl2pdf::CreatePdfFromSpool(spool->c_str(), partial.c_str(), &settings,
                                            links.empty() ? nullptr : links.c_str(), &spoolReceiver);
    if (converted) {
      std::error_code error;
      std::filesystem::rename(partial, target, error);
      if (error) {
        WriteLogLine("[printer agent] the PDF cannot replace %s: %s", outputPdf.c_str(), error.message().c_str());
        converted = false;
        ShowFailure();
      }
    }
    if (!converted) RemoveFile(partial);
  }
  WriteLogLine("[spl2pdf] report success");
  pipe.WriteAnswer(kDriverAnswer);
  if (receiver != nullptr) receiver->OnSaveFinished();
  // Emptied so that a later job sharing this holder does not pick up the links of this one.
  if (linksPath) linksPath->Set({});
  pipe.Close();
}

unsigned PrinterAgentThreadProc(void* job) {
  std::unique_ptr<PrinterAgentJob> owned(static_cast<PrinterAgentJob*>(job));
  // Taken now because the agent may go with the job. The event is set last, so a WaitFor that
  // succeeds knows that the job and its references are gone.
  std::shared_ptr<AgentDone> done = owned->agent ? owned->agent->done_ : nullptr;
  owned->Run();
  owned.reset();
  if (done) done->event.Set();
  return 0;
}

std::shared_ptr<PrinterAgent> StartPrinterAgent(const PrinterAgentJob& job) {
  auto agent = std::make_shared<PrinterAgent>();
  agent->done_ = std::make_shared<AgentDone>();
  // The raw copy belongs to PrinterAgentThreadProc, which wraps it in a unique_ptr. It holds the
  // agent, so the agent lives while the job runs even if the caller drops its reference.
  auto* copy = new PrinterAgentJob(job);
  copy->agent = agent;
  agent->thread_ = std::thread([copy] { PrinterAgentThreadProc(copy); });
  return agent;
}
