/*
 * Exercises the application log from formatting and opening to message boxes, the report program
 * and start-up, mostly by reading the written file back. The fixture opens a fresh log for each of
 * its tests, so the first line in the file is normally the start line and the test's own lines
 * follow it. The log, the time prefix, the report settings and the message box handler are shared
 * by the whole process, so tests that change them must put them back.
 */
#include "app/AppLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/LogTimer.h"
#include "platform/win/MessageBox.h"
#include "tests/app/AppTestSupport.h"

using apptest::ReadFile;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A log in a scratch folder, with message boxes answered from a script.
class AppLogFixture : public testing::Test {
 protected:
  void SetUp() override {
    logPath_ = dir_ / "Quarnel_log.txt";
    ASSERT_TRUE(OpenAppLog(logPath_.c_str()));
    // Without the time prefix, lines can be compared as exact text.
    SetLogTimePrefix(false);
    SetReportProgram("");
    SetReportTitle("");
    boxes_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    previous_ = win::SetMessageBoxHandler(boxes_);
  }
  // The log is closed here, before dir_ with the file in it is destroyed, and the earlier message
  // box handler is put back for later tests.
  void TearDown() override {
    CloseAppLog();
    SetReportProgram("");
    win::SetMessageBoxHandler(previous_);
  }
  std::vector<std::string> LogLines() { return Lines(ReadFile(logPath_)); }

  apptest::ScratchDir dir_;
  std::string logPath_;
  std::shared_ptr<win::ScriptedMessageBoxHandler> boxes_;
  std::shared_ptr<win::MessageBoxHandler> previous_;
};

}  // namespace

// The 100-hour case on the nanosecond counter has 3.6 x 10^14 ticks, and times 10^6 that would
// exceed 64 bits. The case after it shows that fractions are cut, not rounded, or it would read
// 1000:00:00. For 7 ticks at 3 per second, 2 whole seconds remain and the last tick gives 333333
// microseconds.
TEST(AppLogFormat, ElapsedTime) {
  constexpr std::int64_t kMicro = 1000000, kNano = 1000000000, kQpc = 10000000;
  struct Case {
    std::int64_t ticks, frequency;
    const char* expected;
  } cases[] = {
      {0, kMicro, "00:00:00.000'000"},
      {3723004005LL, kMicro, "01:02:03.004'005"},             // 1 h 2 min 3.004005 s
      {3723004005000LL, kNano, "01:02:03.004'005"},           // the same on a nanosecond counter
      {100LL * 3600 * kQpc, kQpc, "100:00:00.000'000"},       // hours are not cut to two digits
      {100LL * 3600 * kNano, kNano, "100:00:00.000'000"},     // no overflow of ticks x 10^6
      {(1000LL * 3600 + 59 * 60 + 59) * kNano + 999999999, kNano, "1000:59:59.999'999"},
      {12345, 0, "00:00:00.000'000"},                          // no counter frequency
      {7, 3, "00:00:02.333'333"},                              // a coarse counter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatElapsedTime(c.ticks, c.frequency), c.expected);
  }
}

TEST(AppLogFormat, StartLine) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0 in std::tm, so 11 must be printed as 12.
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_hour = 13;
  t.tm_min = 5;
  t.tm_sec = 15;
  EXPECT_EQ(FormatLogStartLine(&t), " --------- Log Started - 17.12.2026 13:05:15 ----------");
  // Without a time the date is left empty, and the spaces on both sides of it remain.
  EXPECT_EQ(FormatLogStartLine(nullptr), " --------- Log Started -  ----------");
}

TEST_F(AppLogFixture, LinesWithAndWithoutTimePrefix) {
  WriteLogLine("plain %d", 7);
  SetLogTimePrefix(true);
  WriteLogLine("[cached docs] %s", "hit");
  SetLogTimePrefix(false);
  CloseAppLog();
  WriteLogLine("dropped while closed");

  auto lines = LogLines();
  // The start line, the plain line and the prefixed line; the one written after closing must not
  // appear.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"( --------- Log Started - \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d ----------)")))
      << lines[0];
  EXPECT_EQ(lines[1], "plain 7");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d{2,}:\d\d:\d\d\.\d\d\d'\d\d\d - \[cached docs\] hit)"))) << lines[2];
}

TEST_F(AppLogFixture, ReopeningTruncatesAndLongLinesAreCut) {
  WriteLogLine("old line");
  ASSERT_TRUE(OpenAppLog(logPath_.c_str()));
  std::string longText(kLogLineSize * 2, 'x');
  WriteLogLine("%s", longText.c_str());
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  // One place of the line buffer goes to the terminator, so one character less than kLogLineSize
  // survives.
  EXPECT_EQ(lines[1], std::string(kLogLineSize - 1, 'x'));
}

// Two Quarnel processes share one log file: a start that only hands its file
// to the running one appends, and the running one's lines always land at
// the end, even after someone truncated the file under it (no run of NUL
// bytes where its old offset was, nothing of the other's overwritten).
TEST_F(AppLogFixture, ASharedLogKeepsEveryonesLines) {
  WriteLogLine("running instance");
  {
    // The log is still open while this second stream empties the file, which is the situation
    // under test.
    std::ofstream other(logPath_, std::ios::binary | std::ios::trunc);
    other << "someone truncated it\n";
  }
  WriteLogLine("still running");
  std::string text = ReadFile(logPath_);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // The start line and the first message went with the truncation, so this is the whole file.
  EXPECT_EQ(text, "someone truncated it\nstill running\n");

  {
    // The temporary stream closes at the end of the statement, so its text is in the file before
    // the next log line is written.
    std::ofstream(logPath_, std::ios::binary | std::ios::app) << "other instance\n";
  }
  WriteLogLine("after the other");
  EXPECT_EQ(Lines(ReadFile(logPath_)).back(), "after the other");
  EXPECT_EQ(Lines(ReadFile(logPath_)).size(), 4u);

  // The second start appends to the file; it does not truncate it.
  ASSERT_TRUE(OpenAppLog(logPath_.c_str(), LogOpenMode::kAppend));
  WriteLogLine("second start");
  const auto lines = LogLines();
  // Four earlier lines, then the start line of the second opening at index 4 and its message at
  // index 5.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "someone truncated it");
  EXPECT_NE(lines[4].find("Log Started"), std::string::npos);
  EXPECT_EQ(lines[5], "second start");
}

TEST_F(AppLogFixture, OpenFailureLeavesNoLog) {
  EXPECT_FALSE(OpenAppLog((dir_ / "missing-folder/log.txt").c_str()));
  // The log opened by SetUp is closed as well: a failed opening does not fall back to the previous
  // file.
  EXPECT_FALSE(IsAppLogOpen());
  WriteLogLine("nowhere");  // must not crash
}

TEST_F(AppLogFixture, LinesOfThreadsNeverInterleave) {
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      std::string body(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) WriteLogLine("%d %s", t, body.c_str());
    });
  for (auto& t : threads) t.join();
  auto lines = LogLines();
  // One start line plus 4 x 300 messages. A lost or split line would change this count.
  ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_EQ(line.size(), 202u) << line;
    // The leading digit tells which letter must fill the rest: a line starting with 2 must hold
    // 200 times c. The order of the threads is left open.
    char c = static_cast<char>('a' + (line[0] - '0'));
    EXPECT_EQ(line.substr(2), std::string(200, c));
  }
}

TEST_F(AppLogFixture, MessageBoxWithoutReportProgramOffersOk) {
  // SetUp cleared the report program, so there is nothing to offer besides OK, and no answer has
  // to be queued.
  EXPECT_EQ(LogMessageBox("Could not open file %s for editing.", "a.pdf"), static_cast<int>(win::Answer::kOk));
  auto shown = boxes_->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Could not open file a.pdf for editing.");
  EXPECT_EQ(shown[0].buttons, win::Buttons::kOk);
  EXPECT_EQ(LogLines().back(), "MessageBox: Could not open file a.pdf for editing.");
}

TEST_F(AppLogFixture, MessageBoxWithReportProgramAsksAndNoKeepsTheLog) {
  // The program need not exist, because the answer No means it is not started.
  SetReportProgram("/nonexistent/report");
  boxes_->AddAnswer(win::Answer::kNo);
  EXPECT_EQ(LogMessageBox("Failed to create pdf."), static_cast<int>(win::Answer::kNo));
  auto shown = boxes_->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Failed to create pdf.\nDo you want to send an error report?");
  EXPECT_EQ(shown[0].buttons, win::Buttons::kYesNo);
  EXPECT_EQ(shown[0].icon, win::Icon::kError);
  EXPECT_TRUE(IsAppLogOpen());
}

TEST_F(AppLogFixture, YesStartsTheReportProgramWithTitleLogAndFiles) {
  std::string args = dir_ / "args.txt";
  SetReportProgram(apptest::WriteArgsRecorder(dir_.path(), args));
  // The spaces and quotes check that the title reaches the program as one unchanged argument.
  SetReportTitle("Quarnel 2.2 \"beta\"");
  std::string extra = dir_ / "extra file.txt";
  AddReportFile(extra.c_str());
  boxes_->AddAnswer(win::Answer::kYes);

  EXPECT_EQ(LogMessageBox("Boom"), static_cast<int>(win::Answer::kYes));
  EXPECT_FALSE(IsAppLogOpen());
  // The report program runs as a separate process, so the test has to wait for its output.
  auto argv = apptest::WaitForLines(args);
  ASSERT_GE(argv.size(), 4u);
  EXPECT_EQ(argv[0], "Quarnel 2.2 \"beta\"");
  EXPECT_EQ(argv[1], "/s");
  EXPECT_EQ(argv[2], logPath_);
  EXPECT_EQ(argv.back(), extra);
  // The memory information went into the log before it was closed.
  std::string log = ReadFile(logPath_);
  // Matching both texts as one string also checks that the memory information directly follows the
  // message.
  EXPECT_NE(log.find("MessageBox: Boom\n--- Memory info ---"), std::string::npos);
  WriteLogLine("after the report");
  EXPECT_EQ(ReadFile(logPath_).find("after the report"), std::string::npos);
}

TEST_F(AppLogFixture, ReportProgramThatCannotStartReopensTheLog) {
  EXPECT_FALSE(StartReportProgram());  // no program set
  SetReportProgram("/nonexistent/report");
  WriteLogLine("before");
  // The result is true even though the program cannot be started; what counts here is that the log
  // is open again afterwards.
  EXPECT_TRUE(StartReportProgram());
  ASSERT_TRUE(IsAppLogOpen());
  WriteLogLine("after");
  std::string log = ReadFile(logPath_);
  // Finding the earlier line shows that the reopening did not truncate the file.
  EXPECT_NE(log.find("before\n"), std::string::npos);
  EXPECT_NE(log.find("after\n"), std::string::npos);
  CloseAppLog();
  EXPECT_FALSE(StartReportProgram());  // no log open
}

TEST_F(AppLogFixture, LogTimerWritesStartAndEnd) {
  SetLogTimePrefix(false);
  { LogTimer timer("Application: %s", "Quarnel"); }
  auto lines = LogLines();
  // The timer lives in a block of its own, so its end line is already written when the file is
  // read.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Application: Quarnel");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(End Application: Quarnel - \d\d:\d\d:\d\d\.\d\d\d'\d\d\d)")))
      << lines[2];
}

TEST(AppLogErrors, SystemErrorText) {
  EXPECT_EQ(GetSystemErrorText(2), "No such file or directory");
  // The number in brackets is the low 16 bits of the code: 0x5678 is 22136.
  EXPECT_EQ(GetSystemErrorText(0x12345678), "Unknown error: 12345678 (22136)");
}

TEST(AppLogStartUp, StartAppLogWritesIntoTheApplicationDataFolder) {
  apptest::ScratchDir dir;
  // Points the application data folder at the scratch folder, so the test does not touch the
  // user's real log.
  apptest::ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
  apptest::ScopedEnv program(kReportProgramSetting, "");
  ASSERT_TRUE(StartAppLog());
  std::string path = dir / "Quarnel/Quarnel_log.txt";
  EXPECT_EQ(GetAppLogPath(), path);
  CloseAppLog();
  SetLogTimePrefix(false);
  std::string log = ReadFile(path);
  // The leading dash in these searches checks that start-up switched the time prefix on.
  EXPECT_NE(log.find(" - Application: Quarnel "), std::string::npos);
  EXPECT_NE(log.find(" - --- Memory info ---"), std::string::npos);
  EXPECT_NE(log.find(" - End Application: Quarnel "), std::string::npos);
  EXPECT_EQ(GetReportProgram(), "");
}
