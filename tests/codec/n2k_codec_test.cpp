/*
 * Checks the parser that turns BST content into a ParsedBstMessage, and the converter that goes
 * the other way. Most tests build content with Carrier or by hand, run it through Parse, then
 * compare the fields or the records that ToN2kMessage and ToBstMessage derive from them. Kinds
 * 0x92, 0x93 and 0x94 hold an NMEA 2000 message behind different headers. A PGN 126720 message
 * that starts with the maker's header holds a further BST message, which replaces the outer one as
 * the message while the outer NMEA 2000 fields stay.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/dispatcher.h"
#include "codec_test_util.h"

namespace corvane {
namespace {

using test::Bytes;
using test::Carrier;
using test::WithChecksum;

// The fixed receive time 777 differs from the timestamps inside the messages, so a test can tell
// which of the two a field was filled from.
ParsedBstMessage Parse(const Bytes& content, MessageOrigin origin = ORIGIN_BST_FRAME) {
  ParsedBstMessage m;
  ParseBstMessage(content.data(), static_cast<uint32_t>(content.size()), origin, 777, m);
  return m;
}

// Consecutive values make a shifted or truncated copy show up: Data(3) is 1, 2, 3.
Bytes Data(uint32_t n, uint8_t first = 1) {
  Bytes data(n);
  for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(first + i);
  return data;
}

TEST(ParseBstMessage, ReceivedNmea2000MessageWithEveryField) {
  // L is 0x13 = 19: 11 header bytes plus 8 data bytes. After L come priority, PGN 12 F1 01 (low
  // byte first, 0x1F112 = 127250), destination FF, source 05, the timestamp 34 12 00 00 (0x1234)
  // and the data count 08.
  Bytes content = {0x93, 0x13, 0x02, 0x12, 0xF1, 0x01, 0xFF, 0x05, 0x34, 0x12, 0x00, 0x00, 0x08};
  const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  content.insert(content.end(), data.begin(), data.end());
  content = WithChecksum(content);

  const ParsedBstMessage m = Parse(content);
  ASSERT_TRUE(m.parsed);
  ASSERT_TRUE(m.hasN2k);
  EXPECT_EQ(m.origin, ORIGIN_BST_FRAME);
  EXPECT_EQ(m.receivedAt, 777u);
  // Id and L bytes plus the 19 that L counts; the checksum is not part of it.
  EXPECT_EQ(m.messageLength, 21u);

  const N2kMessage n2k = ToN2kMessage(m);
  EXPECT_EQ(n2k.timestamp, 0x1234u);
  EXPECT_EQ(n2k.pgn, 127250u);
  EXPECT_EQ(n2k.priority, 2);
  EXPECT_EQ(n2k.source, 5);
  EXPECT_EQ(n2k.destination, 255);
  EXPECT_EQ(n2k.length, 8u);
  EXPECT_EQ(Bytes(n2k.data, n2k.data + n2k.length), data);

  // The BST record takes the receive time, where the NMEA 2000 record above took the timestamp
  // carried in the message.
  const BstMessage bst = ToBstMessage(m);
  EXPECT_EQ(bst.timestamp, 777u);
  EXPECT_EQ(bst.id, 0x93u);
  EXPECT_EQ(bst.length, 19u);
  // Data starts after id and L and stops before the checksum.
  EXPECT_EQ(Bytes(bst.data, bst.data + bst.length), Bytes(content.begin() + 2, content.end() - 1));
}

TEST(ParseBstMessage, SourceAndTimestampByKind) {
  struct Case {
    uint8_t id;
    uint8_t source;
    uint32_t timestamp;
  };
  // 0x94 has no source byte, so its source reads as 255; 0x93 alone of the three carries a
  // timestamp, and the others give 0. The remaining fields must come out alike although their
  // offsets differ.
  for (const Case& c : {Case{0x92, 0x45, 0}, Case{0x93, 0x45, 0x12345678}, Case{0x94, 255, 0}}) {
    SCOPED_TRACE(c.id);
    const ParsedBstMessage m = Parse(Carrier(c.id, Data(8)));
    ASSERT_TRUE(m.parsed && m.hasN2k);
    const N2kMessage n2k = ToN2kMessage(m);
    EXPECT_EQ(n2k.source, c.source);
    EXPECT_EQ(n2k.timestamp, c.timestamp);
    EXPECT_EQ(n2k.destination, 0x23);
    EXPECT_EQ(n2k.priority, 3);
    EXPECT_EQ(n2k.pgn, 127250u);
    EXPECT_EQ(Bytes(n2k.data, n2k.data + n2k.length), Data(8));
  }
}

TEST(ParseBstMessage, OnlyTheLowBitsOfPriorityAndPgnCount) {
  // The PGN is sent as 00 EF C1. Only the low two bits of the third byte count, so 0xC1 gives 1
  // and the PGN 0x1EF00.
  Bytes content = Carrier(0x94, Data(3), 0xFC1EF00);  // third PGN byte 0xC1
  // 0xFA ends in binary 010, so the priority is 2. The checksum is then renewed because this byte
  // changed.
  content[2] = 0xFA;
  content.back() = BstChecksum(content.data(), static_cast<uint32_t>(content.size() - 1));
  const ParsedBstMessage m = Parse(content);
  ASSERT_TRUE(m.parsed);
  EXPECT_EQ(m.priority, 2);
  EXPECT_EQ(m.pgn, 0x1EF00u);
}

// A rejected message leaves both parsed and hasN2k false, so a caller never sees NMEA 2000 fields
// from a message that failed a later check.
TEST(ParseBstMessage, MessagesThatAreNotParsed) {
  Bytes announcesMore = Carrier(0x93, Data(8));
  announcesMore.pop_back();  // ends inside its own data
  announcesMore.pop_back();
  Bytes tooLong(BST_MAX_FRAME_CONTENT + 1, 0);
  tooLong[0] = 0x40;
  tooLong[1] = static_cast<uint8_t>(BST_MAX_FRAME_CONTENT - 1);

  struct Case {
    const char* name;
    Bytes content;
  };
  // The data count n must agree exactly with L: a 0x93 message with L 19 has room for 19 - 11 = 8
  // bytes, so n 9 fails. The header sizes are 7 for 0x92, 11 for 0x93 and 6 for 0x94. The rows
  // with 225 data bytes would still fit a frame (L 232 and 231), so it is the limit of 224 data
  // bytes that rejects them.
  const std::vector<Case> cases = {
      {"0x93 n 9 with L 19", Carrier(0x93, Data(8), 127250, 1)},
      {"0x92 n one short", Carrier(0x92, Data(8), 127250, -1)},
      {"0x94 n one long", Carrier(0x94, Data(8), 127250, 1)},
      {"0x93 L below its header", {0x93, 0x05, 1, 2, 3, 4, 5, 0}},
      {"0x94 L below its header", {0x94, 0x05, 1, 2, 3, 4, 5, 0}},
      {"0x92 with 225 data bytes", Carrier(0x92, Data(225))},
      {"0x94 with 225 data bytes", Carrier(0x94, Data(225))},
      {"fewer bytes than L announces", announcesMore},
      {"more than 237 bytes", tooLong},
      {"0xA1 with L 9", {0xA1, 9, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
      {"0xA4 with L 0", {0xA4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedBstMessage m = Parse(c.content, ORIGIN_ARMOURED_SENTENCE);
    EXPECT_FALSE(m.parsed);
    EXPECT_FALSE(m.hasN2k);
  }
}

TEST(ParseBstMessage, MessagesThatAreParsed) {
  struct Case {
    const char* name;
    Bytes content;
    bool hasN2k;
    uint32_t length;
  };
  // These rows sit on the accepting side of the limits above. A 0x93 message stops at 223 data
  // bytes because 11 + 223 = 234, and id, L and checksum bring that to the 237 bytes a frame may
  // hold. The 0xA1 row ends in 0 where its checksum would be 0x18, so parsing does not depend on
  // the checksum; whoever supplies the content has to check it first.
  const std::vector<Case> cases = {
      {"other id with L 0", {0x40, 0x00, 0xC0}, false, 0},
      {"0xA1 with L 10", {0xA1, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, false, 10},
      {"0x94 with 224 data bytes", Carrier(0x94, Data(224)), true, 230},
      {"0x93 with 223 data bytes", Carrier(0x93, Data(223)), true, 234},
      {"0x92 with no data", Carrier(0x92, {}), true, 7},
      {"PGN 126720 without the maker's header", Carrier(0x93, Data(8, 0xA6), 126720), true, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedBstMessage m = Parse(c.content);
    EXPECT_TRUE(m.parsed);
    EXPECT_EQ(m.hasN2k, c.hasN2k);
    EXPECT_EQ(m.length, c.length);
    EXPECT_EQ(m.origin, ORIGIN_BST_FRAME);
    // Without unwrapping, the message begins at the start of the content.
    EXPECT_EQ(m.message, 0u);
  }
}

// A maker's wrapper: PGN 126720 data = header, then `inner`.
Bytes Wrapper(const Bytes& inner) {
  // The inner message goes in without a checksum of its own; the outer one covers it.
  Bytes data = {MAKER_N2K_HEADER[0], MAKER_N2K_HEADER[1]};
  data.insert(data.end(), inner.begin(), inner.end());
  return Carrier(0x93, data, PGN_PROPRIETARY_ADDRESSED);
}

TEST(ParseBstMessage, MakersWrapperIsUnwrapped) {
  // Twelve inner bytes behind the two header bytes give the outer data count of 14 expected below.
  const Bytes inner = {0xA0, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const ParsedBstMessage m = Parse(Wrapper(inner));
  ASSERT_TRUE(m.parsed);
  EXPECT_EQ(m.origin, ORIGIN_N2K_PROPRIETARY);
  EXPECT_EQ(m.id, 0xA0u);
  EXPECT_EQ(m.length, 10u);
  EXPECT_EQ(m.messageLength, 12u);
  EXPECT_EQ(Bytes(m.MessageBytes(), m.MessageBytes() + m.messageLength), inner);
  EXPECT_EQ(m.source, 0x45);  // the outer NMEA 2000 source address
  // The outer NMEA 2000 message is kept as it came.
  ASSERT_TRUE(m.hasN2k);
  EXPECT_EQ(m.pgn, PGN_PROPRIETARY_ADDRESSED);
  EXPECT_EQ(m.n2kLength, 14u);
  const BstMessage bst = ToBstMessage(m);
  EXPECT_EQ(bst.id, 0xA0u);
  EXPECT_EQ(bst.length, 10u);
  EXPECT_EQ(Bytes(bst.data, bst.data + 10), Bytes(inner.begin() + 2, inner.end()));
}

TEST(ParseBstMessage, WrappedCarrierLeavesTheOuterNmea2000FieldsAsTheyCame) {
  // The inner message is itself a 0x92 carrier, from another source, under
  // another PGN, with 3 data bytes.
  const Bytes inner = {0x92, 10, 0x06, 0x11, 0x22, 0x01, 0x66, 0x77, 3, 7, 8, 9};
  // The same bytes Wrapper puts in the outer data field, kept for comparison with what
  // ToN2kMessage returns.
  const Bytes outerData = [&] {
    Bytes data = {MAKER_N2K_HEADER[0], MAKER_N2K_HEADER[1]};
    data.insert(data.end(), inner.begin(), inner.end());
    return data;
  }();
  const ParsedBstMessage m = Parse(Wrapper(inner));
  ASSERT_TRUE(m.parsed && m.hasN2k);
  EXPECT_EQ(m.origin, ORIGIN_N2K_PROPRIETARY);
  EXPECT_EQ(m.id, 0x92u);
  EXPECT_EQ(Bytes(m.MessageBytes(), m.MessageBytes() + m.messageLength), inner);
  EXPECT_EQ(m.source, 0x45);  // the outer NMEA 2000 source address

  // Unwrapping goes one level deep: the inner carrier is delivered as bytes, and its own PGN,
  // priority and addresses must not overwrite the outer ones.
  const N2kMessage n2k = ToN2kMessage(m);
  EXPECT_EQ(n2k.pgn, PGN_PROPRIETARY_ADDRESSED);
  EXPECT_EQ(n2k.priority, 3);
  EXPECT_EQ(n2k.destination, 0x23);
  EXPECT_EQ(n2k.timestamp, 0x12345678u);
  EXPECT_EQ(Bytes(n2k.data, n2k.data + n2k.length), outerData);
}

TEST(ParseBstMessage, WrappersThatAreDropped) {
  struct Case {
    const char* name;
    Bytes inner;
  };
  // At least 5 data bytes are needed, so {0x40, 0x00} fails with 2 + 2 = 4 even though its L of 0
  // fits. In the second row L 2 needs 4 inner bytes and there are 3. The last row shows that the
  // minimum of 10 for a device message holds inside a wrapper too. A bad wrapper is dropped whole,
  // not passed on as a plain PGN 126720 message.
  const std::vector<Case> cases = {
      {"4 data bytes in all", {0x40, 0x00}},
      {"inner length claims more than the data hold", {0x40, 0x02, 0x01}},
      {"inner length far beyond the frame", {0x40, 0xFF, 0x01, 0x02}},
      {"inner device message too short", {0xA1, 9, 0x10, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedBstMessage m = Parse(Wrapper(c.inner));
    EXPECT_FALSE(m.parsed);
    EXPECT_FALSE(m.hasN2k);
  }
  // An inner message that fits exactly, with room to spare, is parsed.
  EXPECT_TRUE(Parse(Wrapper({0x40, 0x01, 0x01})).parsed);
  // One byte follows the inner message here, which is allowed.
  EXPECT_TRUE(Parse(Wrapper({0x40, 0x00, 0x01})).parsed);
}

TEST(ConvertN2kToBst, LayoutAndLimit) {
  // Priority and PGN have their highest bits set to show the masking: 15 is written as 7, and
  // 0x3FFFF as FF FF 03.
  N2kMessage m{};
  m.timestamp = 0xDEADBEEF;
  m.pgn = 0x3FFFF;
  m.priority = 15;
  m.source = 0x11;
  m.destination = 0x22;
  m.length = N2K_MAX_DATA;
  for (uint32_t i = 0; i < m.length; ++i) m.data[i] = static_cast<uint8_t>(i);

  uint8_t out[N2K_BST_MAX_LENGTH];
  uint32_t outLength = 0;
  ASSERT_EQ(ConvertN2kToBst(m, out, outLength), RC_OK);
  // Id and L, 6 header bytes and 224 data bytes; the converter adds no checksum. Source and
  // timestamp have no place in a 0x94 message and are lost.
  EXPECT_EQ(outLength, 232u);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x94, 230, 0x07, 0xFF, 0xFF, 0x03, 0x22, 224}));
  EXPECT_EQ(std::memcmp(out + 8, m.data, 224), 0);

  m.length = N2K_MAX_DATA + 1;
  // A marker value: on failure the output length must stay untouched.
  outLength = 99;
  EXPECT_EQ(ConvertN2kToBst(m, out, outLength), RC_N2K_CONVERSION_FAILED);
  EXPECT_EQ(outLength, 99u);
}

TEST(ConvertN2kToBst, ConvertedMessageParsesBack) {
  N2kMessage m{};
  m.pgn = 130306;
  m.priority = 2;
  m.destination = 255;
  m.length = 6;
  std::memcpy(m.data, "\x10\x10\x02\x03\xA5\x9A", 6);
  // One byte more than the converter can write, for the checksum the test appends itself.
  uint8_t out[N2K_BST_MAX_LENGTH + 1];
  uint32_t outLength = 0;
  ASSERT_EQ(ConvertN2kToBst(m, out, outLength), RC_OK);
  out[outLength] = BstChecksum(out, outLength);
  const ParsedBstMessage parsed = Parse(Bytes(out, out + outLength + 1));
  ASSERT_TRUE(parsed.parsed && parsed.hasN2k);
  const N2kMessage back = ToN2kMessage(parsed);
  EXPECT_EQ(back.pgn, m.pgn);
  EXPECT_EQ(back.priority, m.priority);
  EXPECT_EQ(back.destination, m.destination);
  // The source was 0 going in, but 0x94 does not carry it, so it comes back as 255.
  EXPECT_EQ(back.source, 255);
  EXPECT_EQ(back.length, m.length);
  EXPECT_EQ(std::memcmp(back.data, m.data, m.length), 0);
}

}  // namespace
}  // namespace corvane
