// Scenario files: what a line means, and which lines are refused.

#include <gtest/gtest.h>

#include <string>

#include "sim/scenario.h"

using namespace corvane::sim;

// Seven lines go in and five items come out, in file order: the comment and the blank line yield
// none.
TEST(SimScenario, ParsesEachKindOfLine) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(
      ParseScenario("# a comment\n"
                    "\n"
                    "n2k 127250 2 12 255 100 00 5C 5D FF 7F 21 FF FC\n"
                    "  n2k 0x1F801 3 0x19 0 250 0102030405060708  \n"
                    "nmea 1000 $GPGLL,5045.90,N,00117.70,W,120000.00,A,A*7F\n"
                    "nmea 500 !AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0\n"
                    "status 2000\n",
                    s, &error))
      << error;
  ASSERT_EQ(s.items.size(), 5u);
  EXPECT_EQ(s.items[0].kind, TrafficKind::kN2k);
  EXPECT_EQ(s.items[0].pgn, 127250u);
  EXPECT_EQ(s.items[0].priority, 2);
  EXPECT_EQ(s.items[0].source, 12);
  EXPECT_EQ(s.items[0].destination, 255);
  EXPECT_EQ(s.items[0].intervalMs, 100u);
  // Data may stand as separate pairs of digits, as here, or run together as in the next n2k line.
  EXPECT_EQ(s.items[0].data,
            (std::vector<uint8_t>{0x00, 0x5C, 0x5D, 0xFF, 0x7F, 0x21, 0xFF, 0xFC}));
  // 0x1F801 is 129025 and 0x19 below is 25, so hexadecimal is taken beside decimal, and blanks
  // around a line do no harm.
  EXPECT_EQ(s.items[1].pgn, 129025u);
  EXPECT_EQ(s.items[1].source, 25);
  EXPECT_EQ(s.items[1].data.size(), 8u);
  EXPECT_EQ(s.items[2].kind, TrafficKind::kSentence);
  // The checksum field goes; a correct one is added when it is sent.
  EXPECT_EQ(s.items[2].sentence, "$GPGLL,5045.90,N,00117.70,W,120000.00,A,A");
  EXPECT_EQ(s.items[3].sentence[0], '!');
  EXPECT_EQ(s.items[4].kind, TrafficKind::kSystemStatus);
  EXPECT_EQ(s.items[4].intervalMs, 2000u);
}

// The bad line follows a good one, so the error must count lines, and the item already parsed must
// not leak into the caller's scenario.
TEST(SimScenario, RefusesMalformedLinesNamingTheLine) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"n2k 127250 2 12 255 100 0", "hexadecimal"},  // odd digit
      {"n2k 127250 2 12 255 100 0G", "hexadecimal"},
      {"n2k 127250 8 12 255 100 00", "priority"},  // above 7
      {"n2k 0x40000 2 12 255 100 00", "PGN"},      // above 18 bits
      {"n2k 127250 2 256 255 100 00", "source"},
      {"n2k 127250 2 12 255", "interval"},
      {"n2k 127250 2 12 255 0 00", "interval"},
      {"nmea 1000 GPGLL,1", "start"},
      {"nmea x $GPGLL,1", "interval"},
      {"status", "interval"},
      {"status 100 extra", "unexpected"},
      {"wind 100", "unknown"},
  };
  for (const auto& c : cases) {
    Scenario s;
    // Three placeholder items show both kinds of damage: clearing would leave fewer than three,
    // keeping the good first line would make four.
    s.items.resize(3);
    std::string error;
    EXPECT_FALSE(ParseScenario(std::string("status 100\n") + c.line + "\n", s, &error)) << c.line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << c.line << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    EXPECT_EQ(s.items.size(), 3u) << "a failed parse leaves the scenario alone";
  }
  Scenario s;
  std::string error;
  // 448 digits are 224 bytes, one more than the 223 an NMEA 2000 fast packet can carry.
  EXPECT_FALSE(ParseScenario("n2k 1 2 3 4 5 " + std::string(224 * 2, 'A') + "\n", s, &error));
  // Counting the dollar sign, 298 characters are refused here and 297 pass below, which pins the
  // limit from both sides.
  EXPECT_FALSE(ParseScenario("nmea 10 $" + std::string(297, 'A') + "\n", s, &error));
  EXPECT_TRUE(ParseScenario("nmea 10 $" + std::string(296, 'A') + "\n", s, &error)) << error;
}

TEST(SimScenario, BuiltInScenarioCarriesTheVesselsMessagesAtRealisticRates) {
  Scenario s = DefaultScenario();
  std::vector<std::pair<uint32_t, uint32_t>> n2k;  // PGN, interval
  std::vector<std::string> talkers;
  for (TrafficItem& item : s.items) {
    // Refreshing by hand with a fixed elapsed time, UTC time and sequence id makes the contents
    // predictable. It rewrites the item in place, so the loop takes a non-const reference.
    if (item.refresh) item.refresh(item, 60'000, 1'700'000'000'000ull, 3);
    if (item.kind == TrafficKind::kN2k) {
      n2k.emplace_back(item.pgn, item.intervalMs);
      EXPECT_EQ(item.data.size(), 8u) << item.pgn;
    }
    if (item.kind == TrafficKind::kSentence) talkers.push_back(item.sentence.substr(0, 6));
  }
  // Comparing whole vectors fixes the order too, which the checks by index below rely on.
  EXPECT_EQ(n2k, (std::vector<std::pair<uint32_t, uint32_t>>{
                     {127250, 100}, {129025, 100}, {128259, 1000}, {130306, 100}}));
  EXPECT_EQ(talkers, (std::vector<std::string>{"$GPRMC", "$GPGGA", "$IIMWV"}));
  // 2023-11-14 22:13:20 UTC, one minute under way at 6 knots on 135 degrees.
  EXPECT_EQ(s.items[4].sentence.substr(0, 17), "$GPRMC,221320.00,");
  EXPECT_NE(s.items[4].sentence.find(",N,"), std::string::npos);
  // After the hemisphere come speed, course and the date as ddmmyy, so 14 November 2023 reads
  // 141123.
  EXPECT_NE(s.items[4].sentence.find(",W,6.0,135.0,141123,"), std::string::npos);
  // The position moved south-east from its start (50.7650 N, 1.2950 W).
  const auto& p = s.items[1].data;
  // Positions are little-endian, in units of 1e-7 degree. The top byte is made unsigned before the
  // shift so that it cannot overflow a signed int; the final cast restores the sign, negative for
  // west.
  const int32_t lat = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
  const int32_t lon = static_cast<int32_t>(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24);
  // 185 m in a minute: 131 m south (0.00118 degrees) and 131 m east.
  EXPECT_NEAR(lat, 507638200, 300);
  // At this latitude a degree of longitude is about 0.63 of a degree of latitude, so 131 m east is
  // 0.00187 degrees: -1.2950 becomes -1.29313.
  EXPECT_NEAR(lon, -12931300, 500);
  EXPECT_EQ(s.items[0].data[0], 3);  // the sequence id
}

TEST(SimScenario, TheGatewayIsSetUpToPassWhatItsScenarioSends) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(
      ParseScenario("n2k 127250 2 12 255 100 00\n"
                    "n2k 127488 2 48 255 100 00\n"
                    "n2k 127488 2 49 255 100 00\n"
                    "nmea 1000 $IIXDR,C,19.5,C,AIR\n",
                    s, &error))
      << error;
  DeviceState state = DeviceState::Factory();
  const size_t before = state.rxList.size();
  ReceiveScenarioPgns(state, s);
  // Two sources send 127488, but the list is kept by PGN, so it grows by one. The sentence has no
  // PGN to add.
  EXPECT_EQ(state.rxList.size(), before + 1) << "127250 was there; 127488 joins once";
  EXPECT_TRUE(InReceiveList(state, 127488));
  EXPECT_EQ(state.rxDefault.back().pgn, 127488u);
  // A full list takes no more.
  DeviceState full = DeviceState::Factory();
  // Setting the capacity to the present size leaves no room, whatever the factory list holds.
  full.listCapacity = full.rxList.size();
  ReceiveScenarioPgns(full, s);
  EXPECT_FALSE(InReceiveList(full, 127488));
}
