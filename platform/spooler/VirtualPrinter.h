// The names under which the virtual printer is installed and reached: the
// printer, its driver and port, the driver's files, and the pipe on which
// the running application's printer agent waits for the render driver.
#pragma once

#include <string>

#include "platform/spooler/Spooler.h"

namespace spooler {

inline constexpr const char* kVirtualPrinterName = "Quarnel Component";
inline constexpr const char* kVirtualDriverName = "Quarnel Component Driver";
inline constexpr const char* kVirtualPortName = "Quarnel Component Port";
inline constexpr const char* kRenderDriverFile = "Quarnel Component Driver.dll";
inline constexpr const char* kDriverUiFile = "Quarnel Component UI.dll";
inline constexpr const char* kDriverDataFile = "Quarnel Component.dat";
// The cipher key of the driver's PDF profile, installed with its files.
inline constexpr const char* kProfileKeyFile = "Quarnel Component.key";
// The agent's pipe: this text, then the name of the user who prints.
inline constexpr const char* kPrinterAgentPipePrefix = "Quarnel Component Printer Agent ";
// The most the agent reads of the driver's command line, in bytes.
inline constexpr int kPrinterAgentCommandLineBytes = 2048;

// The driver as it is installed from the files in directory.
inline DriverInfo3 VirtualDriverInfo(const std::string& directory) {
  DriverInfo3 driver;
  driver.version = 3;
  driver.name = kVirtualDriverName;
  driver.environment = kEnvironment;
  driver.driverPath = directory + "/" + kRenderDriverFile;
  driver.dataFile = directory + "/" + kDriverDataFile;
  driver.configFile = directory + "/" + kDriverUiFile;
  driver.dependentFiles = {directory + "/" + kProfileKeyFile};
  return driver;
}

// The printer as it is installed on its port.
inline PrinterInfo2 VirtualPrinterInfo() {
  PrinterInfo2 info;
  info.printerName = kVirtualPrinterName;
  info.portName = kVirtualPortName;
  info.driverName = kVirtualDriverName;
  info.printProcessor = kPrintProcessor;
  info.datatype = kEmfDatatype;
  info.attributes = PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL;
  return info;
}

}  // namespace spooler
