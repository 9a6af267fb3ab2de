// The installer program run as a user runs it, in a spooler model of its
// own, judged by what the model holds afterwards, the files in the driver
// directory, its log and its one message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/spooler/Spooler.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/Unicode.h"
#include "tests/support/SpoolerFixture.h"
#include "tests/support/TestCommand.h"

namespace {

using testsupport::ShellQuote;

// Starts the installer as a separate process, then judges the run by its exit code, its console
// output, its log file and the spooler model, which the test reads through the spooler API in its
// own process. Run() does the first part and packs the results into an Outcome, while Installed()
// and DriverFile() look at the model. ExpectFailure() holds the checks that failed runs have in
// common. A test first arranges the model, then runs the program and searches its log, comparing
// offsets where the order of steps matters.
struct Outcome {
  int exitCode = -1;
  std::string message;  // what the program showed (its console boxes)
  std::string log;      // "Quarnel Printer Installer.log"
};

// A file that cannot be opened gives an empty string, not an error, so a missing log shows up
// later as a line that was not found.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstallerTest : public ::testing::Test {
 protected:
  // Both strings go into a shell command unquoted: args is split into words by the shell, and
  // environment must be complete NAME=value assignments with their values already quoted, as
  // FailingStop() returns them.
  Outcome Run(const std::string& args = "", const std::string& environment = "") {
    const std::string program = std::string(QUARNEL_BIN_DIR) + "/quarnel-printer-install";
    int status = 0;
    Outcome out;
    // Input from /dev/null gives end of file at once to anything that waits for a key, so a test
    // cannot hang on a prompt. Standard error is folded into the same string as standard output.
    out.message = testsupport::RunCommand("QUARNEL_REPORT_PROGRAM= " + environment + " " + ShellQuote(program) + " " +
                                              args + " </dev/null 2>&1",
                                          &status);
    // The status is in the form wait() gives, where exit code 1 arrives as 256, so it has to be
    // unpacked. An end by signal becomes -1, which matches neither the 0 nor the 1 the tests
    // expect.
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.log = ReadAll(scratch_ / "data/Quarnel/Quarnel Printer Installer.log");
    return out;
  }
  // The printer list is compared as a whole: one more printer besides the installer's own makes
  // this false. The driver only has to be known.
  bool Installed() {
    return spooler::EnumPrinters() == std::vector<std::string>{spooler::kVirtualPrinterName} &&
           spooler::GetPrinterDriver(spooler::kVirtualDriverName).has_value();
  }
  // Keeps the outcome in last_, so a test can pass Run() directly and still search the log
  // afterwards. The reason must follow the fixed sentence and its blank line immediately; the log
  // is checked for the sentence alone.
  void ExpectFailure(const Outcome& out, const std::string& reason) {
    last_ = out;
    EXPECT_EQ(out.exitCode, 1) << out.log;
    EXPECT_NE(out.message.find("Could not reinstall Quarnel Component due to the following error:\n\n" + reason),
              std::string::npos)
        << out.message;
    EXPECT_NE(out.log.find("MessageBox: Could not reinstall Quarnel Component"), std::string::npos);
  }
  std::string DriverFile(const char* name) { return spooler::GetPrinterDriverDirectory() + "/" + name; }
  // A net command that fails its stop and does the start.
  std::string FailingStop() {
    const std::string script = scratch_ / "net-fails-stop";
    // The script answers "stop" with exit code 2 and hands any other command to the real program
    // by exec, whose exit code then passes through. The stream is a temporary, closed at the end
    // of this statement, so the script is complete on disk before it can be run.
    std::ofstream(script) << "#!/bin/sh\n[ \"$1\" = stop ] && exit 2\nexec " << QUARNEL_BIN_DIR << "/quarnel-net \"$@\"\n";
    // Replaces the mode with 0700; a newly written file has no execute bit and could not be
    // started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return "QUARNEL_NET_PROGRAM=" + ShellQuote(script);
  }

  // Google Test builds a new fixture for each test, so what one test installs is not there for the
  // next.
  testsupport::ScratchSpooler scratch_{"installer"};
  Outcome last_;
};

TEST_F(InstallerTest, AFreshInstallPutsTheFilesDriverPortAndPrinterInPlace) {
  const Outcome out = Run();
  ASSERT_EQ(out.exitCode, 0) << out.message << out.log;
  EXPECT_TRUE(Installed());
  for (const char* file : {spooler::kRenderDriverFile, spooler::kDriverUiFile, spooler::kDriverDataFile})
    EXPECT_TRUE(std::filesystem::exists(DriverFile(file))) << file;
  // The data file is put in place empty; its existence and its zero length are both part of the
  // result.
  EXPECT_EQ(std::filesystem::file_size(DriverFile(spooler::kDriverDataFile)), 0u);
  const auto driver = spooler::GetPrinterDriver(spooler::kVirtualDriverName);
  EXPECT_EQ(driver->configFile, DriverFile(spooler::kDriverUiFile));
  EXPECT_EQ(*spooler::EnumPorts(), std::vector<std::string>{spooler::kVirtualPortName});
  auto key = win::RegistryKey::Open(win::RegistryRoot::kLocalMachine,
                                    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Quarnel Component");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->GetString("SpoolDirectory"), std::string(QUARNEL_BIN_DIR)) << "the installer's own folder";
  EXPECT_EQ(key->GetString("Print Processor"), "WinPrint");
  EXPECT_EQ(key->GetString("Datatype"), "NT EMF 1.006");
  // The port's file is the user's alone.
  struct stat port {};
  ASSERT_EQ(::stat((spooler::SystemFolder() + "/Quarnel Component Port").c_str(), &port), 0);
  // The mask drops the file type bits, so a regular file's 0100600 compares as 0600: read and
  // write for the owner, nothing for others.
  EXPECT_EQ(port.st_mode & 0777, 0600u);
  // An installation first tries to remove an older one, so errors 1801 and 1797 belong in the log
  // of a successful first run. Each text is searched from the start of the log; their order is not
  // checked here.
  for (const char* line : {"Product Version: ", "Uninstall", "[OpenPrinter] [error=1801] The printer name is invalid.",
                           "[DeletePrinterDriverEx] [error=1797] The printer driver is unknown.", "Install",
                           "[AddPrinterDriver] [error=0] The operation completed successfully.",
                           "[XcvData] [error=0]", "[AddPrinter] [error=0]", "[RegSetValueEx] [error=0]",
                           "[CreateProcess] net stop spooler", "[CreateProcess] net start spooler",
                           "[CreateProcess] exit code= 0"})
    EXPECT_NE(out.log.find(line), std::string::npos) << line << " in\n" << out.log;
  EXPECT_TRUE(spooler::IsSpoolerRunning());
}

TEST_F(InstallerTest, InstallingTwiceReplacesWhatTheFirstInstalled) {
  ASSERT_EQ(Run().exitCode, 0);
  const Outcome again = Run();
  ASSERT_EQ(again.exitCode, 0) << again.message << again.log;
  EXPECT_TRUE(Installed());
  // These are the counterparts of the errors in a first run: printer, driver and port are now
  // found and deleted before they are installed again.
  for (const char* line : {"[OpenPrinter] [error=0]", "[DeletePrinter] [error=0]", "cJobs= 0",
                           "[DeletePrinterDriverEx] [error=0]", "[IsPortInstalled] yes", "[DeletePort] [error=0]"})
    EXPECT_NE(again.log.find(line), std::string::npos) << line;
  // "Uninstall" is not the switch: it reinstalls too.
  EXPECT_EQ(Run("Uninstall").exitCode, 0);
  EXPECT_TRUE(Installed());
}

TEST_F(InstallerTest, UninstallRemovesEverythingAndFindsNothingTheSecondTime) {
  ASSERT_EQ(Run().exitCode, 0);
  const Outcome out = Run("uninstall");
  ASSERT_EQ(out.exitCode, 0) << out.message;
  EXPECT_TRUE(spooler::EnumPrinters().empty());
  EXPECT_FALSE(spooler::GetPrinterDriver(spooler::kVirtualDriverName));
  EXPECT_TRUE(spooler::EnumPorts()->empty());
  EXPECT_FALSE(std::filesystem::exists(DriverFile(spooler::kDriverUiFile)));
  EXPECT_FALSE(std::filesystem::exists(DriverFile(spooler::kRenderDriverFile)));
  // The search is case-sensitive, so the "install" within an "Uninstall" line does not match; only
  // a line ending in a capitalised "Install" would.
  EXPECT_EQ(out.log.find("Install\n"), std::string::npos) << "uninstall installs nothing";

  // With nothing left to remove, the program still ends with 0 and shows no message: absent parts
  // are not a failure.
  const Outcome nothing = Run("uninstall");
  EXPECT_EQ(nothing.exitCode, 0) << nothing.message;
  EXPECT_TRUE(nothing.message.empty()) << nothing.message;
}

TEST_F(InstallerTest, QueuedJobsAreDeletedLastFirst) {
  ASSERT_EQ(Run().exitCode, 0);
  ASSERT_TRUE(spooler::CreateJob(spooler::kVirtualPrinterName, "first.doc", "anna"));
  ASSERT_TRUE(spooler::CreateJob(spooler::kVirtualPrinterName, "second.doc", "bert"));
  const Outcome out = Run("uninstall");
  ASSERT_EQ(out.exitCode, 0) << out.message << out.log;
  const std::size_t count = out.log.find("cJobs= 2");
  // The index counts from zero, so with two jobs the later one is ii=1 and has to be logged before
  // ii=0.
  const std::size_t last = out.log.find("[SetJob] ii=1, user= bert");
  const std::size_t first = out.log.find("[SetJob] ii=0, user= anna");
  // The offsets are checked before they are compared, because npos is the largest size_t and a
  // missing line for the first job would otherwise pass as "later".
  ASSERT_NE(count, std::string::npos) << out.log;
  ASSERT_NE(last, std::string::npos) << out.log;
  ASSERT_NE(first, std::string::npos) << out.log;
  EXPECT_LT(count, last);
  EXPECT_LT(last, first);
  EXPECT_TRUE(spooler::EnumPrinters().empty());
}

TEST_F(InstallerTest, AStoppedSpoolerIsStartedAndThePortMayExistAlready) {
  spooler::PrinterHandle* monitor = spooler::OpenPrinter(spooler::kLocalPortMonitor, spooler::SERVER_ACCESS_ADMINISTER);
  std::uint32_t status = 0;
  ASSERT_TRUE(spooler::XcvData(monitor, "AddPort", u"Quarnel Component Port", &status));
  spooler::ClosePrinter(monitor);
  // The stop comes after the port is added, since opening the monitor needs a running spooler; a
  // stopped one answers 1722, as the log check below shows.
  ASSERT_TRUE(spooler::StopSpooler());
  const Outcome out = Run();
  ASSERT_EQ(out.exitCode, 0) << out.message << out.log;
  EXPECT_NE(out.log.find("[OpenPrinter] [error=1722] The RPC server is unavailable."), std::string::npos) << out.log;
  EXPECT_LT(out.log.find("[error=1722]"), out.log.find("[CreateProcess] net start spooler"));
  EXPECT_TRUE(Installed());
}

TEST_F(InstallerTest, ADriverFolderThatCannotBeWrittenEndsTheInstallation) {
  std::filesystem::create_directories(scratch_ / "spooler");
  // A plain file blocks the path even for root, whom a directory without write permission would
  // not stop.
  std::ofstream(scratch_ / "spooler/drivers") << "a file where the folder should be";
  ExpectFailure(Run(), "The system cannot find the path specified.");
  EXPECT_NE(last_.log.find("[CopyFile] [error=3]"), std::string::npos) << last_.log;
}

TEST_F(InstallerTest, ASpoolerThatDoesNotStopEndsTheInstallation) {
  ExpectFailure(Run("", FailingStop()), "Restarting the spooler failed.");
  EXPECT_NE(last_.log.find("[CreateProcess] exit code= 2"), std::string::npos) << last_.log;
}

TEST_F(InstallerTest, ADriverThatStaysInUseAfterTheRestartIsReported) {
  // The driver and port must exist before the second printer can name them.
  ASSERT_EQ(Run().exitCode, 0);
  spooler::PrinterInfo2 other;
  other.printerName = "Other";
  other.portName = spooler::kVirtualPortName;
  // Sharing the driver is what keeps it in use: the installer deletes its own printer, but this
  // one still refers to the driver. Its handle is closed below, so the printer itself is the
  // cause.
  other.driverName = spooler::kVirtualDriverName;
  other.printProcessor = spooler::kPrintProcessor;
  spooler::PrinterHandle* printer = spooler::AddPrinter(other);
  ASSERT_NE(printer, nullptr);
  spooler::ClosePrinter(printer);
  ExpectFailure(Run(), "Your PDF driver seems busy. Please reboot and start the setup again.");
  // The restart between the two attempts happened.
  const std::size_t first = last_.log.find("[DeletePrinterDriverEx] [error=3001]");
  ASSERT_NE(first, std::string::npos) << last_.log;
  // Searching from the first refusal leaves out any earlier stop. The next search starts one
  // character further on, so it cannot find the same refusal again.
  EXPECT_NE(last_.log.find("[CreateProcess] net stop spooler", first), std::string::npos);
  EXPECT_NE(last_.log.find("[DeletePrinterDriverEx] [error=3001]", first + 1), std::string::npos);
}

}  // namespace
