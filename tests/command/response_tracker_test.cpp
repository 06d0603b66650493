#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "command/response_tracker.h"
#include "command_fixture.h"
#include "platform/platform.h"
#include "support/manual_clock.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

struct CallRecord {
  VCommsContext user;
  uint32_t dataTypeId;
  int32_t status;
  uint32_t tick;
};

// Collects decode callback calls, with the simulated time of each.
class Recorder {
 public:
  static void VCOMMS_CALL Callback(VCommsContext user, uint32_t dataTypeId, int32_t status) {
    Instance().Add({user, dataTypeId, status, Instance().clock->Now()});
  }

  static Recorder& Instance() {
    static Recorder recorder;
    return recorder;
  }

  void Add(const CallRecord& r) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(r);
    changed_.notify_all();
  }

  // Waits until `n` calls have been recorded, at most `limit`.
  std::vector<CallRecord> WaitFor(size_t n, std::chrono::milliseconds limit = 3000ms) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, limit, [&] { return calls_.size() >= n; });
    return calls_;
  }

  std::vector<CallRecord> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

  void Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
  }

  const platform::Clock* clock = &platform::SystemClock();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CallRecord> calls_;
};

std::vector<CallRecord> CallsFor(const std::vector<CallRecord>& calls, uint32_t dataTypeId) {
  std::vector<CallRecord> out;
  for (const CallRecord& c : calls) {
    if (c.dataTypeId == dataTypeId) out.push_back(c);
  }
  return out;
}

// The tracker of a created instance, in simulated time: waits and
// time-outs follow the test's clock, which moves only by Advance.
class Tracker : public InstanceTest {
 protected:
  void SetUp() override {
    Recorder::Instance().Reset();
    Recorder::Instance().clock = &clock;
    InstanceTest::SetUp();
    instance->UseClock(clock);
    ASSERT_TRUE(instance->responseTracker.ThreadRunning());
  }
  void TearDown() override {
    InstanceTest::TearDown();
    Recorder::Instance().clock = &platform::SystemClock();
  }

  // Moves the clock on by `ms` and runs the time-out scan as the tracker
  // thread does by its deadline: every wait over by then has been announced
  // when this returns.
  void Advance(uint32_t ms) {
    clock.Advance(ms);
    instance->responseTracker.ScanTimeouts();
  }

  // Waits until the tracker thread has handled every completed id queued so
  // far, so that a check after it sees everything they announce.
  void Settle() {
    for (int i = 0; i < 300 && instance->responseTracker.completionQueue.Size() != 0; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(instance->responseTracker.completionQueue.Size(), 0u);
    // The id last taken is handled under the dispatch lock.
    std::lock_guard<platform::CriticalSection> hold(instance->responseTracker.dispatchLock);
  }

  ResultCode Register(uint32_t dataTypeId, VCommsContext user = 7) {
    return VCommsDecode_SetCallback(handle, dataTypeId, Recorder::Callback, user);
  }

  // A copy of the entry's stored state, read under the store lock.
  ResponseEntry Entry(uint32_t dataTypeId) {
    return instance->responseTracker.ReadEntry(dataTypeId, [](const ResponseEntry* e) {
      EXPECT_NE(e, nullptr);
      return e ? *e : ResponseEntry{};
    });
  }

  // Waits until the reset that follows a callback has left the entry idle
  // (neither complete nor pending), so that a command started next is not
  // cleared by that reset.
  void AwaitIdle(uint32_t dataTypeId) {
    for (int i = 0; i < 300; ++i) {
      const bool busy = instance->responseTracker.ReadEntry(
          dataTypeId, [](const ResponseEntry* e) { return e && (e->IsComplete() || e->pending); });
      if (!busy) return;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "entry not reset";
  }

  bool Registered(uint32_t dataTypeId) {
    return instance->responseTracker.ReadEntry(dataTypeId,
                                               [](const ResponseEntry* e) { return e != nullptr; });
  }

  testsupport::ManualClock clock;
  Recorder& recorder = Recorder::Instance();
};

TEST_F(Tracker, UnregisteredReplyReachesTheBstReceiveQueue) {
  Feed(Reply(0x10, 1, {1, 2, 3}));
  const std::vector<BstMessage> rx = DrainBstRx();
  ASSERT_EQ(rx.size(), 1u);
  EXPECT_EQ(rx[0].id, 0xA0u);
  EXPECT_EQ(rx[0].length, 15u);
  EXPECT_FALSE(Registered(0xA010));
}

TEST_F(Tracker, CompleteReplyIsStoredAndAnnouncedOnce) {
  ASSERT_EQ(Register(0xA010, 42), RC_OK);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  clock.Advance(150);
  Feed(Reply(0x10, 1, {0xAB, 0xCD}));
  const std::vector<CallRecord> calls = recorder.WaitFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].user, 42u);
  EXPECT_EQ(calls[0].dataTypeId, 0xA010u);
  EXPECT_EQ(calls[0].status, DECODE_COMPLETE);
  EXPECT_TRUE(DrainBstRx().empty()) << "a consumed reply is not queued";

  AwaitIdle(0xA010);
  const ResponseEntry e = Entry(0xA010);
  EXPECT_EQ(e.parts[0].id, 0xA0u);
  ASSERT_EQ(e.parts[0].length, 14u);
  EXPECT_EQ(e.parts[0].data[12], 0xAB);
  EXPECT_EQ(e.origin, static_cast<uint32_t>(ORIGIN_BST_FRAME));
  EXPECT_EQ(e.source, 255u);
  EXPECT_FALSE(e.pending);
  EXPECT_EQ(e.elapsedMs, 150u);
  // No time-out follows a dispatched reply.
  Advance(2300);
  EXPECT_EQ(recorder.Calls().size(), 1u);
}

TEST_F(Tracker, SecondQueuedIdOfTheSameReplyIsDropped) {
  ASSERT_EQ(Register(0xA010), RC_OK);
  {
    // Holding the dispatch lock keeps the tracker thread from announcing the
    // first reply before the second is stored.
    std::lock_guard<platform::CriticalSection> hold(instance->responseTracker.dispatchLock);
    Feed(Reply(0x10, 1));
    Feed(Reply(0x10, 1));
    EXPECT_EQ(instance->responseTracker.completionQueue.Size(), 2u);
  }
  recorder.WaitFor(1);
  Settle();
  const std::vector<CallRecord> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, DECODE_COMPLETE);
}

// A command without reply times out once; reports never time out and a
// negative acknowledgement does not end the command's wait.
TEST_F(Tracker, TimeOutsAndUnsolicitedReports) {
  ASSERT_EQ(Register(0xA010, 1), RC_OK);
  ASSERT_EQ(Register(0xA0F2, 2), RC_OK);
  ASSERT_EQ(Register(0xA0F4, 3), RC_OK);
  Feed(Reply(0x10, 1, {5}));  // an earlier reply, stored before the command
  recorder.WaitFor(1);
  AwaitIdle(0xA010);

  const uint32_t sentAt = clock.Now();
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  Feed(Reply(0xF4, 1));  // the gateway refuses the command
  Feed(Reply(0xF2, 1, {1}));
  recorder.WaitFor(3);  // the first report is announced
  AwaitIdle(0xA0F2);
  Advance(200);
  Feed(Reply(0xF2, 1, {2}));
  recorder.WaitFor(4);
  Settle();

  // The wait is over 2000 ms after the command, not a tick sooner.
  Advance(1799);
  EXPECT_EQ(CallsFor(recorder.Calls(), 0xA010).size(), 1u) << "timed out early";
  Advance(1);
  Advance(5000);  // nothing else may follow
  const std::vector<CallRecord> calls = recorder.Calls();
  EXPECT_EQ(calls.size(), 5u);

  const std::vector<CallRecord> command = CallsFor(calls, 0xA010);
  ASSERT_EQ(command.size(), 2u);
  EXPECT_EQ(command[0].status, DECODE_COMPLETE);
  EXPECT_EQ(command[1].status, DECODE_TIMEOUT);
  EXPECT_EQ(command[1].user, 1u);
  EXPECT_EQ(command[1].tick - sentAt, 2000u);

  const std::vector<CallRecord> status = CallsFor(calls, 0xA0F2);
  ASSERT_EQ(status.size(), 2u);
  for (const CallRecord& c : status) EXPECT_EQ(c.status, DECODE_COMPLETE);
  const std::vector<CallRecord> nak = CallsFor(calls, 0xA0F4);
  ASSERT_EQ(nak.size(), 1u);
  EXPECT_EQ(nak[0].status, DECODE_COMPLETE);
  EXPECT_EQ(nak[0].user, 3u);

  // The earlier reply is still what the store holds.
  EXPECT_EQ(Entry(0xA010).parts[0].data[12], 5);
  // A report's elapsed time runs from the previous dispatch.
  EXPECT_EQ(Entry(0xA0F2).elapsedMs, 200u);
}

// A command started while a time-out scan is under way (here by the callback
// of an earlier entry of the same group) waits its full time all the same.
TEST_F(Tracker, CommandStartedDuringATimeOutScanIsNotDueAtOnce) {
  static int32_t theHandle;
  static testsupport::ManualClock* theClock;
  static std::atomic<bool> sent;
  theHandle = handle;
  theClock = &clock;
  sent = false;
  auto startOther = [](VCommsContext user, uint32_t dataTypeId, int32_t status) {
    Recorder::Callback(user, dataTypeId, status);
    if (sent.exchange(true)) return;
    theClock->Advance(20);  // the clock moves past the scan's
    VCommsCommand_GetOperatingMode(theHandle);
  };
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, startOther, 1), RC_OK);
  ASSERT_EQ(Register(0xA011, 2), RC_OK);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);

  Advance(2000);
  ASSERT_TRUE(sent);
  const uint32_t secondSentAt = clock.Now();
  EXPECT_TRUE(CallsFor(recorder.Calls(), 0xA011).empty()) << "the second command timed out at once";
  Advance(1999);
  EXPECT_TRUE(CallsFor(recorder.Calls(), 0xA011).empty()) << "the second command timed out early";
  Advance(1);
  const std::vector<CallRecord> calls = CallsFor(recorder.Calls(), 0xA011);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, DECODE_TIMEOUT);
  EXPECT_EQ(calls[0].tick - secondSentAt, 2000u);
}

TEST_F(Tracker, TwoPartReplyOutOfOrderFollowsOriginAndSource) {
  ASSERT_EQ(Register(0xA048), RC_OK);
  // The very first reply: part 2 cannot be checked against any part 1 and
  // is swallowed, so the reply stays incomplete and the command times out.
  ASSERT_EQ(VCommsCommand_GetRxPGNList(handle), RC_OK);
  Feed(Reply(0x48, 2, {0x22}));
  Feed(Reply(0x48, 1, {0x11}));
  EXPECT_TRUE(DrainBstRx().empty());
  ResponseEntry e = Entry(0xA048);
  EXPECT_EQ(e.parts[1].length, 0u) << "swallowed part 2 was not stored";
  EXPECT_EQ(instance->responseTracker.PartsSwallowed(), 1u);
  EXPECT_EQ(e.parts[0].data[12], 0x11);
  Advance(2000);
  std::vector<CallRecord> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, DECODE_TIMEOUT);
  AwaitIdle(0xA048);

  // Now part 1 came over the serial link: a part 2 from the same path is
  // stored even before its part 1, and part 1 completes the reply.
  recorder.Reset();
  ASSERT_EQ(VCommsCommand_GetRxPGNList(handle), RC_OK);
  Feed(Reply(0x48, 2, {0x33}));
  Settle();
  EXPECT_TRUE(recorder.Calls().empty());
  Feed(Reply(0x48, 1, {0x44}));
  recorder.WaitFor(1);
  Settle();
  calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, DECODE_COMPLETE);
  e = Entry(0xA048);
  EXPECT_EQ(e.parts[0].data[12], 0x44);
  EXPECT_EQ(e.parts[1].data[12], 0x33);
}

TEST_F(Tracker, PartNumbersOutOfRangeAndPartsFromAnotherSource) {
  ASSERT_EQ(Register(0xA049), RC_OK);
  Feed(Reply(0x49, 0));
  Feed(Reply(0x49, 5));
  EXPECT_EQ(DrainBstRx().size(), 2u) << "part numbers 0 and 5 are not consumed";

  Feed(Reply(0x49, 1, {0x01}));
  Feed(ViaN2k(Reply(0x49, 2, {0x02}), 35));
  EXPECT_TRUE(DrainBstRx().empty());
  N2kMessage n2k;
  EXPECT_EQ(instance->queues.n2kRxQueue.Pop(n2k), RC_QUEUE_EMPTY)
      << "a swallowed part reaches no queue";
  EXPECT_EQ(instance->responseTracker.PartsSwallowed(), 1u) << "but it is counted";
  ResponseEntry e = Entry(0xA049);
  EXPECT_EQ(e.parts[0].data[12], 0x01);
  EXPECT_EQ(e.parts[1].length, 0u);
  EXPECT_EQ(e.origin, static_cast<uint32_t>(ORIGIN_BST_FRAME));

  // Over NMEA 2000 the whole reply is taken, with its origin and source.
  for (uint8_t part = 1; part <= 4; ++part) Feed(ViaN2k(Reply(0x49, part, {part}), 35));
  const std::vector<CallRecord> calls = recorder.WaitFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, DECODE_COMPLETE);
  e = Entry(0xA049);
  EXPECT_EQ(e.origin, static_cast<uint32_t>(ORIGIN_N2K_PROPRIETARY));
  EXPECT_EQ(e.source, 35u);
  EXPECT_EQ(e.parts[3].data[12], 4);
}

// A callback that starts its own command again: the reset after the call
// clears the new command's pending flag, so it is not timed, but its reply
// is still stored and announced.
TEST_F(Tracker, CallbackThatSendsItsOwnCommandAgain) {
  static int32_t theHandle;
  static std::atomic<int> calls;
  theHandle = handle;
  calls = 0;
  auto again = [](VCommsContext, uint32_t, int32_t status) {
    Recorder::Callback(0, 0xA010, status);
    if (calls++ == 0) VCommsCommand_GetHardwareInfo(theHandle);
  };
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, again, 0), RC_OK);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  Feed(Reply(0x10, 1));
  recorder.WaitFor(1);
  AwaitIdle(0xA010);
  Advance(2400);
  EXPECT_EQ(instance->queues.bstTxQueue.Size(), 2u) << "the callback's command was sent";
  std::vector<CallRecord> seen = recorder.Calls();
  ASSERT_EQ(seen.size(), 1u) << "the re-sent command is not timed";

  Feed(Reply(0x10, 1));
  seen = recorder.WaitFor(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].status, DECODE_COMPLETE);
}

// A callback may remove or replace any registration, its own included, also
// while the tracker walks the store for time-outs.
TEST_F(Tracker, CallbackThatRemovesRegistrations) {
  static int32_t theHandle;
  theHandle = handle;
  auto remover = [](VCommsContext user, uint32_t dataTypeId, int32_t status) {
    Recorder::Callback(user, dataTypeId, status);
    VCommsDecode_SetCallback(theHandle, 0xA011, nullptr, 0);
    VCommsDecode_SetCallback(theHandle, 0xA010, nullptr, 0);
    VCommsDecode_SetCallback(theHandle, 0xA010, Recorder::Callback, 99);
  };
  // Both pending entries time out in the same scan; the first call removes
  // the second entry, which must then not be called.
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, remover, 1), RC_OK);
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA011, remover, 2), RC_OK);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  ASSERT_EQ(VCommsCommand_GetOperatingMode(handle), RC_OK);
  Advance(2000);
  std::vector<CallRecord> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dataTypeId, 0xA010u);
  EXPECT_EQ(calls[0].status, DECODE_TIMEOUT);
  EXPECT_FALSE(Registered(0xA011));

  // The replacement registration is fresh and works.
  EXPECT_EQ(Entry(0xA010).origin, NO_ORIGIN);
  Feed(Reply(0x10, 1));
  calls = recorder.WaitFor(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].user, 99u);
  EXPECT_EQ(calls[1].status, DECODE_COMPLETE);
}

TEST_F(Tracker, GroupRegistrationStopsAtTheFirstMissingId) {
  const uint32_t ids[] = {0xA010, 0x1234, 0xA011};
  EXPECT_EQ(VCommsDecode_SetCallbackGroup(handle, ids, 3, Recorder::Callback, 5),
            RC_DATA_TYPE_NOT_FOUND);
  EXPECT_TRUE(Registered(0xA010));
  EXPECT_FALSE(Registered(0xA011));
  Feed(Reply(0x11, 1));
  EXPECT_EQ(DrainBstRx().size(), 1u) << "0xA011 is not tracked";

  EXPECT_EQ(VCommsDecode_SetCallbackGroup(handle, nullptr, 0, Recorder::Callback, 5), RC_OK);
  EXPECT_EQ(VCommsDecode_SetCallbackGroup(handle, nullptr, 2, Recorder::Callback, 5),
            RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsDecode_SetCallbackGroup(987654, ids, 1, Recorder::Callback, 5), RC_BAD_HANDLE);
  // A null callback removes the whole group.
  EXPECT_EQ(VCommsDecode_SetCallbackGroup(handle, ids, 1, nullptr, 0), RC_OK);
  EXPECT_FALSE(Registered(0xA010));
}

TEST_F(Tracker, RegistrationResults) {
  EXPECT_EQ(Register(0x1234), RC_DATA_TYPE_NOT_FOUND);
  EXPECT_EQ(Register(0xFFFF), RC_DATA_TYPE_NOT_FOUND);
  EXPECT_EQ(VCommsDecode_SetCallback(handle, 0xA015, nullptr, 0), RC_OK);
  EXPECT_EQ(VCommsDecode_SetCallback(handle, 0x1234, nullptr, 0), RC_DATA_TYPE_NOT_FOUND);
  EXPECT_EQ(VCommsDecode_SetCallback(987654, 0xA010, Recorder::Callback, 0), RC_BAD_HANDLE);

  // A fresh entry: nothing stored yet.
  ASSERT_EQ(Register(0xA041), RC_OK);
  const ResponseEntry e = Entry(0xA041);
  EXPECT_EQ(e.origin, NO_ORIGIN);
  EXPECT_EQ(e.source, NO_SOURCE_YET);
  EXPECT_EQ(e.elapsedMs, 0u);
  EXPECT_EQ(e.descriptor.replyParts, 5u);
  for (const BstMessage& part : e.parts) EXPECT_EQ(part.length, 0u);
}

TEST_F(Tracker, ReRegisteringKeepsTheReplyAndRemovingDropsIt) {
  ASSERT_EQ(Register(0xA015, 1), RC_OK);
  Feed(Reply(0x15, 1, {9, 9, 9, 9}));
  recorder.WaitFor(1);
  ASSERT_EQ(Register(0xA015, 2), RC_OK);
  EXPECT_EQ(Entry(0xA015).parts[0].length, 16u);
  Feed(Reply(0x15, 1, {8}));
  const std::vector<CallRecord> calls = recorder.WaitFor(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].user, 2u);

  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA015, nullptr, 0), RC_OK);
  ASSERT_EQ(Register(0xA015, 3), RC_OK);
  EXPECT_EQ(Entry(0xA015).parts[0].length, 0u);
}

TEST_F(Tracker, DestroyWaitsForARunningCallback) {
  static std::atomic<bool> inside;
  static std::atomic<bool> finished;
  inside = false;
  finished = false;
  auto slow = [](VCommsContext, uint32_t, int32_t) {
    inside = true;
    std::this_thread::sleep_for(600ms);
    finished = true;
  };
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, slow, 0), RC_OK);
  Feed(Reply(0x10, 1));
  while (!inside) std::this_thread::sleep_for(5ms);
  instance.reset();
  EXPECT_EQ(VCommsDestroy(handle), RC_OK);
  EXPECT_TRUE(finished) << "the tracker went away under a running callback";
}

// A callback may destroy its own instance: the instance goes once the
// tracker thread is done with the call, and the thread ends with it.
TEST_F(Tracker, CallbackThatDestroysItsOwnInstance) {
  static int32_t theHandle;
  static std::atomic<int32_t> destroyResult;
  theHandle = handle;
  destroyResult = 1;
  auto destroyer = [](VCommsContext, uint32_t, int32_t) {
    destroyResult = VCommsDestroy(theHandle);
  };
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, destroyer, 0), RC_OK);
  const std::weak_ptr<CommsInstance> weak = instance;
  Feed(Reply(0x10, 1));
  instance.reset();
  for (int i = 0; i < 300 && !weak.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(weak.expired()) << "the instance was never torn down";
  EXPECT_EQ(destroyResult, RC_OK);
  EXPECT_EQ(VCommsDestroy(handle), RC_BAD_HANDLE);
}

TEST(DecodeAge, IsTheTimeSinceDecoding) {
  ReplyHeader header{};
  header.decodeTime = platform::TickCount() - 1500;
  const int32_t age = VCommsDecode_GetAge(&header);
  EXPECT_GE(age, 1500);
  EXPECT_LT(age, 1700);
  EXPECT_EQ(VCommsDecode_GetAge(nullptr), RC_NULL_ARGUMENT);
}

}  // namespace
}  // namespace corvane::testing
