// What the virtual printer's own code reads from outside. The first byte
// chooses what the rest is:
// 0: a DEVMODE an application hands the driver (its public part and
//    private bytes as far as the bytes go), merged into the driver's own,
//    its paper looked up, and converted;
// 1: the PDF profile's registry values, each a type (4 bytes), a length
//    (1 byte) and that many bytes, stored over the profile's values in
//    order and read back, the passwords deciphered with the profile's key;
// 2: the command line the render driver sends, read off the printer
//    agent's pipe as the agent reads it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/PrinterAgent.h"
#include "fuzz/FuzzSupport.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/NamedPipe.h"
#include "platform/win/Registry.h"
#include "printerui/DevMode.h"
#include "printerui/DriverEntries.h"
#include "printerui/PdfProfile.h"

namespace {

void UseDevMode(const uint8_t* data, size_t size) {
  // The caller's block holds dmSize + dmDriverExtra bytes, as the driver
  // interface promises; the fuzzed bytes fill what they reach.
  std::vector<uint8_t> block(std::max(size, printerui::kDevModeBufferSize), 0);
  std::memcpy(block.data(), data, size);
  printerui::DEVMODEW in;
  std::memcpy(&in, block.data(), sizeof in);
  in.dmSize = static_cast<std::uint16_t>(std::min<size_t>(in.dmSize, size));
  printerui::DEVMODEW target;
  printerui::SetDefaultDevMode(&target);
  printerui::MergeDevMode(&target, &in);
  (void)printerui::FindPaperIndex(&in);
  (void)printerui::FindPaperIndex(&target);
  std::vector<uint8_t> out(printerui::kDevModeBufferSize);
  std::int32_t needed = static_cast<std::int32_t>(out.size());
  (void)printerui::ConvertDevMode(&in, reinterpret_cast<printerui::DEVMODEW*>(out.data()), &needed,
                                  spooler::CDM_DRIVER_DEFAULT);
}

void UseProfile(const uint8_t* data, size_t size) {
  printerui::PdfProfile profile;
  if (!printerui::ReadWritePdfProfile(&profile, true)) return;
  auto key = win::RegistryKey::Open(win::RegistryRoot::kCurrentUser, printerui::kPdfProfileKey);
  if (!key) return;
  size_t at = 0;
  for (const win::RegistryValue& value : key->Values()) {
    if (at + 5 > size) break;
    const std::uint32_t type = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t{data[at + 3]} << 24;
    const size_t length = std::min<size_t>(data[at + 4], size - at - 5);
    at += 5;
    key->Set(value.name, static_cast<win::RegistryType>(type), std::vector<std::uint8_t>(data + at, data + at + length));
    at += length;
  }
  printerui::PdfProfile read;
  (void)printerui::ReadWritePdfProfile(&read, false);
  key->DeleteTree();
}

void UseCommandLine(const uint8_t* data, size_t size) {
  static const std::string name = "Quarnel fuzz agent " + std::to_string(::getpid());
  constexpr std::chrono::seconds kLimit{5};
  NamedPipe pipe;
  if (!pipe.Create(name)) return;
  std::optional<win::PipeConnection> driver = win::ConnectPipe(name, kLimit);
  if (!driver || !pipe.Connect(kLimit)) return;
  // A message longer than the agent reads is cut, as the pipe cuts it.
  const size_t sent = std::min<size_t>(size, 2 * spooler::kPrinterAgentCommandLineBytes);
  if (!driver->WriteMessage(std::span<const uint8_t>(data, sent), kLimit)) return;
  std::string logText;
  (void)pipe.ReadCommandLine(kLimit, &logText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    const auto& scratch = fuzzsupport::Scratch();
    win::SetRegistryLog([](const std::string&) {});
    win::SetRegistryPath(scratch.PathOf("profile.db"));
    const std::string keyFile = scratch.Write("profile.key", "00112233445566778899aabbccddeeff\n");
    ::setenv(printerui::kProfileKeyFileSetting, keyFile.c_str(), 1);
    return true;
  }();
  (void)started;
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0:
      UseDevMode(data + 1, size - 1);
      break;
    case 1:
      UseProfile(data + 1, size - 1);
      break;
    default:
      UseCommandLine(data + 1, size - 1);
      break;
  }
  return 0;
}
