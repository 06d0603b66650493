// The link status and transmit backlog exports: what they report while the
// link opens, fails and closes, and while the transmit worker is busy.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "link_fixture.h"

namespace corvane::e2e {
namespace {

using LinkStatus = LinkTest;

int32_t StatusOf(int32_t handle) {
  int32_t status = -1;
  EXPECT_EQ(VCommsGetLinkStatus(handle, &status), RC_OK);
  return status;
}

uint32_t PendingOf(int32_t handle) {
  uint32_t count = 0xFFFFFFFFu;
  EXPECT_EQ(VCommsGetTxPending(handle, &count), RC_OK);
  return count;
}

TEST_F(LinkStatus, UnknownHandleAndNullOutput) {
  int32_t status = 77;
  uint32_t count = 77;
  for (const int32_t bad : {0, -1, handle + 1}) {
    EXPECT_EQ(VCommsGetLinkStatus(bad, &status), RC_BAD_HANDLE);
    EXPECT_EQ(VCommsGetTxPending(bad, &count), RC_BAD_HANDLE);
    // The handle check comes before the pointer check.
    EXPECT_EQ(VCommsGetLinkStatus(bad, nullptr), RC_BAD_HANDLE);
    EXPECT_EQ(VCommsGetTxPending(bad, nullptr), RC_BAD_HANDLE);
  }
  EXPECT_EQ(status, 77);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(VCommsGetLinkStatus(handle, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsGetTxPending(handle, nullptr), RC_NULL_ARGUMENT);
}

TEST_F(LinkStatus, ClosedOpenFailedAndBack) {
  EXPECT_EQ(StatusOf(handle), LINK_CLOSED);
  Open();
  EXPECT_EQ(StatusOf(handle), LINK_OPEN);

  // A device that only goes quiet is still open.
  platform::SleepMs(50);
  EXPECT_EQ(StatusOf(handle), LINK_OPEN);

  Device().CloseMaster();
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(handle) == LINK_FAILED; }));
  // It stays failed, whatever is sent meanwhile, until it is closed.
  const N183Sentence lost = MakeSentence("$LOST");
  ASSERT_EQ(VCommsN183_Write(handle, &lost), RC_OK);
  EXPECT_TRUE(WaitUntil([&] { return PendingOf(handle) == 0; }));
  EXPECT_EQ(StatusOf(handle), LINK_FAILED);
  ASSERT_EQ(VCommsClose(handle), RC_OK);
  EXPECT_EQ(StatusOf(handle), LINK_CLOSED);

  testsupport::PtyPort back(kPort);
  ASSERT_TRUE(back.Ok());
  ASSERT_EQ(VCommsOpen(handle, kPort, kBaud), RC_OK);
  EXPECT_EQ(StatusOf(handle), LINK_OPEN);
}

TEST_F(LinkStatus, PendingCountsQueuedRecordsAndTheOneBeingWritten) {
  EXPECT_EQ(PendingOf(handle), 0u);
  // Queued while closed: waiting, nothing being written.
  const N183Sentence early = MakeSentence("$EARLY");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VCommsN183_Write(handle, &early), RC_OK);
  EXPECT_EQ(PendingOf(handle), 3u);
  ASSERT_EQ(VCommsN183_FlushTx(handle), RC_OK);
  EXPECT_EQ(PendingOf(handle), 0u);

  Open();
  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  // The device reads nothing: the transmit worker's write blocks with the
  // rest still queued.
  const uint32_t total = MessageQueue<N183Sentence>::kCapacity;
  const uint32_t queued = StallTransmit(total, [&] { return instance->queues.n183TxQueue.Size(); });
  ASSERT_GT(queued, 0u) << "the pty took every sentence; nothing blocked";
  EXPECT_EQ(PendingOf(handle), queued + 1);

  // Once the device reads, the count falls to 0, and by then every byte of
  // every sentence has been written.
  std::atomic<size_t> received{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    uint8_t buffer[4096];
    while (!stop) {
      const long n = Device().Read(buffer, sizeof buffer, 10);
      if (n > 0) received += static_cast<size_t>(n);
    }
  });
  const bool drained = WaitUntil([&] { return PendingOf(handle) == 0; }, 10000);
  const size_t expected = total * Line(LongText()).size();
  EXPECT_TRUE(WaitUntil([&] { return received >= expected; }));
  stop = true;
  reader.join();
  ASSERT_TRUE(drained);
  EXPECT_EQ(received, expected);
  EXPECT_EQ(PendingOf(handle), 0u);
}

TEST_F(LinkStatus, PendingCountsThePauseAfterACommand) {
  Open();
  // 0xA1 with code 0x00 restarts the gateway's application: a 50 ms pause
  // follows it, during which the command still counts.
  const BstMessage reinit = MakeBst(0xA1, {0x00});
  ASSERT_EQ(VCommsBST_Write(handle, &reinit), RC_OK);
  const Bytes command = Frame({0xA1, 0x01, 0x00});
  ASSERT_EQ(Receive(command.size()).bytes, command);
  const uint32_t written = platform::TickCount();
  ASSERT_TRUE(WaitUntil([&] { return PendingOf(handle) == 0; }));
  EXPECT_GE(platform::TickCount() - written, 40u);
}

}  // namespace
}  // namespace corvane::e2e
