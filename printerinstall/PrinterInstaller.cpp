/*
 * Removes and installs a virtual printer, its driver and its port through the spooler interface,
 * as one run of a setup program. RunInstaller opens the log, takes out what an earlier run left
 * and, unless told only to uninstall, copies the driver files, registers driver, port and printer,
 * and restarts the spooler. The steps share one error code: a call leaves its result in the last
 * error, LogApiStep directly after it moves that into g_lastError, and later branches and
 * ShowInstallError read it there. A helper that logs steps of its own therefore replaces the code
 * its caller was looking at.
 */
#include "printerinstall/PrinterInstaller.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/AppLog.h"
#include "app/FilePath.h"
#include "app/LogTimer.h"
#include "platform/spooler/Spooler.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"

#ifndef QUARNEL_PRODUCT_VERSION
#define QUARNEL_PRODUCT_VERSION "0.0.0.0"
#endif

// POSIX leaves this declaration to the program; the spawned command inherits this process's
// environment through it.
extern char** environ;

namespace printerinstall {
namespace {

using spooler::PrinterHandle;

constexpr const char* kPrinterKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Quarnel Component";
constexpr const char* kUninstallSwitch = "uninstall";
// The exit code a process reports while it still runs (STILL_ACTIVE).
constexpr int kStillActive = 259;

// Error code of the last logged step, or kErrorNetCommandFailed after a failed command. Closing
// handles leaves it alone, so a failure path can clean up and still report the step that failed.
std::uint32_t g_lastError = 0;

// A code without a system text is shown whole in hexadecimal, then its low 16 bits in decimal:
// 0x0001ABCD gives "Unknown error: 0001abcd (43981)".
std::string SystemErrorText(std::uint32_t code) {
  if (auto text = win::SystemMessageText(code)) return *text;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Unknown error: %08x (%d)", code, static_cast<int>(code & 0xFFFF));
  return buffer;
}

// Takes the handle by reference and nulls it, so a second call, or one for a printer that never
// opened, does nothing.
void ClosePrinterLogged(PrinterHandle*& printer) {
  if (printer == nullptr) return;
  WriteLogLine("ClosePrinter begin");
  spooler::ClosePrinter(printer);
  printer = nullptr;
  WriteLogLine("ClosePrinter end");
  WriteLogLine("Last Error: %s", SystemErrorText(win::GetLastError()).c_str());
}

// CopyFile with overwrite: the copy is written beside the target and then
// renamed over it, so that a program that has the old library loaded keeps
// its pages intact.
bool CopyFileOver(const std::string& source, const std::string& target) {
  const std::string temporary = target + ".copying";
  std::error_code error;
  std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing, error);
  // The temporary name lies in the target's folder, so the rename stays within one file system.
  if (!error) std::filesystem::rename(temporary, target, error);
  if (error) {
    // The code is saved first because the remove below reuses the same error object.
    const int code = error.value() != 0 ? error.value() : EIO;
    std::filesystem::remove(temporary, error);
    win::SetLastError(win::ErrorFromErrno(code));
    return false;
  }
  // Callers log the last error right after the copy, so success has to be stored too, or an older
  // code would be logged.
  win::SetLastError(win::kErrorSuccess);
  return true;
}

// A path that cannot be examined counts as missing; nothing is thrown.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string NetProgram() {
  // A setting that is present but empty counts as unset.
  const char* set = std::getenv(kNetProgramSetting);
  return set != nullptr && set[0] != 0 ? std::string(set) : std::string(kDefaultNetProgram);
}

}  // namespace

std::uint32_t LastError() { return g_lastError; }

std::string GetLastErrorText(bool /*english*/) {
  // The system has its texts in English only.
  return win::SystemMessageText(g_lastError).value_or("Unknown Error");
}

// Call this directly after the step it names: it picks up whatever the last error holds at that
// moment, and does so before writing to the log.
void LogApiStep(const char* step) {
  g_lastError = win::GetLastError();
  WriteLogLine("[%s] [error=%u] %s", step, g_lastError, GetLastErrorText(true).c_str());
}

void ShowInstallError() {
  std::string text = GetLastErrorText(false);
  if (g_lastError == win::kErrorPrinterDriverInUse) text = "Your PDF driver seems busy. Please reboot and start the setup again.";
  if (g_lastError == kErrorNetCommandFailed) text = "Restarting the spooler failed.";
  LogMessageBox("Could not reinstall Quarnel Component due to the following error:\n\n%s", text.c_str());
}

// Runs a command and waits up to kNetCommandTimeoutMs; only exit code 0 is success. The text is
// split at white space without any quoting, and its first word is replaced by NetProgram(): "net
// stop spooler" runs that program with the arguments "stop" and "spooler".
bool RunNetCommand(const char* command) {
  WriteLogLine("[CreateProcess] %s", command);
  std::vector<std::string> words;
  std::istringstream split(command);
  for (std::string word; split >> word;) words.push_back(word);
  if (words.empty()) {
    win::SetLastError(win::kErrorInvalidParameter);
    LogApiStep("CreateProcess");
    return false;
  }
  words[0] = NetProgram();
  const std::string program = win::FindProgram(words[0]);
  std::vector<char*> args;
  // The pointers refer to the strings in words, which must not change until the spawn is done.
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  // The command runs hidden: its output goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // An empty program path skips the spawn and ends in the same branch as a spawn that failed.
  const int spawned = program.empty() ? -1 : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    win::SetLastError(win::kErrorFileNotFound);
    LogApiStep("CreateProcess");
    return false;
  }
  WriteLogLine("[WaitForSingleObject] start");
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetCommandTimeoutMs);
  while (!ended) {
    // WNOHANG returns 0 at once while the command runs, which lets the loop check the deadline
    // about every 20 ms. An interrupted wait is simply tried again.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended = true;
    } else if (done < 0 && errno != EINTR) {
      break;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  WriteLogLine(ended ? "[WaitForSingleObject] success" : "[WaitForSingleObject] timeout reached");
  // A command not seen to end counts as 259, a normal exit gives its own code, and death by a
  // signal gives 1; all but a normal 0 fail below.
  const int exitCode = !ended ? kStillActive : WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  WriteLogLine("[CreateProcess] exit code= %d", exitCode);
  if (exitCode != 0) {
    // Set directly, not through LogApiStep, so that ShowInstallError can recognise this case.
    g_lastError = kErrorNetCommandFailed;
    return false;
  }
  return true;
}

// The start is not attempted when the stop failed.
bool RestartSpooler() { return RunNetCommand("net stop spooler") && RunNetCommand("net start spooler"); }

namespace {

bool CancelPrinterJobs(PrinterHandle* printer) {
  WriteLogLine("CancelAllPrinterJobsForPrinter");
  const auto info = spooler::GetPrinter(printer);
  if (!info) {
    LogApiStep("GetPrinter");
    return false;
  }
  WriteLogLine("cJobs= %d", static_cast<int>(info->jobs));
  const auto jobs = spooler::EnumJobs(printer, 0, info->jobs);
  // A list shorter than the count from GetPrinter is a failure as well.
  if (!jobs || jobs->size() < info->jobs) {
    LogApiStep("EnumJobs");
    return false;
  }
  // The index is signed because the loop ends below zero: three jobs are handled as 2, 1, 0.
  for (int i = static_cast<int>(jobs->size()) - 1; i >= 0; --i) {
    const spooler::JobInfo1& job = (*jobs)[static_cast<std::size_t>(i)];
    WriteLogLine("[SetJob] ii=%d, user= %s", i, job.userName.c_str());
    // Cancelling is tried only when deleting is refused; a job that resists both ends the whole
    // pass.
    if (!spooler::SetJob(printer, job.jobId, spooler::JOB_CONTROL_DELETE) &&
        !spooler::SetJob(printer, job.jobId, spooler::JOB_CONTROL_CANCEL)) {
      LogApiStep("SetJob");
      return false;
    }
  }
  return true;
}

}  // namespace

// Works from printer to driver to port. A printer or driver that does not exist is no failure, so
// this also succeeds where nothing was installed; a port that cannot be deleted does not change
// the result.
bool UninstallPrinter() {
  WriteLogLine("Uninstall");
  PrinterHandle* printer = spooler::OpenPrinter(spooler::kVirtualPrinterName, spooler::PRINTER_ALL_ACCESS);
  LogApiStep("OpenPrinter");
  if (g_lastError == win::kErrorRpcServerUnavailable) {
    // The command's result is ignored because the second OpenPrinter decides.
    RunNetCommand("net start spooler");
    printer = spooler::OpenPrinter(spooler::kVirtualPrinterName, spooler::PRINTER_ALL_ACCESS);
    LogApiStep("OpenPrinter");
  }
  // Only an unknown printer name may continue without a handle; a null handle with another code is
  // a failure.
  if (g_lastError != win::kErrorInvalidPrinterName) {
    if (printer == nullptr) return false;
    const bool deleted = spooler::DeletePrinter(printer);
    LogApiStep("DeletePrinter");
    if (!deleted || !CancelPrinterJobs(printer)) {
      ClosePrinterLogged(printer);
      return false;
    }
  }
  bool removed = spooler::DeletePrinterDriver(spooler::kVirtualDriverName, spooler::kEnvironment, true);
  LogApiStep("DeletePrinterDriverEx");
  // A driver in use gets one more attempt after a spooler restart. If the restart fails,
  // g_lastError becomes the net command's code and the check below returns false.
  if (!removed && g_lastError == win::kErrorPrinterDriverInUse && RestartSpooler()) {
    removed = spooler::DeletePrinterDriver(spooler::kVirtualDriverName, spooler::kEnvironment, true);
    LogApiStep("DeletePrinterDriverEx");
  }
  if (!removed && g_lastError != win::kErrorUnknownPrinterDriver) {
    ClosePrinterLogged(printer);
    return false;
  }
  // Asked only after the driver's error was examined, since IsPortInstalled overwrites
  // g_lastError.
  if (IsPortInstalled()) {
    spooler::DeletePort(spooler::kVirtualPortName);
    LogApiStep("DeletePort");
  }
  ClosePrinterLogged(printer);
  return true;
}

// A failed enumeration counts as not installed; InstallPrinter then tries AddPort, where an
// existing port is accepted.
bool IsPortInstalled() {
  const auto ports = spooler::EnumPorts();
  LogApiStep("EnumPorts");
  if (ports) {
    for (const std::string& port : *ports) {
      if (port == spooler::kVirtualPortName) {
        WriteLogLine("[IsPortInstalled] yes");
        return true;
      }
    }
  }
  WriteLogLine("[IsPortInstalled] no");
  return false;
}

std::string GetDriverDirectory() {
  const std::string folder = spooler::GetPrinterDriverDirectory();
  LogApiStep("GetPrinterDriverDirectory");
  return folder;
}

bool CopyDriverFiles(const std::string& driverDirectory) {
  const std::string installerFolder = win::GetModuleFolder();
  for (const char* name : {spooler::kRenderDriverFile, spooler::kDriverUiFile, spooler::kProfileKeyFile}) {
    const std::string source = installerFolder + "/" + name;
    const std::string target = driverDirectory + "/" + name;
    // Only noted in the log; the copy that follows fails and supplies the error.
    if (!FileExists(source)) WriteLogLine("%s DOESN'T EXIST", source.c_str());
    WriteLogLine("[CopyFile src=%s dst=%s]", source.c_str(), target.c_str());
    const bool copied = CopyFileOver(source, target);
    LogApiStep("CopyFile");
    if (!copied) return false;
  }
  const std::string dataFile = driverDirectory + "/" + spooler::kDriverDataFile;
  WriteLogLine("[_tfopen dst=%s]", dataFile.c_str());
  errno = 0;
  // Creates the data file empty, or empties an existing one.
  std::FILE* file = std::fopen(dataFile.c_str(), "w");
  win::SetLastError(file != nullptr ? win::kErrorSuccess : win::ErrorFromErrno(errno));
  if (file != nullptr) std::fclose(file);
  LogApiStep("_tfopen");
  return file != nullptr;
}

void GrantEveryoneAccess(const std::string& file) {
  // The port file is used by this user alone: only the owner may read and
  // write it.
  ::chmod(file.c_str(), 0600);
}

// Files come before the driver that is described by their folder, and the port before the printer.
// A failure undoes nothing; the next run starts with UninstallPrinter.
bool InstallPrinter() {
  WriteLogLine("Install");
  const std::string directory = GetDriverDirectory();
  if (!CopyDriverFiles(directory)) return false;

  const spooler::DriverInfo3 driver = spooler::VirtualDriverInfo(directory);
  const bool driverAdded = spooler::AddPrinterDriver(driver);
  LogApiStep("AddPrinterDriver");
  if (!driverAdded) return false;

  PrinterHandle* monitor = spooler::OpenPrinter(spooler::kLocalPortMonitor, spooler::SERVER_ACCESS_ADMINISTER);
  LogApiStep("OpenPrinter");
  if (monitor == nullptr) return false;
  if (!IsPortInstalled()) {
    std::u16string port = win::Utf8ToUtf16(spooler::kVirtualPortName);
    // The terminating zero is sent as part of the data, so a name of 4 characters goes out as 5
    // units.
    port.push_back(0);
    std::uint32_t status = 0;
    const bool called = spooler::XcvData(monitor, "AddPort", port, &status);
    // The monitor's answer is the error when the call itself went through.
    if (called && status != win::kErrorSuccess && status != win::kErrorAlreadyExists) win::SetLastError(status);
    LogApiStep("XcvData");
    if (!called || (status != win::kErrorSuccess && status != win::kErrorAlreadyExists)) {
      ClosePrinterLogged(monitor);
      return false;
    }
    const std::string portFile = spooler::SystemFolder() + "/" + spooler::kVirtualPortName;
    if (std::FILE* f = std::fopen(portFile.c_str(), "w")) std::fclose(f);
    GrantEveryoneAccess(portFile);
  }

  const spooler::PrinterInfo2 info = spooler::VirtualPrinterInfo();
  PrinterHandle* printer = spooler::AddPrinter(info);
  LogApiStep("AddPrinter");
  bool result = false;
  // A printer that already exists is accepted; its handle is then null, which ClosePrinterLogged
  // tolerates.
  if (printer != nullptr || g_lastError == win::kErrorPrinterAlreadyExists) {
    auto key = win::RegistryKey::Open(win::RegistryRoot::kLocalMachine, kPrinterKey);
    // The code is chosen here from the outcome, so any failure to open the key is logged as file
    // not found.
    win::SetLastError(key ? win::kErrorSuccess : win::kErrorFileNotFound);
    LogApiStep("RegOpenKeyEx");
    if (key) {
      const bool set = key->SetString("SpoolDirectory", win::GetModuleFolder());
      win::SetLastError(set ? win::kErrorSuccess : win::kErrorAccessDenied);
      LogApiStep("RegSetValueEx");
      if (set) {
        // Both handles are given back before the spooler they belong to is restarted.
        ClosePrinterLogged(printer);
        ClosePrinterLogged(monitor);
        return RestartSpooler();
      }
    }
  }
  ClosePrinterLogged(printer);
  ClosePrinterLogged(monitor);
  return result;
}

void StartInstallerLog() {
  const std::string folder = win::GetAppDataFolder() + "/Quarnel/";
  // The folder has to exist before the log is opened in it.
  win::CreateFolders(folder);
  OpenAppLog((folder + kInstallerLogName).c_str());
  SetLogTimePrefix(true);
  SetReportProgram(ConfiguredReportProgram());
  const std::string product = std::string(kInstallerName) + " " + QUARNEL_PRODUCT_VERSION;
  LogTimer timer("Application: %s", product.c_str());
  WriteLogLine("Product Version: %s", QUARNEL_PRODUCT_VERSION);
  LogOsInfo();
  LogProcessorInfo();
  LogDisplayInfo();
  LogMemoryInfo();
  SetReportTitle(product);
}

int RunInstaller(int argc, char** argv) {
  StartInstallerLog();
  g_lastError = 0;
  if (UninstallPrinter()) {
    // The switch is expected at index 0, so argv must come without the program name. Removal has
    // already run by now, which makes a run without the switch a reinstallation.
    if (argc > 0 && std::strcmp(argv[0], kUninstallSwitch) == 0) return 0;
    if (InstallPrinter()) return 0;
  }
  ShowInstallError();
  return 1;
}

}  // namespace printerinstall
