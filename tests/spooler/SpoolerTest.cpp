/*
 * Tests the print spooler through its own calls: printers, drivers, ports, jobs, and the stop and
 * start of the service. Refusals are mostly checked in pairs, the false or null result and right
 * after it the last error, before another call can replace it. Two dependencies run through the
 * tests: a printer marked for deletion lives on until its jobs are gone, and a driver cannot be
 * deleted while such a printer still needs it.
 */
#include "platform/spooler/Spooler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedPipe.h"
#include "platform/win/Unicode.h"
#include "tests/support/SpoolerFixture.h"

namespace {

using namespace std::chrono_literals;
using spooler::PrinterHandle;

class SpoolerTest : public ::testing::Test {
 protected:
  // Google Test builds a new fixture object for each test, so every test has a scratch spooler of
  // its own and must install the virtual printer itself if it needs one.
  testsupport::ScratchSpooler scratch_{"spooler-test"};

  // Gives null when the printer cannot be opened; otherwise the caller has to close the handle.
  PrinterHandle* OpenVirtual() { return spooler::OpenPrinter(spooler::kVirtualPrinterName, spooler::PRINTER_ALL_ACCESS); }
};

TEST_F(SpoolerTest, APrinterNeedsItsDriverPortProcessorAndDatatype) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  // A description the spooler accepts. Each case below changes one field of a fresh copy, so the
  // error can only come from that field.
  const auto base = [] {
    spooler::PrinterInfo2 info;
    info.printerName = "Second";
    info.portName = spooler::kVirtualPortName;
    info.driverName = spooler::kVirtualDriverName;
    info.printProcessor = "WinPrint";
    info.datatype = spooler::kEmfDatatype;
    return info;
  };
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(spooler::PrinterInfo2&);
    std::uint32_t error;
  } cases[] = {
      {"unknown driver", [](spooler::PrinterInfo2& i) { i.driverName = "No Such Driver"; }, win::kErrorUnknownPrinterDriver},
      {"unknown port", [](spooler::PrinterInfo2& i) { i.portName = "LPT9:"; }, win::kErrorUnknownPort},
      {"unknown processor", [](spooler::PrinterInfo2& i) { i.printProcessor = "Other"; }, win::kErrorUnknownPrintProcessor},
      {"unknown datatype", [](spooler::PrinterInfo2& i) { i.datatype = "XPS"; }, win::kErrorInvalidDatatype},
      {"existing printer", [](spooler::PrinterInfo2& i) { i.printerName = spooler::kVirtualPrinterName; },
       win::kErrorPrinterAlreadyExists},
      {"bad name", [](spooler::PrinterInfo2& i) { i.printerName = "a\\b"; }, win::kErrorInvalidPrinterName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spooler::PrinterInfo2 info = base();
    c.change(info);
    EXPECT_EQ(spooler::AddPrinter(info), nullptr);
    EXPECT_EQ(win::GetLastError(), c.error);
  }
  // The unchanged description has to work, or the refusals above would prove little. The list that
  // follows also shows that no refused printer was left behind.
  PrinterHandle* second = spooler::AddPrinter(base());
  ASSERT_NE(second, nullptr);
  spooler::ClosePrinter(second);
  EXPECT_EQ(spooler::EnumPrinters(), (std::vector<std::string>{spooler::kVirtualPrinterName, "Second"}));
}

TEST_F(SpoolerTest, ANewPrinterGetsItsDriversDefaultDevMode) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  PrinterHandle* printer = OpenVirtual();
  ASSERT_NE(printer, nullptr);
  const auto info = spooler::GetPrinter(printer);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->driverName, spooler::kVirtualDriverName);
  EXPECT_EQ(info->attributes, 0x41u);
  ASSERT_EQ(info->devMode.size(), 221u) << "the public part and one private byte";
  const auto* dm = reinterpret_cast<const spooler::DEVMODEW*>(info->devMode.data());
  EXPECT_EQ(dm->dmDriverExtra, 1);
  EXPECT_EQ(dm->dmPrintQuality, 600);
  EXPECT_EQ(win::Utf16ToUtf8(dm->dmFormName), "Letter");
  spooler::ClosePrinter(printer);

  // What a document gets: the same through the driver's document properties.
  const std::vector<std::uint8_t> document = spooler::DocumentProperties(spooler::kVirtualPrinterName);
  // The document's DEVMODE is longer than the printer's: 224 is 221 rounded up to a multiple of 4.
  ASSERT_EQ(document.size(), 224u);
  EXPECT_EQ(reinterpret_cast<const spooler::DEVMODEW*>(document.data())->dmYResolution, 600);
  std::uint16_t papers[218] = {};
  // The array has room for exactly the 218 entries the call reports, so index 217 is the last one.
  EXPECT_EQ(spooler::DeviceCapabilities(spooler::kVirtualPrinterName, 2, papers), 218u);
  EXPECT_EQ(papers[217], 256);
}

TEST_F(SpoolerTest, AStoppedSpoolerAnswersNothing) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  ASSERT_TRUE(spooler::StopSpooler());
  // Stopping twice is an error of its own, different from the one that ordinary calls get while
  // the service is down.
  EXPECT_FALSE(spooler::StopSpooler());
  EXPECT_EQ(win::GetLastError(), win::kErrorServiceNotActive);
  EXPECT_EQ(OpenVirtual(), nullptr);
  EXPECT_EQ(win::GetLastError(), win::kErrorRpcServerUnavailable);
  // No value at all, rather than an empty list, so a stopped spooler can be told from one without
  // ports.
  EXPECT_FALSE(spooler::EnumPorts());
  EXPECT_EQ(win::GetLastError(), win::kErrorRpcServerUnavailable);
  EXPECT_FALSE(spooler::CreateJob(spooler::kVirtualPrinterName, "doc", "user"));
  ASSERT_TRUE(spooler::StartSpooler());
  EXPECT_FALSE(spooler::StartSpooler());
  EXPECT_EQ(win::GetLastError(), win::kErrorServiceAlreadyRunning);
  // Opened without installing it again: the printer has to outlast a stop and a start.
  PrinterHandle* printer = OpenVirtual();
  EXPECT_NE(printer, nullptr);
  spooler::ClosePrinter(printer);
}

TEST_F(SpoolerTest, PortsAreAddedOnceAndKeptWhileAPrinterUsesThem) {
  PrinterHandle* monitor = spooler::OpenPrinter(spooler::kLocalPortMonitor, spooler::SERVER_ACCESS_ADMINISTER);
  ASSERT_NE(monitor, nullptr);
  const std::u16string port = u"Test Port\0tail";
  // Starts at a value the call should not leave, so the 0 below shows that status was written.
  std::uint32_t status = 99;
  ASSERT_TRUE(spooler::XcvData(monitor, "AddPort", port, &status));
  EXPECT_EQ(status, 0u);
  // The call itself succeeds and the refusal is reported in status. This differs from the missing
  // right further down, where XcvData returns false and sets the last error.
  ASSERT_TRUE(spooler::XcvData(monitor, "AddPort", port, &status));
  EXPECT_EQ(status, win::kErrorAlreadyExists);
  EXPECT_EQ(*spooler::EnumPorts(), std::vector<std::string>{"Test Port"});
  spooler::ClosePrinter(monitor);
  // The monitor's administration needs the right to it.
  PrinterHandle* user = spooler::OpenPrinter(spooler::kLocalPortMonitor, spooler::PRINTER_ACCESS_USE);
  EXPECT_FALSE(spooler::XcvData(user, "AddPort", u"Other", &status));
  EXPECT_EQ(win::GetLastError(), win::kErrorAccessDenied);
  spooler::ClosePrinter(user);

  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  // The virtual printer prints to this port, so it is busy; no printer uses "Test Port", which can
  // go. Deleting it a second time finds nothing.
  EXPECT_FALSE(spooler::DeletePort(spooler::kVirtualPortName));
  EXPECT_EQ(win::GetLastError(), win::kErrorBusy);
  EXPECT_TRUE(spooler::DeletePort("Test Port"));
  EXPECT_FALSE(spooler::DeletePort("Test Port"));
  EXPECT_EQ(win::GetLastError(), win::kErrorUnknownPort);
}

TEST_F(SpoolerTest, APrinterWithJobsGoesWhenItsLastJobIsDeleted) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  const auto first = spooler::CreateJob(spooler::kVirtualPrinterName, "one.doc", "anna");
  const auto second = spooler::CreateJob(spooler::kVirtualPrinterName, "two.doc", "bert");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::filesystem::exists(first->spoolFile));
  EXPECT_NE(first->jobId, second->jobId);

  PrinterHandle* printer = OpenVirtual();
  // With two jobs waiting, the deletion only marks the printer. New opens fail from here on, so
  // the handle taken before is the only way left to reach the printer and its jobs.
  ASSERT_TRUE(spooler::DeletePrinter(printer));
  EXPECT_EQ(OpenVirtual(), nullptr) << "a printer waiting for deletion cannot be opened";
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidPrinterName);
  const auto info = spooler::GetPrinter(printer);
  ASSERT_TRUE(info) << "the handle still reaches it";
  EXPECT_EQ(info->jobs, 2u);
  // The jobs are expected in the order they were created: anna's first, then two.doc.
  const auto jobs = spooler::EnumJobs(printer, 0, info->jobs);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 2u);
  EXPECT_EQ((*jobs)[0].userName, "anna");
  EXPECT_EQ((*jobs)[1].document, "two.doc");
  // The driver is held while the printer's jobs are there.
  EXPECT_FALSE(spooler::DeletePrinterDriver(spooler::kVirtualDriverName, "", true));
  EXPECT_EQ(win::GetLastError(), win::kErrorPrinterDriverInUse);

  // Delete and cancel both remove a job for good; the second cancel fails because the job is no
  // longer there.
  EXPECT_TRUE(spooler::SetJob(printer, second->jobId, spooler::JOB_CONTROL_DELETE));
  EXPECT_FALSE(std::filesystem::exists(second->spoolFile));
  EXPECT_TRUE(spooler::SetJob(printer, first->jobId, spooler::JOB_CONTROL_CANCEL));
  EXPECT_FALSE(spooler::SetJob(printer, first->jobId, spooler::JOB_CONTROL_CANCEL));
  spooler::ClosePrinter(printer);
  // With no job left and the handle closed, the printer itself has gone.
  EXPECT_TRUE(spooler::EnumPrinters().empty());

  // Now the driver goes, with its files.
  const auto driver = spooler::GetPrinterDriver(spooler::kVirtualDriverName);
  ASSERT_TRUE(driver);
  EXPECT_TRUE(spooler::DeletePrinterDriver(spooler::kVirtualDriverName, "", true));
  EXPECT_FALSE(std::filesystem::exists(driver->configFile));
  EXPECT_FALSE(std::filesystem::exists(driver->driverPath));
  EXPECT_FALSE(spooler::DeletePrinterDriver(spooler::kVirtualDriverName, "", true));
  EXPECT_EQ(win::GetLastError(), win::kErrorUnknownPrinterDriver);
}

TEST_F(SpoolerTest, ADeletedDriverTakesOnlyFilesOfTheDriverDirectoryWithIt) {
  // A driver registered with files elsewhere: they are not the spooler's.
  const std::string outside = scratch_ / "outside.dll";
  std::ofstream(outside) << "someone's library";
  const std::string inside = spooler::GetPrinterDriverDirectory() + "/inside.dll";
  std::ofstream(inside) << "a driver file";
  spooler::DriverInfo3 driver;
  // The files are split over both places, two entries outside the driver directory and one inside
  // it, so a single deletion shows which are removed and which are kept.
  driver.name = "Elsewhere";
  driver.driverPath = outside;
  driver.dataFile = inside;
  driver.configFile = outside;
  ASSERT_TRUE(spooler::AddPrinterDriver(driver));
  ASSERT_TRUE(spooler::DeletePrinterDriver("Elsewhere", "", true));
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(inside));
  // Files that are not there cannot make a driver.
  driver.driverPath = scratch_ / "missing.dll";
  EXPECT_FALSE(spooler::AddPrinterDriver(driver));
  EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
}

TEST_F(SpoolerTest, AStopFinishesPrintersThatWaitForTheirJobs) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  // The job is never scheduled, so nothing would finish it and it keeps the printer waiting.
  const auto job = spooler::CreateJob(spooler::kVirtualPrinterName, "stuck.doc", "anna");
  ASSERT_TRUE(job);
  PrinterHandle* printer = OpenVirtual();
  ASSERT_TRUE(spooler::DeletePrinter(printer));
  spooler::ClosePrinter(printer);
  // Closing the handle is not enough to free the driver, since the job still holds the printer.
  EXPECT_FALSE(spooler::DeletePrinterDriver(spooler::kVirtualDriverName, "", false));
  ASSERT_TRUE(spooler::StopSpooler());
  ASSERT_TRUE(spooler::StartSpooler());
  // The restart has cleared the job with its spool file and the waiting printer, which is why the
  // same driver deletion now succeeds.
  EXPECT_FALSE(std::filesystem::exists(job->spoolFile));
  EXPECT_TRUE(spooler::DeletePrinterDriver(spooler::kVirtualDriverName, "", false));
}

TEST_F(SpoolerTest, TheRenderDriverHandsTheSpoolFileToTheAgentAndTheJobGoesAfterwards) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  // The test plays the agent. The pipe has to exist before the job is scheduled, because the
  // driver connects to it as a client, and its name ends in the user name that the job below is
  // created with.
  auto agent = win::PipeServer::Create(spooler::kPrinterAgentPipePrefix + std::string("anna"));
  ASSERT_NE(agent, nullptr);
  const auto job = spooler::CreateJob(spooler::kVirtualPrinterName, "Report", "anna");
  ASSERT_TRUE(job);
  // The pages are written and the stream closed before ScheduleJob, which sets the printing going.
  std::ofstream(job->spoolFile) << "spooled pages";
  ASSERT_TRUE(spooler::ScheduleJob(spooler::kVirtualPrinterName, job->jobId));

  auto driver = agent->Accept(30s);
  ASSERT_TRUE(driver) << "the render driver did not connect";
  // Every wait has a time limit, so a driver that stays silent fails the test instead of hanging
  // it.
  const auto message = driver->ReadMessage(2048, 10s);
  ASSERT_TRUE(message);
  std::u16string text;
  // Joins two bytes to one UTF-16 unit, the low byte first: 22 00 becomes the opening quote.
  for (std::size_t i = 0; i + 1 < message->size(); i += 2) text += char16_t((*message)[i] | (*message)[i + 1] << 8);
  // The message is the path in quotes with a closing zero, so a path of 20 units arrives as 23
  // units or 46 bytes. The zero is built by count because a literal would end at it.
  EXPECT_EQ(text, u"\"" + win::Utf8ToUtf16(job->spoolFile) + u"\"" + std::u16string(1, u'\0'));
  EXPECT_TRUE(std::filesystem::exists(job->spoolFile)) << "the file stays until the agent answered";
  // The agent's answer is a 32-bit 1, low byte first. The driver waits for it before the job ends.
  const std::uint8_t one[4] = {1, 0, 0, 0};
  ASSERT_TRUE(driver->WriteMessage(one, 5s));
  // The job is finished outside this thread, so the test waits before it looks for the file.
  ASSERT_TRUE(spooler::WaitForJobs(30000));
  EXPECT_FALSE(std::filesystem::exists(job->spoolFile));
  PrinterHandle* printer = OpenVirtual();
  EXPECT_EQ(spooler::GetPrinter(printer)->jobs, 0u);
  spooler::ClosePrinter(printer);
}

TEST_F(SpoolerTest, AnAbandonedJobLeavesNothing) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  // No agent pipe is made for this user, and the job is given up before it was ever scheduled.
  const auto job = spooler::CreateJob(spooler::kVirtualPrinterName, "Lost", "nobody-listens");
  ASSERT_TRUE(job);
  spooler::AbandonJob(spooler::kVirtualPrinterName, job->jobId);
  EXPECT_FALSE(std::filesystem::exists(job->spoolFile));
  // Scheduling fails because the abandoned job's number no longer leads to a job.
  EXPECT_FALSE(spooler::ScheduleJob(spooler::kVirtualPrinterName, job->jobId));
}

}  // namespace
