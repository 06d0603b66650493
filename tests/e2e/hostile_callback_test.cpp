// Caller callbacks that misbehave: they throw, destroy their own instance,
// close and reopen the port, re-register from inside or block while another
// thread destroys the instance. The process must live on, the library must
// keep what it can (other queues, other instances) and no thread may be left
// behind once the instances are gone.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "link_fixture.h"

namespace corvane::e2e {
namespace {

// The wire bytes of an NMEA 2000 message from the network (0x93) whose PGN
// tells it apart.
Bytes N2kFrame(uint32_t pgn) {
  return Frame({0x93,
                0x13,
                0x02,
                static_cast<uint8_t>(pgn),
                static_cast<uint8_t>(pgn >> 8),
                static_cast<uint8_t>(pgn >> 16),
                0xFF,
                0x05,
                0x00,
                0x00,
                0x00,
                0x00,
                0x08,
                1,
                2,
                3,
                4,
                5,
                6,
                7,
                8});
}

constexpr int32_t kPort = 40;  // the port of the link fixture
constexpr uint32_t kBaud = 115200;

// What a hostile callback sees and does; shared with the test thread.
struct Probe {
  int32_t handle = 0;
  std::atomic<int> calls{0};
  std::atomic<uint32_t> lastPgn{0};
  std::atomic<int32_t> result{RC_OK - 1};   // what the callback's own export call returned
  std::atomic<int32_t> result2{RC_OK - 1};  // a second one, where there is one
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};

  static Probe& Of(VCommsContext context) { return *reinterpret_cast<Probe*>(context); }
  VCommsContext Context() { return reinterpret_cast<VCommsContext>(this); }
  // Reads one record of the NMEA 2000 queue, noting its PGN.
  void ReadOne() {
    N2kMessage m;
    if (VCommsN2K_Read(handle, &m) == RC_OK) lastPgn = m.pgn;
  }
};

void VCOMMS_CALL ReadThenThrow(VCommsContext context) {
  Probe& p = Probe::Of(context);
  p.ReadOne();
  p.calls++;
  throw std::runtime_error("hostile receive callback");
}

void VCOMMS_CALL DestroyOwnInstance(VCommsContext context) {
  Probe& p = Probe::Of(context);
  p.calls++;
  p.result = VCommsDestroy(p.handle);
}

void VCOMMS_CALL ReadOnly(VCommsContext context) {
  Probe& p = Probe::Of(context);
  p.ReadOne();
  p.calls++;
}

// The first call closes and reopens the port of its own instance.
void VCOMMS_CALL ReopenOnFirstCall(VCommsContext context) {
  Probe& p = Probe::Of(context);
  p.ReadOne();
  if (p.calls++ == 0) {
    p.result = VCommsClose(p.handle);
    p.result2 = VCommsOpen(p.handle, kPort, kBaud);
  }
}

Probe* gSuccessor = nullptr;  // the probe of the callback registered from inside

void VCOMMS_CALL ReadThenHandOver(VCommsContext context) {
  Probe& p = Probe::Of(context);
  p.ReadOne();
  p.calls++;
  p.result = VCommsN2K_SetRxCallback(p.handle, ReadOnly, gSuccessor->Context());
}

// Blocks for a second, then uses its handle again.
void VCOMMS_CALL BlockThenRead(VCommsContext context) {
  Probe& p = Probe::Of(context);
  p.entered = true;
  platform::SleepMs(1000);
  N2kMessage m;
  p.result = VCommsN2K_Read(p.handle, &m);
  p.calls++;
  p.left = true;
}

void VCOMMS_CALL ThrowOnDecode(VCommsContext context, uint32_t, int32_t) {
  Probe::Of(context).calls++;
  throw std::runtime_error("hostile decode callback");
}

class HostileCallback : public LinkTest {
 protected:
  static constexpr int32_t kOtherPort = 41;

  static_assert(LinkTest::kPort == kPort && LinkTest::kBaud == kBaud);

  void SetUp() override {
    baselineThreads_ = testsupport::ThreadCount();
    LinkTest::SetUp();
    ASSERT_TRUE(otherPort_.Ok());
  }
  // Once every instance is gone so are all their threads, including those
  // that were left inside a callback.
  void TearDown() override {
    LinkTest::TearDown();
    EXPECT_EQ(testsupport::WaitForThreadCount(baselineThreads_), baselineThreads_);
  }

  // A second instance on its own pty, opened, as a bystander.
  int32_t OpenOther() {
    int32_t other = 0;
    EXPECT_EQ(VCommsCreate(&other), RC_OK);
    EXPECT_EQ(VCommsOpen(other, kOtherPort, kBaud), RC_OK);
    return other;
  }
  // The bystander's gateway sends one message (PGN 127250).
  void SendToOther() {
    const Bytes frame = N2kFrame(127250);
    ASSERT_TRUE(otherPort_.Master().Write(frame.data(), frame.size()));
  }
  // The bystander kept that message.
  void ExpectOtherKeptIt(int32_t other) {
    ASSERT_TRUE(WaitUntil([&] { return QueueSize(VCommsN2K_GetRxQSize, other) == 1; }));
    N2kMessage m;
    ASSERT_EQ(VCommsN2K_Read(other, &m), RC_OK);
    EXPECT_EQ(m.pgn, 127250u);
  }

  // Opens the instance and registers `callback` on its NMEA 2000 queue.
  void OpenWith(RxCallback callback, Probe& probe) {
    Open();
    probe.handle = handle;
    ASSERT_EQ(VCommsN2K_SetRxCallback(handle, callback, probe.Context()), RC_OK);
  }

  // OpenWith beside an opened bystander instance; both gateways then send
  // one message. Returns the bystander's handle.
  int32_t OpenBesideABystander(RxCallback callback, Probe& probe) {
    const int32_t other = OpenOther();
    OpenWith(callback, probe);
    SendToOther();
    Send(N2kFrame(60928));
    return other;
  }

  static uint32_t QueueSize(ResultCode (*size)(int32_t, uint32_t*), int32_t of) {
    uint32_t count = 99;
    EXPECT_EQ(size(of, &count), RC_OK);
    return count;
  }

 private:
  size_t baselineThreads_ = 0;
  testsupport::PtyPort otherPort_{kOtherPort};
};

TEST_F(HostileCallback, ThrowingReceiveCallbackIsCalledAgainAndTheOtherQueueKeepsItsCopies) {
  Probe probe;
  OpenWith(ReadThenThrow, probe);

  Send(N2kFrame(60928));
  ASSERT_TRUE(WaitUntil([&] { return probe.calls >= 1; }));
  Send(N2kFrame(126992));
  ASSERT_TRUE(WaitUntil([&] { return probe.lastPgn == 126992u; }));
  EXPECT_EQ(probe.calls, 2);
  EXPECT_EQ(QueueSize(VCommsN2K_GetRxQSize, handle), 0u);
  // Both messages also went to the BST queue, which has no callback.
  EXPECT_EQ(QueueSize(VCommsBST_GetRxQSize, handle), 2u);
}

TEST_F(HostileCallback, CallbackThatDestroysItsOwnInstanceLeavesTheOtherInstanceWorking) {
  Probe probe;
  const int32_t other = OpenBesideABystander(DestroyOwnInstance, probe);

  ASSERT_TRUE(WaitUntil([&] { return probe.result == RC_OK; }));
  EXPECT_EQ(probe.calls, 1);
  uint32_t count = 0;
  EXPECT_EQ(VCommsN2K_GetRxQSize(handle, &count), RC_BAD_HANDLE);
  ExpectOtherKeptIt(other);
}

TEST_F(HostileCallback, CallbackThatClosesAndReopensThePortKeepsReceiving) {
  Probe probe;
  OpenWith(ReopenOnFirstCall, probe);

  Send(N2kFrame(60928));
  ASSERT_TRUE(WaitUntil([&] { return probe.result2 != RC_OK - 1; }));
  EXPECT_EQ(probe.result, RC_OK);
  EXPECT_EQ(probe.result2, RC_OK);
  EXPECT_EQ(probe.lastPgn, 60928u);
  int32_t port = 0;
  EXPECT_EQ(VCommsGetPortNumber(handle, &port), RC_OK);
  EXPECT_EQ(port, kPort);

  Send(N2kFrame(126992));
  ASSERT_TRUE(WaitUntil([&] { return probe.lastPgn == 126992u; }));
  EXPECT_EQ(probe.calls, 2);
}

TEST_F(HostileCallback, CallbackThatRegistersAnotherOneHandsTheQueueOver) {
  Probe first, second;
  second.handle = handle;  // before any callback can read it
  gSuccessor = &second;
  OpenWith(ReadThenHandOver, first);

  Send(N2kFrame(60928));
  ASSERT_TRUE(WaitUntil([&] { return first.result == RC_OK; }));
  Send(N2kFrame(126992));
  Send(N2kFrame(127250));
  ASSERT_TRUE(WaitUntil([&] { return second.lastPgn == 127250u; }));
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(first.lastPgn, 60928u);
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(QueueSize(VCommsBST_GetRxQSize, handle), 3u);
}

TEST_F(HostileCallback, DestroyWhileACallbackBlocksReturnsAndTheCallbackFindsNoInstance) {
  Probe probe;
  const int32_t other = OpenBesideABystander(BlockThenRead, probe);
  ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));

  EXPECT_EQ(VCommsDestroy(handle), RC_OK);
  EXPECT_FALSE(probe.left) << "destroy waited for the whole blocked callback";
  ASSERT_TRUE(WaitUntil([&] { return probe.left.load(); }));
  EXPECT_EQ(probe.result, RC_BAD_HANDLE);
  EXPECT_EQ(probe.calls, 1);
  ExpectOtherKeptIt(other);
}

// The gateway's hardware information reply (code 0x10, one part).
Bytes HardwareInfoReply() {
  Bytes reply = {0xA0, 12 + 22, 0x10, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  reply.resize(2 + 12 + 22, 0x01);
  return Frame(reply);
}

TEST_F(HostileCallback, ThrowingDecodeCallbackIsCalledForTheNextReplyToo) {
  Open();
  Probe probe;
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, ThrowOnDecode, probe.Context()), RC_OK);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
    ASSERT_FALSE(Receive(9).bytes.empty());  // the command reached the gateway
    Send(HardwareInfoReply());
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == round; }));
  }
  HardwareInfoRecord record{};
  EXPECT_EQ(VCommsDecode_GetHardwareInfo(handle, &record), RC_OK);
  EXPECT_EQ(record.code1, 0x0101u);
}

}  // namespace
}  // namespace corvane::e2e
