// A spooler model of its own for a test: a scratch folder holding the
// registry database and the spooler's folder, both also set in the
// environment for programs the test starts, and the virtual printer
// installed from the libraries the build made.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/spooler/Spooler.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"

namespace testsupport {

class ScratchSpooler {
 public:
  explicit ScratchSpooler(const std::string& name) {
    root_ = std::filesystem::temp_directory_path() / ("quarnel-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    registry_ = (root_ / "registry.db").string();
    ::setenv("QUARNEL_REGISTRY", registry_.c_str(), 1);
    ::setenv(spooler::kSpoolerFolderSetting, (root_ / "spooler").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    win::SetRegistryPath(registry_);
  }
  ~ScratchSpooler() {
    win::SetRegistryPath({});
    for (const char* name : {"QUARNEL_REGISTRY", spooler::kSpoolerFolderSetting, "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      ::unsetenv(name);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchSpooler(const ScratchSpooler&) = delete;
  ScratchSpooler& operator=(const ScratchSpooler&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string operator/(const std::string& name) const { return (root_ / name).string(); }

  // Copies the driver's files from the build into the driver directory and
  // adds the driver, the port and the printer (without the installer).
  bool InstallVirtualPrinter() const {
    const std::string directory = spooler::GetPrinterDriverDirectory();
    const std::filesystem::path bin = QUARNEL_BIN_DIR;
    std::error_code error;
    for (const char* file : {spooler::kRenderDriverFile, spooler::kDriverUiFile, spooler::kProfileKeyFile})
      std::filesystem::copy_file(bin / file, std::filesystem::path(directory) / file,
                                 std::filesystem::copy_options::overwrite_existing, error);
    std::filesystem::path data = std::filesystem::path(directory) / spooler::kDriverDataFile;
    { std::FILE* f = std::fopen(data.c_str(), "w"); if (f) std::fclose(f); }
    const spooler::DriverInfo3 driver = spooler::VirtualDriverInfo(directory);
    if (!spooler::AddPrinterDriver(driver)) return false;
    spooler::PrinterHandle* monitor = spooler::OpenPrinter(spooler::kLocalPortMonitor, spooler::SERVER_ACCESS_ADMINISTER);
    std::u16string port = win::Utf8ToUtf16(spooler::kVirtualPortName);
    port.push_back(0);
    std::uint32_t status = 0;
    const bool added = monitor && spooler::XcvData(monitor, "AddPort", port, &status);
    if (monitor) spooler::ClosePrinter(monitor);
    if (!added) return false;
    const spooler::PrinterInfo2 info = spooler::VirtualPrinterInfo();
    spooler::PrinterHandle* printer = spooler::AddPrinter(info);
    if (printer == nullptr) return false;
    spooler::ClosePrinter(printer);
    return true;
  }

 private:
  std::filesystem::path root_;
  std::string registry_;
};

}  // namespace testsupport
