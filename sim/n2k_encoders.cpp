#include "sim/n2k_encoders.h"

#include <algorithm>
#include <cmath>

#include "sim/payload_writer.h"

namespace corvane::sim::n2k {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Appends little-endian fields; values are scaled by their resolution and
// rounded, and clamped into the field's valid range (below the values that
// mean "not available" and friends).
class Writer : public PayloadWriter {
 public:
  using PayloadWriter::PayloadWriter;
  // Scaled unsigned fields of `bytes` bytes; the top two values are kept
  // for "not available" and "out of range".
  void Unsigned(double value, double resolution, int bytes) {
    const double top = std::ldexp(1.0, 8 * bytes) - 3;
    const double raw = std::clamp(std::round(value / resolution), 0.0, top);
    const uint64_t v = static_cast<uint64_t>(raw);
    for (int i = 0; i < bytes; ++i) U8(static_cast<uint32_t>(v >> (8 * i)));
  }
  void Signed(double value, double resolution, int bytes) {
    const double top = std::ldexp(1.0, 8 * bytes - 1) - 3;
    const double raw = std::clamp(std::round(value / resolution), -top - 3, top);
    const uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(raw));
    for (int i = 0; i < bytes; ++i) U8(static_cast<uint32_t>(v >> (8 * i)));
  }
  // An angle in 0..2pi at 0.0001 rad.
  void Angle(double rad) {
    const double turn = 2 * kPi;
    rad = std::fmod(rad, turn);
    if (rad < 0) rad += turn;
    Unsigned(rad, 1e-4, 2);
  }
  void Time(const DateTime& t) { Unsigned(t.seconds, 1e-4, 4); }
  // Fields that may be unknown: all ones for an unsigned field, all ones
  // but the sign for a signed one.
  void Unsigned(const std::optional<double>& value, double resolution, int bytes) {
    if (value)
      Unsigned(*value, resolution, bytes);
    else
      Fill(static_cast<size_t>(bytes));
  }
  void Signed(const std::optional<double>& value, double resolution, int bytes) {
    if (value) {
      Signed(*value, resolution, bytes);
      return;
    }
    Fill(static_cast<size_t>(bytes - 1));
    U8(0x7F);
  }
  // The first fields of the environment PGNs.
  void Reading(uint8_t sid, uint8_t instance, uint8_t source) {
    U8(sid);
    U8(instance);
    U8(source);
  }
};

template <class F>
Bytes Build(F&& write) {
  Bytes b;
  Writer w(b);
  write(w);
  return b;
}

// The first bytes of every AIS PGN: message id, repeat indicator 0, MMSI.
void AisHeader(Writer& w, uint8_t messageId, uint32_t mmsi) {
  w.U8(messageId & 0x3F);
  w.U32(mmsi);
}

void AisPositionFields(Writer& w, double latitudeDeg, double longitudeDeg, bool accuracy,
                       uint8_t second) {
  w.Signed(longitudeDeg, 1e-7, 4);
  w.Signed(latitudeDeg, 1e-7, 4);
  // Position accuracy, RAIM off, time stamp.
  w.U8((accuracy ? 1u : 0u) | (static_cast<uint32_t>(second & 0x3F) << 2));
}

// The communication state (19 bits, SOTDMA state left zero) and the
// transceiver information (5 bits) that follow it.
void AisRadio(Writer& w, uint8_t transceiver) {
  w.U24(static_cast<uint32_t>(transceiver & 0x1F) << 19);
}

}  // namespace

DateTime FromUtcMs(uint64_t utcMs) {
  DateTime t;
  t.days = static_cast<uint16_t>(utcMs / 86400000u);
  t.seconds = static_cast<double>(utcMs % 86400000u) / 1000.0;
  return t;
}

Bytes AddressClaim(const Name& n) {
  const uint64_t name =
      (uint64_t{n.uniqueNumber} & 0x1FFFFF) | (uint64_t{n.manufacturerCode} & 0x7FF) << 21 |
      uint64_t{n.deviceInstance} << 32 | uint64_t{n.deviceFunction} << 40 |
      (uint64_t{n.deviceClass} & 0x7F) << 49 | (uint64_t{n.systemInstance} & 0x0F) << 56 |
      (uint64_t{n.industryGroup} & 0x07) << 60 | uint64_t{n.arbitraryAddressCapable} << 63;
  return Build([&](Writer& w) { w.U64(name); });
}

Bytes Heartbeat(double intervalS, uint8_t sequence) {
  return Build([&](Writer& w) {
    w.Unsigned(intervalS, 1e-3, 2);
    w.U8(sequence);
    w.U8(0xC0);  // both CAN states error-active, equipment operational
    w.Fill(4);
  });
}

Bytes ProductInformation(const Product& p) {
  return Build([&](Writer& w) {
    w.Unsigned(p.n2kVersion, 1e-3, 2);
    w.U16(p.productCode);
    for (const std::string* s : {&p.modelId, &p.softwareVersion, &p.modelVersion, &p.serialCode})
      w.Text(*s, 32, 0xFF);
    w.U8(p.certificationLevel);
    w.U8(p.loadEquivalency);
  });
}

Bytes SystemTime(uint8_t sid, const DateTime& t) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(0xF0);  // source GNSS
    w.U16(t.days);
    w.Time(t);
  });
}

Bytes TimeAndDate(const DateTime& t, int16_t localOffsetMin) {
  return Build([&](Writer& w) {
    w.U16(t.days);
    w.Time(t);
    w.U16(static_cast<uint16_t>(localOffsetMin));
  });
}

Bytes Rudder(uint8_t instance, double positionRad) {
  return Build([&](Writer& w) {
    w.U8(instance);
    w.U8(0xF8);     // no direction order
    w.U16(0x7FFF);  // no angle order
    w.Signed(positionRad, 1e-4, 2);
    w.Fill(2);
  });
}

Bytes VesselHeading(uint8_t sid, double headingRad, std::optional<double> deviationRad,
                    std::optional<double> variationRad, uint8_t reference) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Angle(headingRad);
    w.Signed(deviationRad, 1e-4, 2);
    w.Signed(variationRad, 1e-4, 2);
    w.U8(0xFC | (reference & 3));
  });
}

Bytes RateOfTurn(uint8_t sid, double radPerS) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Signed(radPerS, 3.125e-8, 4);
    w.Fill(3);
  });
}

Bytes Attitude(uint8_t sid, double yawRad, double pitchRad, double rollRad) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Signed(yawRad, 1e-4, 2);
    w.Signed(pitchRad, 1e-4, 2);
    w.Signed(rollRad, 1e-4, 2);
    w.Fill(1);
  });
}

Bytes MagneticVariation(uint8_t sid, uint8_t source, uint16_t ageDays, double variationRad) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(0xF0 | (source & 0x0F));
    w.U16(ageDays);
    w.Signed(variationRad, 1e-4, 2);
    w.Fill(2);
  });
}

Bytes Speed(uint8_t sid, double throughWater, std::optional<double> overGround) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Unsigned(throughWater, 0.01, 2);
    w.Unsigned(overGround, 0.01, 2);
    w.U8(0x00);  // paddle wheel
    w.U8(0xF0);  // forward
    w.Fill(1);
  });
}

Bytes WaterDepth(uint8_t sid, double depthM, double offsetM, double rangeM) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Unsigned(depthM, 0.01, 4);
    w.Signed(offsetM, 0.001, 2);
    w.Unsigned(rangeM, 10, 1);
  });
}

Bytes DistanceLog(const DateTime& t, double logM, double tripM) {
  return Build([&](Writer& w) {
    w.U16(t.days);
    w.Time(t);
    w.Unsigned(logM, 1, 4);
    w.Unsigned(tripM, 1, 4);
  });
}

Bytes PositionRapid(double latitudeDeg, double longitudeDeg) {
  return Build([&](Writer& w) {
    w.Signed(latitudeDeg, 1e-7, 4);
    w.Signed(longitudeDeg, 1e-7, 4);
  });
}

Bytes CogSogRapid(uint8_t sid, double cogRad, double sogMps) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(0xFC);  // true
    w.Angle(cogRad);
    w.Unsigned(sogMps, 0.01, 2);
    w.Fill(2);
  });
}

Bytes GnssPosition(uint8_t sid, const Fix& f) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U16(f.time.days);
    w.Time(f.time);
    // 1e-16 degree steps: whole and fraction apart, so that no precision is
    // lost on the way to 64 bits.
    for (double deg : {f.latitudeDeg, f.longitudeDeg}) {
      const double whole = std::trunc(deg);
      const int64_t raw = static_cast<int64_t>(whole) * 10000000000000000ll +
                          static_cast<int64_t>(std::llround((deg - whole) * 1e16));
      w.U64(static_cast<uint64_t>(raw));
    }
    w.U64(static_cast<uint64_t>(std::llround(f.altitudeM * 1e6)));
    w.U8((f.method & 0x0F) << 4 | (f.gnssType & 0x0F));
    w.U8(0xFC);  // no integrity checking
    w.U8(f.satellites);
    w.Signed(f.hdop, 0.01, 2);
    w.Signed(f.pdop, 0.01, 2);
    w.Signed(f.geoidalSeparationM, 0.01, 4);
    w.U8(0);  // no reference stations
  });
}

Bytes GnssDops(uint8_t sid, double hdop, double vdop, double tdop) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(0xC0 | 2 << 3 | 3);  // desired automatic, actual 3D
    w.Signed(hdop, 0.01, 2);
    w.Signed(vdop, 0.01, 2);
    w.Signed(tdop, 0.01, 2);
  });
}

Bytes SatellitesInView(uint8_t sid, const std::vector<Satellite>& sats) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(0xFC);  // range residuals used in the solution
    w.U8(static_cast<uint32_t>(sats.size()));
    for (const Satellite& s : sats) {
      w.U8(s.prn);
      w.Signed(s.elevationRad, 1e-4, 2);
      w.Angle(s.azimuthRad);
      w.Unsigned(s.snrDb, 0.01, 2);
      w.U32(0x7FFFFFFF);  // range residual not available
      w.U8(0xF0 | (s.status & 0x0F));
    }
  });
}

Bytes CrossTrackError(uint8_t sid, double xteM) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(0x30);  // autonomous, navigation not terminated
    w.Signed(xteM, 0.01, 4);
    w.Fill(2);
  });
}

Bytes NavigationData(uint8_t sid, const Navigation& n) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Unsigned(n.distanceM, 0.01, 4);
    w.U8(0x00);  // true bearings, not crossed, not arrived, great circle
    if (n.eta) {
      w.Time(*n.eta);
      w.U16(n.eta->days);
    } else {
      w.U32(0xFFFFFFFF);
      w.U16(0xFFFF);
    }
    w.Angle(n.bearingOriginToDestinationRad);
    w.Angle(n.bearingPositionToDestinationRad);
    w.U32(n.originWaypoint);
    w.U32(n.destinationWaypoint);
    w.Signed(n.destinationLatitudeDeg, 1e-7, 4);
    w.Signed(n.destinationLongitudeDeg, 1e-7, 4);
    w.Signed(n.closingVelocityMps, 0.01, 2);
  });
}

Bytes WindData(uint8_t sid, double speedMps, double angleRad, uint8_t reference) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Unsigned(speedMps, 0.01, 2);
    w.Angle(angleRad);
    w.U8(0xF8 | (reference & 7));
    w.Fill(2);
  });
}

Bytes EnvironmentalParameters(uint8_t sid, double waterK, double airK, double pressurePa) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.Unsigned(waterK, 0.01, 2);
    w.Unsigned(airK, 0.01, 2);
    w.Unsigned(pressurePa, 100, 2);
    w.Fill(1);
  });
}

Bytes EnvironmentalParametersOutside(uint8_t sid, double airK, double humidityPercent,
                                     double pressurePa) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(1 << 6 | 1);  // outside temperature, outside humidity
    w.Unsigned(airK, 0.01, 2);
    w.Signed(humidityPercent, 0.004, 2);
    w.Unsigned(pressurePa, 100, 2);
    w.Fill(1);
  });
}

Bytes Temperature(uint8_t sid, uint8_t instance, uint8_t source, double actualK,
                  std::optional<double> setK) {
  return Build([&](Writer& w) {
    w.Reading(sid, instance, source);
    w.Unsigned(actualK, 0.01, 2);
    w.Unsigned(setK, 0.01, 2);
    w.Fill(1);
  });
}

Bytes Humidity(uint8_t sid, uint8_t instance, uint8_t source, double percent) {
  return Build([&](Writer& w) {
    w.Reading(sid, instance, source);
    w.Signed(percent, 0.004, 2);
    w.U16(0x7FFF);  // no set humidity
    w.Fill(1);
  });
}

Bytes ActualPressure(uint8_t sid, uint8_t instance, uint8_t source, double pressurePa) {
  return Build([&](Writer& w) {
    w.Reading(sid, instance, source);
    w.Signed(pressurePa, 0.1, 4);
    w.Fill(1);
  });
}

Bytes TemperatureExtended(uint8_t sid, uint8_t instance, uint8_t source, double actualK,
                          std::optional<double> setK) {
  return Build([&](Writer& w) {
    w.Reading(sid, instance, source);
    w.Unsigned(actualK, 0.001, 3);
    w.Unsigned(setK, 0.1, 2);
  });
}

Bytes EngineRapid(uint8_t instance, double rpm) {
  return Build([&](Writer& w) {
    w.U8(instance);
    w.Unsigned(rpm, 0.25, 2);
    w.U16(0xFFFF);  // no boost pressure
    w.U8(0x7F);     // no tilt or trim
    w.Fill(2);
  });
}

Bytes EngineDynamic(uint8_t instance, const Engine& e) {
  return Build([&](Writer& w) {
    w.U8(instance);
    w.Unsigned(e.oilPressurePa, 100, 2);
    w.Unsigned(e.oilTempK, 0.1, 2);
    w.Unsigned(e.coolantTempK, 0.01, 2);
    w.Signed(e.alternatorV, 0.01, 2);
    w.Signed(e.fuelRateLph, 0.1, 2);
    w.Unsigned(e.hoursS, 1, 4);
    w.U16(0xFFFF);  // no coolant pressure
    w.U16(0xFFFF);  // no fuel pressure
    w.Fill(1);
    w.U16(0);  // no discrete status 1 flag set
    w.U16(0);  // nor of status 2
    w.U8(static_cast<uint8_t>(e.loadPercent));
    w.U8(static_cast<uint8_t>(e.torquePercent));
  });
}

Bytes FluidLevel(uint8_t instance, uint8_t type, double levelPercent, double capacityL) {
  return Build([&](Writer& w) {
    w.U8((type & 0x0F) << 4 | (instance & 0x0F));
    w.Signed(levelPercent, 0.004, 2);
    w.Unsigned(capacityL, 0.1, 4);
    w.Fill(1);
  });
}

Bytes DcDetailedStatus(uint8_t sid, uint8_t instance, uint8_t socPercent, uint8_t sohPercent,
                       double rippleV) {
  return Build([&](Writer& w) {
    w.U8(sid);
    w.U8(instance);
    w.U8(0);  // battery
    w.U8(socPercent);
    w.U8(sohPercent);
    w.U16(0xFFFF);  // no time remaining: charging
    w.Unsigned(rippleV, 0.01, 2);
    w.U16(0xFFFF);  // remaining capacity not given
  });
}

Bytes BatteryStatus(uint8_t sid, uint8_t instance, double volts, double amps, double tempK) {
  return Build([&](Writer& w) {
    w.U8(instance);
    w.Signed(volts, 0.01, 2);
    w.Signed(amps, 0.1, 2);
    w.Unsigned(tempK, 0.01, 2);
    w.U8(sid);
  });
}

namespace {

// What the class A and B position reports share: header, position, course,
// speed, radio and heading.
void AisMotion(Writer& w, uint8_t messageId, const AisPosition& p) {
  AisHeader(w, messageId, p.mmsi);
  AisPositionFields(w, p.latitudeDeg, p.longitudeDeg, p.accuracy, p.second);
  w.Angle(p.cogRad);
  w.Unsigned(p.sogMps, 0.01, 2);
  AisRadio(w, p.transceiver);
  if (p.headingRad)
    w.Angle(*p.headingRad);
  else
    w.U16(0xFFFF);
}

}  // namespace

Bytes AisClassAPosition(const AisPosition& p, double rateOfTurn, uint8_t navStatus) {
  return Build([&](Writer& w) {
    AisMotion(w, 1, p);
    w.Signed(rateOfTurn, 3.125e-5, 2);
    w.U8(0xC0 | (navStatus & 0x0F));  // no special manoeuvre
    w.Fill(2);                        // spare, sequence id
  });
}

Bytes AisClassBPosition(const AisPosition& p) {
  return Build([&](Writer& w) {
    AisMotion(w, 18, p);
    w.U8(0);  // regional application
    // A "CS" unit with a display, DSC, the whole band and message 22,
    // autonomous.
    w.U8(1 << 2 | 1 << 3 | 1 << 4 | 1 << 5 | 1 << 6);
    w.U8(0xFE);  // SOTDMA
  });
}

Bytes AisClassAStatic(const AisStatic& s) {
  return Build([&](Writer& w) {
    AisHeader(w, 5, s.mmsi);
    w.U32(s.imo);
    w.Text(s.callsign, 7, ' ');
    w.Text(s.name, 20, ' ');
    w.U8(s.shipType);
    w.Unsigned(s.lengthM, 0.1, 2);
    w.Unsigned(s.beamM, 0.1, 2);
    w.Unsigned(s.fromStarboardM, 0.1, 2);
    w.Unsigned(s.fromBowM, 0.1, 2);
    w.U16(s.eta.days);
    w.Time(s.eta);
    w.Unsigned(s.draughtM, 0.01, 2);
    w.Text(s.destination, 20, ' ');
    w.U8(0x80 | 1 << 2);  // AIS version 0, GPS, data terminal ready
    w.U8(0xE0 | (s.transceiver & 0x1F));
  });
}

Bytes AisClassBStaticA(const AisStatic& s) {
  return Build([&](Writer& w) {
    AisHeader(w, 24, s.mmsi);
    w.Text(s.name, 20, ' ');
    w.U8(0xE0 | (s.transceiver & 0x1F));
  });
}

Bytes AisClassBStaticB(const AisStatic& s, const std::string& vendorId) {
  return Build([&](Writer& w) {
    AisHeader(w, 24, s.mmsi);
    w.U8(s.shipType);
    w.Text(vendorId, 7, ' ');
    w.Text(s.callsign, 7, ' ');
    w.Unsigned(s.lengthM, 0.1, 2);
    w.Unsigned(s.beamM, 0.1, 2);
    w.Unsigned(s.fromStarboardM, 0.1, 2);
    w.Unsigned(s.fromBowM, 0.1, 2);
    w.U32(0);    // no mothership
    w.U8(0xFF);  // spare
    w.U8(0xE0 | (s.transceiver & 0x1F));
  });
}

Bytes AisAtonReport(const AisAton& a) {
  return Build([&](Writer& w) {
    AisHeader(w, 21, a.mmsi);
    AisPositionFields(w, a.latitudeDeg, a.longitudeDeg, true, 60);
    w.Unsigned(a.lengthM, 0.1, 2);
    w.Unsigned(a.beamM, 0.1, 2);
    w.Unsigned(a.beamM / 2, 0.1, 2);    // reference point from starboard
    w.Unsigned(a.lengthM / 2, 0.1, 2);  // and from the north edge
    w.U8(a.type & 0x1F);                // on position, real, autonomous
    w.U8(0xE0 | 1 << 1);                // spare bit clear, GPS
    w.U8(0);                            // AtoN status
    w.U8(0xE0);                         // channel A
    // The name: length (with these two bytes), ASCII, the characters.
    w.U8(static_cast<uint32_t>(a.name.size() + 2));
    w.U8(1);
    w.Text(a.name, a.name.size(), ' ');
  });
}

Bytes AisBaseStation(uint32_t mmsi, double latitudeDeg, double longitudeDeg, const DateTime& t) {
  return Build([&](Writer& w) {
    AisHeader(w, 4, mmsi);
    AisPositionFields(w, latitudeDeg, longitudeDeg, true, 0);
    w.Time(t);
    AisRadio(w, 0);
    w.U16(t.days);
    w.U8(0x7F);  // a surveyed position
    w.Fill(1);
  });
}

}  // namespace corvane::sim::n2k
