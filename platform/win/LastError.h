// The calling thread's last error, the stand-in for GetLastError and
// SetLastError, and the system's texts for the error codes. Codes keep
// their Win32 values, since callers log and compare them as numbers; the
// stand-ins that report through the last error (the spooler model, the
// pipes) set these codes, and errno values from the C library are turned
// into them by ErrorFromErrno.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace win {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorReadFault = 30;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorBusy = 170;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorPipeBusy = 231;
inline constexpr std::uint32_t kErrorNoData = 232;
inline constexpr std::uint32_t kErrorPipeNotConnected = 233;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorPipeConnected = 535;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorTimeout = 1460;
inline constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kErrorServiceNotActive = 1062;
inline constexpr std::uint32_t kErrorRpcServerUnavailable = 1722;
inline constexpr std::uint32_t kErrorUnknownPort = 1796;
inline constexpr std::uint32_t kErrorUnknownPrinterDriver = 1797;
inline constexpr std::uint32_t kErrorUnknownPrintProcessor = 1798;
inline constexpr std::uint32_t kErrorInvalidPrinterName = 1801;
inline constexpr std::uint32_t kErrorPrinterAlreadyExists = 1802;
inline constexpr std::uint32_t kErrorInvalidDatatype = 1804;
inline constexpr std::uint32_t kErrorInvalidEnvironment = 1805;
inline constexpr std::uint32_t kErrorPrinterDriverInUse = 3001;

// The calling thread's last error (0 at the start of a thread).
std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The Win32 code for an errno value of the C library; kErrorInvalidFunction
// for one without a counterpart.
std::uint32_t ErrorFromErrno(int errnum);

// The system's English text for a code, as FormatMessage gives it without
// the trailing line end; nullopt for a code the system has no text for.
std::optional<std::string> SystemMessageText(std::uint32_t code);

}  // namespace win
