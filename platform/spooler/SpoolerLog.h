// Where the spooler model reports what it does (jobs printed or failed,
// printers and drivers added and removed): one line a call to the receiver
// the program sets, none while there is none.
#pragma once

#include <functional>
#include <string>

namespace spooler {

using SpoolerLogReceiver = std::function<void(const std::string& line)>;

// Sets the receiver (null: lines are dropped); returns the previous one.
// The receiver may be called from the spooler's own thread.
SpoolerLogReceiver SetSpoolerLog(SpoolerLogReceiver receiver);
void SpoolerLog(const std::string& line);

}  // namespace spooler
