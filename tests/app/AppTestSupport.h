// Helpers shared by the application tests: a scratch folder per test,
// environment overrides and a stand-in report program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spl2pdf/PrintPdfSettings.h"

namespace apptest {

// Judged by qpdf and poppler: pdf needs password to be opened and read,
// opened with it shows title and every text of texts.
void ExpectOpenPasswordPdf(const std::string& pdf, const std::string& password, const std::string& title,
                           const std::vector<std::string>& texts);

// A row of a table of PDF security cases: the level, the two password
// requirements and the six permissions (1 allowed).
struct SecurityRow {
  int level, reqOpen, reqPerm;
  int print, modify, copy, comment, forms, assembly;
};

// A settings record with a row's security and the two passwords.
PrintPdfSettings SecuritySettings(const SecurityRow& row, const std::string& openPassword,
                                  const std::string& ownerPassword);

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

// A small tmpfs mounted on a fresh folder (as a full disk or, read-only, a
// folder nobody may write, root included); unmounted at the end. mounted()
// is false where this process may not mount.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& folder, const std::string& size, bool readOnly = false);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return folder_; }

 private:
  std::string folder_;
  bool mounted_ = false;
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
