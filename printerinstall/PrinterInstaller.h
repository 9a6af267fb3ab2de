// The virtual printer's installer: removes and then (re)installs the
// printer "Quarnel Component" in the spooler model (the driver files in
// the printer-driver directory, the driver "Quarnel Component Driver", the
// port "Quarnel Component Port" and the printer), then restarts the
// spooler; with the argument "uninstall" it only removes them. Every
// spooler call is logged with its error code and the system's text for it
// in "Quarnel Printer Installer.log" in the application-data folder; a
// failure ends in one message box.
//
// The spooler is restarted with the net command's model: "net stop
// spooler" and "net start spooler" run the program named by
// $QUARNEL_NET_PROGRAM, else "quarnel-net" beside the installer, with the
// command's words as arguments.
#pragma once

#include <cstdint>
#include <string>

namespace printerinstall {

inline constexpr const char* kInstallerName = "Quarnel Printer Installer";
inline constexpr const char* kInstallerLogName = "Quarnel Printer Installer.log";
inline constexpr const char* kNetProgramSetting = "QUARNEL_NET_PROGRAM";
inline constexpr const char* kDefaultNetProgram = "quarnel-net";
// The installer's own last error for a net command that ended badly.
inline constexpr std::uint32_t kErrorNetCommandFailed = 205328;
// How long a net command may take.
inline constexpr int kNetCommandTimeoutMs = 30000;

// The program: exit code 0 on success, 1 on failure. args are the
// arguments after the program name.
int RunInstaller(int argc, char** argv);

// The steps, for tests.
std::uint32_t LastError();
void LogApiStep(const char* step);
std::string GetLastErrorText(bool english);
void ShowInstallError();
bool RunNetCommand(const char* command);
bool RestartSpooler();
bool UninstallPrinter();
bool IsPortInstalled();
bool InstallPrinter();
std::string GetDriverDirectory();
bool CopyDriverFiles(const std::string& driverDirectory);
void GrantEveryoneAccess(const std::string& file);
void StartInstallerLog();

}  // namespace printerinstall
