// Private to platform/spooler: the registry layout and the helpers that the
// spooler's calls and its job queue share.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/DriverInterface.h"
#include "platform/win/LastError.h"
#include "platform/win/Registry.h"

namespace spooler::internal {

inline constexpr const char* kPrintersKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
inline constexpr const char* kPrintKey = "SYSTEM\\CurrentControlSet\\Control\\Print";

bool Fail(std::uint32_t code);
template <typename T>
T FailWith(std::uint32_t code, T value) {
  win::SetLastError(code);
  return value;
}
bool Succeed();
// False (last error kErrorRpcServerUnavailable) while the spooler is stopped.
bool CheckRunning();

// A printer's key; one waiting for deletion counts as gone unless allowed.
std::optional<win::RegistryKey> PrinterKey(const std::string& name, bool allowPending);
std::optional<win::RegistryKey> DriverKey(const std::string& name);
// The printer's job ids in ascending order.
std::vector<std::uint32_t> JobIds(const win::RegistryKey& printer);
// Removes a job's entry and its spool file.
void DeleteJobEntry(const win::RegistryKey& printer, std::uint32_t jobId);
// Drops a printer that waits for deletion once its last job is gone.
void FinishPendingDeletion(const std::string& name);
void RemoveFile(const std::string& path);
std::u16string Wide(const std::string& text);

// Render driver libraries loaded by this process, by path.
struct RenderLibrary {
  void* module = nullptr;
  PFN_DrvPrintJob print = nullptr;
};
std::mutex& LibraryMutex();
std::map<std::string, RenderLibrary>& RenderLibraries();

}  // namespace spooler::internal
