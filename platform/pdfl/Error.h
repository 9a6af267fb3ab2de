// The PDF layer's error type and the helpers that turn a failed call into a
// fallback value.
//
// Every layer call that can fail throws pdfl::Error. Callers that have a
// fallback (0, a skipped element, false) catch it right around the call, or
// use Try() below. No exception of a backing library leaves the layer:
// allocation failures and the like are turned into pdfl::Error as well.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace pdfl {

enum class ErrorCode {
  kNone = 0,
  kNotInitialized,   // the library has not been started
  kOpenFile,         // the file could not be opened
  kNotPDF,           // the file is not a PDF (or is empty)
  kBadCatalog,       // the document catalogue or page tree is unreadable
  kDamaged,          // the file is damaged and could not (or may not) be repaired
  kEncrypted,        // the file is encrypted and no password was granted
  kPermission,       // the document does not allow the operation
  kBadPageNumber,    // a page index outside the document
  kFileIO,           // a read failed
  kBadArgument,      // a caller passed a value the call cannot take
  kWrongType,        // a Cos object of another type than the call needs
  kLimitExceeded,    // a size or depth beyond the layer's limits
  kOutOfMemory,      // an allocation failed
  kNotOpen,          // the document has been closed
  kUnknown,          // any other failure
};

// The fixed text of a code ("the file is damaged", ...), for diagnostics.
const char* ErrorCodeText(ErrorCode code);

class Error : public std::exception {
 public:
  Error(ErrorCode code, std::string message);

  ErrorCode code() const noexcept { return code_; }
  // The message given when the error was raised, or the code's text when
  // there was none.
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  ErrorCode code_;
  std::string message_;
};

// Runs fn and converts whatever it throws into pdfl::Error: pdfl::Error
// passes unchanged, std::bad_alloc becomes kOutOfMemory, any other exception
// kUnknown. The layer wraps calls into backing libraries with it.
template <class Fn>
decltype(auto) Guard(Fn&& fn);

// Runs fn; when it throws, gives fallback instead. When caught is not null it
// receives the error (and is reset when fn succeeds), so the caller can read
// the code and its text.
template <class Fn, class T>
T Try(Fn&& fn, T fallback, std::optional<Error>* caught = nullptr);

// Like Try for calls without a result: true when fn ran through.
template <class Fn>
bool TryRun(Fn&& fn, std::optional<Error>* caught = nullptr);

// ---- implementation ----

namespace detail {
[[noreturn]] void RethrowAsError();  // call from inside a catch (...) block
}

template <class Fn>
decltype(auto) Guard(Fn&& fn) {
  try {
    return std::forward<Fn>(fn)();
  } catch (...) {
    detail::RethrowAsError();
  }
}

template <class Fn, class T>
T Try(Fn&& fn, T fallback, std::optional<Error>* caught) {
  try {
    T result = Guard(std::forward<Fn>(fn));
    if (caught) caught->reset();
    return result;
  } catch (const Error& e) {
    if (caught) caught->emplace(e);
    return fallback;
  }
}

template <class Fn>
bool TryRun(Fn&& fn, std::optional<Error>* caught) {
  try {
    Guard(std::forward<Fn>(fn));
    if (caught) caught->reset();
    return true;
  } catch (const Error& e) {
    if (caught) caught->emplace(e);
    return false;
  }
}

}  // namespace pdfl
