// What the application queues goes out on the wire as exact bytes, in the
// transmit worker's priority order and with its pauses.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "link_fixture.h"

namespace corvane::e2e {
namespace {

// Writes records through the exports and compares what arrives at the device end of the link byte
// by byte. Records may be queued with the port closed; they go out once Open has been called.
// Expected bytes are either written out by hand, which checks the framing itself, or built with
// Frame and Line, and Receive adds an arrival time for each byte, from which order and pauses are
// judged. The data given to MakeN2k must fit the record, since it is copied without a size check.
N2kMessage MakeN2k(uint32_t pgn, uint8_t priority, uint8_t destination, const Bytes& data) {
  N2kMessage m{};
  m.pgn = pgn;
  m.priority = priority;
  m.destination = destination;
  m.source = 0x77;       // not sent
  m.timestamp = 0xABCD;  // not sent
  m.length = static_cast<uint32_t>(data.size());
  std::copy(data.begin(), data.end(), m.data);
  return m;
}

using Transmit = LinkTest;

// The frames are literal bytes. Their checksum brings the sum of the content to zero modulo 256:
// 0xA1 + 0x01 + 0x11 = 0xB3, and 0x100 - 0xB3 = 0x4D.
TEST_F(Transmit, EachKindGoesOutAsExactBytes) {
  Open();
  const struct {
    const char* name;
    std::function<ResultCode(int32_t)> write;
    Bytes wire;
  } cases[] = {
      {"BST command",
       [](int32_t h) {
         const BstMessage m = MakeBst(0xA1, {0x11});
         return VCommsBST_Write(h, &m);
       },
       {0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03}},
      {"BST id beyond 8 bits: only its low byte is sent",
       [](int32_t h) {
         const BstMessage m = MakeBst(0x3A1, {0x11});
         return VCommsBST_Write(h, &m);
       },
       {0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03}},
      {"BST id DLE, stuffed",
       [](int32_t h) {
         // The id is doubled on the wire but counted once in the checksum: 0x100 - 0x10 = 0xF0.
         const BstMessage m = MakeBst(0x10, {});
         return VCommsBST_Write(h, &m);
       },
       {0x10, 0x02, 0x10, 0x10, 0x00, 0xF0, 0x10, 0x03}},
      {"NMEA 2000 message as 0x94",
       [](int32_t h) {
         // The length byte is 9: six header bytes and three of data. PGN 127250 is 0x1F112 and
         // goes out low byte first, as 0x12 0xF1 0x01.
         const N2kMessage m = MakeN2k(127250, 2, 0xFF, {0x01, 0x02, 0x03});
         return VCommsN2K_Write(h, &m);
       },
       {0x10, 0x02, 0x94, 0x09, 0x02, 0x12, 0xF1, 0x01, 0xFF, 0x03, 0x01, 0x02, 0x03, 0x55, 0x10,
        0x03}},
      {"NMEA 2000 fields masked",
       [](int32_t h) {
         // Priority 15 is cut to its low three bits, 7, while the PGN keeps all of its 18 bits.
         // Destination 0x10 is doubled, yet the length byte stays 6, because it counts bytes
         // before doubling.
         const N2kMessage m = MakeN2k(0x3FFFF, 15, 0x10, {});
         return VCommsN2K_Write(h, &m);
       },
       {0x10, 0x02, 0x94, 0x06, 0x07, 0xFF, 0xFF, 0x03, 0x10, 0x10, 0x00, 0x4E, 0x10, 0x03}},
      {"sentence",
       [](int32_t h) {
         // The sentence checksum is the exclusive or of the characters after the start character:
         // "ABC,1" gives 0x5D.
         const N183Sentence s = MakeSentence("$ABC,1");
         return VCommsN183_Write(h, &s);
       },
       BytesOf("$ABC,1*5D\r\n")},
      {"sentence of its start character only",
       [](int32_t h) {
         // With nothing after the start character the exclusive or is 00, and the sentence is
         // still sent.
         const N183Sentence s = MakeSentence("!");
         return VCommsN183_Write(h, &s);
       },
       BytesOf("!*00\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.write(handle), RC_OK);
    // Reading on past the expected bytes shows that nothing else came.
    EXPECT_EQ(Receive(c.wire.size() + 1, 100).bytes, c.wire);
  }
}

TEST_F(Transmit, RecordsThatCannotBeSentAreDroppedWithoutReadingPastThem) {
  Open();
  BstMessage longBst = MakeBst(0x42, Bytes(236, 0x33));
  N183Sentence longSentence = MakeSentence(std::string(300, 'A'));
  // A proper start character, so that the length is the one reason left to drop this sentence.
  longSentence.text[0] = '$';
  N2kMessage longN2k = MakeN2k(127250, 2, 0xFF, Bytes(224, 0x44));
  // Just over the limit, far over it, and near the top of the 32-bit range: 300 + (0xFFFFFFFF -
  // 300) is 0xFFFFFFFF, where adding even a few bytes of overhead would wrap to a small number and
  // pass a careless check.
  for (uint32_t beyond : {1u, 1000u, 0xFFFFFFFFu - 300u}) {
    longBst.length = 236 + beyond;
    longN2k.length = 224 + beyond;
    longSentence.length = 300 + beyond;
    // Queueing succeeds even for these records; it is on the way to the wire that they are
    // dropped.
    ASSERT_EQ(VCommsBST_Write(handle, &longBst), RC_OK);
    ASSERT_EQ(VCommsN2K_Write(handle, &longN2k), RC_OK);
    ASSERT_EQ(VCommsN183_Write(handle, &longSentence), RC_OK);
  }
  const N183Sentence noStart = MakeSentence("GPGLL,1");
  ASSERT_EQ(VCommsN183_Write(handle, &noStart), RC_OK);
  // Sentences have the lowest priority and keep their order, so once this one arrives, the records
  // queued before it have been dealt with.
  const N183Sentence marker = MakeSentence("$END");
  ASSERT_EQ(VCommsN183_Write(handle, &marker), RC_OK);

  EXPECT_EQ(Receive(100, 300).bytes, Line("$END"));

  // The largest records that fit are sent whole.
  longBst.length = 236;
  // The records were built with exactly this much data, so restoring the lengths makes them valid
  // again.
  longSentence.length = 300;
  longN2k.length = 224;
  ASSERT_EQ(VCommsBST_Write(handle, &longBst), RC_OK);
  ASSERT_EQ(VCommsN2K_Write(handle, &longN2k), RC_OK);
  ASSERT_EQ(VCommsN183_Write(handle, &longSentence), RC_OK);
  const Bytes expected =
      Concat({Frame(Concat({{0x42, 236}, Bytes(236, 0x33)})),
              Frame(Concat({{0x94, 230, 0x02, 0x12, 0xF1, 0x01, 0xFF, 224}, Bytes(224, 0x44)})),
              Line(std::string(longSentence.text, 300))});
  EXPECT_EQ(Receive(expected.size() + 1, 300).bytes, expected);
}

TEST_F(Transmit, QueuedWhileClosedGoesOutAfterOpenInPriorityOrder) {
  // Queued lowest priority first, while the port is closed.
  const N183Sentence s1 = MakeSentence("$S1"), s2 = MakeSentence("$S2");
  // PGN 60928 is 0xEE00, hence the bytes 0x00 0xEE 0x00 in the expected frames.
  const N2kMessage n1 = MakeN2k(60928, 6, 0xFF, {1}), n2 = MakeN2k(60928, 6, 0xFF, {2});
  const BstMessage b1 = MakeBst(0x42, {1}), b2 = MakeBst(0x42, {2});
  ASSERT_EQ(VCommsN183_Write(handle, &s1), RC_OK);
  ASSERT_EQ(VCommsN2K_Write(handle, &n1), RC_OK);
  ASSERT_EQ(VCommsBST_Write(handle, &b1), RC_OK);
  ASSERT_EQ(VCommsN183_Write(handle, &s2), RC_OK);
  ASSERT_EQ(VCommsN2K_Write(handle, &n2), RC_OK);
  ASSERT_EQ(VCommsBST_Write(handle, &b2), RC_OK);
  EXPECT_EQ(Receive(1, 100).bytes, Bytes{});
  Open();

  const auto n2kFrame = [](uint8_t b) {
    return Frame({0x94, 0x07, 0x06, 0x00, 0xEE, 0x00, 0xFF, 0x01, b});
  };
  // The kinds were queued in turn but leave grouped: BST messages, then NMEA 2000 messages, then
  // sentences, each group in the order it was written.
  const Bytes expected = Concat({Frame({0x42, 0x01, 0x01}), Frame({0x42, 0x01, 0x02}), n2kFrame(1),
                                 n2kFrame(2), Line("$S1"), Line("$S2")});
  EXPECT_EQ(Receive(expected.size() + 1, 300).bytes, expected);
}

// Time from the last byte of `first` to the first byte after it.
std::chrono::milliseconds GapAfter(const Arrivals& got, size_t first) {
  // The index must be at least 1 and below the number of bytes received, so callers check what
  // arrived first.
  return std::chrono::duration_cast<std::chrono::milliseconds>(got.at[first] - got.at[first - 1]);
}

TEST_F(Transmit, CommandWithAPostSendDelayIsFollowedByItsPause) {
  Open();
  // 0xA1 with code 0x00 restarts the gateway's application: 50 ms pause.
  const BstMessage reinit = MakeBst(0xA1, {0x00});
  const N183Sentence after = MakeSentence("$AFTER");
  ASSERT_EQ(VCommsBST_Write(handle, &reinit), RC_OK);
  ASSERT_EQ(VCommsN183_Write(handle, &after), RC_OK);
  const Bytes command = Frame({0xA1, 0x01, 0x00});
  const Arrivals got = Receive(command.size() + Line("$AFTER").size());
  ASSERT_EQ(got.bytes, Concat({command, Line("$AFTER")}));
  // The lower bound is under 50 ms because times are taken on the receiving side, where a late
  // reading of the command's last byte shortens the gap. The upper bound leaves room for a busy
  // machine.
  EXPECT_GE(GapAfter(got, command.size()).count(), 40);
  EXPECT_LT(GapAfter(got, command.size()).count(), 1000);
}

TEST_F(Transmit, SentencesAndNmea2000MessagesAreNotFollowedByAPause) {
  Open();
  // Were each followed by a 50 ms pause, these would take a second.
  constexpr int kRecords = 20;
  Bytes frames, sentences;
  for (int i = 0; i < kRecords / 2; ++i) {
    const uint8_t b = static_cast<uint8_t>(i);
    const N2kMessage m = MakeN2k(60928, 6, 0xFF, {b});
    const N183Sentence s = MakeSentence("$S" + std::to_string(i));
    ASSERT_EQ(VCommsN2K_Write(handle, &m), RC_OK);
    ASSERT_EQ(VCommsN183_Write(handle, &s), RC_OK);
    frames = Concat({frames, Frame({0x94, 0x07, 0x06, 0x00, 0xEE, 0x00, 0xFF, 0x01, b})});
    sentences = Concat({sentences, Line("$S" + std::to_string(i))});
  }
  // The worker may pick up the first records before the rest are queued.
  const Arrivals got = Receive(frames.size() + sentences.size());
  // Just the total is compared, as the mixture of frames and sentences is not fixed. It also
  // ensures there is a first and a last arrival time.
  ASSERT_EQ(got.bytes.size(), frames.size() + sentences.size());
  // Even if one kind alone were paused after, nine pauses of 50 ms would lie between its ten
  // records, 450 ms in all, which is over this limit.
  EXPECT_LT(
      std::chrono::duration_cast<std::chrono::milliseconds>(got.at.back() - got.at.front()).count(),
      400);
}

TEST_F(Transmit, IdleWorkerTakesANewRecordAtOnce) {
  Open();
  // Each record is queued while the worker is idle; the median time to the
  // wire shows whether it waits for the queue's signal or for a time-out.
  std::vector<double> ms;
  for (int i = 0; i < 15; ++i) {
    // Gives the worker time to finish the previous record and go back to waiting.
    platform::SleepMs(20);
    const N183Sentence s = MakeSentence("$NOW");
    // Taken before the write, so the measured time includes queueing.
    const Clock::time_point queued = Clock::now();
    ASSERT_EQ(VCommsN183_Write(handle, &s), RC_OK);
    const Arrivals got = Receive(Line("$NOW").size());
    ASSERT_EQ(got.bytes, Line("$NOW"));
    ms.push_back(std::chrono::duration<double, std::milli>(got.at.back() - queued).count());
  }
  std::sort(ms.begin(), ms.end());
  // Index 7 of 15 sorted times: up to seven slow rounds are tolerated, so a passing load on the
  // machine does not fail the test.
  EXPECT_LT(ms[ms.size() / 2], 10.0);
}

}  // namespace
}  // namespace corvane::e2e
