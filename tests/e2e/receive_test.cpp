// What the gateway sends reaches the right receive queue, with the right
// fields, through the pty, the receive worker and the receive path.

#include <gtest/gtest.h>

#include <string>

#include "codec/armour.h"
#include "link_fixture.h"

namespace corvane::e2e {
namespace {

// An NMEA 2000 message from the network (0x93): priority 2, PGN 127250,
// destination 255, source 5, time stamp 0x1234, 8 data bytes of which two
// are DLEs and go out doubled.
const Bytes kN2kData = {0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10};
const Bytes kN2kFromNetwork = Concat(
    {{0x93, 0x13, 0x02, 0x12, 0xF1, 0x01, 0xFF, 0x05, 0x34, 0x12, 0x00, 0x00, 0x08}, kN2kData});

void ExpectTheNetworkMessage(const N2kMessage& m) {
  EXPECT_EQ(m.timestamp, 0x1234u);
  EXPECT_EQ(m.pgn, 127250u);
  EXPECT_EQ(m.priority, 2);
  EXPECT_EQ(m.source, 5);
  EXPECT_EQ(m.destination, 255);
  EXPECT_EQ(DataOf(m), kN2kData);
}

class Receive : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    Open();
  }
  uint32_t QueueSize(ResultCode (*size)(int32_t, uint32_t*)) {
    uint32_t count = 99;
    EXPECT_EQ(size(handle, &count), RC_OK);
    return count;
  }
};

TEST_F(Receive, FrameSplitOverManyWritesIsDeliveredOnceWhenItCloses) {
  const Bytes wire = Frame(kN2kFromNetwork);
  ASSERT_GT(wire.size(), 25u);
  // One byte per write, across many reads and read waits; all but the last.
  Send(Bytes(wire.begin(), wire.end() - 1), 1, 2);
  platform::SleepMs(50);
  EXPECT_EQ(QueueSize(VCommsN2K_GetRxQSize), 0u);
  EXPECT_EQ(QueueSize(VCommsBST_GetRxQSize), 0u);

  Send(Bytes(wire.end() - 1, wire.end()));
  const std::vector<N2kMessage> n2k = Collect(VCommsN2K_Read, 1);
  ASSERT_EQ(n2k.size(), 1u);
  ExpectTheNetworkMessage(n2k[0]);
  const std::vector<BstMessage> bst = Collect(VCommsBST_Read, 1);
  ASSERT_EQ(bst.size(), 1u);
  EXPECT_EQ(bst[0].id, 0x93u);
  EXPECT_EQ(bst[0].length, 19u);
  EXPECT_EQ(DataOf(bst[0]), Bytes(kN2kFromNetwork.begin() + 2, kN2kFromNetwork.end()));
  // Delivered once.
  platform::SleepMs(50);
  EXPECT_EQ(QueueSize(VCommsN2K_GetRxQSize), 0u);
  EXPECT_EQ(QueueSize(VCommsBST_GetRxQSize), 0u);
  EXPECT_EQ(QueueSize(VCommsN183_GetRxQSize), 0u);
}

TEST_F(Receive, SentencesAndFramesInterleaved) {
  const Bytes opaque = {0x55, 0x02, 0xAB, 0xCD};
  // A frame inside a sentence: its bytes never reach the sentence, which is
  // completed around it.
  const Bytes cut = Line("$IIMTW,12.5,C");
  const Bytes wire =
      Concat({BytesOf("noise"), Line("$GPGLL,4916.45,N"), Frame(opaque), Frame(kN2kFromNetwork),
              Line("!AIVDM,1,1"), Bytes(cut.begin(), cut.begin() + 5), Frame(opaque),
              Bytes(cut.begin() + 5, cut.end()), Line("$GPZDA,1")});
  // Odd-sized writes, so that units straddle the reads.
  Send(wire, 7, 1);

  // Units are handled in wire order: once the last sentence is in, so is
  // everything before it.
  EXPECT_EQ(SentenceTexts(4),
            (std::vector<std::string>{AsReceived("$GPGLL,4916.45,N"), AsReceived("!AIVDM,1,1"),
                                      AsReceived("$IIMTW,12.5,C"), AsReceived("$GPZDA,1")}));
  EXPECT_EQ(QueueSize(VCommsN183_GetRxQSize), 0u);
  ASSERT_EQ(QueueSize(VCommsBST_GetRxQSize), 3u);
  const std::vector<BstMessage> bst = Collect(VCommsBST_Read, 3);
  ASSERT_EQ(bst.size(), 3u);
  EXPECT_EQ(bst[0].id, 0x55u);
  EXPECT_EQ(DataOf(bst[0]), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(bst[1].id, 0x93u);
  EXPECT_EQ(bst[2].id, 0x55u);
  ASSERT_EQ(QueueSize(VCommsN2K_GetRxQSize), 1u);
  const std::vector<N2kMessage> n2k = Collect(VCommsN2K_Read, 1);
  ASSERT_EQ(n2k.size(), 1u);
  ExpectTheNetworkMessage(n2k[0]);
}

TEST_F(Receive, ArmouredSentenceReachesTheBstQueueOnly) {
  // A device reply (L >= 10) with its checksum, armoured.
  const Bytes reply = {0xA0, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 0x10};
  const Bytes payload = test::WithChecksum(reply);
  char armoured[300];
  uint32_t characters = 0;
  ASSERT_EQ(ArmourSixBit(payload.data(), static_cast<uint32_t>(payload.size()), armoured,
                         sizeof armoured, characters),
            RC_OK);
  const std::string sentence = std::string(ARMOURED_TAG) + std::string(armoured, characters);
  // The same with one character of the address changed is an ordinary
  // sentence; it follows, so its arrival shows the first was handled.
  const std::string ordinary = "!PQVZC" + sentence.substr(6);
  Send(Concat({Line(sentence), Line(ordinary)}));

  EXPECT_EQ(SentenceTexts(1), std::vector<std::string>{AsReceived(ordinary)});
  EXPECT_EQ(QueueSize(VCommsN183_GetRxQSize), 0u);
  ASSERT_EQ(QueueSize(VCommsBST_GetRxQSize), 1u);
  const std::vector<BstMessage> bst = Collect(VCommsBST_Read, 1);
  ASSERT_EQ(bst.size(), 1u);
  EXPECT_EQ(bst[0].id, 0xA0u);
  EXPECT_EQ(DataOf(bst[0]), Bytes(reply.begin() + 2, reply.end()));
  EXPECT_EQ(QueueSize(VCommsN2K_GetRxQSize), 0u);
}

TEST_F(Receive, BadFramesAreDroppedAndTheNextGoodOneDelivered) {
  Bytes badChecksum = Frame({0x42, 0x01, 0x77});
  badChecksum[badChecksum.size() - 3] ^= 0x01;  // the checksum byte
  Bytes wrongCount = kN2kFromNetwork;
  wrongCount[12] = 9;  // n disagrees with L
  const struct {
    const char* name;
    Bytes wire;
  } cases[] = {
      {"bad checksum", badChecksum},
      {"content over 237 bytes", Frame(Concat({{0x42, 0xEE}, Bytes(238, 0x33)}))},
      {"NMEA 2000 count disagrees with L", Frame(wrongCount)},
      {"abandoned by DLE and a stray byte", Concat({{0x10, 0x02, 0x42, 0x01}, {0x10, 0x41}})},
      {"cut short by a new frame", {0x10, 0x02, 0x42, 0x01, 0x99}},
      {"content of 2 bytes", {0x10, 0x02, 0x42, 0xBE, 0x10, 0x03}},
      {"shorter than its length byte", Frame({0x42, 0x09, 0x01})},
  };
  uint8_t marker = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++marker;
    Send(Concat({c.wire, Frame({0x42, 0x01, marker})}));
    // The good frame comes last: once it is in, nothing else came before it.
    const std::vector<BstMessage> bst = Collect(VCommsBST_Read, 1);
    ASSERT_EQ(bst.size(), 1u);
    EXPECT_EQ(QueueSize(VCommsBST_GetRxQSize), 0u);
    EXPECT_EQ(bst[0].id, 0x42u);
    EXPECT_EQ(DataOf(bst[0]), (Bytes{marker}));
  }
  EXPECT_EQ(QueueSize(VCommsN2K_GetRxQSize), 0u);
  EXPECT_EQ(QueueSize(VCommsN183_GetRxQSize), 0u);
}

}  // namespace
}  // namespace corvane::e2e
