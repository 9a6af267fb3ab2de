// The names under which the virtual printer is installed and reached: the
// printer, its driver and port, the driver's files, and the pipe on which
// the running application's printer agent waits for the render driver.
#pragma once

namespace spooler {

inline constexpr const char* kVirtualPrinterName = "Quarnel Component";
inline constexpr const char* kVirtualDriverName = "Quarnel Component Driver";
inline constexpr const char* kVirtualPortName = "Quarnel Component Port";
inline constexpr const char* kRenderDriverFile = "Quarnel Component Driver.dll";
inline constexpr const char* kDriverUiFile = "Quarnel Component UI.dll";
inline constexpr const char* kDriverDataFile = "Quarnel Component.dat";
// The agent's pipe: this text, then the name of the user who prints.
inline constexpr const char* kPrinterAgentPipePrefix = "Quarnel Component Printer Agent ";
// The most the agent reads of the driver's command line, in bytes.
inline constexpr int kPrinterAgentCommandLineBytes = 2048;

}  // namespace spooler
