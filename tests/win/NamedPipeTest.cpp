/*
 * Tests message pipes between a win::PipeServer and clients that reach it by name through
 * win::ConnectPipe. Typically a server is created, a second thread or a forked process connects,
 * and Accept hands out the connection on which messages are read and written. Calls that fail
 * return an empty result, and the reason is then read with GetLastError, so that check must
 * directly follow the call. Both sides find each other through the runtime folder that the fixture
 * puts into the environment.
 */
#include "platform/win/NamedPipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/win/LastError.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Every test has its own runtime folder, so that pipes of parallel tests and
// of the user never meet.
class NamedPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates parallel runs and the test name separates tests. A folder left by
    // an earlier run with the same id is cleared first.
    root_ = std::filesystem::temp_directory_path() / ("quarnel-pipe-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    // With an error code the removal cannot throw out of the teardown when a file resists.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root_;
};

TEST_F(NamedPipeTest, MessagesKeepTheirBoundariesAndALongOneIsCut) {
  auto server = win::PipeServer::Create("Agent one");
  ASSERT_NE(server, nullptr);
  // The client needs a thread of its own because Accept and ReadMessage block. A failed ASSERT in
  // it leaves only the lambda, so the join below is still reached.
  std::thread client([] {
    auto c = win::ConnectPipe("Agent one", 5s);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->WriteMessage(Bytes("first"), 1s));
    EXPECT_TRUE(c->WriteMessage(Bytes("second message"), 1s));
    const auto answer = c->ReadMessage(16, 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(Text(*answer), "ok");
  });
  auto connection = server->Accept(5s);
  ASSERT_TRUE(connection);
  EXPECT_EQ(Text(*connection->ReadMessage(64, 5s)), "first");
  // The message has 14 bytes and the limit is 6: the read still succeeds with "second", and the
  // last error tells that the message was longer.
  const auto cut = connection->ReadMessage(6, 5s);
  ASSERT_TRUE(cut);
  EXPECT_EQ(Text(*cut), "second");
  EXPECT_EQ(win::GetLastError(), win::kErrorMoreData);
  EXPECT_TRUE(connection->WriteMessage(Bytes("ok"), 1s));
  // The client's connection is destroyed when its lambda returns, so after the join the other end
  // is surely closed.
  client.join();
  // The client is gone: a read reports the broken pipe.
  EXPECT_FALSE(connection->ReadMessage(16, 2s));
  EXPECT_EQ(win::GetLastError(), win::kErrorBrokenPipe);
}

TEST_F(NamedPipeTest, FolderAndSocketBelongToTheUserAlone) {
  auto server = win::PipeServer::Create("Private");
  ASSERT_NE(server, nullptr);
  struct stat folder {}, socket {};
  ASSERT_EQ(::stat(win::PipeFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(server->path().c_str(), &socket), 0);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  // Only the group and other bits are checked; the owner's bits may be anything.
  EXPECT_EQ(socket.st_mode & 077, 0u);
  // A folder others may write to is refused.
  ::chmod(win::PipeFolder().c_str(), 0777);
  EXPECT_EQ(win::PipePath("Other"), "");
  ::chmod((root_ / "quarnel").c_str(), 0700);
  // The folder is private again by now, so the refusal comes from the slash in the name.
  EXPECT_EQ(win::PipePath("a/b"), "") << "a name is one path component";
}

TEST_F(NamedPipeTest, ALiveNameIsBusyAndALeftOverSocketIsReplaced) {
  auto first = win::PipeServer::Create("Busy");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(win::PipeServer::Create("Busy"), nullptr);
  EXPECT_EQ(win::GetLastError(), win::kErrorPipeBusy);
  const std::string path = first->path();
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "a closed server removes its socket";

  // A socket file whose server died without removing it.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  // bind creates the socket file and closing the descriptor does not remove it, which leaves what
  // a dead server would leave.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));
  auto again = win::PipeServer::Create("Busy");
  ASSERT_NE(again, nullptr);
  std::thread client([] { EXPECT_TRUE(win::ConnectPipe("Busy", 5s)); });
  EXPECT_TRUE(again->Accept(5s));
  client.join();
}

TEST_F(NamedPipeTest, WaitsEndOnTheLimitOnCancelAndAfterClose) {
  auto server = win::PipeServer::Create("Waiting");
  ASSERT_NE(server, nullptr);
  EXPECT_FALSE(server->Accept(100ms));
  EXPECT_EQ(win::GetLastError(), win::kErrorTimeout);

  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    server->Cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  // The limit is far above the 100ms after which Cancel is called, so returning in under 10s shows
  // that the cancel ended the wait and not the limit.
  EXPECT_FALSE(server->Accept(30s));
  EXPECT_EQ(win::GetLastError(), win::kErrorOperationAborted);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  canceller.join();

  // After Close nobody can connect any more.
  server->Close();
  EXPECT_FALSE(win::ConnectPipe("Waiting", 200ms));
  // A name that never appears is reported as not found, not as a timeout, although the client had
  // 200ms to wait.
  EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
}

TEST_F(NamedPipeTest, AClientWaitsForAServerThatComesLate) {
  // Declared outside the thread so that the server lives on after the lambda; it is not touched
  // here until the join. No Accept is called, since connecting alone must succeed.
  std::unique_ptr<win::PipeServer> server;
  std::thread late([&] {
    std::this_thread::sleep_for(200ms);
    server = win::PipeServer::Create("Late");
  });
  auto connection = win::ConnectPipe("Late", 10s);
  late.join();
  EXPECT_TRUE(connection);
}

TEST_F(NamedPipeTest, AClientOfAnotherUserIsTurnedAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  auto server = win::PipeServer::Create("Guarded");
  ASSERT_NE(server, nullptr);
  // Open the way to the socket, so that only the credential check stands.
  ::chmod(root_.c_str(), 0755);
  ::chmod((root_ / "quarnel").c_str(), 0755);
  ::chmod(server->path().c_str(), 0777);
  const std::string path = server->path();
  const pid_t child = ::fork();
  if (child == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. The exit codes 3 and 4 tell a failed switch of user from a failed connect.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    const char hello[] = "\"/tmp/x.SPL\"";
    [[maybe_unused]] ssize_t n = ::send(fd, hello, sizeof hello, 0);
    ::sleep(1);
    ::_exit(0);
  }
  // The child leaves through _exit, so it does not run the destructors of the server object it
  // inherited by fork.
  EXPECT_FALSE(server->Accept(1500ms)) << "the other user's connection is not handed out";
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child's connect succeeds even though it is refused: the kernel completes it, and the
  // server checks the user only afterwards.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child could not connect at all";
  EXPECT_EQ(server->refusedClients(), 1);
}

}  // namespace
