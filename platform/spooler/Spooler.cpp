/*
 * Implements the print spooler's model on top of the registry: printers, jobs, drivers and ports
 * are keys and values under the local machine root, and so is the service's running state. A
 * typical call checks that state first, then the handle and its access, then reads or changes the
 * registry and sets the last error. Driver libraries are loaded once per path and shared through a
 * process-wide cache, and a second table counts the open handles of each printer. A deleted
 * printer is first marked "Pending Deletion"; its key goes when its jobs and handles are gone, or
 * when the spooler stops.
 */
#include "platform/spooler/Spooler.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/spooler/SpoolerInternal.h"
#include "platform/spooler/SpoolerLog.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"
#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"

namespace spooler {
namespace internal {

using win::RegistryKey;
using win::RegistryRoot;

namespace {

constexpr const char* kPortsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\Spooler";
// NewHandle writes this value and ClosePrinter clears it, and ValidHandle accepts a handle only
// while it is there.
constexpr std::uint32_t kHandleMagic = 0x51505254;  // "QPRT"
// Service states as the service control manager numbers them.
constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceRunning = 4;

}  // namespace

bool Fail(std::uint32_t code) {
  win::SetLastError(code);
  return false;
}

bool Succeed() {
  win::SetLastError(win::kErrorSuccess);
  return true;
}

std::string DriversKeyPath(const std::string& environment) {
  return std::string(kPrintKey) + "\\Environments\\" + environment + "\\Drivers\\Version-3";
}

// Only an absolute path is taken from the environment: /var/print is used, while print or an empty
// value falls back to the application data folder.
std::string FolderFromSetting() {
  const char* set = std::getenv(kSpoolerFolderSetting);
  if (set != nullptr && set[0] == '/') return set;
  return win::GetAppDataFolder() + "/Quarnel/spooler";
}

std::string Folder(const std::string& below) {
  const std::string folder = FolderFromSetting() + (below.empty() ? "" : "/" + below);
  win::CreateFolders(folder);
  return folder;
}

// A missing service key or State value counts as running, so a fresh registry needs no setup. Only
// the stopped value, 1, gives false; other numbers count as running too.
bool Running() {
  const auto key = RegistryKey::Open(RegistryRoot::kLocalMachine, kServiceKey);
  if (!key) return true;
  return key->GetDword("State").value_or(kServiceRunning) != kServiceStopped;
}

bool CheckRunning() {
  if (Running()) return true;
  return Fail(win::kErrorRpcServerUnavailable);
}

bool ValidHandle(const PrinterHandle* h) { return h != nullptr && h->magic == kHandleMagic; }

// Open handles of this process by printer (lower case): a printer waiting
// for deletion goes once none is open and it has no jobs.
std::mutex& HandleMutex() {
  // Built on first use. It is not recursive: OpenHandleCount locks it, so code that holds it must
  // not call that or FinishPendingDeletion.
  static std::mutex mutex;
  return mutex;
}
// Guarded by HandleMutex and keyed by Lower(name), so "Office" and "OFFICE" share one count. An
// entry is erased when it falls to zero.
std::map<std::string, int>& OpenHandles() {
  static std::map<std::string, int> counts;
  return counts;
}
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
int OpenHandleCount(const std::string& name) {
  std::lock_guard lock(HandleMutex());
  auto it = OpenHandles().find(Lower(name));
  return it == OpenHandles().end() ? 0 : it->second;
}

// Port monitor handles are not counted, since no printer's deletion waits for them; ClosePrinter
// makes the same distinction, and the two must agree. The caller owns the result and gives it back
// with ClosePrinter.
PrinterHandle* NewHandle(const std::string& name, std::uint32_t access, bool monitor) {
  if (!monitor) {
    std::lock_guard lock(HandleMutex());
    ++OpenHandles()[Lower(name)];
  }
  auto* h = new PrinterHandle{};
  h->magic = kHandleMagic;
  h->access = access;
  h->portMonitor = monitor;
  std::snprintf(h->name, sizeof h->name, "%s", name.c_str());
  return h;
}

// Gives the ids of the printer's jobs in ascending order, which EnumJobs turns into queue
// positions. Without a Jobs key the list is empty.
std::vector<std::uint32_t> JobIds(const RegistryKey& printer) {
  std::vector<std::uint32_t> ids;
  if (auto jobs = printer.OpenSubKey("Jobs")) {
    for (const std::string& name : jobs->SubKeyNames()) {
      char* end = nullptr;
      const unsigned long id = std::strtoul(name.c_str(), &end, 10);
      // The whole name must read as a number from 1 to 4294967295: "12" passes, while "12a", "0"
      // and "x" are skipped.
      if (end != name.c_str() && *end == 0 && id > 0 && id <= 0xFFFFFFFFul) ids.push_back(static_cast<std::uint32_t>(id));
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

void RemoveFile(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::u16string Wide(const std::string& text) { return win::Utf8ToUtf16(text); }

// Whether a printer still holds its driver and port: one waiting for
// deletion holds them only while it has jobs.
bool Holds(const RegistryKey& printer) {
  return printer.GetDword("Pending Deletion").value_or(0) == 0 || !JobIds(printer).empty();
}

// Drops the printer's key when it waits for deletion and has no jobs left.
void FinishPendingDeletion(const std::string& name) {
  // The lookup must let pending printers through, as only those are removed here. For others the
  // call does nothing, so callers need not check first.
  auto key = PrinterKey(name, true);
  if (!key || key->GetDword("Pending Deletion").value_or(0) == 0 || !JobIds(*key).empty()) return;
  // Open handles put the removal off; ClosePrinter calls this again after it has lowered the
  // count.
  if (OpenHandleCount(name) > 0) return;
  if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) printers->DeleteTree(name);
}

void DeleteJobEntry(const RegistryKey& printer, std::uint32_t jobId) {
  auto jobs = printer.OpenSubKey("Jobs");
  if (!jobs) return;
  const std::string id = std::to_string(jobId);
  // The spool file goes first, because its path is read from the entry that the next line deletes.
  if (auto job = jobs->OpenSubKey(id)) RemoveFile(job->GetString("Spool File").value_or(""));
  jobs->DeleteTree(id);
}

// Libraries loaded by this process, by path; dropped when the spooler stops.
std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}
// Guarded by LibraryMutex. The cache holds one reference to each library; the library is unloaded
// when the last holder of its pointer lets go, which may be after it left this map.
std::map<std::string, std::shared_ptr<DriverUi>>& UiLibraries() {
  static std::map<std::string, std::shared_ptr<DriverUi>> libraries;
  return libraries;
}
std::map<std::string, RenderLibrary>& RenderLibraries() {
  static std::map<std::string, RenderLibrary> libraries;
  return libraries;
}

// Tells the driver's library about an event when it has a DrvPrinterEvent entry, and does nothing
// otherwise. Loading the library changes the last error, so callers set theirs afterwards.
void NotifyPrinterEvent(const std::string& printer, int event) {
  if (auto ui = LoadPrinterDriverUi(printer); ui && ui->DrvPrinterEvent) {
    const std::u16string name = Wide(printer);
    ui->DrvPrinterEvent(name.c_str(), event, 0, 0);
  }
}

// Lists the fixed files first and the dependent ones after them; GetPrinterDriver counts on this
// order to split them again. Empty values are left out.
std::vector<std::string> DriverFiles(const RegistryKey& driver) {
  std::vector<std::string> files;
  for (const char* value : {"Driver", "Data File", "Configuration File", "Help File"}) {
    std::string path = driver.GetString(value).value_or("");
    if (!path.empty()) files.push_back(path);
  }
  if (auto dependent = driver.Query("Dependent Files"); dependent && dependent->type == win::RegistryType::kMultiString) {
    // REG_MULTI_SZ: zero-separated UTF-16 strings ending with an empty one.
    std::u16string all;
    for (std::size_t i = 0; i + 1 < dependent->data.size(); i += 2)
      all += static_cast<char16_t>(dependent->data[i] | dependent->data[i + 1] << 8);
    std::size_t start = 0;
    while (start < all.size()) {
      const std::size_t end = all.find(u'\0', start);
      const std::u16string one = all.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
      // The first empty string ends the list, as the format has it; data without that end stops at
      // its last character instead.
      if (one.empty()) break;
      files.push_back(win::Utf16ToUtf8(one));
      if (end == std::u16string::npos) break;
      start = end + 1;
    }
  }
  return files;
}

// The reverse of the reading in DriverFiles: each item gets a zero character after it, and one
// more closes the list. The single item "ab" becomes 61 00 62 00 00 00 00 00, and an empty list is
// just two zero bytes.
std::vector<std::uint8_t> MultiString(const std::vector<std::string>& items) {
  std::vector<std::uint8_t> bytes;
  auto put = [&](char16_t c) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  };
  for (const std::string& item : items) {
    for (char16_t c : Wide(item)) put(c);
    put(0);
  }
  put(0);
  return bytes;
}


std::optional<RegistryKey> PrinterKey(const std::string& name, bool allowPending) {
  // A backslash separates registry keys, so a name with one could reach a different key than a
  // printer's own.
  if (name.empty() || name.find('\\') != std::string::npos) return std::nullopt;
  auto key = RegistryKey::Open(RegistryRoot::kLocalMachine, std::string(kPrintersKey) + "\\" + name);
  if (!key) return std::nullopt;
  // With allowPending false a printer waiting for deletion looks as if it did not exist, which
  // keeps it from being opened anew or listed.
  if (!allowPending && key->GetDword("Pending Deletion").value_or(0) != 0) return std::nullopt;
  return key;
}

std::optional<RegistryKey> DriverKey(const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos) return std::nullopt;
  return RegistryKey::Open(RegistryRoot::kLocalMachine, DriversKeyPath(kEnvironment) + "\\" + name);
}

}  // namespace internal

using namespace internal;

std::string SpoolerFolder() { return Folder(""); }
std::string SystemFolder() { return Folder("system"); }
std::string DefaultSpoolFolder() { return Folder("PRINTERS"); }

bool IsSpoolerRunning() { return Running(); }

bool StartSpooler() {
  if (Running()) return Fail(win::kErrorServiceAlreadyRunning);
  auto key = RegistryKey::Create(RegistryRoot::kLocalMachine, kServiceKey);
  if (!key || !key->SetDword("State", kServiceRunning)) return Fail(win::kErrorAccessDenied);
  SpoolerLog("[spooler] started");
  return Succeed();
}

bool StopSpooler() {
  if (!Running()) return Fail(win::kErrorServiceNotActive);
  auto key = RegistryKey::Create(RegistryRoot::kLocalMachine, kServiceKey);
  if (!key || !key->SetDword("State", kServiceStopped)) return Fail(win::kErrorAccessDenied);
  // A stop ends what waited for it: printers pending deletion go with their
  // jobs, and the libraries this process loaded are let go.
  if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) {
    for (const std::string& name : printers->SubKeyNames()) {
      auto printer = printers->OpenSubKey(name);
      if (!printer || printer->GetDword("Pending Deletion").value_or(0) == 0) continue;
      // Jobs are deleted one by one first, because DeleteJobEntry also removes the spool files,
      // which deleting the key alone would leave behind.
      for (std::uint32_t id : JobIds(*printer)) DeleteJobEntry(*printer, id);
      // Open handles are not asked about here; closing one later still works, as
      // FinishPendingDeletion does nothing without a key.
      printers->DeleteTree(name);
    }
  }
  {
    std::lock_guard lock(LibraryMutex());
    // Only the cache's references go. A caller still holding a pointer, such as an open property
    // sheet, keeps its library loaded.
    UiLibraries().clear();
  }
  SpoolerLog("[spooler] stopped");
  return Succeed();
}

// Returns a handle the caller must close with ClosePrinter, or null with the last error set. The
// name of the local port monitor is checked before the printers and gives a handle for XcvData
// instead. A printer waiting for deletion cannot be opened.
PrinterHandle* OpenPrinter(const std::string& name, std::uint32_t access) {
  if (!CheckRunning()) return nullptr;
  if (name == kLocalPortMonitor) {
    win::SetLastError(win::kErrorSuccess);
    return NewHandle(name, access, true);
  }
  if (!PrinterKey(name, false)) return FailWith<PrinterHandle*>(win::kErrorInvalidPrinterName, nullptr);
  win::SetLastError(win::kErrorSuccess);
  return NewHandle(name, access, false);
}

// Works with a stopped spooler too, so handles can still be given back then. The name and kind are
// copied out before the delete, as they are needed afterwards.
bool ClosePrinter(PrinterHandle* printer) {
  if (!ValidHandle(printer)) return Fail(win::kErrorInvalidHandle);
  printer->magic = 0;
  const std::string name = printer->name;
  const bool monitor = printer->portMonitor;
  delete printer;
  if (!monitor) {
    {
      // The lock ends with this block, since FinishPendingDeletion can take it again through
      // OpenHandleCount and would deadlock.
      std::lock_guard lock(HandleMutex());
      auto it = OpenHandles().find(Lower(name));
      // The count has to fall before FinishPendingDeletion looks at it: closing the last handle
      // takes it from 1 to 0 and lets a pending printer go.
      if (it != OpenHandles().end() && --it->second <= 0) OpenHandles().erase(it);
    }
    FinishPendingDeletion(name);
  }
  return Succeed();
}

// Checks the name, driver, port, print processor and datatype before it creates the key, then
// finds a DEVMODE, tells the driver and returns a handle with full access, which the caller must
// close.
PrinterHandle* AddPrinter(const PrinterInfo2& info) {
  if (!CheckRunning()) return nullptr;
  const std::string& name = info.printerName;
  if (name.empty() || name.find('\\') != std::string::npos || name.find(',') != std::string::npos)
    return FailWith<PrinterHandle*>(win::kErrorInvalidPrinterName, nullptr);
  if (auto old = PrinterKey(name, true)) {
    // One that only waits for its handles to close gives way.
    if (old->GetDword("Pending Deletion").value_or(0) == 0 || !JobIds(*old).empty())
      return FailWith<PrinterHandle*>(win::kErrorPrinterAlreadyExists, nullptr);
    if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) printers->DeleteTree(name);
  }
  if (!DriverKey(info.driverName)) return FailWith<PrinterHandle*>(win::kErrorUnknownPrinterDriver, nullptr);
  const auto ports = EnumPorts();
  if (!ports || std::find(ports->begin(), ports->end(), info.portName) == ports->end())
    return FailWith<PrinterHandle*>(win::kErrorUnknownPort, nullptr);
  if (strcasecmp(info.printProcessor.c_str(), kPrintProcessor) != 0)
    return FailWith<PrinterHandle*>(win::kErrorUnknownPrintProcessor, nullptr);
  if (!info.datatype.empty() && info.datatype != kEmfDatatype && info.datatype != kRawDatatype)
    return FailWith<PrinterHandle*>(win::kErrorInvalidDatatype, nullptr);

  auto key = RegistryKey::Create(RegistryRoot::kLocalMachine, std::string(kPrintersKey) + "\\" + name);
  if (!key) return FailWith<PrinterHandle*>(win::kErrorAccessDenied, nullptr);
  // The chain stops at the first value that cannot be written, and the half-made key is then
  // deleted again.
  bool ok = key->SetString("Name", name) && key->SetString("Port", info.portName) &&
            key->SetString("Printer Driver", info.driverName) &&
            key->SetString("Print Processor", info.printProcessor) &&
            key->SetString("Datatype", info.datatype.empty() ? kEmfDatatype : info.datatype) &&
            key->SetDword("Attributes", info.attributes) && key->SetString("Description", info.comment) &&
            key->SetString("Location", info.location);
  if (!ok) {
    if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) printers->DeleteTree(name);
    return FailWith<PrinterHandle*>(win::kErrorAccessDenied, nullptr);
  }
  // The printer's DEVMODE: the one given, else its driver's defaults.
  std::vector<std::uint8_t> devMode = info.devMode;
  if (devMode.empty()) {
    // Must follow the writes above, because the library is found through the driver named in the
    // printer's key.
    if (auto ui = LoadPrinterDriverUi(name); ui && ui->DrvConvertDevMode) {
      std::vector<std::uint8_t> buffer(kDevModePublicSize + 64);
      std::int32_t size = static_cast<std::int32_t>(buffer.size());
      const std::u16string wide = Wide(name);
      if (ui->DrvConvertDevMode(wide.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(buffer.data()), &size,
                                CDM_DRIVER_DEFAULT)) {
        const auto* dm = reinterpret_cast<const DEVMODEW*>(buffer.data());
        // Cuts the buffer to what the driver says it filled: dmSize 220 and dmDriverExtra 16 give
        // 236 bytes. The minimum keeps a larger claim from growing the buffer with bytes the
        // driver never wrote.
        buffer.resize(std::min<std::size_t>(buffer.size(), std::size_t{dm->dmSize} + dm->dmDriverExtra));
        devMode = std::move(buffer);
      }
    }
  }
  if (!devMode.empty()) key->SetBinary("Default DevMode", devMode);
  NotifyPrinterEvent(name, PRINTER_EVENT_INITIALIZE);
  SpoolerLog("[spooler] printer \"" + name + "\" added");
  win::SetLastError(win::kErrorSuccess);
  return NewHandle(name, PRINTER_ALL_ACCESS, false);
}

// Needs a handle with full access. That handle is itself counted as open, so the printer's key
// stays, marked as pending, until ClosePrinter has closed the last one and no jobs remain.
bool DeletePrinter(PrinterHandle* printer) {
  if (!CheckRunning()) return false;
  if (!ValidHandle(printer) || printer->portMonitor) return Fail(win::kErrorInvalidHandle);
  if ((printer->access & PRINTER_ALL_ACCESS) != PRINTER_ALL_ACCESS) return Fail(win::kErrorAccessDenied);
  auto key = PrinterKey(printer->name, false);
  if (!key) return Fail(win::kErrorInvalidPrinterName);
  // Sent while the key still exists, since the driver is found through it.
  NotifyPrinterEvent(printer->name, PRINTER_EVENT_DELETE);
  // The printer goes when its jobs are done and its handles closed.
  if (!key->SetDword("Pending Deletion", 1)) return Fail(win::kErrorAccessDenied);
  FinishPendingDeletion(printer->name);
  SpoolerLog(std::string("[spooler] printer \"") + printer->name + "\" deleted");
  return Succeed();
}

// Pending printers are allowed, so a handle opened earlier can still read the values and the
// pending status. A missing value gives an empty string or 0 rather than a failure.
std::optional<PrinterInfo2> GetPrinter(PrinterHandle* printer) {
  if (!CheckRunning()) return std::nullopt;
  if (!ValidHandle(printer) || printer->portMonitor) return FailWith(win::kErrorInvalidHandle, std::optional<PrinterInfo2>());
  auto key = PrinterKey(printer->name, true);
  if (!key) return FailWith(win::kErrorInvalidPrinterName, std::optional<PrinterInfo2>());
  PrinterInfo2 info;
  info.printerName = key->GetString("Name").value_or(printer->name);
  info.portName = key->GetString("Port").value_or("");
  info.driverName = key->GetString("Printer Driver").value_or("");
  info.comment = key->GetString("Description").value_or("");
  info.location = key->GetString("Location").value_or("");
  info.devMode = key->GetBinary("Default DevMode").value_or(std::vector<std::uint8_t>());
  info.printProcessor = key->GetString("Print Processor").value_or("");
  info.datatype = key->GetString("Datatype").value_or("");
  info.attributes = key->GetDword("Attributes").value_or(0);
  // PRINTER_STATUS_PENDING_DELETION.
  if (key->GetDword("Pending Deletion").value_or(0) != 0) info.status |= 0x4;
  info.jobs = static_cast<std::uint32_t>(JobIds(*key).size());
  win::SetLastError(win::kErrorSuccess);
  return info;
}

bool SetPrinterDevMode(PrinterHandle* printer, const std::vector<std::uint8_t>& devMode) {
  if (!CheckRunning()) return false;
  if (!ValidHandle(printer) || printer->portMonitor) return Fail(win::kErrorInvalidHandle);
  if ((printer->access & PRINTER_ALL_ACCESS) != PRINTER_ALL_ACCESS) return Fail(win::kErrorAccessDenied);
  if (devMode.size() < kDevModePublicSize) return Fail(win::kErrorInvalidParameter);
  auto key = PrinterKey(printer->name, false);
  if (!key) return Fail(win::kErrorInvalidPrinterName);
  if (!key->SetBinary("Default DevMode", devMode)) return Fail(win::kErrorAccessDenied);
  return Succeed();
}

std::vector<std::string> EnumPrinters() {
  std::vector<std::string> names;
  if (!Running()) return names;
  if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) {
    for (const std::string& name : printers->SubKeyNames())
      if (PrinterKey(name, false)) names.push_back(name);
  }
  return names;
}

// Steps through the queue in id order: with jobs 5, 8, 9 and 12, first 2 and count 3 give jobs 9
// and 12 at positions 3 and 4.
std::optional<std::vector<JobInfo1>> EnumJobs(PrinterHandle* printer, std::uint32_t first, std::uint32_t count) {
  using Result = std::optional<std::vector<JobInfo1>>;
  if (!CheckRunning()) return std::nullopt;
  if (!ValidHandle(printer) || printer->portMonitor) return FailWith(win::kErrorInvalidHandle, Result());
  auto key = PrinterKey(printer->name, true);
  if (!key) return FailWith(win::kErrorInvalidPrinterName, Result());
  std::vector<JobInfo1> jobs;
  const std::vector<std::uint32_t> ids = JobIds(*key);
  auto jobsKey = key->OpenSubKey("Jobs");
  for (std::size_t i = first; i < ids.size() && jobs.size() < count && jobsKey; ++i) {
    auto job = jobsKey->OpenSubKey(std::to_string(ids[i]));
    // A job may end between reading the ids and opening its entry; it is then left out, and the
    // others keep their positions.
    if (!job) continue;
    JobInfo1 info;
    info.jobId = ids[i];
    info.printerName = printer->name;
    info.userName = job->GetString("User").value_or("");
    info.document = job->GetString("Document").value_or("");
    info.datatype = job->GetString("Datatype").value_or("");
    info.status = job->GetDword("Status").value_or(0);
    info.position = static_cast<std::uint32_t>(i + 1);
    info.spoolFile = job->GetString("Spool File").value_or("");
    jobs.push_back(std::move(info));
  }
  win::SetLastError(win::kErrorSuccess);
  return jobs;
}

// Cancel and delete do the same thing here: the entry and its spool file go. An unknown job and
// another command both fail as an invalid parameter.
bool SetJob(PrinterHandle* printer, std::uint32_t jobId, std::uint32_t command) {
  if (!CheckRunning()) return false;
  if (!ValidHandle(printer) || printer->portMonitor) return Fail(win::kErrorInvalidHandle);
  auto key = PrinterKey(printer->name, true);
  if (!key) return Fail(win::kErrorInvalidPrinterName);
  auto jobs = key->OpenSubKey("Jobs");
  if (!jobs || !jobs->OpenSubKey(std::to_string(jobId))) return Fail(win::kErrorInvalidParameter);
  if (command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE) return Fail(win::kErrorInvalidParameter);
  DeleteJobEntry(*key, jobId);
  FinishPendingDeletion(printer->name);
  return Succeed();
}

// Registers files that are already in place and copies none. The driver, data and configuration
// files must exist; the help file and the dependent files are stored as named.
bool AddPrinterDriver(const DriverInfo3& info) {
  if (!CheckRunning()) return false;
  if (info.name.empty() || info.name.find('\\') != std::string::npos) return Fail(win::kErrorInvalidParameter);
  if (!info.environment.empty() && info.environment != kEnvironment) return Fail(win::kErrorInvalidEnvironment);
  std::error_code error;
  for (const std::string* file : {&info.driverPath, &info.dataFile, &info.configFile}) {
    if (file->empty() || !std::filesystem::is_regular_file(*file, error)) return Fail(win::kErrorFileNotFound);
  }
  auto key = RegistryKey::Create(RegistryRoot::kLocalMachine, DriversKeyPath(kEnvironment) + "\\" + info.name);
  if (!key) return Fail(win::kErrorAccessDenied);
  const bool ok = key->SetString("Driver", info.driverPath) && key->SetString("Data File", info.dataFile) &&
                  key->SetString("Configuration File", info.configFile) &&
                  key->SetString("Help File", info.helpFile) &&
                  key->Set("Dependent Files", win::RegistryType::kMultiString, MultiString(info.dependentFiles)) &&
                  key->SetString("Monitor", info.monitorName) &&
                  key->SetString("Datatype", info.defaultDataType) && key->SetDword("Version", info.version);
  if (!ok) return Fail(win::kErrorAccessDenied);
  SpoolerLog("[spooler] driver \"" + info.name + "\" added");
  return Succeed();
}

std::optional<DriverInfo3> GetPrinterDriver(const std::string& name) {
  if (!CheckRunning()) return std::nullopt;
  auto key = DriverKey(name);
  if (!key) return FailWith(win::kErrorUnknownPrinterDriver, std::optional<DriverInfo3>());
  DriverInfo3 info;
  info.version = key->GetDword("Version").value_or(3);
  info.name = name;
  info.environment = kEnvironment;
  info.driverPath = key->GetString("Driver").value_or("");
  info.dataFile = key->GetString("Data File").value_or("");
  info.configFile = key->GetString("Configuration File").value_or("");
  info.helpFile = key->GetString("Help File").value_or("");
  std::vector<std::string> files = DriverFiles(*key);
  // DriverFiles lists three fixed files plus the help file if there is one. Of six files with a
  // help file, the first four are fixed and the last two dependent.
  const std::size_t fixed = 3 + (info.helpFile.empty() ? 0 : 1);
  if (files.size() > fixed) info.dependentFiles.assign(files.begin() + fixed, files.end());
  info.monitorName = key->GetString("Monitor").value_or("");
  info.defaultDataType = key->GetString("Datatype").value_or("");
  win::SetLastError(win::kErrorSuccess);
  return info;
}

bool DeletePrinterDriver(const std::string& name, const std::string& environment, bool deleteFiles) {
  if (!CheckRunning()) return false;
  if (!environment.empty() && environment != kEnvironment) return Fail(win::kErrorInvalidEnvironment);
  auto key = DriverKey(name);
  if (!key) return Fail(win::kErrorUnknownPrinterDriver);
  // In use while a printer names it.
  if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) {
    for (const std::string& printer : printers->SubKeyNames()) {
      auto p = printers->OpenSubKey(printer);
      if (p && strcasecmp(p->GetString("Printer Driver").value_or("").c_str(), name.c_str()) == 0 && Holds(*p))
        return Fail(win::kErrorPrinterDriverInUse);
    }
  }
  // Read before the key is deleted, since the list is stored in it.
  const std::vector<std::string> files = DriverFiles(*key);
  auto drivers = RegistryKey::Open(RegistryRoot::kLocalMachine, DriversKeyPath(kEnvironment));
  if (!drivers || !drivers->DeleteTree(name)) return Fail(win::kErrorAccessDenied);
  if (deleteFiles) {
    std::set<std::string> kept;
    for (const std::string& other : drivers->SubKeyNames())
      if (auto k = drivers->OpenSubKey(other))
        for (const std::string& f : DriverFiles(*k)) kept.insert(f);
    {
      std::lock_guard lock(LibraryMutex());
      // Drops the cache's reference, so that a later load opens the file again. The cache is keyed
      // by the path a library was loaded from; erasing other paths does nothing.
      for (const std::string& f : files) UiLibraries().erase(f);
    }
    // Only files in the driver directory are the spooler's to remove.
    const std::filesystem::path directory = std::filesystem::weakly_canonical(GetPrinterDriverDirectory());
    for (const std::string& f : files) {
      std::error_code error;
      const std::filesystem::path file = std::filesystem::weakly_canonical(f, error);
      // Both sides are canonical paths, so links and ".." are resolved before comparing. A file in
      // a subfolder has another parent and is left in place.
      if (!error && file.parent_path() == directory && !kept.count(f)) RemoveFile(f);
    }
  }
  SpoolerLog("[spooler] driver \"" + name + "\" deleted");
  return Succeed();
}

std::string GetPrinterDriverDirectory() {
  const std::string folder = FolderFromSetting() + "/drivers/" + kEnvironment;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  win::SetLastError(win::kErrorSuccess);
  return folder;
}

std::optional<std::vector<std::string>> EnumPorts() {
  if (!CheckRunning()) return std::nullopt;
  std::vector<std::string> ports;
  if (auto key = RegistryKey::Open(RegistryRoot::kLocalMachine, kPortsKey))
    for (const win::RegistryValue& value : key->Values()) ports.push_back(value.name);
  win::SetLastError(win::kErrorSuccess);
  return ports;
}

bool DeletePort(const std::string& name) {
  if (!CheckRunning()) return false;
  auto key = RegistryKey::Open(RegistryRoot::kLocalMachine, kPortsKey);
  if (!key || !key->Query(name)) return Fail(win::kErrorUnknownPort);
  if (auto printers = RegistryKey::Open(RegistryRoot::kLocalMachine, kPrintersKey)) {
    for (const std::string& printer : printers->SubKeyNames()) {
      auto p = printers->OpenSubKey(printer);
      if (p && p->GetString("Port").value_or("") == name && Holds(*p)) return Fail(win::kErrorBusy);
    }
  }
  if (!key->DeleteValue(name)) return Fail(win::kErrorAccessDenied);
  return Succeed();
}

// There are two results: the return value tells whether the command reached the monitor, and
// status what came of it. Adding an existing port returns true with kErrorAlreadyExists in status.
bool XcvData(PrinterHandle* monitor, const std::string& command, const std::u16string& input,
             std::uint32_t* status) {
  if (!CheckRunning()) return false;
  if (!ValidHandle(monitor) || !monitor->portMonitor) return Fail(win::kErrorInvalidHandle);
  if ((monitor->access & SERVER_ACCESS_ADMINISTER) == 0) return Fail(win::kErrorAccessDenied);
  std::uint32_t answer = win::kErrorInvalidParameter;
  if (command == "AddPort") {
    // The port name arrives with its terminator; what follows it is not read.
    const std::u16string port = input.substr(0, input.find(u'\0'));
    const std::string name = win::Utf16ToUtf8(port);
    auto key = RegistryKey::Create(RegistryRoot::kLocalMachine, kPortsKey);
    if (name.empty()) {
      answer = win::kErrorInvalidParameter;
    } else if (!key) {
      answer = win::kErrorAccessDenied;
    } else if (key->Query(name)) {
      answer = win::kErrorAlreadyExists;
    } else {
      answer = key->SetString(name, "") ? win::kErrorSuccess : win::kErrorAccessDenied;
    }
  }
  if (status != nullptr) *status = answer;
  return Succeed();
}

// Runs when the last shared pointer goes. The entry points lead into the library, so none may be
// called after that.
DriverUi::~DriverUi() {
  if (module_ != nullptr) ::dlclose(module_);
}

// Returns the cached library for the path, or loads and caches it. A failed load is not cached, so
// the next call tries again.
std::shared_ptr<DriverUi> DriverUi::Load(const std::string& path, std::string* error) {
  {
    std::lock_guard lock(LibraryMutex());
    auto it = UiLibraries().find(path);
    if (it != UiLibraries().end()) return it->second;
  }
  // RTLD_NOW resolves the symbols at once, so a library with missing ones fails here and not in
  // the middle of printing; RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    if (error != nullptr) *error = reason != nullptr ? reason : "cannot be loaded";
    SpoolerLog("[spooler] the driver library " + path + " cannot be loaded: " + (reason ? reason : ""));
    win::SetLastError(win::kErrorFileNotFound);
    return nullptr;
  }
  std::shared_ptr<DriverUi> ui(new DriverUi);
  ui->path_ = path;
  ui->module_ = module;
  auto entry = [module](const char* name) { return ::dlsym(module, name); };
  ui->DrvDocumentPropertySheets = reinterpret_cast<PFN_DrvDocumentPropertySheets>(entry("DrvDocumentPropertySheets"));
  ui->DrvDevicePropertySheets = reinterpret_cast<PFN_DrvDevicePropertySheets>(entry("DrvDevicePropertySheets"));
  ui->DrvDeviceCapabilities = reinterpret_cast<PFN_DrvDeviceCapabilities>(entry("DrvDeviceCapabilities"));
  ui->DrvConvertDevMode = reinterpret_cast<PFN_DrvConvertDevMode>(entry("DrvConvertDevMode"));
  ui->DrvDocumentEvent = reinterpret_cast<PFN_DrvDocumentEvent>(entry("DrvDocumentEvent"));
  ui->DevQueryPrintEx = reinterpret_cast<PFN_DevQueryPrintEx>(entry("DevQueryPrintEx"));
  ui->DrvPrinterEvent = reinterpret_cast<PFN_DrvPrinterEvent>(entry("DrvPrinterEvent"));
  {
    std::lock_guard lock(LibraryMutex());
    UiLibraries()[path] = ui;
  }
  win::SetLastError(win::kErrorSuccess);
  return ui;
}

// Goes from the printer to its driver's key and from there to the configuration file, which is the
// library to load. Pending printers are allowed, because their remaining jobs and handles may
// still need the driver.
std::shared_ptr<DriverUi> LoadPrinterDriverUi(const std::string& printerName) {
  if (!CheckRunning()) return nullptr;
  auto printer = PrinterKey(printerName, true);
  if (!printer) return FailWith<std::shared_ptr<DriverUi>>(win::kErrorInvalidPrinterName, nullptr);
  auto driver = DriverKey(printer->GetString("Printer Driver").value_or(""));
  if (!driver) return FailWith<std::shared_ptr<DriverUi>>(win::kErrorUnknownPrinterDriver, nullptr);
  const std::string path = driver->GetString("Configuration File").value_or("");
  if (path.empty()) return FailWith<std::shared_ptr<DriverUi>>(win::kErrorFileNotFound, nullptr);
  return DriverUi::Load(path);
}

// Asks the driver twice, without showing a sheet: once for the size and once for the DEVMODE
// itself, passing in when given. The result is empty when the driver cannot be loaded or either
// answer is unusable.
std::vector<std::uint8_t> DocumentProperties(const std::string& printerName, const DEVMODEW* in) {
  auto ui = LoadPrinterDriverUi(printerName);
  if (!ui || !ui->DrvDocumentPropertySheets) return {};
  PrinterHandle* handle = OpenPrinter(printerName, PRINTER_ACCESS_USE);
  const std::u16string name = Wide(printerName);
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = handle;
  header.pszPrinterName = name.c_str();
  // First the size the driver needs, then its DEVMODE.
  const std::intptr_t needed = ui->DrvDocumentPropertySheets(nullptr, reinterpret_cast<std::intptr_t>(&header));
  std::vector<std::uint8_t> out;
  // Takes sizes from the public part up to 65535 bytes; a zero, negative or larger answer gives an
  // empty result.
  if (needed >= static_cast<std::intptr_t>(kDevModePublicSize) && needed < 0x10000) {
    out.assign(static_cast<std::size_t>(needed), 0);
    header.pdmIn = in;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.cbOut = static_cast<std::uint32_t>(out.size());
    header.fMode = DM_OUT_BUFFER | (in != nullptr ? DM_IN_BUFFER : 0);
    if (ui->DrvDocumentPropertySheets(nullptr, reinterpret_cast<std::intptr_t>(&header)) <= 0) out.clear();
  }
  if (handle != nullptr) ClosePrinter(handle);
  return out;
}

// All bits set, which is -1 as a signed number, stands for failure as in the Windows call; it is
// returned when the library or its entry is missing.
std::uint32_t DeviceCapabilities(const std::string& printerName, std::uint16_t capability, void* output) {
  auto ui = LoadPrinterDriverUi(printerName);
  if (!ui || !ui->DrvDeviceCapabilities) return 0xFFFFFFFFu;
  PrinterHandle* handle = OpenPrinter(printerName, PRINTER_ACCESS_USE);
  const std::u16string name = Wide(printerName);
  const std::uint32_t answer = ui->DrvDeviceCapabilities(handle, name.c_str(), capability, output, nullptr);
  if (handle != nullptr) ClosePrinter(handle);
  return answer;
}

}  // namespace spooler
