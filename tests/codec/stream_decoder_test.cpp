/*
 * Runs wire bytes through the stream decoder into the sink and checks where they end up. BST
 * frames are offered to the reply hook and, when it declines, queued in bstRxQueue; ordinary
 * sentences go to n183RxQueue. A sentence starting with !PQVZB holds an armoured BST message,
 * which is unpacked and handled like a frame, or dropped if it is damaged. The sending tests fill
 * the command buffer, call SendArmoured and read the result from n183TxQueue; the last one feeds
 * that result back into the decoder.
 */
#include "codec/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/armour.h"
#include "sink_fixture.h"

namespace corvane {
namespace {

using test::Bytes;
using test::BytesOf;
using test::Drain;

// A device reply long enough (L >= 10) to pass the dispatcher's checks.
const Bytes kReply = {0xA0, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 0x10};

// The wire form of a sentence: its text with checksum field and CR LF.
Bytes Line(const std::string& text) {
  test::VectorSink sink;
  EncodeN183Sentence(text.c_str(), sink, static_cast<uint32_t>(text.size()));
  return sink.bytes;
}

// The armoured characters of `message` followed by its BST checksum.
std::string Armoured(const Bytes& message) {
  // The checksum has to go in before armouring, since the receiver verifies it after unpacking.
  const Bytes payload = test::WithChecksum(message);
  char out[300];
  uint32_t written = 0;
  ArmourSixBit(payload.data(), static_cast<uint32_t>(payload.size()), out, sizeof out, written);
  return std::string(out, written);
}

class StreamDecoding : public test::SinkTest {
 protected:
  // Draining empties the queue, so a second call returns only sentences that arrived since the
  // first.
  std::vector<std::string> Sentences() {
    std::vector<std::string> texts;
    for (const N183Sentence& s : Drain(queues->n183RxQueue)) texts.emplace_back(s.text, s.length);
    return texts;
  }
};

TEST_F(StreamDecoding, FramesAndSentencesReachTheirQueues) {
  // Must come before Feed, because it replaces the sink that Feed writes to.
  InstallHook(false);
  test::VectorSink wire{BytesOf("junk")};
  EncodeBstFrame(wire, kReply.data(), static_cast<uint32_t>(kReply.size()));
  const Bytes sentence = Line("$ABC,1");
  wire.bytes.insert(wire.bytes.end(), sentence.begin(), sentence.end());
  Feed(wire.bytes);

  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].origin, ORIGIN_BST_FRAME);
  EXPECT_EQ(offered[0].message, kReply);
  EXPECT_EQ(queues->bstRxQueue.Size(), 1u);
  EXPECT_EQ(Sentences(), std::vector<std::string>{"$ABC,1*5D"});
}

TEST_F(StreamDecoding, ArmouredSentencesAreDispatchedWhateverTheirTwoFields) {
  InstallHook(false);
  const std::string payload = Armoured(kReply);
  for (const std::string head : {"!PQVZB,1,1,", "!PQVZB,7,,", "!PQVZB,x,yz,"}) {
    SCOPED_TRACE(head);
    offered.clear();
    Feed(Line(head + payload));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].origin, ORIGIN_ARMOURED_SENTENCE);
    EXPECT_EQ(offered[0].message, kReply);
  }
  // Fields after the payload are ignored.
  offered.clear();
  Feed(Line("!PQVZB,1,1," + payload + ",9"));
  EXPECT_EQ(offered.size(), 1u);
  EXPECT_TRUE(Sentences().empty());
  // Three heads and the sentence with an extra field; clearing offered does not empty this queue.
  EXPECT_EQ(queues->bstRxQueue.Size(), 4u);
}

TEST_F(StreamDecoding, SentencesThatAreNotArmouredAreQueued) {
  InstallHook(false);
  const std::string payload = Armoured(kReply);
  // Each head differs from !PQVZB in one character while the payload stays valid, so the head
  // alone decides. Case matters too.
  const std::vector<std::string> texts = {"!PQVZA,1,1," + payload, "$PQVZB,1,1," + payload,
                                          "!QQVZB,1,1," + payload, "!PQVZb,1,1," + payload};
  for (const std::string& text : texts) Feed(Line(text));
  Feed(BytesOf("!PQVZ\r\n"));  // five characters, no checksum field
  std::vector<std::string> expected;
  for (const std::string& text : texts) {
    const Bytes line = Line(text);
    expected.emplace_back(line.begin(), line.end() - 2);
  }
  expected.push_back("!PQVZ");
  EXPECT_EQ(Sentences(), expected);
  EXPECT_TRUE(offered.empty());
}

TEST_F(StreamDecoding, ArmouredSentencesThatAreDropped) {
  InstallHook(false);
  Bytes badSum = Line("!PQVZB,1,1," + Armoured(kReply));
  // Counting back from the end: LF, CR, low digit.
  badSum[badSum.size() - 3] ^= 1;  // the NMEA 0183 checksum's low digit
  std::string corrupted = Armoured(kReply);
  // Line computes the NMEA 0183 checksum over the altered text, so that one still passes. The
  // fourth character holds the low six bits of the third byte: '@' becomes 'A', and 0x10 becomes
  // 0x11.
  corrupted[3] ^= 1;  // fails the BST checksum
  Feed(badSum);
  Feed(Line("!PQVZB,1,1"));  // no payload field
  Feed(Line("!PQVZB"));
  Feed(Line("!PQVZB,1,1," + corrupted));
  Feed(Line("!PQVZB,1,1,"));  // an empty payload: fewer than 3 bytes
  EXPECT_TRUE(offered.empty());
  EXPECT_TRUE(Sentences().empty());
  EXPECT_EQ(queues->bstRxQueue.Size(), 0u);
}

TEST_F(StreamDecoding, ArmouredCommandIsQueuedForSending) {
  CommandBuffer& command = commands.Buffer();
  EXPECT_EQ(commands.SendArmoured(), RC_COMMAND_NOT_STARTED);
  EXPECT_EQ(queues->n183TxQueue.Size(), 0u);

  command.started = 1;
  command.message.id = 0xA1;
  command.message.length = 1;
  command.message.data[0] = 0x11;
  EXPECT_EQ(commands.SendArmoured(), RC_OK);
  EXPECT_EQ(command.started, 0);
  // A successful send clears started, so the same command cannot go out twice by accident.
  EXPECT_EQ(commands.SendArmoured(), RC_COMMAND_NOT_STARTED);

  const auto queued = Drain(queues->n183TxQueue);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(IsCommand(queued[0])) << "the timestamp, not sent, marks a command";
  ASSERT_EQ(queued[0].length, 17u);
  // The payload is A1 01 11 plus the checksum 4D, which brings the sum to 0x100. Its 32 bits, cut
  // into sixes from the top and padded with four zero bits, are 40, 16, 4, 17, 19, 16, sent as 60
  // 40 34 41 43 40. With the 11 characters of the head that makes 17.
  EXPECT_EQ(std::string(queued[0].text, 17),
            std::string("!PQVZB,1,1,") + "\x60\x40\x34\x41\x43\x40");
  // The queued text has no checksum field; it is added when the sentence is encoded for the wire.
  const Bytes line = Line(std::string(queued[0].text, queued[0].length));
  EXPECT_EQ(std::string(line.end() - 5, line.end()), "*35\r\n");
}

TEST_F(StreamDecoding, OverLongCommandIsNotSent) {
  CommandBuffer& command = commands.Buffer();
  command.started = 1;
  command.message.id = 0xA1;
  command.message.length = MAX_COMMAND_LENGTH + 1;
  EXPECT_EQ(commands.SendArmoured(), RC_COMMAND_TOO_LONG);
  // A refused command is also ended, so the caller has to start again and not just shorten it.
  EXPECT_EQ(command.started, 0);
  EXPECT_EQ(queues->n183TxQueue.Size(), 0u);
}

TEST_F(StreamDecoding, SentArmouredCommandIsReceivedAsTheSameMessage) {
  InstallHook(true);
  // 10 is the shortest 0xA1 message the receiver accepts. The lengths also vary the padding: 13
  // bytes with id, L and checksum leave 4 spare bits in 18 characters, 80 bytes leave 2 in 107.
  for (uint32_t n : {10u, 77u, MAX_COMMAND_LENGTH}) {
    SCOPED_TRACE(n);
    offered.clear();
    CommandBuffer& command = commands.Buffer();
    command.started = 1;
    command.message.id = 0xA1;
    command.message.length = n;
    for (uint32_t i = 0; i < n; ++i) command.message.data[i] = static_cast<uint8_t>(0x10 + i * 7);
    ASSERT_EQ(commands.SendArmoured(), RC_OK);
    N183Sentence sentence;
    ASSERT_EQ(queues->n183TxQueue.Pop(sentence), RC_OK);
    Feed(Line(std::string(sentence.text, sentence.length)));

    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].origin, ORIGIN_ARMOURED_SENTENCE);
    Bytes expected = {0xA1, static_cast<uint8_t>(n)};
    // Reads the buffer after sending, which works because SendArmoured leaves the message in
    // place.
    expected.insert(expected.end(), command.message.data, command.message.data + n);
    EXPECT_EQ(offered[0].message, expected);
  }
}

}  // namespace
}  // namespace corvane
