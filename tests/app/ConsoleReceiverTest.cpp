/*
 * Drives the console receiver with a pipe as keyboard and a temporary file as screen, and checks
 * password prompts, cancelling and the progress bar. Input is typed before the prompt that reads
 * it, since everything runs on one thread; only the Ctrl-C test leaves the pipe empty and needs a
 * second thread. The cancel flag is shared by the whole process, so it is cleared before and after
 * each test.
 */
#include "app/ConsoleReceiver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <string>
#include <thread>

#include "app/PdfLibrary.h"

namespace {

// A console with scripted input (a pipe) and captured output.
class ConsoleFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    GetCancelFlag() = false;
  }
  void TearDown() override {
    // Type sets the write end to -1 once it has closed it, so it is not closed twice.
    if (fds_[1] >= 0) close(fds_[1]);
    close(fds_[0]);
    std::fclose(out_);
    GetCancelFlag() = false;
  }
  void Type(const std::string& text, bool thenEnd = false) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (thenEnd) {
      // The reader sees end of input only when the write end is closed and the remaining bytes are
      // read.
      close(fds_[1]);
      fds_[1] = -1;
    }
  }
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

  int fds_[2] = {-1, -1};
  std::FILE* out_ = nullptr;
};

}  // namespace

TEST_F(ConsoleFixture, PasswordsAreReadLineByLine) {
  ConsoleReceiver console(out_, fds_[0]);
  struct Case {
    const char* typed;
    bool answered;
    const char* password;
  } cases[] = {{"secret\n", true, "secret"}, {"with blank \r\n", true, "with blank "}, {"\n", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    std::string password;
    EXPECT_EQ(console.RequestPassword(password, "/docs/locked file.pdf"), c.answered);
    EXPECT_EQ(password, c.password);
  }
  EXPECT_NE(Output().find("Password for locked file.pdf: "), std::string::npos);
}

TEST_F(ConsoleFixture, EndOfInputCancels) {
  ConsoleReceiver console(out_, fds_[0]);
  Type("last-without-newline", true);
  std::string password;
  EXPECT_TRUE(console.RequestPassword(password, "a.pdf"));
  EXPECT_EQ(password, "last-without-newline");
  password.clear();
  EXPECT_FALSE(console.RequestPassword(password, "a.pdf"));
}

TEST_F(ConsoleFixture, ErrorNoticeIsShownWithoutAsking) {
  ConsoleReceiver console(out_, fds_[0]);
  Type("unused\n");
  // This value coming in turns the request into a notice. The exact comparison of the output below
  // proves that no prompt is printed.
  std::string password = "ERROR";
  EXPECT_FALSE(console.RequestPassword(password, "/x/y/report.pdf"));
  EXPECT_EQ(Output(), "Could not open file report.pdf\n");
}

TEST_F(ConsoleFixture, CtrlCCancelsAWaitingPrompt) {
  InstallConsoleCancelHandler();
  ConsoleReceiver console(out_, fds_[0]);
  pthread_t prompting = pthread_self();
  std::thread pressCtrlC([prompting] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The signal goes to the prompting thread itself, so that its waiting read is interrupted; one
    // sent to the process could land on this helper thread.
    pthread_kill(prompting, SIGINT);
  });
  std::string password;
  EXPECT_FALSE(console.RequestPassword(password, "a.pdf"));
  pressCtrlC.join();
  EXPECT_TRUE(GetCancelFlag().load());
  EXPECT_EQ(password, "");
  signal(SIGINT, SIG_DFL);
}

TEST_F(ConsoleFixture, ProgressBarCountsPages) {
  ConsoleReceiver console(out_, fds_[0]);
  console.OnOpenStarted();
  console.OnOpenProgress(0, 4, 0);
  console.OnOpenProgress(2, 4, 0);
  console.OnOpenFinished("a.pdf", true);
  EXPECT_TRUE(console.succeeded());
  std::string out = Output();
  EXPECT_NE(out.find("\rOpening page 0/4 [" + std::string(40, ' ') + "]"), std::string::npos) << out;
  // The bar is 40 characters wide: 2 of 4 pages fill 40 * 2 / 4 = 20 of them.
  EXPECT_NE(out.find("\rOpening page 2/4 [" + std::string(20, '#') + std::string(20, ' ') + "]\n"), std::string::npos)
      << out;
}
