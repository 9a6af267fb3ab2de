// The printer agent against a driver played by the test: a client of the
// pipe that sends the spool file's path and waits for the answer.
#include "app/PrinterAgent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/AppLog.h"
#include "app/PdfLibrary.h"
#include "platform/spooler/EmfSpoolFile.h"
#include "platform/spooler/VirtualPrinter.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBox.h"
#include "platform/win/NamedPipe.h"
#include "platform/win/Unicode.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WordTestSupport.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestPdf.h"

namespace {

using namespace std::chrono_literals;

// Runs the printer agent against a scripted driver and checks the target PDF, the receiver's
// events, the message boxes and the answer on the pipe. A typical test calls Start, which aims the
// agent at a target file that already exists, then connects as the driver and sends a quoted spool
// file path as UTF-16 bytes. The agent replies with four bytes, and WaitFor has to return before
// the other results are read. The box handler, time limits, cancel flag and log belong to the
// whole process, so SetUp sets them for every test.
std::string PipeName() { return spooler::kPrinterAgentPipePrefix + win::GetUserName(); }

// Writes each UTF-16 unit low byte first and adds no terminator: "A" becomes 41 00 and U+4E2D
// becomes 2D 4E.
std::vector<std::uint8_t> CommandLine(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// The driver's side: connects, sends, and returns the agent's answer
// (nullopt when there was none).
std::optional<std::uint32_t> PlayDriver(const std::u16string& commandLine) {
  auto pipe = win::ConnectPipe(PipeName(), 10s);
  if (!pipe) return std::nullopt;
  if (!pipe->WriteMessage(CommandLine(commandLine), 5s)) return std::nullopt;
  const auto answer = pipe->ReadMessage(4, 60s);
  if (!answer || answer->size() != 4) return std::nullopt;
  // The answer is little-endian, so the bytes 1, 0, 0, 0 give 1. The last byte is widened to
  // unsigned before the shift because a value of 0x80 or more, shifted by 24 as an int, would
  // reach the sign bit.
  return (*answer)[0] | (*answer)[1] << 8 | (*answer)[2] << 16 | std::uint32_t((*answer)[3]) << 24;
}

class PrinterAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "run");
    // A runtime directory must be accessible to its owner alone, so the mode is set explicitly
    // instead of being left to the umask.
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    previous_ = win::SetMessageBoxHandler(boxes_);
    SetPrinterAgentTimeLimits(20s, 2s);
    GetCancelFlag() = false;
    // The agent's log, shown when a test fails.
    std::filesystem::create_directories(dir_ / "log");
    OpenAppLog((dir_ / "log/agent.log").c_str());
    target_ = dir_ / "out.pdf";
    // The old content is a recognisable marker, not a real PDF: a test that finds it unchanged
    // knows that the target was never replaced.
    apptest::WriteFile(target_, "the PDF saved before");
  }
  void TearDown() override {
    if (agent_) {
      // The agent holds a raw pointer to receiver_ and may still show boxes or write to the log,
      // so it has to end before any of these is taken down.
      EXPECT_TRUE(agent_->WaitFor(30s));
    }
    CloseAppLog();
    if (HasFailure()) std::fprintf(stderr, "%s", apptest::ReadFile(dir_ / "log/agent.log").c_str());
    win::SetMessageBoxHandler(previous_);
    SetPrinterAgentTimeLimits(kDefaultDriverWait, kDefaultCommandLineWait);
  }

  // Starts one agent and polls for its pipe for up to 200 times 10 ms, about 2 seconds. It returns
  // even if the pipe never shows up, and the driver's own connect then fails. Before a second call
  // in the same test the previous agent must have ended, since both receiver_ and agent_ are
  // replaced.
  void Start(PrintPdfSettings settings = {}) {
    PrinterAgentJob job;
    job.outputPdf = target_;
    job.receiver = receiver_.get();
    job.settings = settings;
    job.linksPath = std::make_shared<SharedLinksPath>();
    agent_ = StartPrinterAgent(job);
    // The pipe exists once the agent waits on it.
    for (int i = 0; i < 200 && !std::filesystem::exists(win::PipePath(PipeName())); ++i)
      std::this_thread::sleep_for(10ms);
  }

  // A spool file of one page of text, recorded as the spooler records one.
  std::string SpoolFile() {
    const std::string page = "BT /F1 24 Tf 72 700 Td (Agent converted this) Tj ET\n";
    // The object references rely on the order of this list: the catalog is object 1, the page tree
    // 2, the page 3, the font 4 and the content stream 5.
    const std::string pdf = apptest::ReadFile(testsupport::WriteTempFile(
        "quarnel-agent", "page.pdf",
        testsupport::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                               "/Contents 5 0 R >>",
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                               "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream"})));
    const std::string pdfPath = dir_ / "page.pdf";
    apptest::WriteFile(pdfPath, pdf);
    std::string error;
    const std::string spool = dir_ / "00012.SPL";
    // EXPECT is used because the fatal ASSERT form needs a function that returns void, and this
    // one returns the path.
    EXPECT_TRUE(spooler::RecordPdfAsSpoolFile(pdfPath, "page", {}, spool, &error)) << error;
    return spool;
  }

  // Lists only the regular files at the top of the scratch folder, so the run and log folders do
  // not appear. The names are sorted because directory iteration has no fixed order.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : boxes_->Shown()) texts.push_back(b.text);
    return texts;
  }

  apptest::ScratchDir dir_;
  // Both settings are built from dir_, so dir_ has to stay declared before them.
  apptest::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  apptest::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").c_str()};
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_;
  std::shared_ptr<win::MessageBoxHandler> previous_;
  std::unique_ptr<apptest::RecordingReceiver> receiver_ = std::make_unique<apptest::RecordingReceiver>();
  std::shared_ptr<PrinterAgent> agent_;
  std::string target_;
};

TEST_F(PrinterAgentTest, TheDriversSpoolFileBecomesTheTargetPdfAndTheDriverGetsOne) {
  const std::string spool = SpoolFile();
  PrintPdfSettings settings;
  settings.Title = "Agent's title";
  Start(settings);
  const auto answer = PlayDriver(u"\"" + win::Utf8ToUtf16(spool) + u"\" /further /arguments");
  ASSERT_TRUE(answer);
  // An answer of 1 does not prove success, as the agent gives it for a missing or damaged spool
  // file too, with the same two events. The absence of boxes and the title and text read back from
  // the PDF are the evidence.
  EXPECT_EQ(*answer, 1u);
  ASSERT_TRUE(agent_->WaitFor(30s));
  EXPECT_EQ(receiver_->Events(), (std::vector<std::string>{"ConversionStarted", "SaveFinished"}));
  EXPECT_TRUE(Boxes().empty());
  const std::string info = testsupport::RunCommand("pdfinfo " + testsupport::ShellQuote(target_) + " 2>&1");
  EXPECT_NE(info.find("Title:           Agent's title"), std::string::npos) << info;
  const std::string text = testsupport::RunCommand("pdftotext " + testsupport::ShellQuote(target_) + " - 2>&1");
  EXPECT_NE(text.find("Agent converted this"), std::string::npos) << text;
  EXPECT_EQ(Files(), (std::vector<std::string>{"00012.SPL", "out.pdf", "page.pdf"})) << "no partial file left";
}

TEST_F(PrinterAgentTest, AMissingOrDamagedSpoolFileLeavesTheOldPdfAndStillAnswers) {
  const std::string damaged = dir_ / "damaged.SPL";
  // The length is passed explicitly because the bytes start with a NUL; without it the string
  // would end there and the file would be empty.
  apptest::WriteFile(damaged, std::string("\x00\x00\x01\x00\x40\x00", 6));
  for (const std::string& spool : {std::string(dir_ / "missing.SPL"), damaged}) {
    SCOPED_TRACE(spool);
    receiver_ = std::make_unique<apptest::RecordingReceiver>();
    // A fresh handler for each round keeps the first round's box out of the second round's
    // comparison.
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    win::SetMessageBoxHandler(boxes_);
    Start();
    const auto answer = PlayDriver(u"\"" + win::Utf8ToUtf16(spool) + u"\"");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, 1u);
    ASSERT_TRUE(agent_->WaitFor(30s));
    EXPECT_EQ(receiver_->Events(), (std::vector<std::string>{"ConversionStarted", "SaveFinished"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed to create pdf."});
    EXPECT_EQ(apptest::ReadFile(target_), "the PDF saved before");
    EXPECT_EQ(Files(), (std::vector<std::string>{"damaged.SPL", "out.pdf"}));
  }
}

TEST_F(PrinterAgentTest, ACancelledConversionWritesNothing) {
  const std::string spool = SpoolFile();
  Start();
  // The flag goes up after the agent has started but before the driver sends the path, so it is
  // already set when the conversion could begin. It is lowered only after WaitFor, or the agent
  // might miss it.
  GetCancelFlag() = true;
  EXPECT_EQ(PlayDriver(u"\"" + win::Utf8ToUtf16(spool) + u"\""), 1u);
  ASSERT_TRUE(agent_->WaitFor(30s));
  GetCancelFlag() = false;
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed to create pdf."});
  EXPECT_EQ(apptest::ReadFile(target_), "the PDF saved before");
}

TEST_F(PrinterAgentTest, OneJobServesOneConnection) {
  const std::string spool = SpoolFile();
  Start();
  auto first = win::ConnectPipe(PipeName(), 10s);
  ASSERT_TRUE(first);
  // The agent took the first driver: a second one finds no pipe.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(win::ConnectPipe(PipeName(), 300ms));
  EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
  ASSERT_TRUE(first->WriteMessage(CommandLine(u"\"" + win::Utf8ToUtf16(spool) + u"\""), 5s));
  EXPECT_TRUE(first->ReadMessage(4, 60s));
  ASSERT_TRUE(agent_->WaitFor(30s));
  EXPECT_FALSE(std::filesystem::exists(win::PipePath(PipeName()))) << "the pipe is gone with the job";
}

TEST_F(PrinterAgentTest, ADriverThatNeverConnectsOrSaysNothingEndsTheSave) {
  SetPrinterAgentTimeLimits(300ms, 300ms);
  Start();
  ASSERT_TRUE(agent_->WaitFor(30s));
  EXPECT_EQ(receiver_->Events(), std::vector<std::string>{"SaveFinished"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed to create pdf."});

  receiver_ = std::make_unique<apptest::RecordingReceiver>();
  // Now the wait for a driver is long and the wait for its command line short, so the timeout
  // reached is the second one. ConversionStarted therefore appears, as it is sent on connection
  // and not on receipt of a path.
  SetPrinterAgentTimeLimits(20s, 300ms);
  Start();
  auto silent = win::ConnectPipe(PipeName(), 10s);
  ASSERT_TRUE(silent);
  const auto answer = silent->ReadMessage(4, 30s);
  ASSERT_TRUE(answer) << "a driver that connected is answered";
  EXPECT_EQ((*answer)[0], 1);
  ASSERT_TRUE(agent_->WaitFor(30s));
  EXPECT_EQ(receiver_->Events(), (std::vector<std::string>{"ConversionStarted", "SaveFinished"}));
  EXPECT_EQ(apptest::ReadFile(target_), "the PDF saved before");
}

TEST_F(PrinterAgentTest, TheSaveFlowCanGiveUpTheWait) {
  Start();
  const auto started = std::chrono::steady_clock::now();
  agent_->Abandon();
  ASSERT_TRUE(agent_->WaitFor(10s));
  // SetUp allows 20 seconds for a driver to connect, so ending in under 5 shows that Abandon
  // stopped the wait and not the time limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(receiver_->Events(), std::vector<std::string>{"SaveFinished"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed to create pdf."});
}

// Covers text after the closing quote, which is dropped, a missing closing quote, where the rest
// of the line is taken, characters outside ASCII, which come back as UTF-8, and an empty line,
// which gives an empty path.
TEST(SpoolPathFromCommandLine, TakesTheTextBetweenTheQuotes) {
  struct Case {
    std::u16string commandLine;
    std::string path;
  } cases[] = {
      {u"\"C:\\spool\\00012.SPL\" and more", "C:\\spool\\00012.SPL"},
      {u"\"/var/spool/12.SPL", "/var/spool/12.SPL"},
      {u"\"/home/\u0101\u4e2d/x.SPL\"", "/home/\u0101\u4e2d/x.SPL"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SpoolPathFromCommandLine(c.commandLine), c.path);
}

}  // namespace
