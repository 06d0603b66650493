/*
 * Checks the conversion between bytes and six-bit characters in both directions, and the search
 * for the field that carries such characters. Literal cases fix the alphabet, the padding and the
 * result codes. A round trip over growing lengths then checks that the two conversions undo each
 * other. Both are also given outputs that are too small, where what fitted must be kept.
 */
#include "codec/armour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_util.h"

namespace corvane {
namespace {

using test::Bytes;
using test::Contents;

std::string Armour(const Bytes& bytes, uint32_t capacity, ResultCode expected = RC_OK) {
  char out[400];
  // Preset to a count no case here yields; the returned string takes its length from it, so
  // ArmourSixBit has to set it on failure too.
  uint32_t written = 12345;
  EXPECT_EQ(ArmourSixBit(bytes.data(), static_cast<uint32_t>(bytes.size()), out, capacity, written),
            expected);
  return std::string(out, written);
}

TEST(ArmourSixBit, CommandBytesBothWays) {
  // Six-bit values 40, 16, 4, 17, 19, 16.
  const Bytes payload = {0xA1, 0x01, 0x11, 0x4D};
  const std::string armoured = "\x60\x40\x34\x41\x43\x40";
  EXPECT_EQ(Armour(payload, 289), armoured);

  ByteBuffer buffer(300);
  EXPECT_EQ(DearmourSixBit(armoured.data(), 6, buffer), RC_BUFFER_TOO_SMALL);  // read all 6
  EXPECT_EQ(Contents(buffer), payload);  // the 4 leftover bits are ignored
}

TEST(ArmourSixBit, CharacterCountAndAlphabet) {
  struct Case {
    Bytes bytes;
    std::string characters;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{0x00}, "00"},
      {{0xFF}, "wh"},         // 63, then 48 padded with zero bits
      {{0xFF, 0xFF}, "wwt"},  // 63, 63, 60
      {{0x9E, 0x80, 0x3F},
       "W\x60"
       "0w"},  // 39 and 40, the seam of the alphabet; 0 and 63
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    EXPECT_EQ(Armour(c.bytes, 289), c.characters);
  }
}

TEST(ArmourSixBit, FullOutputIsReported) {
  // Three bytes are 24 bits, so four characters: capacity 3 keeps the first three and reports the
  // error, capacity 4 is just enough.
  EXPECT_EQ(Armour({0xA1, 0x01, 0x11}, 3, RC_BUFFER_TOO_SMALL), "\x60\x40\x34");
  EXPECT_EQ(Armour({0xA1, 0x01, 0x11}, 4), "\x60\x40\x34\x41");
}

TEST(DearmourSixBit, StopsAtTheEndOfThePayloadField) {
  const Bytes payload = {0xA1, 0x01, 0x11, 0x4D};
  for (const std::string end : {",", "*", ",x*"}) {
    SCOPED_TRACE(end);
    // The trailing "0000" would decode to extra zero bytes if reading went past the terminator.
    const std::string field = "\x60\x40\x34\x41\x43\x40" + end + "0000";
    ByteBuffer buffer(300);
    EXPECT_EQ(DearmourSixBit(field.data(), static_cast<uint32_t>(field.size()), buffer), RC_OK);
    EXPECT_EQ(Contents(buffer), payload);
  }
}

TEST(DearmourSixBit, RoundTripsEveryLengthAndKeepsWithinItsBuffer) {
  Bytes bytes;
  for (uint32_t n = 0; n < 40; ++n) {
    char out[64];
    uint32_t written = 0;
    ASSERT_EQ(ArmourSixBit(bytes.data(), n, out, sizeof out, written), RC_OK);
    // Rounds 8n/6 up: one byte gives 13/6 = 2 characters, three bytes give 29/6 = 4.
    EXPECT_EQ(written, (8 * n + 5) / 6);
    ByteBuffer buffer(300);
    DearmourSixBit(out, written, buffer);
    EXPECT_EQ(Contents(buffer), bytes);
    bytes.push_back(static_cast<uint8_t>(n * 37 + 11));
  }
  ByteBuffer small(2);
  EXPECT_EQ(DearmourSixBit("wwwwwwww", 8, small), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(Contents(small), (Bytes{0xFF, 0xFF}));
}

// The expected start is the index just after the third comma, which for an empty last field equals
// the text's length.
TEST(FindArmouredPayload, ThirdFieldAfterTheAddress) {
  struct Case {
    std::string text;
    int32_t start;
  };
  const std::vector<Case> cases = {
      {"!PQVZB,1,1,abc*00", 11},
      {"!PQVZB,22,333,abc", 14},
      {"!PQVZB,1,1,", 11},  // an empty payload field
      {"!PQVZB,1,1", -1},
      {"!PQVZB,1*00,1,abc", -1},  // the fields end at the '*'
      {"!PQVZB", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindArmouredPayload(c.text.data(), static_cast<uint32_t>(c.text.size())), c.start);
  }
}

}  // namespace
}  // namespace corvane
