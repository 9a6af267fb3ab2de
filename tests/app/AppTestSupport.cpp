/*
 * Prepares what a test needs around it (environment variables, folders, small mounts) and reads
 * back what child programs leave behind. The scoped types change something in the constructor and
 * undo it in the destructor, so nested ones unwind in reverse order. WriteArgsRecorder and
 * WaitForLines work as a pair: the script renames a finished list into place, and the waiter takes
 * the file's existence as proof that it is complete. ExpectOpenPasswordPdf judges a PDF through
 * command-line tools.
 */
#include "tests/app/AppTestSupport.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TestCommand.h"

namespace apptest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before the change, because setenv may invalidate the pointer from
  // getenv. A variable that was not set leaves old_ empty, which differs from one set to an empty
  // text.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "scratch";
  // Parameterised tests have slashes in their names, and each slash would otherwise start a
  // subfolder.
  for (char& c : name)
    if (c == '/') c = '_';
  // The process id keeps parallel test runs apart; the counter keeps several folders of one test
  // apart.
  path_ = testing::TempDir() + "quarnel_" + name + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  // Process ids are reused, so a killed run may have left a folder of this very name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code does not throw on a failed removal; an exception leaving a
  // destructor would end the whole test program.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

ScopedTmpfs::ScopedTmpfs(const std::string& folder, const std::string& size, bool readOnly) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  const std::string options = "size=" + size + ",mode=0777";
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  // A detaching unmount works even while a file on the mount is still open. The folder itself
  // stays.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::string WriteArgsRecorder(const std::string& folder, const std::string& argsFile) {
  std::string script = folder + "/report program.sh";
  // Writes to a temporary name first, so a reader never sees half a list.
  WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + ".part'\nmv '" +
                        argsFile + ".part' '" + argsFile + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

std::vector<std::string> WaitForLines(const std::string& path, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    // A time-out and a recording without arguments both give an empty list.
    if (std::chrono::steady_clock::now() > end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

PrintPdfSettings SecuritySettings(const SecurityRow& row, const std::string& openPassword,
                                  const std::string& ownerPassword) {
  PrintPdfSettings s;
  s.EncryptLevel = row.level;
  s.ReqPasswd1 = row.reqOpen;
  s.Passwd1 = openPassword;
  s.ReqPasswd2 = row.reqPerm;
  s.Passwd2 = ownerPassword;
  s.Printing = row.print;
  s.ModifyDoc = row.modify;
  s.ContentCopyingOrExtraction = row.copy;
  s.Commenting = row.comment;
  s.FormFieldFillInOrSigning = row.forms;
  s.DocumentAssembly = row.assembly;
  return s;
}

void ExpectOpenPasswordPdf(const std::string& pdf, const std::string& password, const std::string& title,
                           const std::vector<std::string>& texts) {
  using testsupport::RunCommand;
  using testsupport::ShellQuote;
  int status = 0;
  RunCommand("qpdf --requires-password " + ShellQuote(pdf), &status);
  // With this option qpdf exits with 0 when a password is required.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "qpdf must find that the PDF needs a password";
  const std::string upw = "-upw " + ShellQuote(password) + " ";
  const std::string info = RunCommand("pdfinfo " + upw + ShellQuote(pdf) + " 2>&1");
  EXPECT_NE(info.find("Title:           " + title), std::string::npos) << info;
  EXPECT_NE(info.find("Encrypted:       yes"), std::string::npos) << info;
  EXPECT_NE(RunCommand("pdfinfo " + ShellQuote(pdf) + " 2>&1").find("Incorrect password"), std::string::npos)
      << "without the password nothing is read";
  const std::string text = RunCommand("pdftotext " + upw + ShellQuote(pdf) + " - 2>&1");
  for (const std::string& wanted : texts) EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text.substr(0, 300);
}

}  // namespace apptest
