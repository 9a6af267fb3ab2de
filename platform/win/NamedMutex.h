// A named mutex of the session, the stand-in for CreateMutex with a name:
// every process that creates the same name holds it until it closes it or
// ends, and a creator learns whether another process held it already
// (ERROR_ALREADY_EXISTS) or may not open it (ERROR_ACCESS_DENIED).
//
// Backed by a lock file "<name>.lock" in the user's runtime folder and an
// open-file-description record lock: the first holder takes a write lock and
// turns it into a read lock at once (the conversion is atomic), later holders
// find the write lock refused and take read locks. A process that ends loses
// its lock, so nothing stays behind a crash. The name is used as a file name:
// slashes are replaced.
#pragma once

#include <string>

namespace win {

class NamedMutex {
 public:
  enum class Status {
    kCreated,        // no other process held the name
    kAlreadyExists,  // another process holds it
    kAccessDenied,   // the lock file cannot be opened (another user's)
    kFailed,         // no runtime folder, or the lock could not be taken
  };

  NamedMutex() = default;
  // Creates (opens) the mutex; status() says how it went.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  Status status() const { return status_; }
  // Whether this process holds the name (created, or joined an existing one).
  bool held() const { return fd_ >= 0; }
  // Releases the name.
  void Close();

  // The lock file used for a name.
  static std::string LockPath(const std::string& name);

 private:
  int fd_ = -1;
  Status status_ = Status::kFailed;
};

}  // namespace win
