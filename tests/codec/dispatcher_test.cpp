/*
 * Hands complete message contents to DispatchBstMessage and checks where each one ends up. The
 * fixture supplies the sink, its receive queues and an optional hook, whose calls are recorded in
 * `offered`. A message that passes the length, checksum and layout checks is offered to the hook
 * first and is queued only if the hook does not consume it. Each test therefore compares three
 * things: the returned result, the offers and the queues.
 */
#include "codec/dispatcher.h"

#include <gtest/gtest.h>

#include "sink_fixture.h"

namespace corvane {
namespace {

using test::Bytes;
using test::Drain;
using test::WithChecksum;

// A 0x93 carrier from source 0x45 with `data` under `pgn`.
Bytes Received(uint32_t pgn, const Bytes& data) { return test::Carrier(0x93, data, pgn); }

// Id 0xA0, L 10 and ten data bytes, without a checksum, so that it can be sent as a frame of its
// own or wrapped in an NMEA 2000 message.
const Bytes kDeviceReply = {0xA0, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The tick count the caller gives as the arrival of every message.
constexpr uint32_t kReceivedAt = 0xFFFFFF05u;

class Dispatch : public test::SinkTest {
 protected:
  Dispatched Run(const Bytes& content, MessageOrigin origin = ORIGIN_BST_FRAME) {
    // Sized to the content exactly, so every Append below fits.
    ByteBuffer buffer(static_cast<uint32_t>(content.size()));
    for (uint8_t b : content) buffer.Append(b);
    return DispatchBstMessage(buffer, origin, kReceivedAt, *sink);
  }
};

TEST_F(Dispatch, Nmea2000MessageReachesBothQueues) {
  InstallHook(false);
  // L is 0x13 = 19: 11 bytes of carrier fields plus 8 of data. The PGN is stored low byte first,
  // 0x12 0xF1 0x01 being 0x01F112 = 127250, and so is the timestamp, 0x1234.
  const Bytes content = {0x93, 0x13, 0x02, 0x12, 0xF1, 0x01, 0xFF, 0x05, 0x34, 0x12, 0x00,
                         0x00, 0x08, 1,    2,    3,    4,    5,    6,    7,    8};
  EXPECT_EQ(Run(WithChecksum(content)), Dispatched::kDelivered);

  const auto n2k = Drain(queues->n2kRxQueue);
  ASSERT_EQ(n2k.size(), 1u);
  EXPECT_EQ(n2k[0].timestamp, 0x1234u);
  EXPECT_EQ(n2k[0].pgn, 127250u);
  EXPECT_EQ(n2k[0].priority, 2);
  EXPECT_EQ(n2k[0].source, 5);
  EXPECT_EQ(n2k[0].destination, 255);
  EXPECT_EQ(n2k[0].length, 8u);
  EXPECT_EQ(Bytes(n2k[0].data, n2k[0].data + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  const auto bst = Drain(queues->bstRxQueue);
  ASSERT_EQ(bst.size(), 1u);
  EXPECT_EQ(bst[0].id, 0x93u);
  EXPECT_EQ(bst[0].length, 19u);
  // The queued record holds the data alone: id and L have fields of their own, and the checksum is
  // left out.
  EXPECT_EQ(Bytes(bst[0].data, bst[0].data + 19), Bytes(content.begin() + 2, content.end()));
  EXPECT_EQ(bst[0].timestamp, kReceivedAt) << "the caller's time, not a clock's";

  // Two queues receive the message, but the hook sees it once.
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].origin, ORIGIN_BST_FRAME);
  EXPECT_EQ(offered[0].source, 5);
  EXPECT_EQ(offered[0].receivedAt, bst[0].timestamp);
}

TEST_F(Dispatch, OtherIdReachesOnlyTheBstQueue) {
  InstallHook(false);
  EXPECT_EQ(Run(WithChecksum({0x40, 0x00}), ORIGIN_ARMOURED_SENTENCE), Dispatched::kDelivered);
  const auto bst = Drain(queues->bstRxQueue);
  ASSERT_EQ(bst.size(), 1u);
  EXPECT_EQ(bst[0].id, 0x40u);
  EXPECT_EQ(bst[0].length, 0u);
  EXPECT_EQ(queues->n2kRxQueue.Size(), 0u);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].origin, ORIGIN_ARMOURED_SENTENCE);
  // This message names no sender, and the source is then given as 255.
  EXPECT_EQ(offered[0].source, 255);
}

TEST_F(Dispatch, IgnoredAndDroppedContentReachesNothing) {
  InstallHook(false);
  struct Case {
    const char* name;
    Bytes content;
    Dispatched result;
  };
  Bytes badSum = WithChecksum(kDeviceReply);
  // Flipping one bit spoils the sum while the length stays right.
  badSum.back() ^= 1;
  // The order of the checks shows here. Both two-byte contents also have a wrong sum, yet count as
  // too short. The malformed ones carry a valid checksum, so only their layout can fail: in the
  // 0x93 case L 12 leaves 12 - 11 = 1 data byte while n says 0, and in the last one L is 5 with a
  // single data byte present.
  const std::vector<Case> cases = {
      {"two bytes", {0x40, 0x00}, Dispatched::kTooShort},
      {"two bytes, bad sum", {0x40, 0x01}, Dispatched::kTooShort},
      {"bad checksum", badSum, Dispatched::kBadChecksum},
      {"0x93 n disagrees with L", WithChecksum({0x93, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}),
       Dispatched::kMalformed},
      {"0xA1 with L 9", WithChecksum({0xA1, 9, 0x10, 1, 2, 3, 4, 5, 6, 7, 8}),
       Dispatched::kMalformed},
      {"wrapper of 4 bytes", Received(126720, {0xA5, 0x9A, 0x40, 0x00}), Dispatched::kMalformed},
      {"wrapped length beyond the data", Received(126720, {0xA5, 0x9A, 0xA0, 0xF0, 1}),
       Dispatched::kMalformed},
      {"shorter than L", {0x40, 0x05, 0x01, 0xBA}, Dispatched::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.content), c.result);
  }
  EXPECT_TRUE(offered.empty());
  // A bad wrapper costs the whole message: its NMEA 2000 carrier is not queued either.
  EXPECT_EQ(queues->n2kRxQueue.Size(), 0u);
  EXPECT_EQ(queues->bstRxQueue.Size(), 0u);
}

TEST_F(Dispatch, WithoutHookNothingIsConsumed) {
  EXPECT_EQ(Run(WithChecksum(kDeviceReply)), Dispatched::kDelivered);
  EXPECT_EQ(queues->bstRxQueue.Size(), 1u);
}

TEST_F(Dispatch, ConsumedMessageIsNotQueued) {
  InstallHook(true);
  // A consumed message is still reported as delivered, so the result does not tell whether it was
  // queued.
  EXPECT_EQ(Run(WithChecksum(kDeviceReply)), Dispatched::kDelivered);
  EXPECT_EQ(Run(Received(127250, {1, 2, 3})), Dispatched::kDelivered);
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_EQ(queues->bstRxQueue.Size(), 0u);
  EXPECT_EQ(queues->n2kRxQueue.Size(), 0u);
}

TEST_F(Dispatch, WrappedDeviceMessageIsOfferedAndQueuedAsNmea2000Only) {
  InstallHook(false);
  Bytes data = {MAKER_N2K_HEADER[0], MAKER_N2K_HEADER[1]};
  data.insert(data.end(), kDeviceReply.begin(), kDeviceReply.end());
  EXPECT_EQ(Run(Received(126720, data)), Dispatched::kDelivered);

  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].origin, ORIGIN_N2K_PROPRIETARY);
  EXPECT_EQ(offered[0].source, 0x45);
  EXPECT_EQ(offered[0].id, 0xA0u);
  // The hook gets the inner message without the two header bytes, along with the carrier's source
  // address.
  EXPECT_EQ(offered[0].message, kDeviceReply);

  EXPECT_EQ(queues->bstRxQueue.Size(), 0u);
  const auto n2k = Drain(queues->n2kRxQueue);
  ASSERT_EQ(n2k.size(), 1u);
  EXPECT_EQ(n2k[0].pgn, 126720u);
  EXPECT_EQ(n2k[0].source, 0x45);
  // The queue keeps the carrier's data unchanged, header included.
  EXPECT_EQ(Bytes(n2k[0].data, n2k[0].data + n2k[0].length), data);

  // Consumed by the tracker, it reaches no queue at all.
  InstallHook(true);
  EXPECT_EQ(Run(Received(126720, data)), Dispatched::kDelivered);
  // Drain emptied this queue above, so any record here would come from the second run.
  EXPECT_EQ(queues->n2kRxQueue.Size(), 0u);
}

}  // namespace
}  // namespace corvane
