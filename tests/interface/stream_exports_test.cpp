// The eighteen stream exports, one typed suite over the three families. The
// tests call the exports as a caller does and look at the instance's queues
// to see where records went.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "platform/platform.h"
#include "support/pty_port.h"

namespace corvane {
namespace {

// The six exports of a family, as members of its traits.
#define FAMILY_EXPORTS(F)                                    \
  static constexpr auto Write = VComms##F##_Write;           \
  static constexpr auto Read = VComms##F##_Read;             \
  static constexpr auto GetRxQSize = VComms##F##_GetRxQSize; \
  static constexpr auto FlushRx = VComms##F##_FlushRx;       \
  static constexpr auto FlushTx = VComms##F##_FlushTx;       \
  static constexpr auto SetRxCallback = VComms##F##_SetRxCallback;

// Traits that let one test body drive any record family: its exports, its receive and transmit
// queues, and a way to put a number into a record and get it back. Tests go through the exports
// and check the queues of the instance behind the handle, or push into a receive queue directly in
// place of incoming traffic. The tag tells which record came out, and so reveals order and loss.
// Here it fills the four data bytes.
struct BstFamily {
  using Record = BstMessage;
  FAMILY_EXPORTS(BST)
  static MessageQueue<Record>& Rx(CommsInstance& i) { return i.queues.bstRxQueue; }
  static MessageQueue<Record>& Tx(CommsInstance& i) { return i.queues.bstTxQueue; }
  static Record Make(uint32_t tag) {
    Record r{};
    r.id = 0x93;
    r.length = 4;
    std::memcpy(r.data, &tag, sizeof tag);
    return r;
  }
  static uint32_t TagOf(const Record& r) {
    uint32_t tag;
    std::memcpy(&tag, r.data, sizeof tag);
    return tag;
  }
};

// The tag sits at text offset 296, far beyond the length of 8, so it comes back only if the whole
// record is carried through the queue and not just the counted characters. The text array must
// have at least 300 bytes.
struct N183Family {
  using Record = N183Sentence;
  FAMILY_EXPORTS(N183)
  static MessageQueue<Record>& Rx(CommsInstance& i) { return i.queues.n183RxQueue; }
  static MessageQueue<Record>& Tx(CommsInstance& i) { return i.queues.n183TxQueue; }
  static Record Make(uint32_t tag) {
    Record r{};
    r.length = 8;
    std::memcpy(r.text, "$GPXXX", 6);
    std::memcpy(r.text + 296, &tag, sizeof tag);
    return r;
  }
  static uint32_t TagOf(const Record& r) {
    uint32_t tag;
    std::memcpy(&tag, r.text + 296, sizeof tag);
    return tag;
  }
};

// The pgn field itself is the tag, so the data bytes stay zero.
struct N2kFamily {
  using Record = N2kMessage;
  FAMILY_EXPORTS(N2K)
  static MessageQueue<Record>& Rx(CommsInstance& i) { return i.queues.n2kRxQueue; }
  static MessageQueue<Record>& Tx(CommsInstance& i) { return i.queues.n2kTxQueue; }
  static Record Make(uint32_t tag) {
    Record r{};
    r.pgn = tag;
    r.length = 8;
    return r;
  }
  static uint32_t TagOf(const Record& r) { return r.pgn; }
};

// Sizes of all six queues, in member order.
struct Sizes {
  // Order: N2K receive and transmit, BST receive and transmit, N183 receive and transmit. A
  // value-initialised Sizes therefore means that all six queues are empty.
  uint32_t n[6];
  bool operator==(const Sizes&) const = default;
};
// The queues are asked one after another, not under a common lock, so the result is a consistent
// picture only while nothing else is pushing or popping.
Sizes AllSizes(CommsInstance& i) {
  return {{i.queues.n2kRxQueue.Size(), i.queues.n2kTxQueue.Size(), i.queues.bstRxQueue.Size(),
           i.queues.bstTxQueue.Size(), i.queues.n183RxQueue.Size(), i.queues.n183TxQueue.Size()}};
}

// Written by the thread that runs the callback and read by the test, hence the atomics.
struct CallbackProbe {
  std::atomic<int> calls{0};
  std::atomic<VCommsContext> context{0};
};
// The context carries the address of a CallbackProbe. It is stored before the count goes up, so a
// test that has seen a call also sees its context. The sleep limits how fast the calls repeat
// while the record stays unread.
void VCOMMS_CALL CountCall(VCommsContext context) {
  auto* probe = reinterpret_cast<CallbackProbe*>(context);
  probe->context = context;
  probe->calls++;
  platform::SleepMs(1);
}

// Polls until the condition holds, and returns false once more than timeoutMs has passed. The
// unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs = 2000) {
  const uint32_t start = platform::TickCount();
  while (!done()) {
    if (platform::TickCount() - start > timeoutMs) return false;
    platform::SleepMs(1);
  }
  return true;
}

template <class Family>
class StreamExports : public ::testing::Test {
 protected:
  using Record = typename Family::Record;

  void SetUp() override {
    ASSERT_EQ(VCommsCreate(&handle_), RC_OK);
    instance_ = LookupInstance(handle_);
    ASSERT_TRUE(instance_);
  }
  // The fixture's reference is dropped before the handle is destroyed, so that it does not keep
  // the instance alive. The handle must still be valid here, so a test must not destroy it.
  void TearDown() override {
    instance_.reset();
    EXPECT_EQ(VCommsDestroy(handle_), RC_OK);
  }

  int32_t handle_ = 0;
  std::shared_ptr<CommsInstance> instance_;
};

using Families = ::testing::Types<BstFamily, N183Family, N2kFamily>;
TYPED_TEST_SUITE(StreamExports, Families);

TYPED_TEST(StreamExports, AnUnknownHandleIsRejectedBeforeAnyPointerIsLookedAt) {
  using F = TypeParam;
  typename F::Record record = F::Make(1);
  const int32_t unknown = this->handle_ + 1000;
  for (int32_t bad : {0, -1, unknown}) {
    SCOPED_TRACE(bad);
    // Both mistakes at once: the handle's code must win over RC_NULL_ARGUMENT.
    EXPECT_EQ(F::Write(bad, nullptr), RC_BAD_HANDLE);
    EXPECT_EQ(F::Write(bad, &record), RC_BAD_HANDLE);
    EXPECT_EQ(F::Read(bad, nullptr), RC_BAD_HANDLE);
    EXPECT_EQ(F::Read(bad, &record), RC_BAD_HANDLE);
    EXPECT_EQ(F::GetRxQSize(bad, nullptr), RC_BAD_HANDLE);
    // Starts at 77 to show that the size query writes 0 even when it refuses the handle.
    uint32_t count = 77;
    EXPECT_EQ(F::GetRxQSize(bad, &count), RC_BAD_HANDLE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(F::FlushRx(bad), RC_BAD_HANDLE);
    EXPECT_EQ(F::FlushTx(bad), RC_BAD_HANDLE);
    EXPECT_EQ(F::SetRxCallback(bad, CountCall, 0), RC_BAD_HANDLE);
  }
  EXPECT_EQ(AllSizes(*this->instance_), Sizes{});

  // With a known handle the null pointers are reported and nothing changes.
  EXPECT_EQ(F::Write(this->handle_, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(F::Read(this->handle_, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(F::GetRxQSize(this->handle_, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(AllSizes(*this->instance_), Sizes{});
}

TYPED_TEST(StreamExports, WritesGoToTheTransmitQueueAndOverflowDropsTheOldest) {
  using F = TypeParam;
  // No port is open, so nothing drains the transmit queue and tags 0 to 999 fill it to its
  // capacity of 1000.
  for (uint32_t tag = 0; tag < 1000; ++tag) {
    const auto record = F::Make(tag);
    ASSERT_EQ(F::Write(this->handle_, &record), RC_OK) << tag;
  }
  const auto last = F::Make(1000);
  // The overflow code does not mean that the record was refused: tag 1000 is stored and tag 0
  // makes room for it, so the pops below must yield 1 to 1000.
  EXPECT_EQ(F::Write(this->handle_, &last), RC_QUEUE_OVERFLOW);

  auto& tx = F::Tx(*this->instance_);
  EXPECT_EQ(tx.Size(), 1000u);
  const Sizes sizes = AllSizes(*this->instance_);
  // Five of the six sizes must be zero; the sixth is the 1000 checked above.
  EXPECT_EQ(std::count(std::begin(sizes.n), std::end(sizes.n), 0u), 5)
      << "a write reached another queue";
  typename F::Record out{};
  for (uint32_t tag = 1; tag <= 1000; ++tag) {
    ASSERT_EQ(tx.Pop(out), RC_OK);
    ASSERT_EQ(F::TagOf(out), tag);
  }
}

TYPED_TEST(StreamExports, ReadTakesTheOldestReceivedRecordAndLeavesTheRecordOnEmpty) {
  using F = TypeParam;
  typename F::Record out{};
  // A recognisable pattern in every byte, so that even a partial write by the failing read shows
  // up in the comparison.
  std::memset(&out, 0x5A, sizeof out);
  const typename F::Record before = out;
  EXPECT_EQ(F::Read(this->handle_, &out), RC_QUEUE_EMPTY);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);

  auto& rx = F::Rx(*this->instance_);
  rx.Push(F::Make(10));
  rx.Push(F::Make(11));
  uint32_t count = 0;
  EXPECT_EQ(F::GetRxQSize(this->handle_, &count), RC_OK);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(F::Read(this->handle_, &out), RC_OK);
  EXPECT_EQ(F::TagOf(out), 10u);
  ASSERT_EQ(F::Read(this->handle_, &out), RC_OK);
  EXPECT_EQ(F::TagOf(out), 11u);
  EXPECT_EQ(F::Read(this->handle_, &out), RC_QUEUE_EMPTY);
  // After a successful read, too, an empty queue leaves the previous record in place.
  EXPECT_EQ(F::TagOf(out), 11u);
}

TYPED_TEST(StreamExports, FlushesEmptyOnlyTheirOwnQueue) {
  using F = TypeParam;
  auto& i = *this->instance_;
  // Fill all six queues, then flush this family's two one by one.
  for (uint32_t tag = 0; tag < 3; ++tag) {
    i.queues.n2kRxQueue.Push(N2kFamily::Make(tag));
    i.queues.n2kTxQueue.Push(N2kFamily::Make(tag));
    i.queues.bstRxQueue.Push(BstFamily::Make(tag));
    i.queues.bstTxQueue.Push(BstFamily::Make(tag));
    i.queues.n183RxQueue.Push(N183Family::Make(tag));
    i.queues.n183TxQueue.Push(N183Family::Make(tag));
  }
  // Six queues of three records make 18. Flushing the receive queue must leave 15 and flushing the
  // transmit queue 12; a lower total means that another family's queue was touched.
  const uint64_t all = 6 * 3;
  const auto total = [&] {
    const Sizes s = AllSizes(i);
    uint64_t n = 0;
    for (uint32_t v : s.n) n += v;
    return n;
  };
  EXPECT_EQ(F::FlushRx(this->handle_), RC_OK);
  EXPECT_EQ(F::Rx(i).Size(), 0u);
  EXPECT_EQ(total(), all - 3);
  EXPECT_EQ(F::FlushTx(this->handle_), RC_OK);
  EXPECT_EQ(F::Tx(i).Size(), 0u);
  EXPECT_EQ(total(), all - 6);
  uint32_t count = 9;
  EXPECT_EQ(F::GetRxQSize(this->handle_, &count), RC_OK);
  EXPECT_EQ(count, 0u);
}

TYPED_TEST(StreamExports, ACallbackRunsForRecordsAfterRegistrationUntilFlushedOrRemoved) {
  using F = TypeParam;
  auto& rx = F::Rx(*this->instance_);
  CallbackProbe probe;
  const auto context = reinterpret_cast<VCommsContext>(&probe);
  rx.Push(F::Make(1));
  ASSERT_EQ(F::SetRxCallback(this->handle_, CountCall, context), RC_OK);
  // Absence of a call can only be shown by waiting: a wrongly triggered callback has 100 ms to
  // appear.
  platform::SleepMs(100);
  EXPECT_EQ(probe.calls, 0) << "called for a record queued before registration";

  // The callback reads nothing, so it is called until the queue is flushed.
  rx.Push(F::Make(2));
  ASSERT_TRUE(WaitUntil([&] { return probe.calls >= 3; }));
  EXPECT_EQ(probe.context, context);
  EXPECT_EQ(F::FlushRx(this->handle_), RC_OK);
  // Lets a call that was already under way during the flush finish, so that the count taken next
  // is final.
  platform::SleepMs(20);
  const int afterFlush = probe.calls;
  platform::SleepMs(100);
  EXPECT_EQ(probe.calls, afterFlush);

  // Removing it, twice, leaves no thread: a new record causes no call.
  EXPECT_EQ(F::SetRxCallback(this->handle_, nullptr, 0), RC_OK);
  EXPECT_EQ(F::SetRxCallback(this->handle_, nullptr, 0), RC_OK);
  // With the notifier stopped, the record pushed below stays queued but must leave the count at
  // afterFlush.
  EXPECT_FALSE(rx.notifier.IsRunning());
  rx.Push(F::Make(3));
  platform::SleepMs(100);
  EXPECT_EQ(probe.calls, afterFlush);
}

// Uses a single family for the write, since the close acts on the whole instance. The queues are
// filled directly, so both directions hold records without any traffic on the line.
TEST(StreamQueuesAndThePort, ClosingThePortEmptiesAllSixQueuesAndWritesWhileClosedWait) {
  testsupport::PtyPort port(30);
  ASSERT_TRUE(port.Ok());
  int32_t handle = 0;
  ASSERT_EQ(VCommsCreate(&handle), RC_OK);
  auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  CommsInstance& i = *instance;
  const auto fillAll = [&] {
    for (uint32_t tag = 0; tag < 4; ++tag) {
      i.queues.n2kRxQueue.Push(N2kFamily::Make(tag));
      i.queues.n2kTxQueue.Push(N2kFamily::Make(tag));
      i.queues.bstRxQueue.Push(BstFamily::Make(tag));
      i.queues.bstTxQueue.Push(BstFamily::Make(tag));
      i.queues.n183RxQueue.Push(N183Family::Make(tag));
      i.queues.n183TxQueue.Push(N183Family::Make(tag));
    }
  };

  // Closing a port that is not open leaves the queues alone.
  fillAll();
  EXPECT_EQ(VCommsClose(handle), RC_OK);
  EXPECT_EQ(AllSizes(i), (Sizes{{4, 4, 4, 4, 4, 4}}));

  ASSERT_EQ(VCommsOpen(handle, 30, 115200), RC_OK);
  // Adds to the records left from the first fill. Sizes are not compared while the port is open,
  // because its workers may be using the queues; only the state after the close is fixed.
  fillAll();
  EXPECT_EQ(VCommsClose(handle), RC_OK);
  EXPECT_EQ(AllSizes(i), Sizes{});

  // What is written after the close waits for the next open.
  const N2kMessage m = N2kFamily::Make(9);
  EXPECT_EQ(VCommsN2K_Write(handle, &m), RC_OK);
  // The earlier close left the queue empty and no port is open to send from it, so exactly this
  // one record remains.
  EXPECT_EQ(i.queues.n2kTxQueue.Size(), 1u);

  instance.reset();
  EXPECT_EQ(VCommsDestroy(handle), RC_OK);
}

}  // namespace
}  // namespace corvane
