// Helpers shared by the application tests: a scratch folder per test,
// environment overrides and a stand-in report program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

// Sets (or unsets, with null) an environment variable; restores it on exit.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder under the test temp folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes an executable shell script that records its arguments, one a line,
// into argsFile. Returns the script's path.
std::string WriteArgsRecorder(const std::string& folder, const std::string& argsFile);

// Waits until path exists and holds a complete recording (ends with "\n"),
// then returns its lines; empty after the time-out.
std::vector<std::string> WaitForLines(const std::string& path,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace apptest
