// The print spooler model: the stand-in for the Windows print spooler and
// its administration calls. Printers, printer drivers, ports and print jobs
// are entries of the registry stand-in (the machine root, which is a
// per-user model), laid out as the spooler keeps them:
//
//   HKLM\Software\Microsoft\Windows NT\CurrentVersion\Print\Printers\<printer>
//     "Name", "Port", "Printer Driver", "Print Processor", "Datatype",
//     "Attributes", "Default DevMode", "SpoolDirectory" (optional),
//     and below it Jobs\<id>: "Document", "User", "Datatype", "Spool File",
//     "Status", "Submitted"
//   HKLM\Software\Microsoft\Windows NT\CurrentVersion\Ports: one value a port
//   HKLM\SYSTEM\CurrentControlSet\Control\Print\Environments\<environment>
//     \Drivers\Version-3\<driver>: "Driver", "Data File", "Configuration
//     File", "Help File", "Dependent Files", "Monitor", "Datatype", "Version"
//   HKLM\SYSTEM\CurrentControlSet\Services\Spooler: "State"
//
// The spooler's files live below its folder: $QUARNEL_SPOOLER_DIR, else
// "Quarnel/spooler" in the application-data folder. The printer-driver
// directory is "drivers/<environment>" there, job files go to "PRINTERS"
// (or the printer's "SpoolDirectory"), and file ports to "system".
//
// Like winspool, every call returns false or null on failure and sets the
// calling thread's last error (platform/win/LastError.h) to the Win32 code
// the spooler would give: kErrorRpcServerUnavailable while the spooler is
// stopped, kErrorInvalidPrinterName for a printer that does not exist, and
// so on; on success the last error is kErrorSuccess. Nothing throws.
//
// "Restarting the spooler" is Stop and Start (the net command's model,
// tools/quarnel-net): Stop finishes the deletion of printers that waited
// for their jobs and unloads the driver libraries this process loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/DriverInterface.h"

namespace spooler {

inline constexpr const char* kSpoolerFolderSetting = "QUARNEL_SPOOLER_DIR";
// The environment this spooler serves (the driver folder and key name).
inline constexpr const char* kEnvironment = "Linux x86-64";
// The name OpenPrinter takes for the local port monitor's XcvData.
inline constexpr const char* kLocalPortMonitor = ",XcvMonitor Local Port";
inline constexpr const char* kPrintProcessor = "WinPrint";
inline constexpr const char* kEmfDatatype = "NT EMF 1.006";
inline constexpr const char* kRawDatatype = "RAW";

// Access rights of OpenPrinter.
inline constexpr std::uint32_t SERVER_ACCESS_ADMINISTER = 0x1;
inline constexpr std::uint32_t PRINTER_ACCESS_USE = 0x8;
inline constexpr std::uint32_t PRINTER_ALL_ACCESS = 0xF000C;

// Printer attributes.
inline constexpr std::uint32_t PRINTER_ATTRIBUTE_QUEUED = 0x1;
inline constexpr std::uint32_t PRINTER_ATTRIBUTE_LOCAL = 0x40;

// SetJob commands.
inline constexpr std::uint32_t JOB_CONTROL_CANCEL = 3;
inline constexpr std::uint32_t JOB_CONTROL_DELETE = 5;

// Job states.
inline constexpr std::uint32_t JOB_STATUS_PRINTING = 0x10;
inline constexpr std::uint32_t JOB_STATUS_SPOOLING = 0x8;
inline constexpr std::uint32_t JOB_STATUS_ERROR = 0x2;

struct DriverInfo3 {
  std::uint32_t version = 3;
  std::string name;
  std::string environment;  // empty: this spooler's
  std::string driverPath;   // the render driver library
  std::string dataFile;
  std::string configFile;   // the user-interface library
  std::string helpFile;
  std::vector<std::string> dependentFiles;
  std::string monitorName;
  std::string defaultDataType;
};

struct PrinterInfo2 {
  std::string printerName;
  std::string portName;
  std::string driverName;
  std::string comment;
  std::string location;
  std::vector<std::uint8_t> devMode;  // empty: none
  std::string printProcessor;
  std::string datatype;
  std::uint32_t attributes = 0;
  std::uint32_t status = 0;
  std::uint32_t jobs = 0;  // cJobs
};

struct JobInfo1 {
  std::uint32_t jobId = 0;
  std::string printerName;
  std::string userName;
  std::string document;
  std::string datatype;
  std::uint32_t status = 0;
  std::uint32_t position = 0;
  std::string spoolFile;
};

// An open printer, or the port monitor's administration handle. Closed by
// ClosePrinter (or when the last owner lets go). A plain record, since the
// driver libraries receive it as an opaque handle.
struct PrinterHandle {
  std::uint32_t magic;
  std::uint32_t access;
  bool portMonitor;
  char name[256];
};

// The spooler's folders (created when missing).
std::string SpoolerFolder();
std::string SystemFolder();
std::string DefaultSpoolFolder();

// The service: running unless stopped. Start of a running spooler and Stop
// of a stopped one fail with kErrorServiceAlreadyRunning and
// kErrorServiceNotActive.
bool IsSpoolerRunning();
bool StartSpooler();
bool StopSpooler();

// Printers.
PrinterHandle* OpenPrinter(const std::string& name, std::uint32_t access);
bool ClosePrinter(PrinterHandle* printer);
PrinterHandle* AddPrinter(const PrinterInfo2& info);
// Deletes the printer at once, or, while it has jobs, when the last job is
// gone (the handle stays usable for that).
bool DeletePrinter(PrinterHandle* printer);
std::optional<PrinterInfo2> GetPrinter(PrinterHandle* printer);
// Replaces the printer's DEVMODE (SetPrinter with a DEVMODE); the handle
// needs PRINTER_ALL_ACCESS.
bool SetPrinterDevMode(PrinterHandle* printer, const std::vector<std::uint8_t>& devMode);
// The names of the printers, in name order.
std::vector<std::string> EnumPrinters();

// Jobs of a printer, from position first, at most count.
std::optional<std::vector<JobInfo1>> EnumJobs(PrinterHandle* printer, std::uint32_t first, std::uint32_t count);
bool SetJob(PrinterHandle* printer, std::uint32_t jobId, std::uint32_t command);

// Drivers.
bool AddPrinterDriver(const DriverInfo3& info);
std::optional<DriverInfo3> GetPrinterDriver(const std::string& name);
// deleteFiles: remove the driver's files in the driver directory that no
// other driver uses.
bool DeletePrinterDriver(const std::string& name, const std::string& environment, bool deleteFiles);
// The printer-driver directory (created when missing; the path is given
// even when it cannot be created, and the copy into it fails then).
std::string GetPrinterDriverDirectory();

// Ports.
std::optional<std::vector<std::string>> EnumPorts();
bool DeletePort(const std::string& name);
// The port monitor's administration call: "AddPort" with a port name
// (UTF-16 with its terminator) adds that port. status receives the
// monitor's answer: 0, or kErrorAlreadyExists for a port that exists.
bool XcvData(PrinterHandle* monitor, const std::string& command, const std::u16string& input,
             std::uint32_t* status);

// A printer's driver user-interface library, loaded by its registered path
// as the spooler and the printing dialogs load it. Entry points the library
// lacks are null.
class DriverUi {
 public:
  ~DriverUi();
  DriverUi(const DriverUi&) = delete;
  DriverUi& operator=(const DriverUi&) = delete;

  const std::string& path() const { return path_; }
  void* module() const { return module_; }

  PFN_DrvDocumentPropertySheets DrvDocumentPropertySheets = nullptr;
  PFN_DrvDevicePropertySheets DrvDevicePropertySheets = nullptr;
  PFN_DrvDeviceCapabilities DrvDeviceCapabilities = nullptr;
  PFN_DrvConvertDevMode DrvConvertDevMode = nullptr;
  PFN_DrvDocumentEvent DrvDocumentEvent = nullptr;
  PFN_DevQueryPrintEx DevQueryPrintEx = nullptr;
  PFN_DrvPrinterEvent DrvPrinterEvent = nullptr;

  // Loads a library by path; null (last error set, reason in error) when
  // it cannot be loaded.
  static std::shared_ptr<DriverUi> Load(const std::string& path, std::string* error = nullptr);

 private:
  DriverUi() = default;
  std::string path_;
  void* module_ = nullptr;
};

// The user-interface library of a printer's driver; null when the printer,
// its driver or the library is missing (last error set).
std::shared_ptr<DriverUi> LoadPrinterDriverUi(const std::string& printerName);

// DocumentProperties: the printer's DEVMODE for a document, as its driver
// makes it (its defaults merged with the printer's, then with in when
// given). Empty when the driver cannot be asked.
std::vector<std::uint8_t> DocumentProperties(const std::string& printerName, const DEVMODEW* in = nullptr);

// DeviceCapabilities through the printer's driver; -1 (0xFFFFFFFF) when it
// cannot be asked.
std::uint32_t DeviceCapabilities(const std::string& printerName, std::uint16_t capability, void* output);

// Jobs as the print routing makes them: a job is created with its spool
// file path, the caller writes the file, and the job is printed by the
// printer's render driver (its "Driver" library, entry DrvPrintJob) on the
// spooler's own thread. The job and its file are deleted when the driver
// is done, whatever it answered.
struct NewJob {
  std::uint32_t jobId = 0;
  std::string spoolFile;
};
std::optional<NewJob> CreateJob(const std::string& printerName, const std::string& document,
                                const std::string& userName);
// Queues a created job for printing; false when it no longer exists.
bool ScheduleJob(const std::string& printerName, std::uint32_t jobId);
// Deletes a created job that will not be printed (and its file).
void AbandonJob(const std::string& printerName, std::uint32_t jobId);
// Waits until no job queued by this process is being printed, at most the
// limit; true when the queue is empty.
bool WaitForJobs(int timeoutMs);

}  // namespace spooler
