// The receive callback contract, driven through a real queue.
#include "queue/rx_notifier.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "queue/message_queue.h"
#include "support/pty_port.h"

namespace corvane {
namespace {

using platform::SleepMs;
using platform::TickCount;
using Queue = MessageQueue<int32_t>;

bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs = 2000) {
  const uint32_t start = TickCount();
  while (!done()) {
    if (TickCount() - start > timeoutMs) return false;
    SleepMs(1);
  }
  return true;
}

int ThreadCount() { return static_cast<int>(testsupport::ThreadCount()); }

// Waits until the process has `expected` threads; returns the last count.
int SettledThreadCount(int expected) {
  return static_cast<int>(testsupport::WaitForThreadCount(static_cast<size_t>(expected)));
}

// What a callback saw. Its address is the context the callback is registered
// with.
struct Probe {
  Queue* queue = nullptr;
  std::atomic<int> calls{0};
  std::atomic<int> popped{0};
  std::atomic<VCommsContext> lastContext{0};
  std::atomic<uint32_t> threadId{0};
  std::atomic<bool> release{false};  // for the blocking callback
  std::atomic<bool> returned{false};
  std::function<void()> inside;  // optional extra work inside the first call
};

VCommsContext ContextOf(Probe& p) { return reinterpret_cast<VCommsContext>(&p); }
Probe& ProbeOf(VCommsContext c) { return *reinterpret_cast<Probe*>(c); }

void Note(Probe& p, VCommsContext c) {
  p.lastContext = c;
  p.threadId = platform::CurrentThreadId();
  p.calls++;
}

// Reads one record per call.
void VCOMMS_CALL ReadOne(VCommsContext c) {
  Probe& p = ProbeOf(c);
  Note(p, c);
  int32_t record;
  if (p.queue->Pop(record) == RC_OK) p.popped++;
}

// Reads nothing, so it is called again and again.
void VCOMMS_CALL ReadNothing(VCommsContext c) {
  Note(ProbeOf(c), c);
  SleepMs(1);
}

// Reads one record, then stays inside its first call until released,
// touching nothing but the probe.
void VCOMMS_CALL Blocking(VCommsContext c) {
  Probe& p = ProbeOf(c);
  Note(p, c);
  int32_t record;
  p.queue->Pop(record);
  if (p.calls == 1) {
    while (!p.release) SleepMs(1);
    p.returned = true;
  }
}

// Runs the probe's extra work in its first call, then reads one record.
void VCOMMS_CALL RunsInside(VCommsContext c) {
  Probe& p = ProbeOf(c);
  Note(p, c);
  const bool first = p.calls == 1;
  if (first && p.inside) p.inside();
  int32_t record;
  if (p.queue->Pop(record) == RC_OK) p.popped++;
  if (first) p.returned = true;  // the first call's last touch of the probe
}

class RxNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baselineThreads_ = ThreadCount();
    probe_.queue = queue_.get();
  }
  void TearDown() override {
    queue_.reset();
    EXPECT_EQ(SettledThreadCount(baselineThreads_), baselineThreads_) << "a notifier thread leaked";
  }

  std::unique_ptr<Queue> queue_ = std::make_unique<Queue>();
  Probe probe_;
  int baselineThreads_ = 0;
};

TEST_F(RxNotifierTest, CallsStartWithTheFirstRecordAfterRegistrationOnTheNotifiersThread) {
  for (int32_t i = 0; i < 3; ++i) queue_->Push(i);
  queue_->notifier.Register(ReadOne, ContextOf(probe_));
  SleepMs(150);
  EXPECT_EQ(probe_.calls, 0) << "records queued before registration caused a call";
  EXPECT_EQ(queue_->Size(), 3u);

  queue_->Push(3);
  // One call per record now queued, old ones included, then no more.
  ASSERT_TRUE(WaitUntil([&] { return queue_->Size() == 0; }));
  SleepMs(100);
  EXPECT_EQ(probe_.calls, 4);
  EXPECT_EQ(probe_.lastContext, ContextOf(probe_));
  EXPECT_NE(probe_.threadId, platform::CurrentThreadId());
}

TEST_F(RxNotifierTest, FiveRecordsReadOnePerCallGiveFiveCallsThenNone) {
  queue_->notifier.Register(ReadOne, ContextOf(probe_));
  for (int32_t i = 0; i < 5; ++i) queue_->Push(i);
  ASSERT_TRUE(WaitUntil([&] { return probe_.popped == 5; }));
  SleepMs(150);
  EXPECT_EQ(probe_.calls, 5);

  // A new record starts the calls again.
  queue_->Push(5);
  ASSERT_TRUE(WaitUntil([&] { return probe_.popped == 6; }));
  SleepMs(50);
  EXPECT_EQ(probe_.calls, 6);
}

TEST_F(RxNotifierTest, FlushStopsTheCallsUntilTheNextRecord) {
  queue_->notifier.Register(ReadNothing, ContextOf(probe_));
  queue_->Push(1);
  ASSERT_TRUE(WaitUntil([&] { return probe_.calls >= 10; })) << "not called continuously";
  queue_->Flush();
  SleepMs(20);  // a call already under way may finish
  const int afterFlush = probe_.calls;
  SleepMs(150);
  EXPECT_EQ(probe_.calls, afterFlush);

  queue_->Push(2);
  EXPECT_TRUE(WaitUntil([&] { return probe_.calls > afterFlush + 5; }));
}

TEST_F(RxNotifierTest, PopOfTheLastRecordAndOverflowOfAFullQueue) {
  // A full queue when the callback is registered: no call yet; the push that
  // overflows still signals.
  for (int32_t i = 0; i < 1000; ++i) queue_->Push(i);
  queue_->notifier.Register(ReadOne, ContextOf(probe_));
  SleepMs(100);
  EXPECT_EQ(probe_.calls, 0);
  EXPECT_EQ(queue_->Push(1000), RC_QUEUE_OVERFLOW);
  ASSERT_TRUE(WaitUntil([&] { return queue_->Size() == 0; }));
  SleepMs(100);
  EXPECT_EQ(probe_.calls, 1000);
}

TEST_F(RxNotifierTest, ReplacingLeavesOneThreadAndRemovingLeavesNone) {
  Probe second;
  second.queue = queue_.get();

  queue_->notifier.Register(ReadOne, ContextOf(probe_));
  EXPECT_EQ(SettledThreadCount(baselineThreads_ + 1), baselineThreads_ + 1);
  EXPECT_EQ(queue_->notifier.Start(), RC_OK);  // already running: nothing new
  EXPECT_EQ(SettledThreadCount(baselineThreads_ + 1), baselineThreads_ + 1);

  queue_->notifier.Register(ReadOne, ContextOf(second));
  EXPECT_EQ(SettledThreadCount(baselineThreads_ + 1), baselineThreads_ + 1);
  queue_->Push(7);
  ASSERT_TRUE(WaitUntil([&] { return second.popped == 1; }));
  EXPECT_EQ(second.lastContext, ContextOf(second));
  EXPECT_EQ(probe_.calls, 0);

  queue_->notifier.Register(nullptr, 0);
  EXPECT_FALSE(queue_->notifier.IsRunning());
  EXPECT_EQ(SettledThreadCount(baselineThreads_), baselineThreads_);
  queue_->Push(8);
  SleepMs(100);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(queue_->Size(), 1u);

  // Removing again, and stopping a stopped notifier, change nothing.
  queue_->notifier.Register(nullptr, 0);
  queue_->notifier.Stop();
  EXPECT_FALSE(queue_->notifier.IsRunning());
}

TEST(RxNotifierPeriodic, CalledAboutEveryPeriodButNotWhileDataStaysSignalled) {
  Queue queue;
  Probe periodic, data;
  data.queue = &queue;
  queue.notifier.callback = ReadNothing;
  queue.notifier.callbackContext = ContextOf(data);
  queue.notifier.SetPeriodicCallback(ReadNothing, ContextOf(periodic), 100);
  ASSERT_EQ(queue.notifier.Start(), RC_OK);

  SleepMs(1050);
  const int idle = periodic.calls;
  EXPECT_GE(idle, 5);
  EXPECT_LE(idle, 11);
  EXPECT_EQ(periodic.lastContext, ContextOf(periodic));

  // A record nobody reads keeps the data event set: every wait returns at
  // once, so no wait times out.
  queue.Push(1);
  ASSERT_TRUE(WaitUntil([&] { return data.calls > 0; }));
  const int busyStart = periodic.calls;
  SleepMs(400);
  EXPECT_GT(data.calls, 20);
  EXPECT_LE(periodic.calls, busyStart + 1);  // at most a wait already timing out

  queue.Flush();
  EXPECT_TRUE(WaitUntil([&] { return periodic.calls >= busyStart + 2; }));
  queue.notifier.Stop();
}

TEST(RxNotifierPeriodic, ANewPeriodAppliesToTheRunningThreadFromItsNextWait) {
  Queue queue;
  Probe periodic;
  ASSERT_EQ(queue.notifier.Start(), RC_OK);  // no period: waits forever
  SleepMs(100);
  queue.notifier.SetPeriodicCallback(ReadNothing, ContextOf(periodic), 20);
  EXPECT_TRUE(WaitUntil([&] { return periodic.calls >= 5; }, 1000));
  queue.notifier.SetPeriodicCallback(nullptr, 0, platform::kInfinite);
  SleepMs(30);
  const int after = periodic.calls;
  SleepMs(150);
  EXPECT_EQ(periodic.calls, after);
}

TEST_F(RxNotifierTest, AThreadLeftInASlowCallbackNeverServesTheNextRegistration) {
  Probe slow, next;
  slow.queue = next.queue = queue_.get();
  queue_->notifier.Register(Blocking, ContextOf(slow));
  queue_->Push(1);
  ASSERT_TRUE(WaitUntil([&] { return slow.calls == 1; }));

  // Stop gives up after its bounded wait; the slow thread runs on.
  const uint32_t start = TickCount();
  queue_->notifier.Register(ReadOne, ContextOf(next));
  const uint32_t elapsed = TickCount() - start;
  EXPECT_GE(elapsed, RxNotifier::kStopWaitMs - 10);
  EXPECT_LT(elapsed, 2000u);

  queue_->Push(2);
  queue_->Push(3);
  ASSERT_TRUE(WaitUntil([&] { return next.popped >= 1; }));

  // The queue and its notifier go while the old thread is still inside its
  // call; once released it must touch neither.
  queue_.reset();
  slow.release = true;
  ASSERT_TRUE(WaitUntil([&] { return slow.returned.load(); }));
  SleepMs(50);
  EXPECT_EQ(slow.calls, 1);
  // TearDown checks that the old thread ended.
}

TEST_F(RxNotifierTest, RegisteringFromInsideTheCallbackDoesNotWaitForItself) {
  Probe next;
  next.queue = queue_.get();
  std::atomic<uint32_t> insideMs{0xFFFFFFFF};
  probe_.inside = [&] {
    const uint32_t start = TickCount();
    queue_->notifier.Register(ReadOne, ContextOf(next));
    insideMs = TickCount() - start;
  };
  queue_->notifier.Register(RunsInside, ContextOf(probe_));
  queue_->Push(1);
  ASSERT_TRUE(WaitUntil([&] { return insideMs != 0xFFFFFFFF; }));
  EXPECT_LT(insideMs, RxNotifier::kStopWaitMs - 50) << "waited for its own thread";

  // The new callback serves the next records; the old thread has ended.
  queue_->Push(2);
  ASSERT_TRUE(WaitUntil([&] { return next.popped >= 1; }));
  ASSERT_TRUE(WaitUntil([&] { return probe_.returned.load(); }));
  EXPECT_EQ(probe_.calls, 1);
  EXPECT_EQ(SettledThreadCount(baselineThreads_ + 1), baselineThreads_ + 1);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Ends the thread it is called on, as an interpreter does to a thread that
// calls into it while it shuts down.
void VCOMMS_CALL EndsItsThread(VCommsContext c) {
  Note(ProbeOf(c), c);
  pthread_exit(nullptr);
}

// The unwinding that ends the thread goes through the notifier (which must
// let it pass, not swallow it and abort the process); the thread is gone and
// the queue goes on working.
TEST_F(RxNotifierTest, ACallbackThatEndsItsThreadEndsOnlyThatThread) {
  queue_->notifier.Register(EndsItsThread, ContextOf(probe_));
  ASSERT_EQ(queue_->Push(1), RC_OK);
  ASSERT_TRUE(WaitUntil([&] { return probe_.calls == 1; }));
  EXPECT_EQ(SettledThreadCount(baselineThreads_), baselineThreads_);
  queue_->notifier.Register(nullptr, 0);
  int32_t record = 0;
  EXPECT_EQ(queue_->Pop(record), RC_OK);
  EXPECT_EQ(record, 1);
}

}  // namespace
}  // namespace corvane
