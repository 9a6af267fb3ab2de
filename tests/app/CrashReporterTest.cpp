/*
 * Crashes child processes with real faults and checks from outside what the crash reporter leaves:
 * the exit code, the report file and the arguments of the report program. SetUp prepares paths and
 * the recording script, EXPECT_EXIT runs CrashChild in a child, and the parent then reads the
 * files. Only files, the exit status and stderr come back from the child, so variables it changes
 * keep their old values in the parent. Two table tests check exception names and signal codes
 * without a crash.
 */
#include "app/CrashReporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "app/AppLog.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Volatile keeps the compiler from working out the division by zero in advance and dropping or
// changing it.
volatile int g_zero = 0;
// Both the pointer and its target are volatile: the null has to be loaded at run time, and the
// access through it has to happen.
volatile int* volatile g_null = nullptr;
volatile bool g_keepGoing = true;

int Recurse(int depth) {
  // The volatile array makes each call take at least 512 bytes of stack, so a stack of 8 MiB is
  // used up within about 16000 calls.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (!g_keepGoing) return frame[0];
  // The addition needs this frame after the call returns, so the recursion is not a plain tail
  // call that could become a loop.
  return Recurse(depth + 1) + frame[0];
}

enum class Fault { kWriteNull, kReadNull, kDivideByZero, kAbort, kStackOverflow, kIllegal };

// The faults are real ones on purpose: the sanitizers must not turn them into
// reports of their own before the crash reporter sees the signal.
__attribute__((no_sanitize("undefined", "address"))) void Crash(Fault fault) {
  switch (fault) {
    case Fault::kWriteNull: *g_null = 1; break;
    case Fault::kReadNull: std::exit(*g_null); break;
    case Fault::kDivideByZero: std::exit(10 / g_zero); break;
    case Fault::kAbort: std::abort();
    case Fault::kStackOverflow: std::exit(Recurse(0)); break;
    // A raised signal carries no code for a hardware fault, so this case also checks that SIGILL
    // is named by its number alone.
    case Fault::kIllegal: raise(SIGILL); break;
  }
}

// Each case crashes a child process (a death test) set up like the program
// at start-up: a log, an extra report file, the crash reporter, and a report
// program that records its arguments.
class CrashReporterFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The fast style forks without starting the program again, so the child shares the paths made
    // here. A restarted child would run SetUp itself and, with its own process id in the folder
    // name, write where the parent does not look.
    testing::FLAGS_gtest_death_test_style = "fast";
    argsFile_ = dir_ / "report-args.txt";
    script_ = apptest::WriteArgsRecorder(dir_.path(), argsFile_);
    logPath_ = dir_ / "Quarnel/Quarnel_log.txt";
    extra_ = dir_ / "extra file.txt";
  }

  // Runs in the child: never returns.
  void CrashChild(Fault fault, bool withReportProgram = true) {
    // The environment is changed in the child only, so nothing has to be restored. ReportPath
    // expects the report under this folder.
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
    setenv(kReportProgramSetting, withReportProgram ? script_.c_str() : "", 1);
    // The result is ignored: the folder may be there from an earlier child, and one test puts a
    // plain file in its place.
    mkdir((dir_ / "Quarnel").c_str(), 0700);
    OpenAppLog(logPath_.c_str());
    WriteLogLine("about to crash");
    AddReportFile(extra_.c_str());
    InstallCrashReporter();
    Crash(fault);
    // Reached only when the fault did not end the process; status 0 then fails the expected 255.
    std::_Exit(0);
  }

  std::string ReportPath() const { return dir_ / "Quarnel/ERRORLOG.TXT"; }

  apptest::ScratchDir dir_;
  std::string argsFile_, script_, logPath_, extra_;
};

}  // namespace

TEST(CrashReporterNames, ExceptionNames) {
  struct Case {
    std::uint32_t code;
    const char* name;
  } cases[] = {{0xC0000005, "an Access Violation"}, {0xC0000094, "an Integer Divide by Zero"},
               {0xC000008C, "a Array Bounds Exceeded"}, {0xE06D7363, "a Microsoft C++ Exception"},
               {0x40010005, "a Control-C"}, {0x12345678, "an Unknown exception type"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(GetExceptionName(c.code), c.name);
  }
}

TEST(CrashReporterNames, SignalsMapToExceptionCodes) {
  struct Case {
    int signal, code;
    // One signal can stand for several exceptions, told apart by its code: SIGFPE gives 0xC0000094
    // for an integer division and 0xC000008E for a floating-point one.
    std::uint32_t expected;
  } cases[] = {{SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGFPE, FPE_INTDIV, 0xC0000094}, {SIGFPE, FPE_FLTDIV, 0xC000008E},
               {SIGILL, ILL_ILLOPC, 0xC000001D}, {SIGILL, ILL_PRVOPC, 0xC0000096}, {SIGBUS, BUS_ADRALN, 0x80000002},
               {SIGBUS, BUS_OBJERR, 0xC0000006}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal * 100 + c.code);
    EXPECT_EQ(ExceptionCodeForSignal(c.signal, c.code), c.expected);
  }
}

TEST_F(CrashReporterFixture, AccessViolationWritesTheReportAndStartsTheReportProgram) {
  EXPECT_EXIT(CrashChild(Fault::kWriteNull), testing::ExitedWithCode(255), "");

  std::string report = apptest::ReadFile(ReportPath());
  ASSERT_FALSE(report.empty());
  // Addresses may have more than eight digits, as 64-bit ones do, hence the open upper limit.
  EXPECT_TRUE(std::regex_search(report, std::regex("^\\S+ caused an Access Violation \\(0xc0000005\\) \r\nin module \\S+ at "
                                                   "[0-9a-f]{4}:[0-9a-f]{8,}\\.\r\n\r\n")))
      << report.substr(0, 200);
  EXPECT_NE(report.find("\r\nException handler called in .\r\nError occurred at "), std::string::npos);
  EXPECT_TRUE(std::regex_search(report, std::regex(", run by \\S+\\.\r\nOperating system:  \\S+ \\(\\d+\\.\\d+\\.\\d+\\)\\.\r\n")));
  EXPECT_TRUE(std::regex_search(report, std::regex("\\d+ processor\\(s\\), type \\d+\\.\r\n\\d+% memory in use\\.\r\n")));
  EXPECT_NE(report.find("Write to location 00000000 caused an access violation.\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nContext:\r\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(report, std::regex("\r\nBytes at CS:EIP:\r\n([0-9a-f]{2} |\\?\\? ){16}")));
  EXPECT_TRUE(std::regex_search(report, std::regex("Module 1\r\n/\\S*\r\nImage Base: 0x[0-9a-f]{8,}  Image Size: 0x[0-9a-f]{8,}\r\n")));
  // A stack row shows 16 bytes twice: as four words of eight hex digits and as 16 characters.
  EXPECT_TRUE(std::regex_search(report, std::regex("\r\n\r\nStack:\r\n0x[0-9a-f]{8,}: ([0-9a-f]{8} ){4}.{16}\r\n")));
  EXPECT_NE(report.find("\r\n===== [end of " + ReportPath() + "] =====\r\n"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(stat(ReportPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The report program gets the title, then the log, the extra files and the
  // report, each as one argument.
  auto argv = apptest::WaitForLines(argsFile_);
  std::vector<std::string> expected = {"Quarnel", logPath_, extra_, ReportPath()};
  EXPECT_EQ(argv, expected);
}

TEST_F(CrashReporterFixture, OtherFaultsAreNamed) {
  struct Case {
    Fault fault;
    const char* text;
  } cases[] = {{Fault::kReadNull, "Read from location 00000000 caused an access violation."},
               {Fault::kDivideByZero, " caused an Integer Divide by Zero (0xc0000094)"},
               {Fault::kAbort, " caused an Abort (0x40000015)"},
               {Fault::kIllegal, " caused an Illegal Instruction (0xc000001d)"},
               // The handler runs on its own stack, so an overflow is reported too.
               {Fault::kStackOverflow, " caused an Access Violation (0xc0000005)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, a child that wrote nothing would be judged by the report of the case before
    // it.
    std::remove(ReportPath().c_str());
    EXPECT_EXIT(CrashChild(c.fault, false), testing::ExitedWithCode(255), "");
    std::string report = apptest::ReadFile(ReportPath());
    EXPECT_NE(report.find(c.text), std::string::npos) << report.substr(0, 300);
    EXPECT_NE(report.find("] =====\r\n"), std::string::npos);
  }
  // No report program was named: none ran.
  EXPECT_FALSE(std::filesystem::exists(argsFile_));
}

TEST_F(CrashReporterFixture, UnwritableReportFolderStillEndsTheProcess) {
  // A file where the folder should be: the report cannot be created.
  apptest::WriteFile(dir_ / "Quarnel", "not a folder");
  // The log moves out of the blocked folder, so only the report fails to be created.
  logPath_ = dir_ / "log.txt";
  EXPECT_EXIT(CrashChild(Fault::kWriteNull), testing::ExitedWithCode(255), "Error creating exception report");
  EXPECT_FALSE(std::filesystem::exists(argsFile_));
}
