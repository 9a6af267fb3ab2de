#include "platform/win/Mail.h"

#include <thread>

#include "platform/win/Process.h"

namespace win {

std::string FindMailProgram() { return FindProgram("xdg-email"); }

bool ComposeMail(const std::string& program, const std::string& subject, const std::vector<std::string>& files,
                 std::function<void(int)> onExit) {
  // Every text that follows --utf8 is UTF-8, whatever the locale says.
  std::vector<std::string> argv = {program, "--utf8", "--subject", subject};
  for (const std::string& file : files) {
    argv.push_back("--attach");
    argv.push_back(file);
  }
  const int pid = StartProcess(argv);
  if (pid < 0) return false;
  // The child is reaped (and its result reported) without holding up the
  // caller.
  std::thread([pid, onExit = std::move(onExit)] {
    const int code = WaitForProcess(pid);
    if (onExit) onExit(code);
  }).detach();
  return true;
}

}  // namespace win
