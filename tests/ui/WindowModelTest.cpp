// The window model's messages: posting from worker threads, payloads,
// timers, windows that are gone, and the channel that carries registered
// messages between processes of one user.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/FrameWindow.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowChannel.h"
#include "tests/ui/UiTestDisplay.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kTestMessage = ui::WM_APP + 7;

class RecordingWindow : public ui::Window {
 public:
  std::intptr_t WindowProc(const ui::Message& message) override {
    Seen seen{message.id, message.wParam, message.lParam, std::this_thread::get_id(), {}};
    // The pointer form of any_cast gives null for another type or an empty payload instead of
    // throwing, so messages without text are recorded with an empty one.
    if (const auto* text = std::any_cast<std::string>(&message.payload)) seen.text = *text;
    if (const auto* data = std::any_cast<ui::ChannelData>(&message.payload)) {
      seen.text = data->bytes;
      // The reply is filled in before the procedure returns; the number in answer goes back as its
      // result.
      if (data->reply != nullptr) *data->reply = "reply to " + data->bytes;
    }
    seen_.push_back(seen);
    return answer;
  }
  struct Seen {
    std::uint32_t id;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::thread::id thread;
    std::string text;
  };
  std::vector<Seen> seen_;
  std::intptr_t answer = 0;
};

std::string TempPath(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("quarnel-ui-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

TEST(WindowMessages, PostsFromWorkersArriveInOrderOnTheUserInterfaceThread) {
  RecordingWindow window;
  constexpr int kThreads = 4, kPerThread = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      // wParam names the posting thread and lParam counts its messages, which lets the order be
      // checked for each thread on its own.
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(ui::PostMessage(window.handle(), kTestMessage, t, i));
    });
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(uitest::PumpUntil([&] { return window.seen_.size() == kThreads * kPerThread; }));
  // A new key starts at 0, so each thread's numbers must come as 0, 1, 2 up to 199. Messages of
  // different threads may mix freely.
  std::map<std::uintptr_t, std::intptr_t> next;
  for (const auto& seen : window.seen_) {
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.lParam, next[seen.wParam]++) << "thread " << seen.wParam << " out of order";
  }
}

TEST(WindowMessages, PayloadTravelsWithItsMessage) {
  RecordingWindow window;
  std::thread([&] { ui::PostMessage(window.handle(), kTestMessage, 1, 2, std::string("/tmp/a b.pdf")); }).join();
  ASSERT_TRUE(uitest::PumpUntil([&] { return !window.seen_.empty(); }));
  EXPECT_EQ(window.seen_[0].text, "/tmp/a b.pdf");
}

TEST(WindowMessages, AWindowThatIsGoneGetsNothing) {
  auto window = std::make_unique<RecordingWindow>();
  const ui::WindowHandle handle = window->handle();
  // Queued but not yet delivered, because the loop does not run before the window is destroyed.
  ASSERT_TRUE(ui::PostMessage(handle, kTestMessage));
  window.reset();
  // The message posted before is dropped, later posts are refused.
  uitest::PumpFor(100ms);
  EXPECT_FALSE(ui::PostMessage(handle, kTestMessage));
  EXPECT_EQ(ui::SendMessage(handle, kTestMessage), 0);
  EXPECT_EQ(ui::FromHandle(handle), nullptr);
}

TEST(WindowMessages, TimersRepeatUntilKilled) {
  RecordingWindow window;
  window.SetTimer(3, 20);
  ASSERT_TRUE(uitest::PumpUntil([&] { return window.seen_.size() >= 3; }));
  window.KillTimer(3);
  const size_t count = window.seen_.size();
  // 100 ms is time for about five more ticks of 20 ms, so a timer still alive would raise the
  // count.
  uitest::PumpFor(100ms);
  EXPECT_EQ(window.seen_.size(), count);
  for (const auto& seen : window.seen_) {
    EXPECT_EQ(seen.id, ui::WM_TIMER);
    EXPECT_EQ(seen.wParam, 3u);
  }
}

TEST(WindowMessages, RegisteredNamesGiveStableNumbers) {
  const std::uint32_t open = ui::RegisterWindowMessage("Quarnel_FileOpen");
  // Names are compared without regard to case, and the spelling registered first is the one given
  // back below.
  EXPECT_EQ(ui::RegisterWindowMessage("quarnel_fileopen"), open);
  EXPECT_NE(ui::RegisterWindowMessage("Quarnel_FileSave"), open);
  EXPECT_GE(open, ui::kFirstRegisteredMessage);
  EXPECT_LE(open, ui::kLastRegisteredMessage);
  EXPECT_EQ(ui::RegisteredMessageName(open), "Quarnel_FileOpen");
  EXPECT_EQ(ui::RegisteredMessageName(kTestMessage), "");
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempPath("channel-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    channel_ = ui::WindowChannel::Publish(window_.handle(), path_);
    ASSERT_NE(channel_, nullptr);
  }
  // Sends from another thread while this one runs the loop.
  std::optional<ui::ChannelReply> SendWhilePumping(const std::string& message, const std::string& bytes) {
    std::optional<ui::ChannelReply> reply;
    std::atomic<bool> done{false};
    // SendToChannel blocks until the window answers, and the window answers only while this thread
    // runs its loop, so the call needs a thread of its own. The reply is stored before done is set
    // and is read only after the join.
    std::thread sender([&] {
      reply = ui::SendToChannel(path_, message, 5, 6, bytes, 5s);
      done = true;
    });
    uitest::PumpUntil([&] { return done.load(); });
    sender.join();
    return reply;
  }
  // Declared before the channel, so it is destroyed after it and the channel does not outlive the
  // window it serves.
  RecordingWindow window_;
  std::string path_;
  std::unique_ptr<ui::WindowChannel> channel_;
};

TEST_F(ChannelTest, SendCarriesNameNumbersBytesAndTheAnswer) {
  window_.answer = 42;
  const auto reply = SendWhilePumping("Quarnel_TestHook", "status");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->result, 42);
  EXPECT_EQ(reply->bytes, "reply to status");
  ASSERT_EQ(window_.seen_.size(), 1u);
  // The sender gives a name, not a number; registering the same name here must lead to the number
  // the window received.
  EXPECT_EQ(window_.seen_[0].id, ui::RegisterWindowMessage("Quarnel_TestHook"));
  EXPECT_EQ(window_.seen_[0].wParam, 5u);
  EXPECT_EQ(window_.seen_[0].lParam, 6);
  EXPECT_EQ(window_.seen_[0].text, "status");
}

TEST_F(ChannelTest, PostArrivesAsAPostedMessage) {
  std::atomic<bool> posted{false};
  std::thread poster([&] { posted = ui::PostToChannel(path_, "Quarnel_FileNew", 0, 1); });
  ASSERT_TRUE(uitest::PumpUntil([&] { return !window_.seen_.empty(); }));
  poster.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(window_.seen_[0].id, ui::RegisterWindowMessage("Quarnel_FileNew"));
  EXPECT_EQ(window_.seen_[0].lParam, 1);
}

TEST_F(ChannelTest, NoAnswerInTimeIsNoAnswer) {
  // This thread does not run the loop: the window cannot answer.
  const auto start = std::chrono::steady_clock::now();
  // Called on the window's own thread, so the full 200 ms pass. The bound of 2 s only rules out a
  // hang and leaves room for a slow machine.
  const auto reply = ui::SendToChannel(path_, "Quarnel_TestHook", 0, 0, {}, 200ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(reply.has_value());
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(ui::SendToChannel(path_ + ".missing", "Quarnel_TestHook", 0, 0, {}, 200ms).has_value());
}

TEST_F(ChannelTest, GarbageAndOversizeRequestsAreRefusedAndServingGoesOn) {
  std::thread rogue([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // The array ends in a zero that is not part of the request, hence the - 1 when it is sent.
      const char junk[] = "QWM1S\xff\xff\xff\x7f";  // a name of two gigabytes
      ::send(fd, junk, sizeof junk - 1, 0);
    }
    ::close(fd);
  });
  // Runs the loop while the request comes in, so that the channel has a chance to read it and a
  // wrongly delivered message would show up in seen_.
  uitest::PumpFor(200ms);
  rogue.join();
  EXPECT_TRUE(window_.seen_.empty());
  EXPECT_FALSE(ui::SendToChannel(path_, std::string(ui::kChannelMaxName + 1, 'x'), 0, 0, {}, 200ms).has_value());
  const auto reply = SendWhilePumping("Quarnel_TestHook", "still there");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, "reply to still there");
}

TEST_F(ChannelTest, OnlyTheSameUserIsServed) {
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is open to others";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A process of another user gets no answer (the socket refuses it, and
  // the server would check its credentials).
  const pid_t child = ::fork();
  if (child == 0) {
    // The group has to change first: once the user is no longer root, setgid would be refused.
    // Exit code 3 means the switch failed, 1 that an answer came and 0 that none did. _exit keeps
    // the child from running the parent's exit handlers.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const auto reply = ui::SendToChannel(path_, "Quarnel_TestHook", 0, 0, "intruder", 500ms);
    ::_exit(reply.has_value() ? 1 : 0);
  }
  int status = -1;
  // WNOHANG lets the loop go on while the child tries. A blocking wait would stop this thread from
  // serving the channel, and the child would get no answer whoever it was.
  uitest::PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(window_.seen_.empty());
}

TEST(Channel, ActivationRaisesAndRestoresTheFrame) {
  ui::FrameWindow frame;
  frame.Create("Activated", 300, 200);
  frame.Show();
  ASSERT_TRUE(uitest::PumpUntil([&] { return frame.IsVisible(); }));
  const std::string path = TempPath("activate");
  auto channel = ui::WindowChannel::Publish(frame.handle(), path);
  ASSERT_NE(channel, nullptr);
  // -1 means still running; the thread replaces it with 1 or 0. Activation needs its own thread
  // because this one has to run the loop that serves it.
  std::atomic<int> result{-1};
  std::thread activator([&] { result = ui::ActivateChannelWindow(path) ? 1 : 0; });
  uitest::PumpUntil([&] { return result.load() >= 0; });
  activator.join();
  EXPECT_EQ(result, 1);
  // A plain window (no frame) has nothing to raise.
  RecordingWindow plain;
  auto plainChannel = ui::WindowChannel::Publish(plain.handle(), path + "-plain");
  // Set back before the second thread starts, or the wait would end at once on the first result.
  result = -1;
  std::thread other([&] { result = ui::ActivateChannelWindow(path + "-plain") ? 1 : 0; });
  uitest::PumpUntil([&] { return result.load() >= 0; });
  other.join();
  EXPECT_EQ(result, 0);
}

}  // namespace
