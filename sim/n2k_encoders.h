// NMEA 2000 payloads built from physical values, for the simulator's
// traffic. Values come in SI units as the network stores them (radians,
// metres, m/s, kelvin, pascal, seconds) and are rounded to each field's
// resolution; an unset optional sends the field's "not available" value.
// Written from the field layouts alone, apart from any decoder, so that a
// decoder can be checked against them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim::n2k {

using Bytes = std::vector<uint8_t>;

// Date and time as the network counts them: days since 1970-01-01 and
// seconds since midnight.
struct DateTime {
  uint16_t days = 0;
  double seconds = 0;
};
DateTime FromUtcMs(uint64_t utcMs);

// 60928 ISO Address Claim: the 64-bit NAME.
struct Name {
  uint32_t uniqueNumber = 0;      // 21 bits
  uint16_t manufacturerCode = 0;  // 11 bits
  uint8_t deviceInstance = 0;     // 8 bits (lower 3, upper 5)
  uint8_t deviceFunction = 0;
  uint8_t deviceClass = 0;     // 7 bits
  uint8_t systemInstance = 0;  // 4 bits
  uint8_t industryGroup = 4;   // 3 bits; 4 is marine
  bool arbitraryAddressCapable = true;
};
Bytes AddressClaim(const Name& name);
// 126993 Heartbeat: the interval of the heartbeats and their counter.
Bytes Heartbeat(double intervalS, uint8_t sequence);
// 126996 Product Information; the texts are padded to 32 bytes with 0xFF.
struct Product {
  double n2kVersion = 2.100;
  uint16_t productCode = 0;
  std::string modelId, softwareVersion, modelVersion, serialCode;
  uint8_t certificationLevel = 1;
  uint8_t loadEquivalency = 1;
};
Bytes ProductInformation(const Product& product);

// 126992 System Time (source 0, GNSS).
Bytes SystemTime(uint8_t sid, const DateTime& t);
// 129033 Time & Date, with the local offset in minutes.
Bytes TimeAndDate(const DateTime& t, int16_t localOffsetMin);

// 127245 Rudder: no direction or angle order, the rudder's position.
Bytes Rudder(uint8_t instance, double positionRad);
// 127250 Vessel Heading; reference 0 true, 1 magnetic.
Bytes VesselHeading(uint8_t sid, double headingRad, std::optional<double> deviationRad,
                    std::optional<double> variationRad, uint8_t reference);
// 127251 Rate of Turn, positive to starboard.
Bytes RateOfTurn(uint8_t sid, double radPerS);
// 127257 Attitude.
Bytes Attitude(uint8_t sid, double yawRad, double pitchRad, double rollRad);
// 127258 Magnetic Variation; `source` 8 is WMM 2020.
Bytes MagneticVariation(uint8_t sid, uint8_t source, uint16_t ageDays, double variationRad);
// 128259 Speed: through the water by a paddle wheel; over ground when known.
Bytes Speed(uint8_t sid, double throughWater, std::optional<double> overGround);
// 128267 Water Depth below the transducer, the transducer's offset and the
// range in metres.
Bytes WaterDepth(uint8_t sid, double depthM, double offsetM, double rangeM);
// 128275 Distance Log: total and trip, in metres.
Bytes DistanceLog(const DateTime& t, double logM, double tripM);

// 129025 Position, Rapid Update, in degrees.
Bytes PositionRapid(double latitudeDeg, double longitudeDeg);
// 129026 COG & SOG, Rapid Update, course true.
Bytes CogSogRapid(uint8_t sid, double cogRad, double sogMps);
// 129029 GNSS Position Data: a GPS fix without reference stations.
struct Fix {
  DateTime time;
  double latitudeDeg = 0, longitudeDeg = 0, altitudeM = 0;
  uint8_t gnssType = 0;  // 0 GPS
  uint8_t method = 1;    // 1 GNSS fix
  uint8_t satellites = 0;
  double hdop = 0, pdop = 0;
  double geoidalSeparationM = 0;
};
Bytes GnssPosition(uint8_t sid, const Fix& fix);
// 129539 GNSS DOPs, desired mode automatic, actual mode 3D.
Bytes GnssDops(uint8_t sid, double hdop, double vdop, double tdop);
// 129540 GNSS Satellites in View; status 2 is "used", 1 "tracked".
struct Satellite {
  uint8_t prn = 0;
  double elevationRad = 0, azimuthRad = 0, snrDb = 0;
  uint8_t status = 1;
};
Bytes SatellitesInView(uint8_t sid, const std::vector<Satellite>& satellites);
// 129283 Cross Track Error, positive to starboard of the track.
Bytes CrossTrackError(uint8_t sid, double xteM);
// 129284 Navigation Data, great-circle and true bearings.
struct Navigation {
  double distanceM = 0;
  std::optional<DateTime> eta;
  double bearingOriginToDestinationRad = 0, bearingPositionToDestinationRad = 0;
  uint32_t originWaypoint = 0, destinationWaypoint = 0;
  double destinationLatitudeDeg = 0, destinationLongitudeDeg = 0;
  double closingVelocityMps = 0;
};
Bytes NavigationData(uint8_t sid, const Navigation& nav);

// 130306 Wind Data; reference 0 true (ground, to north), 2 apparent.
Bytes WindData(uint8_t sid, double speedMps, double angleRad, uint8_t reference);
// 130310 Environmental Parameters (water and air temperature, pressure).
Bytes EnvironmentalParameters(uint8_t sid, double waterK, double airK, double pressurePa);
// 130311 Environmental Parameters, outside temperature and humidity.
Bytes EnvironmentalParametersOutside(uint8_t sid, double airK, double humidityPercent,
                                     double pressurePa);
// 130312 Temperature, 130313 Humidity, 130314 Actual Pressure, 130316
// Temperature Extended Range: one instance of one source each.
Bytes Temperature(uint8_t sid, uint8_t instance, uint8_t source, double actualK,
                  std::optional<double> setK);
Bytes Humidity(uint8_t sid, uint8_t instance, uint8_t source, double percent);
Bytes ActualPressure(uint8_t sid, uint8_t instance, uint8_t source, double pressurePa);
Bytes TemperatureExtended(uint8_t sid, uint8_t instance, uint8_t source, double actualK,
                          std::optional<double> setK);

// 127488 Engine Parameters, Rapid Update.
Bytes EngineRapid(uint8_t instance, double rpm);
// 127489 Engine Parameters, Dynamic.
struct Engine {
  double oilPressurePa = 0, oilTempK = 0, coolantTempK = 0, alternatorV = 0;
  double fuelRateLph = 0, hoursS = 0;
  int8_t loadPercent = 0, torquePercent = 0;
};
Bytes EngineDynamic(uint8_t instance, const Engine& engine);
// 127505 Fluid Level; type 0 is fuel.
Bytes FluidLevel(uint8_t instance, uint8_t type, double levelPercent, double capacityL);
// 127506 DC Detailed Status of a battery (type 0).
Bytes DcDetailedStatus(uint8_t sid, uint8_t instance, uint8_t socPercent, uint8_t sohPercent,
                       double rippleV);
// 127508 Battery Status.
Bytes BatteryStatus(uint8_t sid, uint8_t instance, double volts, double amps, double tempK);

// AIS, as ITU-R M.1371 carries it: positions in degrees, course in radians
// true, speed in m/s, heading unset when not available.
struct AisPosition {
  uint32_t mmsi = 0;
  double latitudeDeg = 0, longitudeDeg = 0;
  bool accuracy = false;
  uint8_t second = 60;  // UTC second of the fix; 60 not available
  double cogRad = 0, sogMps = 0;
  std::optional<double> headingRad;
  uint8_t transceiver = 0;  // 0 channel A, 1 channel B
};
// 129038 Class A Position Report (message 1): with rate of turn (rad/s) and
// navigational status.
Bytes AisClassAPosition(const AisPosition& p, double rateOfTurn, uint8_t navStatus);
// 129039 Class B Position Report (message 18), a "CS" unit.
Bytes AisClassBPosition(const AisPosition& p);
// 129794 Class A Static and Voyage Related Data (message 5).
struct AisStatic {
  uint32_t mmsi = 0, imo = 0;
  std::string callsign, name, destination;
  uint8_t shipType = 0;
  double lengthM = 0, beamM = 0, fromStarboardM = 0, fromBowM = 0, draughtM = 0;
  DateTime eta;
  uint8_t transceiver = 0;
};
Bytes AisClassAStatic(const AisStatic& s);
// 129809 and 129810 Class B static data, parts A and B (message 24).
Bytes AisClassBStaticA(const AisStatic& s);
Bytes AisClassBStaticB(const AisStatic& s, const std::string& vendorId);
// 129041 Aids to Navigation Report (message 21).
struct AisAton {
  uint32_t mmsi = 0;
  double latitudeDeg = 0, longitudeDeg = 0;
  uint8_t type = 0;  // 21: cardinal mark east
  double lengthM = 0, beamM = 0;
  std::string name;
};
Bytes AisAtonReport(const AisAton& a);
// 129793 UTC and Date Report of a base station (message 4).
Bytes AisBaseStation(uint32_t mmsi, double latitudeDeg, double longitudeDeg, const DateTime& t);

}  // namespace corvane::sim::n2k
