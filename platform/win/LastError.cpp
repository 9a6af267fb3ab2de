/*
 * Holds one error code per thread, translates errno values into Win32 codes and finds texts for
 * codes. The three parts do not call one another: ErrorFromErrno only returns a code, so a caller
 * that wants it remembered passes it to SetLastError, and SystemMessageText takes its code as an
 * argument instead of reading the stored one. A stored code stays until the same thread sets
 * another.
 */
#include "platform/win/LastError.h"

#include <cerrno>

namespace win {
namespace {

// Thread-local, so a failure on one thread cannot overwrite the code another is about to read, and
// no lock is needed.
thread_local std::uint32_t lastError = kErrorSuccess;

struct MessageRow {
  std::uint32_t code;
  const char* text;
};

// Searched from the top, so if a code appeared twice the first row would win. A constant added to
// the header has no text until it gets a row here.
constexpr MessageRow kMessages[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorInvalidFunction, "Incorrect function."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorWriteFault, "The system cannot write to the specified device."},
    {kErrorReadFault, "The system cannot read from the specified device."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorBusy, "The requested resource is in use."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorPipeBusy, "All pipe instances are busy."},
    {kErrorNoData, "The pipe is being closed."},
    {kErrorPipeNotConnected, "No process is on the other end of the pipe."},
    {kErrorMoreData, "More data is available."},
    {kErrorPipeConnected, "There is a process on other end of the pipe."},
    {kErrorOperationAborted, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorServiceAlreadyRunning, "An instance of the service is already running."},
    {kErrorServiceNotActive, "The service has not been started."},
    {kErrorRpcServerUnavailable, "The RPC server is unavailable."},
    {kErrorUnknownPort, "The specified port is unknown."},
    {kErrorUnknownPrinterDriver, "The printer driver is unknown."},
    {kErrorUnknownPrintProcessor, "The print processor is unknown."},
    {kErrorInvalidPrinterName, "The printer name is invalid."},
    {kErrorPrinterAlreadyExists, "The printer already exists."},
    {kErrorInvalidDatatype, "The specified datatype is invalid."},
    {kErrorInvalidEnvironment, "The environment specified is invalid."},
    {kErrorPrinterDriverInUse, "The specified printer driver is currently in use."},
};

}  // namespace

std::uint32_t GetLastError() { return lastError; }

void SetLastError(std::uint32_t code) { lastError = code; }

// Several errno values share one code, so the way back is ambiguous: EACCES and EROFS both give
// kErrorAccessDenied, 5.
std::uint32_t ErrorFromErrno(int errnum) {
  switch (errnum) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    // Gives 183, not kErrorFileExists (80), so a caller comparing codes must test for this one.
    case EEXIST:
      return kErrorAlreadyExists;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case EPIPE:
    case ECONNRESET:
      return kErrorBrokenPipe;
    case EBUSY:
    case ETXTBSY:
      return kErrorBusy;
    case ETIMEDOUT:
      return kErrorTimeout;
    // A socket file with no listener is reported like a missing one, so both read as a pipe nobody
    // serves.
    case ECONNREFUSED:
      return kErrorFileNotFound;
    case EIO:
      return kErrorWriteFault;
    // EAGAIN and EINTR land here too, so code that retries on them tests errno before translating
    // it.
    default:
      return kErrorInvalidFunction;
  }
}

std::optional<std::string> SystemMessageText(std::uint32_t code) {
  for (const MessageRow& row : kMessages)
    if (row.code == code) return std::string(row.text);
  return std::nullopt;
}

}  // namespace win
