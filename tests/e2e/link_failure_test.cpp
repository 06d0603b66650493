// A device that vanishes, and a device that stops reading: the workers end
// or stop without harm, and the instance can be closed and opened again.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "link_fixture.h"

namespace corvane::e2e {
namespace {

using LinkFailure = LinkTest;

TEST_F(LinkFailure, VanishedDeviceEndsTheReceiveWorkerAndTheInstanceRecovers) {
  Open();
  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->link.workers.rxRunning);

  Device().CloseMaster();
  EXPECT_TRUE(WaitUntil([&] { return !instance->link.workers.rxRunning; }));
  // Still counts as open; the transmit side loses what it sends.
  int32_t number = 0;
  EXPECT_EQ(VCommsGetPortNumber(handle, &number), RC_OK);
  EXPECT_EQ(number, kPort);
  const N183Sentence lost = MakeSentence("$LOST");
  ASSERT_EQ(VCommsN183_Write(handle, &lost), RC_OK);
  EXPECT_TRUE(WaitUntil([&] { return instance->queues.n183TxQueue.IsEmpty(); }));
  EXPECT_TRUE(instance->link.workers.txRunning);

  EXPECT_EQ(VCommsClose(handle), RC_OK);
  EXPECT_FALSE(instance->link.workers.rxThread || instance->link.workers.txThread);

  // The device comes back (as a new pty under the same port number).
  testsupport::PtyPort back(kPort);
  ASSERT_TRUE(back.Ok());
  ASSERT_EQ(VCommsOpen(handle, kPort, kBaud), RC_OK);
  EXPECT_TRUE(instance->link.workers.rxRunning && instance->link.workers.txRunning);
  const Bytes frame = Frame({0x42, 0x01, 0x07});
  ASSERT_TRUE(back.Master().Write(frame.data(), frame.size()));
  const std::vector<BstMessage> bst = Collect(VCommsBST_Read, 1);
  ASSERT_EQ(bst.size(), 1u);
  EXPECT_EQ(DataOf(bst[0]), Bytes{0x07});
  const N183Sentence hello = MakeSentence("$HELLO");
  ASSERT_EQ(VCommsN183_Write(handle, &hello), RC_OK);
  uint8_t wire[64];
  const Bytes expected = Line("$HELLO");
  EXPECT_EQ(back.Master().Read(wire, sizeof wire, 1000), static_cast<long>(expected.size()));
  EXPECT_EQ(Bytes(wire, wire + expected.size()), expected);
}

TEST_F(LinkFailure, CloseWhileAWriteIsBlockedReturnsPromptly) {
  Open();
  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  const uint32_t before = StallTransmit(MessageQueue<N183Sentence>::kCapacity,
                                        [&] { return instance->queues.n183TxQueue.Size(); });
  ASSERT_GT(before, 0u) << "the pty took every sentence; nothing blocked";

  std::future<uint32_t> closing = std::async(std::launch::async, [&] {
    const uint32_t start = platform::TickCount();
    EXPECT_EQ(VCommsClose(handle), RC_OK);
    return platform::TickCount() - start;
  });
  const bool returned = closing.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!returned) {
    // Unblock the writer so that the test can end.
    uint8_t sink[4096];
    while (closing.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      Device().Read(sink, sizeof sink, 10);
  }
  ASSERT_TRUE(returned);
  EXPECT_LE(closing.get(), 200u);
  EXPECT_FALSE(instance->link.workers.txThread);
}

}  // namespace
}  // namespace corvane::e2e
