// Starting other programs, the stand-in for CreateProcess. Arguments are
// handed over as they are, one by one: no shell sees them, so a path with
// blanks or quotes stays one argument.
#pragma once

#include <string>
#include <vector>

namespace win {

// Resolves a program name: a name with a slash is used as it stands; a bare
// name is looked for first in the running program's folder (as Windows does),
// then along $PATH. Empty when nothing executable is found.
std::string FindProgram(const std::string& name);

// Starts argv[0] (resolved with FindProgram) with the arguments argv, without
// waiting for it. Returns the child's process id, or -1 when it could not be
// started. The child is not waited for by anyone but the caller.
int StartProcess(const std::vector<std::string>& argv);

// Waits for a child started by StartProcess to end; its exit code, or -1
// when it was ended by a signal or is no child of this process.
int WaitForProcess(int pid);

// Starts argv[0] (resolved with FindProgram) with the arguments argv as a
// program of its own, as a desktop shell starts one: nobody needs to wait for
// it (it is handed to the system's reaper, so no finished child lingers in a
// long-running caller). True when the program was started.
bool StartDetachedProcess(const std::vector<std::string>& argv);

// True when a debugger (a tracer) is attached to this process.
bool IsDebuggerPresent();

}  // namespace win
