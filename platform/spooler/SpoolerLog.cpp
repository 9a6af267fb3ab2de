/*
 * Keeps one process-wide receiver behind a mutex; logging copies it under the lock and calls the
 * copy after unlocking, so a receiver can itself log or replace the receiver without deadlock.
 */
#include "platform/spooler/SpoolerLog.h"

#include <mutex>

namespace spooler {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

SpoolerLogReceiver& Receiver() {
  static SpoolerLogReceiver receiver;
  return receiver;
}

}  // namespace

SpoolerLogReceiver SetSpoolerLog(SpoolerLogReceiver receiver) {
  std::lock_guard lock(LogMutex());
  SpoolerLogReceiver previous = std::move(Receiver());
  Receiver() = std::move(receiver);
  return previous;
}

void SpoolerLog(const std::string& line) {
  SpoolerLogReceiver receiver;
  {
    std::lock_guard lock(LogMutex());
    receiver = Receiver();
  }
  if (receiver) receiver(line);
}

}  // namespace spooler
