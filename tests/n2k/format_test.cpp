// The written forms: the JSON form's buffer rules and flags, and the text
// form for people in display units.
#include <gtest/gtest.h>

#include <string>

#include "corvane/n2k.h"
#include "n2k/message_builder.h"

namespace corvane::n2k::test {
namespace {

// Compares the JSON and text forms with exact strings, mostly for one shared heading message whose
// deviation is not available. The JSON tests try buffer sizes around the full length, the
// fields-only flag, unknown PGNs and a lookup value without a name. The text cases run through one
// parameterized test that checks the returned length as well as the text, and a last test formats
// a single field.
const Message kHeading =
    Message().Bits(8, 46).Bits(16, 23692).SignedNa(16).Bits(16, -87).Bits(2, 0).Ones(6);
// 23692 units of 0.0001 rad give 2.3692. The six reserved bits do not appear here, although
// decoding counts them as a field.
const std::string kHeadingJson =
    R"({"pgn":127250,"name":"Vessel Heading","fields":{"sid":46,"heading":2.3692,)"
    R"("deviation":null,"variation":-0.0087,"reference":"True"}})";

TEST(Json, FollowsSnprintfBufferRules) {
  const auto* data = kHeading.Data().data();
  EXPECT_EQ(cvn2k_json(127250, data, kHeading.Size(), nullptr, 0, 0),
            static_cast<int>(kHeadingJson.size()));
  // The third size equals the length of the text, so the terminator costs its last character; one
  // more byte is the first size that holds all of it.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{10}, kHeadingJson.size(), kHeadingJson.size() + 1}) {
    // The four extra characters are a guard zone that the call is not told about.
    std::string buffer(size + 4, '#');
    const int n = cvn2k_json(127250, data, kHeading.Size(), buffer.data(), size, 0);
    EXPECT_EQ(n, static_cast<int>(kHeadingJson.size()));
    // The smaller of size - 1 and the full length: size 10 keeps 9 characters and puts the null at
    // index 9.
    const std::size_t kept = size - 1 < kHeadingJson.size() ? size - 1 : kHeadingJson.size();
    EXPECT_EQ(buffer.substr(0, kept), kHeadingJson.substr(0, kept)) << size;
    EXPECT_EQ(buffer[kept], '\0') << size;
    EXPECT_EQ(buffer[size], '#') << size;  // nothing past the buffer
  }
  EXPECT_EQ(cvn2k_json(127250, data, kHeading.Size(), nullptr, 5, 0), CVN2K_ERR_ARGUMENT);
}

// An unknown PGN still gives well-formed JSON, with null for the name and the fields. With the
// flag set there is no object around it, so the result is a bare null.
TEST(Json, FieldsOnlyAndUnknownPgns) {
  char buffer[512];
  cvn2k_json(127250, kHeading.Data().data(), kHeading.Size(), buffer, sizeof buffer,
             CVN2K_JSON_FIELDS_ONLY);
  EXPECT_STREQ(buffer, R"({"sid":46,"heading":2.3692,"deviation":null,"variation":-0.0087,)"
                       R"("reference":"True"})");
  const uint8_t data[3] = {1, 2, 3};
  cvn2k_json(65280, data, 3, buffer, sizeof buffer, 0);
  EXPECT_STREQ(buffer, R"({"pgn":65280,"name":null,"fields":null})");
  cvn2k_json(65280, data, 3, buffer, sizeof buffer, CVN2K_JSON_FIELDS_ONLY);
  EXPECT_STREQ(buffer, "null");
}

TEST(Json, UnnamedLookupValueIsANumber) {
  const Message wind = Message().Bits(8, 3).Bits(16, 1029).Bits(16, 7854).Bits(3, 6).Ones(21);
  char buffer[512];
  cvn2k_json(130306, wind.Data().data(), wind.Size(), buffer, sizeof buffer,
             CVN2K_JSON_FIELDS_ONLY);
  EXPECT_STREQ(buffer, R"({"sid":3,"windSpeed":10.29,"windAngle":0.7854,"reference":6})");
}

struct TextCase {
  const char* label;
  uint32_t pgn;
  Message message;
  // Values are converted before rounding: 2.3692 rad is shown as 135.7°, and 10.29 m/s as 20.00
  // kn. In the Truncated case one of the heading's two bytes is present, so the text stops after
  // sid.
  const char* text;
};

// Angles in degrees, speeds in knots, positions in degrees; states in words.
const TextCase kTexts[] = {
    {"Heading", 127250, kHeading,
     "Vessel Heading: sid 46, heading 135.7°, deviation n/a, variation -0.5°, reference True"},
    {"Wind", 130306, Message().Bits(8, 3).Bits(16, 1029).Bits(16, 7854).Bits(3, 2).Ones(21),
     "Wind Data: sid 3, windSpeed 20.00 kn, windAngle 45.0°, reference Apparent"},
    {"Position", 129025, Message().Bits(32, -338568000).Bits(32, 1512153000),
     "Position, Rapid Update: latitude -33.8568000°, longitude 151.2153000°"},
    {"DepthWithPlainUnits", 128267,
     Message().Bits(8, 1).Bits(32, 1234).Bits(16, 0x7FFE).Bits(8, 10),
     "Water Depth: sid 1, depth 12.34 m, offset out of range, range 100 m"},
    {"Truncated", 127250, Message().Bits(8, 46).Bits(8, 0), "Vessel Heading: sid 46 (truncated)"},
};

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, ShowsDisplayUnits) {
  const TextCase& c = GetParam();
  char buffer[512];
  const int n = cvn2k_text(c.pgn, c.message.Data().data(), c.message.Size(), buffer, sizeof buffer);
  // The length counts bytes and not characters, which matters because each degree sign takes two
  // bytes in UTF-8.
  EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
  EXPECT_STREQ(buffer, c.text);
}
INSTANTIATE_TEST_SUITE_P(Text, TextTest, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Text, UnknownPgnAndOneField) {
  char buffer[128];
  const uint8_t data[3] = {1, 2, 3};
  cvn2k_text(65280, data, 3, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "PGN 65280: unknown, 3 bytes");
  cvn2k_field fields[6];
  // Six entries are needed, as the reserved bits count as a field; index 1 is the heading.
  ASSERT_EQ(cvn2k_decode(127250, kHeading.Data().data(), kHeading.Size(), fields, 6), 6);
  EXPECT_EQ(cvn2k_field_text(&fields[1], buffer, sizeof buffer), 7);  // "135.7°": ° is 2 bytes
  EXPECT_STREQ(buffer, "135.7°");
  EXPECT_EQ(cvn2k_field_text(nullptr, buffer, sizeof buffer), CVN2K_ERR_ARGUMENT);
}

}  // namespace
}  // namespace corvane::n2k::test
