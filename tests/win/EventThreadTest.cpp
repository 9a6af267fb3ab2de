/*
 * Exercises the wait and reset rules of win::Event and the join, detach and timed-wait behaviour
 * of win::Thread. The event cases start on one thread and move on to several threads blocked on
 * one shared event. The thread cases watch a body end, once held back by an event and once running
 * freely.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/win/Event.h"
#include "platform/win/Thread.h"

using namespace std::chrono_literals;

TEST(Event, AutoResetReleasesOneWaitAndResets) {
  win::Event event(win::Event::Reset::kAuto);
  EXPECT_FALSE(event.WaitFor(10ms));
  event.Set();
  EXPECT_TRUE(event.WaitFor(10ms));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(10ms));
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  win::Event event(win::Event::Reset::kManual);
  event.Set();
  EXPECT_TRUE(event.WaitFor(10ms));
  EXPECT_TRUE(event.WaitFor(10ms));
  event.ResetEvent();
  EXPECT_FALSE(event.WaitFor(10ms));
}

TEST(Event, InitiallySignalled) {
  win::Event event(win::Event::Reset::kAuto, true);
  EXPECT_TRUE(event.WaitFor(0ms));
}

TEST(Event, ManualResetWakesEveryWaiter) {
  win::Event go(win::Event::Reset::kManual);
  std::atomic<int> woken{0};
  std::vector<win::Thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] {
      go.Wait();
      ++woken;
    });
  std::this_thread::sleep_for(20ms);
  // A thread that has not reached Wait by now also leaves the count at 0, and it still gets
  // through later because a manual-reset event stays set.
  EXPECT_EQ(woken.load(), 0);
  go.Set();
  for (auto& t : threads) t.Join();
  EXPECT_EQ(woken.load(), 4);
}

TEST(Event, AutoResetWakesOneWaiterPerSet) {
  win::Event event(win::Event::Reset::kAuto);
  std::atomic<int> woken{0};
  std::vector<win::Thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] {
      if (event.WaitFor(2s)) ++woken;
    });
  event.Set();
  std::this_thread::sleep_for(100ms);
  // The waits last up to 2s, so after 100ms the second waiter is still blocked; a Set that freed
  // both would give 2.
  EXPECT_EQ(woken.load(), 1);
  event.Set();
  for (auto& t : threads) t.Join();
  EXPECT_EQ(woken.load(), 2);
}

TEST(Thread, WaitForReportsTheEndOfTheBody) {
  win::Event release(win::Event::Reset::kManual);
  win::Thread thread([&] { release.Wait(); });
  EXPECT_TRUE(thread.Joinable());
  EXPECT_FALSE(thread.WaitFor(20ms));
  release.Set();
  EXPECT_TRUE(thread.WaitFor(2s));
  thread.Join();
  EXPECT_FALSE(thread.Joinable());
}

TEST(Thread, DetachedThreadRunsToItsEnd) {
  std::atomic<bool> ran{false};
  win::Thread thread([&] { ran = true; });
  // The body writes to a local by reference, so it must have ended before the handle is detached
  // and the test returns.
  EXPECT_TRUE(thread.WaitFor(2s));
  thread.Detach();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_TRUE(ran.load());
}
