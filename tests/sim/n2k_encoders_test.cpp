// The simulator's NMEA 2000 payloads against bytes worked out by hand from
// the field layouts.

#include "sim/n2k_encoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim_link.h"

using namespace corvane::sim;
using corvane::simtest::Bytes;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

n2k::Bytes Gnss() {
  n2k::Fix f;
  f.time = {20000, 43200.5};  // 2024-10-04 12:00:00.5
  f.latitudeDeg = 50.5;
  f.longitudeDeg = -1.25;
  f.altitudeM = 49.3;
  f.satellites = 9;
  f.hdop = 0.9;
  f.pdop = 1.66;
  f.geoidalSeparationM = 47.2;
  return n2k::GnssPosition(1, f);
}

n2k::Bytes ClassA() {
  n2k::AisPosition p;
  p.mmsi = 235101234;
  p.latitudeDeg = 50.5;
  p.longitudeDeg = -1.25;
  p.accuracy = true;
  p.second = 30;
  p.cogRad = 255 * kDeg;
  p.sogMps = 12.5 * 1852 / 3600;
  p.headingRad = 256.5 * kDeg;
  p.transceiver = 1;  // channel B
  return n2k::AisClassAPosition(p, 0, 0);
}

n2k::Bytes Claim() {
  n2k::Name n;
  n.uniqueNumber = 100001;
  n.manufacturerCode = 2046;
  n.deviceFunction = 145;
  n.deviceClass = 60;
  return n2k::AddressClaim(n);
}

}  // namespace

TEST(SimN2kEncoders, PayloadsMatchTheirLayoutsByteForByte) {
  n2k::Satellite sv;
  sv.prn = 7;
  sv.elevationRad = 0.7854;
  sv.azimuthRad = 3.1416;
  sv.snrDb = 41.5;
  sv.status = 2;
  const struct {
    const char* what;
    n2k::Bytes bytes;
    const char* expected;
  } cases[] = {
      // Heading 2.3692 rad true; deviation and variation not available.
      {"127250", n2k::VesselHeading(7, 2.3692, std::nullopt, std::nullopt, 0),
       "07 8C 5C FF 7F FF 7F FC"},
      {"127250 magnetic, with variation", n2k::VesselHeading(0, 0.1, 0.002, -0.0105, 1),
       "00 E8 03 14 00 97 FF FD"},
      {"129025", n2k::PositionRapid(50.7650, -1.2950), "D0 1F 42 1E 10 66 3A FF"},
      {"129029", Gnss(),
       "01 20 4E 88 DF BF 19 00 80 92 0B D3 1E 02 07 00 C0 4E F4 50 97 D3 FF 20 42 F0 02 00 00 "
       "00 00 10 FC 09 5A 00 A6 00 70 12 00 00 00"},
      // 7.2 m/s at 0.7 rad, apparent.
      {"130306", n2k::WindData(3, 7.2, 0.7, 2), "03 D0 02 58 1B FA FF FF"},
      // 2150 rpm in quarter turns.
      {"127488", n2k::EngineRapid(0, 2150), "00 98 21 FF FF 7F FF FF"},
      {"60928", Claim(), "A1 86 C1 FF 00 91 78 C0"},
      {"129540", n2k::SatellitesInView(5, {sv}), "05 FC 01 07 AE 1E B8 7A 36 10 FF FF FF 7F F2"},
      {"129038", ClassA(),
       "01 32 5C 03 0E E0 43 41 FF 40 B0 19 1E 79 DA AD 83 02 00 00 08 E0 AE 00 00 C0 FF FF"},
      // 13.8 V, -2.5 A, 25 degrees Celsius.
      {"127508", n2k::BatteryStatus(9, 1, 13.8, -2.5, 298.15), "01 64 05 E7 FF 77 74 09"},
      // 12.34 m below the transducer, 0.5 m below the water line, 100 m range.
      {"128267", n2k::WaterDepth(4, 12.34, 0.5, 100), "04 D2 04 00 00 F4 01 0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, Bytes(c.expected)) << c.what;
}

TEST(SimN2kEncoders, ValuesOutsideAFieldStayBelowItsSpecialValues) {
  // A negative course wraps and a negative speed reads as 0; a course past a
  // turn wraps and a huge speed stays below "out of range".
  EXPECT_EQ(n2k::CogSogRapid(0, -0.5, -1), Bytes("00 FC E8 E1 00 00 FF FF"));
  EXPECT_EQ(n2k::CogSogRapid(0, 7.0, 1e6), Bytes("00 FC 00 1C FD FF FF FF"));
  // Angles wrap into a turn.
  EXPECT_EQ(n2k::WindData(0, 0, -0.1, 0), n2k::WindData(0, 0, 2 * 3.14159265358979323846 - 0.1, 0));
}
