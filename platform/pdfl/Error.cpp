/*
 * Gives each error code a readable text and turns the exception being handled into an Error. The
 * two meet in the constructor: RethrowAsError passes an empty message when it has no text of its
 * own, and the code's text takes its place.
 */
#include "platform/pdfl/Error.h"

#include <new>

namespace pdfl {

const char* ErrorCodeText(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNone: return "no error";
    case ErrorCode::kNotInitialized: return "the PDF library has not been started";
    case ErrorCode::kOpenFile: return "the file could not be opened";
    case ErrorCode::kNotPDF: return "the file is not a PDF file";
    case ErrorCode::kBadCatalog: return "the document catalogue could not be read";
    case ErrorCode::kDamaged: return "the file is damaged";
    case ErrorCode::kEncrypted: return "the file is encrypted and no password was accepted";
    case ErrorCode::kPermission: return "the document does not allow this operation";
    case ErrorCode::kBadPageNumber: return "the page number is out of range";
    case ErrorCode::kFileIO: return "the file could not be read";
    case ErrorCode::kBadArgument: return "bad argument";
    case ErrorCode::kWrongType: return "the object has the wrong type";
    case ErrorCode::kLimitExceeded: return "a size or depth limit was exceeded";
    case ErrorCode::kOutOfMemory: return "out of memory";
    case ErrorCode::kNotOpen: return "the document is not open";
    case ErrorCode::kUnknown: return "unknown error";
  }
  // Reached only by a value that matches no enumerator. Without a default label, compilers can
  // warn about a code that has no case.
  return "unknown error";
}

Error::Error(ErrorCode code, std::string message)
    : code_(code), message_(message.empty() ? std::string(ErrorCodeText(code)) : std::move(message)) {}

namespace detail {

// Call it only inside a catch handler: the bare throw ends the program when no exception is
// active.
void RethrowAsError() {
  try {
    throw;
  } catch (const Error&) {
    throw;
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise report it as kUnknown.
    throw Error(ErrorCode::kOutOfMemory, {});
  } catch (const std::exception& e) {
    throw Error(ErrorCode::kUnknown, e.what());
  } catch (...) {
    throw Error(ErrorCode::kUnknown, {});
  }
}

}  // namespace detail
}  // namespace pdfl
