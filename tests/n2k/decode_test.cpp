// Decoding fields: states, lookups, the caller's capacity, the iterator and
// the bounds of the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "corvane/n2k.h"
#include "n2k/message_builder.h"

namespace corvane::n2k::test {
namespace {

// Checks how raw payloads become fields, from single values up to whole messages of each PGN in
// the table. Decode runs the library on a built message with room for 64 fields and trims the
// result to the count returned, or to nothing after a failure. The state cases and lookups index
// into that result, so their positions follow the layout, with reserved fields counted. The
// remaining tests call the library directly, to control the capacity, the iterator or the exact
// size of the data.
std::vector<cvn2k_field> Decode(uint32_t pgn, const Message& m) {
  std::vector<cvn2k_field> fields(64);
  const int n = cvn2k_decode(pgn, m.Data().data(), m.Size(), fields.data(), fields.size());
  EXPECT_GE(n, 0);
  fields.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return fields;
}

struct StateCase {
  const char* label;
  uint32_t pgn;
  Message message;
  std::size_t field;  // index in the layout
  uint8_t state;
  // Signed fields are expected sign-extended to 64 bits: sixteen ones in a signed field read as
  // -1, while in an unsigned one they stay 0xFFFF.
  int64_t raw;
  // In SI units after scaling, such as 0xFFFC * 0.01 = 655.32 m/s. The cases whose state is not
  // valid expect 0 here, though raw may still hold the code.
  double value;
};

// The codes at the top of a field's range, for unsigned and signed fields,
// and the values just below them, which are values.
const StateCase kStates[] = {
    {"UnsignedAllOnes", 130306, Message().Bits(8, 1).Ones(16), 1, CVN2K_STATE_NOT_AVAILABLE, 0xFFFF,
     0},
    {"UnsignedOutOfRange", 130306, Message().Bits(8, 1).Bits(16, 0xFFFE), 1,
     CVN2K_STATE_OUT_OF_RANGE, 0xFFFE, 0},
    {"UnsignedReserved", 130306, Message().Bits(8, 1).Bits(16, 0xFFFD), 1, CVN2K_STATE_RESERVED,
     0xFFFD, 0},
    {"UnsignedLargestValue", 130306, Message().Bits(8, 1).Bits(16, 0xFFFC), 1, CVN2K_STATE_VALID,
     0xFFFC, 655.32},
    {"SignedLargestPositive", 127250, Message().Bits(24, 0).Bits(16, 0x7FFF), 2,
     CVN2K_STATE_NOT_AVAILABLE, 0x7FFF, 0},
    {"SignedOutOfRange", 127250, Message().Bits(24, 0).Bits(16, 0x7FFE), 2,
     CVN2K_STATE_OUT_OF_RANGE, 0x7FFE, 0},
    {"SignedReserved", 127250, Message().Bits(24, 0).Bits(16, 0x7FFD), 2, CVN2K_STATE_RESERVED,
     0x7FFD, 0},
    {"SignedAllOnesIsMinusOne", 127250, Message().Bits(24, 0).Ones(16), 2, CVN2K_STATE_VALID, -1,
     -0.0001},
    {"SignedMostNegative", 127250, Message().Bits(24, 0).Bits(16, -32768), 2, CVN2K_STATE_VALID,
     -32768, -3.2768},
    {"ThirtyTwoBitSigned", 129025, Message().Bits(32, -1).Bits(32, 0), 0, CVN2K_STATE_VALID, -1,
     -1e-7},
    {"TwoBitLookupAllOnes", 127250, Message().Bits(56, 0).Bits(2, 3), 4, CVN2K_STATE_NOT_AVAILABLE,
     3, 0},
    {"PastTheData", 127250, Message().Bits(8, 1).Bits(8, 0), 1, CVN2K_STATE_MISSING, 0, 0},
};

class StateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateTest, FieldHasItsStateRawAndValue) {
  const StateCase& c = GetParam();
  const auto fields = Decode(c.pgn, c.message);
  // An assertion rather than an expectation, because the next line indexes with this value.
  ASSERT_LT(c.field, fields.size());
  const cvn2k_field& f = fields[c.field];
  EXPECT_EQ(f.state, c.state);
  EXPECT_EQ(static_cast<int64_t>(f.raw), c.raw);
  // The tolerance is a hundredth of the finest step tested, the 1e-7 degrees of a position, so an
  // error of one raw unit still fails.
  EXPECT_NEAR(f.value, c.value, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(Decode, StateTest, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Lookup, GivesNumberAndName) {
  // Heading reference 1 is named; wind reference 6 is not.
  const auto heading = Decode(127250, Message().Bits(56, 0).Bits(2, 1).Ones(6));
  // The 56 zero bits cover the 8-bit sid and three 16-bit angles, which puts the reference at
  // index 4. In the wind message 40 bits cover sid, speed and angle, so there it is index 3.
  EXPECT_EQ(heading[4].raw, 1u);
  ASSERT_NE(heading[4].name, nullptr);
  EXPECT_STREQ(heading[4].name, "Magnetic");
  const auto wind = Decode(130306, Message().Bits(40, 0).Bits(3, 6).Ones(21));
  EXPECT_EQ(wind[3].raw, 6u);
  EXPECT_EQ(wind[3].name, nullptr);
  // A number without a name is still a value: only the name is null, and the state stays valid.
  EXPECT_EQ(wind[3].state, CVN2K_STATE_VALID);
}

// The return value is the number of fields in the layout, 6, even with room for 2, so a caller can
// size its array from a first call. A null array is accepted with capacity 0 for that purpose, and
// refused with any room claimed.
TEST(Decode, CountsAllFieldsButWritesOnlyWhatFits) {
  const Message m = Message().Bits(8, 46).Bits(16, 23692).Bits(40, 0);
  cvn2k_field out[3];
  // Fills the array with a known pattern so that a write to the third element, beyond the capacity
  // of 2, would show.
  std::memset(out, 0xAB, sizeof out);
  EXPECT_EQ(cvn2k_decode(127250, m.Data().data(), m.Size(), out, 2), 6);  // reserved included
  EXPECT_EQ(out[1].raw, 23692u);
  EXPECT_EQ(out[2].raw, 0xABABABABABABABABu);  // untouched
  EXPECT_EQ(cvn2k_decode(127250, m.Data().data(), m.Size(), nullptr, 0), 6);
  EXPECT_EQ(cvn2k_decode(127250, m.Data().data(), m.Size(), nullptr, 1), CVN2K_ERR_ARGUMENT);
}

TEST(Decode, UnknownPgnIsAnError) {
  const uint8_t data[8] = {};
  cvn2k_field out[4];
  EXPECT_EQ(cvn2k_decode(65280, data, 8, out, 4), CVN2K_ERR_UNKNOWN_PGN);
  cvn2k_iter it;
  EXPECT_EQ(cvn2k_iter_init(&it, 65280, data, 8), CVN2K_ERR_UNKNOWN_PGN);
  // A failed init leaves the iterator at its end, so a loop that overlooks the error stops at once
  // instead of walking unset state.
  EXPECT_EQ(cvn2k_iter_next(&it, out), 0);
  EXPECT_EQ(cvn2k_pgn_info_get(65280), nullptr);
}

// The iterator and the array form have to agree field by field. Comparing the info pointers checks
// that both refer to the same table entry, not merely to equal text.
TEST(Iterator, WalksTheFieldsDecodeGives) {
  const Message m = Message().Bits(8, 3).Bits(16, 1029).Bits(16, 7854).Bits(3, 2).Ones(21);
  const auto fields = Decode(130306, m);
  cvn2k_iter it;
  ASSERT_EQ(cvn2k_iter_init(&it, 130306, m.Data().data(), m.Size()), CVN2K_OK);
  cvn2k_field f;
  std::size_t i = 0;
  while (cvn2k_iter_next(&it, &f) == 1) {
    ASSERT_LT(i, fields.size());
    EXPECT_EQ(f.info, fields[i].info);
    EXPECT_EQ(f.raw, fields[i].raw);
    EXPECT_EQ(f.state, fields[i].state);
    ++i;
  }
  // Catches an iterator that stops early, which the checks inside the loop would let through.
  EXPECT_EQ(i, fields.size());
  EXPECT_EQ(cvn2k_iter_next(&it, &f), 0);  // stays at the end
}

// Every PGN of the table at every length up to its full one and beyond,
// each in a heap block of exactly that size, so that a read past the data
// is caught by AddressSanitizer; fields that do not fit are missing and
// carry nothing.
TEST(Decode, ReadsNothingPastTheData) {
  for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
    const cvn2k_pgn_info* info = cvn2k_pgn_at(i);
    for (std::size_t length = 0; length <= 64; ++length) {
      // Length 0 still gets a block of one byte, though the call is told there are none.
      auto data = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
      // The length is part of the pattern, so the same PGN sees different contents at each length
      // and not just a longer prefix.
      for (std::size_t b = 0; b < length; ++b) data[b] = static_cast<uint8_t>(0x35 * b + length);
      std::vector<cvn2k_field> fields(512);
      const int n = cvn2k_decode(info->pgn, data.get(), length, fields.data(), fields.size());
      ASSERT_GE(n, 0) << info->pgn;
      // The count covers fields that did not fit the array, so it has to be checked against the
      // 512 entries before the loop indexes by it.
      ASSERT_LE(static_cast<std::size_t>(n), fields.size());
      for (int k = 0; k < n; ++k) {
        const cvn2k_field& f = fields[k];
        if (f.state == CVN2K_STATE_MISSING) {
          EXPECT_EQ(f.raw, 0u);
          EXPECT_EQ(f.bytes, nullptr);
        }
        if (f.bytes != nullptr) {
          // Byte fields are expected to point into the caller's block, and both ends are checked:
          // the start must not lie before it, nor the end past its last byte.
          EXPECT_GE(f.bytes, data.get());
          EXPECT_LE(f.bytes + f.size, data.get() + length) << info->pgn << " " << f.info->id;
        }
      }
      char text[2048];
      // These return the full length even when the text is cut to the buffer, so a long result is
      // no failure here.
      EXPECT_GE(cvn2k_json(info->pgn, data.get(), length, text, sizeof text, 0), 0);
      EXPECT_GE(cvn2k_text(info->pgn, data.get(), length, text, sizeof text), 0);
    }
  }
}

// An empty payload is not an error. The vector behind it may hand out a null data pointer, which
// has to be accepted along with size 0.
TEST(Decode, NoDataGivesEveryFieldMissing) {
  const auto fields = Decode(127250, Message());
  ASSERT_EQ(fields.size(), 6u);
  for (const auto& f : fields) EXPECT_EQ(f.state, CVN2K_STATE_MISSING) << f.info->id;
}

}  // namespace
}  // namespace corvane::n2k::test
