// The virtual printer's render driver, a model of the component the
// spooler runs for every job of the printer: it hands the job's EMF spool
// file to the printer agent of the user who printed, as a command line
// holding the file's path in double quotes (UTF-16LE, with its terminator),
// and waits for the agent's answer, a 32-bit 1 once the file was converted.
// The spooler deletes the file when the driver returns.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/spooler/DriverInterface.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/NamedPipe.h"
#include "platform/win/Unicode.h"

namespace {

// The agent is started before the document is printed; the driver waits a
// little for it all the same.
constexpr std::chrono::seconds kConnectLimit{30};
// Converting a long document takes a while; a driver never waits forever.
constexpr std::chrono::minutes kAnswerLimit{30};
constexpr std::chrono::seconds kSendLimit{10};

std::u16string Text(const char16_t* s) { return s != nullptr ? std::u16string(s) : std::u16string(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int DrvPrintJob(const spooler::PRINT_JOB_INFO* job) {
  if (job == nullptr || job->cbSize < sizeof(spooler::PRINT_JOB_INFO) || job->pSpoolFile == nullptr) return 0;
  const std::string pipe = spooler::kPrinterAgentPipePrefix + win::Utf16ToUtf8(Text(job->pUserName));
  std::optional<win::PipeConnection> connection = win::ConnectPipe(pipe, kConnectLimit);
  if (!connection) return 0;

  std::u16string commandLine = u"\"" + Text(job->pSpoolFile) + u"\"";
  commandLine.push_back(0);
  std::vector<std::uint8_t> bytes;
  for (char16_t c : commandLine) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (bytes.size() > static_cast<std::size_t>(spooler::kPrinterAgentCommandLineBytes)) return 0;
  if (!connection->WriteMessage(bytes, kSendLimit)) return 0;
  const auto answer = connection->ReadMessage(4, kAnswerLimit);
  if (!answer || answer->size() != 4) return 0;
  const std::uint32_t value = (*answer)[0] | (*answer)[1] << 8 | (*answer)[2] << 16 | std::uint32_t((*answer)[3]) << 24;
  return value == 1 ? 1 : 0;
}
