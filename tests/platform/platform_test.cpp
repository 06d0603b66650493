/*
 * Exercises events, waits and threads on the real system rather than on fakes. Waits with a zero
 * timeout only poll an event, so most event checks never block. The timing and join tests use
 * short real delays and leave slack for coarse clocks and scheduling.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"

using namespace corvane::platform;

TEST(PlatformEvent, ManualResetStaysSignalledUntilReset) {
  auto e = Event::Create(true);
  ASSERT_TRUE(e);
  EXPECT_EQ(WaitOne(*e, 0), WaitResult::kTimeout);
  e->Set();
  EXPECT_EQ(WaitOne(*e, 0), WaitResult::kObject0);
  EXPECT_EQ(WaitOne(*e, 0), WaitResult::kObject0);
  e->Reset();
  EXPECT_EQ(WaitOne(*e, 0), WaitResult::kTimeout);
}

TEST(PlatformEvent, AutoResetIsConsumedByOneWait) {
  auto e = Event::Create(false);
  ASSERT_TRUE(e);
  e->Set();
  // Signals are not counted: a second Set on an event already set adds nothing, so the two calls
  // satisfy one wait.
  e->Set();
  EXPECT_EQ(WaitOne(*e, 0), WaitResult::kObject0);
  EXPECT_EQ(WaitOne(*e, 0), WaitResult::kTimeout);
}

TEST(PlatformEvent, LowerIndexWinsWhenBothAreSet) {
  auto a = Event::Create(true);
  auto b = Event::Create(true);
  b->Set();
  EXPECT_EQ(WaitAny(*a, b.get(), 0), WaitResult::kObject1);
  a->Set();
  EXPECT_EQ(WaitAny(*a, b.get(), 0), WaitResult::kObject0);
}

TEST(PlatformEvent, TimeoutIsHonoured) {
  auto e = Event::Create(true);
  const uint32_t start = TickCount();
  EXPECT_EQ(WaitOne(*e, 50), WaitResult::kTimeout);
  // Unsigned subtraction still gives the right difference if the 32-bit tick count wraps between
  // the two readings.
  const uint32_t elapsed = TickCount() - start;
  EXPECT_GE(elapsed, 45u);
  EXPECT_LT(elapsed, 1000u);
}

TEST(PlatformThread, RunsJoinsAndTimesOut) {
  struct Arg {
    std::unique_ptr<Event> go = Event::Create(true);
    std::atomic<uint32_t> ranOn{0};
  } arg;
  auto t = Thread::Start(
      [](void* p) -> uint32_t {
        auto* a = static_cast<Arg*>(p);
        a->ranOn = CurrentThreadId();
        WaitOne(*a->go, kInfinite);
        return 0;
      },
      &arg);
  ASSERT_TRUE(t);
  // The thread is parked on the unset event, so this Join has to run out its 30 ms.
  EXPECT_FALSE(t->Join(30));
  EXPECT_FALSE(t->HasEnded());
  arg.go->Set();
  EXPECT_TRUE(t->Join(5000));
  EXPECT_TRUE(t->HasEnded());
  // Read after the successful Join, when the thread has surely stored its id.
  EXPECT_EQ(t->Id(), arg.ranOn.load());
  EXPECT_NE(t->Id(), CurrentThreadId());
  EXPECT_FALSE(t->IsCurrent());
}

TEST(PlatformTime, FileTimeIsAfter2020) {
  // 2020-01-01 as a FILETIME.
  EXPECT_GT(SystemTimeAsFileTime(), 132223104000000000ull);
}
