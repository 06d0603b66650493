// The conversion to NMEA 0183: messages built by hand from their layouts,
// fed at given times, and the exact sentences the last one makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/n2k.h"
#include "n2k/gnss_message.h"
#include "n2k/message_builder.h"

namespace corvane::n2k::test {
namespace {

// Drives the NMEA 0183 converter with hand-built messages and compares its output byte for byte. A
// case is a list of timed steps fed to one converter, so the earlier steps leave values, sources
// and send times behind, and the output of the last step is what gets compared. Small helpers pack
// raw integers into payloads, and WithChecksum completes the expected sentence bodies. The tests
// after the table cover source selection, the caller's options and a buffer too small for the
// whole output.
struct Step {
  double time;
  uint32_t pgn;
  uint8_t source;
  Message message;
};

// The cases fill this by position, so the order of the members matters. A case that sets
// configured_source has to spell out the rate before it, as ConfiguredSourceOnly does with 0 and
// then 2.
struct ConvertCase {
  const char* label;
  std::vector<Step> steps;
  // What the last step makes: sentence bodies without their checksums,
  // which the test adds by its own reckoning.
  std::vector<std::string> sentences;
  double rate = 0;
  // A negative value leaves the source unset, and the test then makes no set_source call.
  int configured_source = -1;  // for 129025
};

// GoogleTest prints a failing parameter through this operator. Without it the message would show
// the raw bytes of the struct instead of the label.
std::ostream& operator<<(std::ostream& os, const ConvertCase& c) { return os << c.label; }

// The checksum is the XOR of the characters after '$', hence the loop from 1. The tail takes '*',
// two hex digits, CR, LF and the terminating null, 6 of the 8 bytes; %02X keeps the leading zero
// of a sum below 16.
std::string WithChecksum(const std::string& body) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return body + tail;
}

// Latitude comes first, both in 1e-7 degrees. The chained calls return a reference to the
// temporary, which is copied into the result before the temporary dies.
Message Position(int64_t lat, int64_t lon) { return Message().Bits(32, lat).Bits(32, lon); }
Message CogSog(int64_t cog, int64_t sog) {
  return Message().Bits(8, 1).Bits(2, 0).Ones(6).Bits(16, cog).Bits(16, sog).Ones(16);
}
// Days count from 1970-01-01 and time in 0.0001 s from midnight. Day 18628 is 2021-01-01, and
// 450155000 is 45015.5 s, or 12:30:15.50.
Message TimeDate(int64_t days, int64_t time) {
  return Message().Bits(16, days).Bits(32, time).Bits(16, 0);
}
// Variation is in 0.0001 rad with west negative: -87 is -0.0087 rad, about -0.5 degrees, written
// as "0.5,W".
Message Variation(int64_t variation) {
  return Message().Bits(8, 1).Bits(4, 1).Ones(4).Bits(16, 18628).Bits(16, variation).Ones(16);
}
// Heading with deviation not available; variation given or not.
Message Heading(int64_t heading, int reference, bool with_variation = false,
                int64_t variation = 0) {
  Message m = Message().Bits(8, 1).Bits(16, heading).SignedNa(16);
  if (with_variation) {
    m.Bits(16, variation);
  } else {
    m.SignedNa(16);
  }
  return m.Bits(2, reference).Ones(6);
}
// Speed in 0.01 m/s, angle in 0.0001 rad: 7854 is 45.0 degrees. Reference 2 comes out as R in MWV,
// reference 3 as T.
Message Wind(int64_t speed, int64_t angle, int reference) {
  return Message().Bits(8, 1).Bits(16, speed).Bits(16, angle).Bits(3, reference).Ones(21);
}
// Three different scales: depth in 0.01 m, offset in 0.001 m and range in steps of 10 m, so 1234,
// 500 and 10 become 12.34, 0.500 and 100.
Message Depth(int64_t depth, int64_t offset, int64_t range) {
  return Message().Bits(8, 1).Bits(32, depth).Bits(16, offset).Bits(8, range);
}

// 52.3676 N 4.9041 E; the fraction times 60 gives the minutes, 0.3676 * 60 = 22.056. It must stay
// above kCases, which copies it while both are initialized at startup in order of definition.
const Message kAmsterdam = Position(523676000, 49041000);

const ConvertCase kCases[] = {
    {"NegativeLatitudeAndLongitude",
     {{0, 129025, 1, Position(-338568000, -1512153000)}},
     {"$GPRMC,,A,3351.408000,S,15112.918000,W,,,,,,A", "$GPGLL,3351.408000,S,15112.918000,W,,A,A"}},
    {"RmcTakesTheLatestOfEach",
     {{0, 129033, 1, TimeDate(18628, 450155000)},
      {0.1, 129026, 1, CogSog(0, 514)},
      {0.2, 127258, 1, Variation(-87)},
      {0.3, 129025, 1, kAmsterdam}},
     {"$GPRMC,123015.50,A,5222.056000,N,00454.246000,E,9.99,0.0,010121,0.5,W,A",
      "$GPGLL,5222.056000,N,00454.246000,E,123015.50,A,A"}},
    {"StaleValuesAreLeftEmpty",
     {{0, 129033, 1, TimeDate(18628, 450155000)},
      {0.1, 129026, 1, CogSog(0, 514)},
      {0.2, 127258, 1, Variation(-87)},
      {10, 129025, 1, kAmsterdam}},
     {"$GPRMC,,A,5222.056000,N,00454.246000,E,,,,,,A", "$GPGLL,5222.056000,N,00454.246000,E,,A,A"}},
    {"VtgWithMagneticCourse",
     {{0, 127258, 1, Variation(-87)}, {0.5, 129026, 1, CogSog(31416, 514)}},
     {"$GPVTG,180.0,T,180.5,M,9.99,N,18.50,K,A"}},
    {"GnssPositionData",
     {{0, 129029, 1, kGnss}},
     {"$GPGGA,123015.50,5222.056000,N,00454.246000,W,2,09,0.90,-34.50,M,47.00,M,2.5,0017",
      "$GPRMC,123015.50,A,5222.056000,N,00454.246000,W,,,010121,,,D",
      "$GPGLL,5222.056000,N,00454.246000,W,123015.50,A,D", "$GPZDA,123015.50,01,01,2021,,"}},
    {"HeadingJustBelow360", {{0, 127250, 1, Heading(62814, 0)}}, {"$IIHDT,359.9,T"}},
    {"HeadingRoundingTo360IsZero", {{0, 127250, 1, Heading(62831, 0)}}, {"$IIHDT,0.0,T"}},
    {"HeadingZero", {{0, 127250, 1, Heading(0, 0)}}, {"$IIHDT,0.0,T"}},
    {"MagneticHeadingWithVariation",
     {{0, 127250, 1, Heading(10000, 1, true, 87)}},
     {"$IIHDG,57.3,,,0.5,E", "$IIHDT,57.8,T", "$IIHDM,57.3,M"}},
    {"HeadingNotAvailable", {{0, 127250, 1, Heading(0xFFFF, 0)}}, {}},
    {"DepthNotAvailable", {{0, 128267, 1, Depth(0xFFFFFFFF, 500, 10)}}, {}},
    {"Depth",
     {{0, 128267, 1, Depth(1234, 500, 10)}},
     {"$IIDPT,12.34,0.500,100", "$IIDBT,40.5,f,12.34,M,6.7,F"}},
    {"ApparentWindSpeedNotAvailable",
     {{0, 130306, 1, Wind(0xFFFF, 7854, 2)}},
     {"$IIMWV,45.0,R,,N,V"}},
    {"TrueWindWithHeading",
     {{0, 127250, 1, Heading(15708, 0)}, {0.2, 130306, 1, Wind(1029, 7854, 3)}},
     {"$IIMWV,45.0,T,20.00,N,A", "$IIMWD,135.0,T,,M,20.00,N,10.29,M"}},
    {"TrueWindWithStaleHeading",
     {{0, 127250, 1, Heading(15708, 0)}, {5, 130306, 1, Wind(1029, 7854, 3)}},
     {"$IIMWV,45.0,T,20.00,N,A"}},
    {"SecondSourceIgnored",
     {{0, 129025, 1, kAmsterdam}, {0.5, 129025, 2, Position(-338568000, -1512153000)}},
     {}},
    {"SecondSourceTakesOverFromSilentFirst",
     {{0, 129025, 1, kAmsterdam}, {5, 129025, 2, Position(-338568000, -1512153000)}},
     {"$GPRMC,,A,3351.408000,S,15112.918000,W,,,,,,A", "$GPGLL,3351.408000,S,15112.918000,W,,A,A"}},
    {"ConfiguredSourceOnly",
     {{0, 129025, 2, kAmsterdam}, {5, 129025, 1, Position(-338568000, -1512153000)}},
     {},
     0,
     2},
    {"RateHoldsBack", {{0, 129026, 1, CogSog(0, 514)}, {0.5, 129026, 1, CogSog(0, 514)}}, {}, 1},
    {"RateLetsThroughAfterItsInterval",
     {{0, 129026, 1, CogSog(0, 514)},
      {0.5, 129026, 1, CogSog(0, 514)},
      {1.0, 129026, 1, CogSog(0, 514)}},
     {"$GPVTG,0.0,T,,M,9.99,N,18.50,K,A"},
     1},
    {"CrossTrackError",
     {{0, 129283, 1, Message().Bits(8, 1).Bits(4, 0).Ones(2).Bits(2, 0).Bits(32, -12345).Ones(16)}},
     {"$IIXTE,A,A,0.067,L,N,A"}},
    {"PgnWithoutSentence", {{0, 127488, 1, Message().Ones(64)}}, {}},
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

// Each case gets a converter of its own, so no source, value or send time carries over from
// another case.
TEST_P(ConvertTest, MakesExactSentences) {
  const ConvertCase& c = GetParam();
  cvn2k_convert_options options;
  // The defaults go in first; called later, this would overwrite the rate taken from the case.
  cvn2k_convert_options_default(&options);
  options.rate = c.rate;
  cvn2k_converter converter;
  ASSERT_EQ(cvn2k_converter_init(&converter, &options), CVN2K_OK);
  if (c.configured_source >= 0) {
    ASSERT_EQ(cvn2k_converter_set_source(&converter, 129025, c.configured_source), CVN2K_OK);
  }
  std::string last;
  for (const Step& step : c.steps) {
    char buffer[1024];
    const int n =
        cvn2k_convert(&converter, step.time, step.pgn, step.source, step.message.Data().data(),
                      step.message.Size(), buffer, sizeof buffer, nullptr);
    // Zero is a normal result for a step that makes no sentence; negative results are errors.
    ASSERT_GE(n, 0);
    // Overwrites the output of the step before. An empty `sentences` therefore demands silence
    // from the last step alone: in SecondSourceIgnored the first step may write what it likes.
    last.assign(buffer, static_cast<std::size_t>(n));
  }
  std::string expected;
  // The bodies are joined in order, so a sentence that is extra, lacking or out of place fails the
  // comparison too.
  for (const auto& body : c.sentences) expected += WithChecksum(body);
  EXPECT_EQ(last, expected);
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// No source is chosen until a message arrives, which reads as -1. Of two sources heard at the same
// time the first one fed, 7, is kept. A null options pointer is accepted by init.
TEST(ConvertSources, StatisticsNameTheChosenSource) {
  cvn2k_converter converter;
  ASSERT_EQ(cvn2k_converter_init(&converter, nullptr), CVN2K_OK);
  EXPECT_EQ(cvn2k_converter_source(&converter, 129025), -1);
  char buffer[1024];
  for (uint8_t source : {7, 9}) {
    cvn2k_convert(&converter, 0, 129025, source, kAmsterdam.Data().data(), kAmsterdam.Size(),
                  buffer, sizeof buffer, nullptr);
  }
  EXPECT_EQ(cvn2k_converter_source(&converter, 129025), 7);
  EXPECT_EQ(cvn2k_converter_set_source(&converter, 129025, 254), CVN2K_ERR_ARGUMENT);
}

// A position makes both RMC and GLL by default; the mask narrows that to GLL, and the talker
// changes from GP to GN. Names are looked up regardless of case, at least for "gll", and an
// unknown one gives -1.
TEST(ConvertOptions, TalkersAndSentencesAreTheCallers) {
  cvn2k_convert_options options;
  cvn2k_convert_options_default(&options);
  options.talker_gnss[0] = 'G';
  options.talker_gnss[1] = 'N';
  options.sentences = CVN2K_SENTENCE_BIT(CVN2K_SENTENCE_GLL);
  cvn2k_converter converter;
  ASSERT_EQ(cvn2k_converter_init(&converter, &options), CVN2K_OK);
  char buffer[1024];
  const int n = cvn2k_convert(&converter, 0, 129025, 1, kAmsterdam.Data().data(), kAmsterdam.Size(),
                              buffer, sizeof buffer, nullptr);
  ASSERT_GE(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
            WithChecksum("$GNGLL,5222.056000,N,00454.246000,E,,A,A"));
  EXPECT_EQ(cvn2k_sentence_from_name("gll"), CVN2K_SENTENCE_GLL);
  EXPECT_STREQ(cvn2k_sentence_name(CVN2K_SENTENCE_MWD), "MWD");
  EXPECT_EQ(cvn2k_sentence_from_name("XYZ"), -1);
}

// A buffer too small keeps the whole sentences that fit and says so.
TEST(ConvertBuffer, KeepsWholeSentences) {
  cvn2k_converter converter;
  ASSERT_EQ(cvn2k_converter_init(&converter, nullptr), CVN2K_OK);
  // RMC takes 50 bytes with its checksum and line end, GLL another 45, so 60 bytes hold the first
  // sentence and not the second.
  char buffer[60];
  // Starts at a value that is not the answer, so the test notices if the failing call leaves it
  // unset.
  std::size_t written = 99;
  EXPECT_EQ(cvn2k_convert(&converter, 0, 129025, 1, kAmsterdam.Data().data(), kAmsterdam.Size(),
                          buffer, sizeof buffer, &written),
            CVN2K_ERR_BUFFER);
  EXPECT_EQ(std::string(buffer, written),
            WithChecksum("$GPRMC,,A,5222.056000,N,00454.246000,E,,,,,,A"));
}

}  // namespace
}  // namespace corvane::n2k::test
