/*
 * Models a boat, its surroundings and nearby ships in closed form and turns them into a list of
 * NMEA 2000 traffic items. BoatAt, WindAt, SatellitesAt and the like keep no state: they compute
 * their values from the time alone, so items sent at different rates still agree on one track. The
 * Add functions wrap these values in lambdas, and Item makes each lambda an item's refresh, which
 * encodes a new payload when called. VoyageScenario passes one Scenario through the Add functions
 * in turn. The shared geometry is a flat plane, in metres east and north of the starting point.
 */
#include "sim/voyage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "sim/n2k_encoders.h"

namespace corvane::sim {

namespace {

using n2k::Bytes;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kKnot = 1852.0 / 3600.0;  // m/s
constexpr double kKelvin = 273.15;

// Where the voyage starts, and metres per degree there.
constexpr double kLat0 = 50.5500, kLon0 = -1.1000;
constexpr double kMPerDegLat = 111320.0;
// The scale is taken at the starting latitude and used everywhere, about 70733 m per degree, so
// positions stay linear in metres and the track keeps its shape. The error grows with the distance
// north or south of the start.
double MPerDegLon() { return kMPerDegLat * std::cos(kLat0 * kDeg); }

struct Vec {
  double e = 0, n = 0;  // east, north
  Vec operator+(Vec o) const { return {e + o.e, n + o.n}; }
  Vec operator-(Vec o) const { return {e - o.e, n - o.n}; }
  Vec operator*(double k) const { return {e * k, n * k}; }
  double Length() const { return std::hypot(e, n); }
  // The arguments are east first, the reverse of the usual atan2(y, x), because bearings count
  // from north. The result lies between -pi and pi: due east is 90 degrees, due west -90 and not
  // 270.
  double Bearing() const { return std::atan2(e, n); }  // from north, clockwise
};
// A unit vector, the inverse of Vec::Bearing; multiply it by a length or a speed. Passing degrees
// here needs a factor of kDeg.
Vec Toward(double bearingRad) { return {std::sin(bearingRad), std::cos(bearingRad)}; }
double LatOf(Vec p) { return kLat0 + p.n / kMPerDegLat; }
double LonOf(Vec p) { return kLon0 + p.e / MPerDegLon(); }
// Swings between -1 and 1 with `period` in seconds. Without a phase it is 0 at t = 0, so
// quantities built on it start at their middle value.
double Wave(double t, double period, double phase = 0) {
  return std::sin(2 * kPi * t / period + phase);
}

// The route and the way the boat keeps to it.
constexpr double kRouteRad = 135 * kDeg;
constexpr double kSpeed = 6.0 * kKnot;  // along the route
// Amplitude of the weave and length of one full swing, both in metres. At 6 knots (3.09 m/s) a
// swing takes about 972 s, and the course strays at most about 7.2 degrees from the route.
constexpr double kWeave = 60, kWeaveLength = 3000;
constexpr double kLeg = 2 * 1852.0;  // between waypoints
// The direction is the one the water moves towards, unlike the wind's, which is the one it comes
// from.
const Vec kCurrent = Toward(200 * kDeg) * (0.4 * kKnot);

// One instant of the boat's motion. Angles are in radians, speeds in m/s and rateOfTurn in rad/s;
// cog and sog are over the ground, heading and stw through the water.
struct Boat {
  double along = 0, across = 0;  // m along the route, and to starboard of it
  Vec position, velocity;
  double cog = 0, sog = 0;
  double heading = 0, stw = 0, rateOfTurn = 0;
  double pitch = 0, roll = 0, rudder = 0;
  double depth = 0;
};

// The boat at `t` seconds: along the route at constant speed, across it on
// a sine; velocity and acceleration are the exact derivatives, so that
// COG, SOG and the rate of turn belong to the track.
Boat BoatAt(double t) {
  Boat b;
  // Turns metres along the route into radians of the weave, so that one swing is 2 pi over
  // kWeaveLength.
  const double k = 2 * kPi / kWeaveLength;
  b.along = kSpeed * t;
  b.across = kWeave * std::sin(k * b.along);
  // First and second derivatives of `across` by distance along the route, not by time; the speed
  // factors come in below. If the formula for `across` changes, both must change with it.
  const double slope = kWeave * k * std::cos(k * b.along);
  const double curve = -kWeave * k * k * std::sin(k * b.along);
  const Vec ahead = Toward(kRouteRad), starboard = Toward(kRouteRad + kPi / 2);
  b.position = ahead * b.along + starboard * b.across;
  // Chain rule: the speed along the route is constant, so the sideways speed is slope times
  // kSpeed. At t = 0 the slope is 0.126, giving a COG of 142.2 degrees and an SOG of 3.11 m/s.
  b.velocity = (ahead + starboard * slope) * kSpeed;
  // Only a sideways part, since the speed along the route never changes.
  const Vec acceleration = starboard * (kSpeed * kSpeed * curve);
  b.cog = b.velocity.Bearing();
  b.sog = b.velocity.Length();
  // Through the water: the current taken away; the bow yaws about it.
  const Vec water = b.velocity - kCurrent;
  // The yaw turns the bow but does not move the track, so it shows in heading and rate of turn and
  // not in COG.
  const double yaw = 1.2 * kDeg * Wave(t, 9);
  b.heading = water.Bearing() + yaw;
  b.stw = water.Length();
  // The time derivative of atan2(e, n) for the water velocity. The ground acceleration serves here
  // because the current is constant and drops out when differentiated.
  const double turning =
      (water.n * acceleration.e - water.e * acceleration.n) / (water.Length() * water.Length());
  // The second term is the derivative of `yaw`; its 1.2 degrees and 9 s must match those above, or
  // the rate of turn no longer fits the heading.
  b.rateOfTurn = turning + 1.2 * kDeg * 2 * kPi / 9 * std::cos(2 * kPi * t / 9);
  b.pitch = 1.5 * kDeg * Wave(t, 5.3);
  b.roll = 0.5 * kDeg + 2.5 * kDeg * Wave(t, 7.7);
  // The helm holds the turn and works against the yaw.
  b.rudder = std::clamp(80 * turning - 2.5 * yaw, -30 * kDeg, 30 * kDeg);
  // Depends on the position, not on the time, so the sea bed stays put while the boat moves over
  // it. The result lies between 18 and 46 m.
  b.depth = 32 + 9 * std::sin(b.position.e / 2100) + 5 * std::cos(b.position.n / 1300);
  return b;
}

// The satellites in view at `t`: they wander slowly across the sky; those
// above 15 degrees are used in the fix.
std::vector<n2k::Satellite> SatellitesAt(double t) {
  static constexpr uint8_t kPrns[] = {2, 5, 7, 9, 13, 15, 18, 20, 24, 27, 29, 30};
  std::vector<n2k::Satellite> sats;
  for (size_t i = 0; i < std::size(kPrns); ++i) {
    n2k::Satellite s;
    s.prn = kPrns[i];
    // Spaced 30 degrees apart at the start, all drifting by 0.004 degrees a second, about 14
    // degrees an hour.
    s.azimuthRad = (17 + 30.0 * static_cast<double>(i) + 0.004 * t) * kDeg;
    // The absolute sine keeps the elevation between 5 and 80 degrees, and the 1.3 rad step per
    // index spreads the satellites over that range. At t = 0 the first stands at 5 degrees.
    s.elevationRad = (5 + 75 * std::fabs(std::sin(1.3 * static_cast<double>(i) + t / 5000))) * kDeg;
    s.snrDb = 28 + 0.2 * s.elevationRad / kDeg;
    // Status 2 marks a satellite used in the fix. AddNavigation counts these for 129029, so that
    // the count agrees with the list sent in 129540.
    s.status = s.elevationRad > 15 * kDeg ? 2 : 1;
    sats.push_back(s);
  }
  return sats;
}

struct Dops {
  double h, v, t;
};
Dops DopsAt(double t) {
  return {0.9 + 0.1 * Wave(t, 300), 1.4 + 0.15 * Wave(t, 420), 0.8 + 0.05 * Wave(t, 360)};
}

// True wind over the ground, from `direction`.
struct Wind {
  double direction, speed;
};
// A slow wave shifts the wind and a quick one adds gusts. The direction stays within 18 degrees of
// 240, the speed within 4.2 knots of 14.
Wind WindAt(double t) {
  return {(240 + 15 * Wave(t, 900) + 3 * Wave(t, 47)) * kDeg,
          (14 + 3 * Wave(t, 600) + 1.2 * Wave(t, 23)) * kKnot};
}

// An AIS target on a straight course, starting over every `cycleS`.
struct Target {
  Vec start;
  double courseDeg, knots, cycleS;
  Vec At(double t) const {
    // fmod sets the time back to 0 at the end of each cycle, so the target jumps to its start
    // instead of sailing out of range. At 12.5 knots and 3600 s it covers 12.5 nautical miles,
    // 23150 m, before the jump.
    return start + Toward(courseDeg * kDeg) * (knots * kKnot * std::fmod(t, cycleS));
  }
};

// A traffic item whose data a function of (clock seconds, UTC ms, sequence)
// makes afresh at every sending.
TrafficItem Item(uint32_t pgn, uint8_t priority, uint8_t source, uint32_t intervalMs,
                 const std::function<Bytes(double t, uint64_t utcMs, uint32_t sequence)>& make) {
  TrafficItem item;
  item.kind = TrafficKind::kN2k;
  item.pgn = pgn;
  item.priority = priority;
  item.source = source;
  item.intervalMs = intervalMs;
  // Runs the maker once at time zero so that the item has data before its first refresh. Every
  // maker must therefore work with zero for all three arguments.
  item.data = make(0, 0, 0);
  // The closure owns a copy of `make` and writes to the item passed in. Capturing the local `item`
  // by reference would leave it dangling once this function returns.
  item.refresh = [make](TrafficItem& self, uint32_t clockMs, uint64_t utcMs, uint32_t sequence) {
    self.data = make(clockMs / 1000.0, utcMs, sequence);
  };
  return item;
}

// Keeps to 0 to 252, below the top values of a byte, which NMEA 2000 reserves; sequence 253 gives
// 0 again.
uint8_t Sid(uint32_t sequence) { return static_cast<uint8_t>(sequence % 253); }
// One sequence id for everything a GNSS fix gives in one second.
uint8_t FixSid(double t) { return static_cast<uint8_t>(static_cast<uint64_t>(t) % 253); }

struct Device {
  uint8_t source;
  uint8_t deviceClass, deviceFunction;
  uint16_t productCode;
  const char* model;
};

// The instruments on board, by source address.
constexpr uint8_t kPlotter = 3, kCompass = 12, kGnss = 25, kTransducer = 30, kWind = 40, kAis = 43,
                  kPilot = 50, kEngine = 60, kBattery = 70, kWeather = 80;
// AddNetwork numbers the devices in table order, so inserting or moving a row changes the unique
// number and serial code of those after it. A function code has meaning only together with its
// class: 130 stands here under classes 120, 60 and 85.
constexpr Device kDevices[] = {
    {kPlotter, 120, 130, 3101, "CV-MFD9 chart plotter"},
    {kCompass, 60, 140, 3102, "CV-HC3 heading sensor"},
    {kGnss, 60, 145, 3103, "CV-GPS10 GNSS receiver"},
    {kTransducer, 60, 130, 3104, "CV-DST2 depth, speed, temp"},
    {kWind, 85, 130, 3105, "CV-WS5 wind sensor"},
    {kAis, 60, 195, 3106, "CV-AIS2 class B transponder"},
    {kPilot, 40, 150, 3107, "CV-AP1 autopilot"},
    {kEngine, 50, 140, 3108, "CV-EI1 engine interface"},
    {kBattery, 35, 170, 3109, "CV-BM2 battery monitor"},
    {kWeather, 85, 130, 3110, "CV-WX3 weather station"},
};
// A manufacturer code for the instruments that no maker of this gateway uses.
constexpr uint16_t kInstrumentMaker = 2046;

void AddNetwork(Scenario& s) {
  uint32_t unique = 100001;
  for (const Device& d : kDevices) {
    n2k::Name name;
    name.uniqueNumber = unique++;
    name.manufacturerCode = kInstrumentMaker;
    name.deviceFunction = d.deviceFunction;
    name.deviceClass = d.deviceClass;
    Bytes claim = n2k::AddressClaim(name);
    // The claim never changes, so it is encoded once and the lambda holds its own copy; the local
    // one ends with this pass of the loop.
    s.items.push_back(
        Item(60928, 6, d.source, 60000, [claim](double, uint64_t, uint32_t) { return claim; }));
    // The 60 passed to the heartbeat is the item's interval of 60000 ms in seconds; change the two
    // together.
    s.items.push_back(Item(126993, 7, d.source, 60000, [](double, uint64_t, uint32_t seq) {
      return n2k::Heartbeat(60, Sid(seq));
    }));
    n2k::Product product;
    product.productCode = d.productCode;
    product.modelId = d.model;
    product.softwareVersion = "1.4.2";
    product.modelVersion = "Rev B";
    product.serialCode = std::to_string(name.uniqueNumber);
    Bytes info = n2k::ProductInformation(product);
    s.items.push_back(
        Item(126996, 6, d.source, 300000, [info](double, uint64_t, uint32_t) { return info; }));
  }
}

void AddNavigation(Scenario& s) {
  s.items.push_back(Item(129025, 2, kGnss, 100, [](double t, uint64_t, uint32_t) {
    const Boat b = BoatAt(t);
    return n2k::PositionRapid(LatOf(b.position), LonOf(b.position));
  }));
  s.items.push_back(Item(129026, 2, kGnss, 250, [](double t, uint64_t, uint32_t seq) {
    const Boat b = BoatAt(t);
    return n2k::CogSogRapid(Sid(seq), b.cog, b.sog);
  }));
  s.items.push_back(Item(129029, 3, kGnss, 1000, [](double t, uint64_t utc, uint32_t) {
    const Boat b = BoatAt(t);
    const Dops d = DopsAt(t);
    n2k::Fix f;
    f.time = n2k::FromUtcMs(utc);
    f.latitudeDeg = LatOf(b.position);
    f.longitudeDeg = LonOf(b.position);
    f.geoidalSeparationM = 47.2;
    // The altitude counts from the ellipsoid, hence the added separation: 49.3 m at t = 0, for an
    // antenna 2.1 m above the geoid. It moves with the 5.3 s period of the pitch.
    f.altitudeM = f.geoidalSeparationM + 2.1 + 0.3 * Wave(t, 5.3);  // the antenna on the mast
    const auto sats = SatellitesAt(t);
    f.satellites = static_cast<uint8_t>(std::count_if(
        sats.begin(), sats.end(), [](const n2k::Satellite& sv) { return sv.status == 2; }));
    f.hdop = d.h;
    // Position dilution is the root of the summed squares of the horizontal and vertical ones: 0.9
    // and 1.4 give 1.66.
    f.pdop = std::hypot(d.h, d.v);
    return n2k::GnssPosition(FixSid(t), f);
  }));
  s.items.push_back(Item(129539, 6, kGnss, 1000, [](double t, uint64_t, uint32_t) {
    const Dops d = DopsAt(t);
    return n2k::GnssDops(FixSid(t), d.h, d.v, d.t);
  }));
  s.items.push_back(Item(129540, 6, kGnss, 1000, [](double t, uint64_t, uint32_t) {
    return n2k::SatellitesInView(FixSid(t), SatellitesAt(t));
  }));
  s.items.push_back(Item(126992, 3, kGnss, 1000, [](double t, uint64_t utc, uint32_t) {
    return n2k::SystemTime(FixSid(t), n2k::FromUtcMs(utc));
  }));
  s.items.push_back(Item(129033, 3, kGnss, 1000, [](double, uint64_t utc, uint32_t) {
    return n2k::TimeAndDate(n2k::FromUtcMs(utc), 0);
  }));
  s.items.push_back(Item(127258, 6, kGnss, 1000, [](double, uint64_t, uint32_t seq) {
    // 20089 counts days from 1970-01-01, and the negative angle means variation to the west.
    return n2k::MagneticVariation(Sid(seq), 1, 20089, -0.6 * kDeg);  // as of 2025-01-01
  }));
  s.items.push_back(Item(127250, 2, kCompass, 100, [](double t, uint64_t, uint32_t seq) {
    return n2k::VesselHeading(Sid(seq), BoatAt(t).heading, std::nullopt, std::nullopt, 0);
  }));
  s.items.push_back(Item(127251, 2, kCompass, 100, [](double t, uint64_t, uint32_t seq) {
    return n2k::RateOfTurn(Sid(seq), BoatAt(t).rateOfTurn);
  }));
  s.items.push_back(Item(127257, 3, kCompass, 100, [](double t, uint64_t, uint32_t seq) {
    const Boat b = BoatAt(t);
    return n2k::Attitude(Sid(seq), b.heading, b.pitch, b.roll);
  }));
  s.items.push_back(Item(127245, 2, kPilot, 100, [](double t, uint64_t, uint32_t) {
    return n2k::Rudder(0, BoatAt(t).rudder);
  }));
  s.items.push_back(Item(128259, 2, kTransducer, 1000, [](double t, uint64_t, uint32_t seq) {
    return n2k::Speed(Sid(seq), BoatAt(t).stw, std::nullopt);
  }));
  s.items.push_back(Item(128267, 3, kTransducer, 1000, [](double t, uint64_t, uint32_t seq) {
    // The transducer sits 0.5 m under the surface, so it measures that much less and sends 0.5 as
    // the offset; a reader who adds the two gets the full depth back.
    return n2k::WaterDepth(Sid(seq), BoatAt(t).depth - 0.5, 0.5, 100);
  }));
  s.items.push_back(Item(128275, 6, kTransducer, 1000, [](double t, uint64_t utc, uint32_t) {
    const double run = BoatAt(t).along;
    // The total starts from 15432 nautical miles and the trip from 0, and both grow by the
    // distance along the route, which leaves out the weave. After an hour they stand at 15438 and
    // 6 miles.
    return n2k::DistanceLog(n2k::FromUtcMs(utc), 15432 * 1852.0 + run, run);
  }));
  // Navigation to the next waypoint of the route.
  auto leg = [](double t, uint64_t utc, uint32_t seq, bool crossTrack) {
    const Boat b = BoatAt(t);
    if (crossTrack) return n2k::CrossTrackError(Sid(seq), b.across);
    // The number of legs completed. At t = 1300 s the boat is 4013 m along, so k is 1, and it
    // sails from waypoint 101 to 102, which lies at 7408 m. The destination is thus always ahead
    // along the route and toGo is not zero.
    const uint32_t k = static_cast<uint32_t>(b.along / kLeg);
    const Vec destination = Toward(kRouteRad) * ((k + 1) * kLeg);
    const Vec toGo = destination - b.position;
    n2k::Navigation nav;
    nav.distanceM = toGo.Length();
    nav.bearingOriginToDestinationRad = kRouteRad;
    nav.bearingPositionToDestinationRad = toGo.Bearing();
    nav.originWaypoint = 100 + k;
    nav.destinationWaypoint = 101 + k;
    nav.destinationLatitudeDeg = LatOf(destination);
    nav.destinationLongitudeDeg = LonOf(destination);
    // The ground velocity projected on the line to the waypoint. Close to the waypoint the weave
    // can put that line almost abeam, and this value then falls towards zero.
    nav.closingVelocityMps = (b.velocity.e * toGo.e + b.velocity.n * toGo.n) / toGo.Length();
    // Without this test a tiny or negative closing speed would give a huge or negative time, which
    // cannot be cast to an unsigned count of milliseconds. When it fails, eta keeps its default.
    // At t = 0, 3704 m at 3.09 m/s gives 20 minutes.
    if (nav.closingVelocityMps > 0.1)
      nav.eta = n2k::FromUtcMs(
          utc + static_cast<uint64_t>(nav.distanceM / nav.closingVelocityMps * 1000));
    return n2k::NavigationData(Sid(seq), nav);
  };
  s.items.push_back(Item(129283, 3, kPlotter, 1000, [leg](double t, uint64_t utc, uint32_t seq) {
    return leg(t, utc, seq, true);
  }));
  s.items.push_back(Item(129284, 3, kPlotter, 1000, [leg](double t, uint64_t utc, uint32_t seq) {
    return leg(t, utc, seq, false);
  }));
}

void AddWindAndEnvironment(Scenario& s) {
  // Apparent wind: the true wind less the boat's own motion, off the bow.
  s.items.push_back(Item(130306, 2, kWind, 100, [](double t, uint64_t, uint32_t seq) {
    const Boat b = BoatAt(t);
    const Wind w = WindAt(t);
    const Vec air = Toward(w.direction) * -w.speed;  // the air moves away from where it comes
    // Subtracting the boat's velocity over the ground gives the air as felt on board. At t = 0 a
    // true wind of 7.2 m/s from 240 degrees becomes about 7.4 m/s from 216.
    const Vec apparent = air - b.velocity;
    const double from = (apparent * -1).Bearing();
    return n2k::WindData(Sid(seq), apparent.Length(), from - b.heading, 2);
  }));
  // The same PGN from the same source as the apparent wind above; only the last argument, the
  // reference, tells the two apart.
  s.items.push_back(Item(130306, 2, kWind, 1000, [](double t, uint64_t, uint32_t seq) {
    const Wind w = WindAt(t);
    return n2k::WindData(Sid(seq), w.speed, w.direction, 0);
  }));
  // Shared by the items below, so that messages which repeat a quantity agree at the same t. The
  // items capture these lambdas by copy, because they outlive this function.
  auto air = [](double t) { return kKelvin + 15.5 + 1.2 * Wave(t, 3600); };
  auto water = [](double t) { return kKelvin + 13.8 + 0.1 * Wave(t, 1800); };
  auto pressure = [](double t) { return 101320 + 120 * Wave(t, 21600); };
  auto humidity = [](double t) { return 74 + 4 * Wave(t, 1800); };
  s.items.push_back(Item(130310, 5, kTransducer, 2000, [=](double t, uint64_t, uint32_t seq) {
    return n2k::EnvironmentalParameters(Sid(seq), water(t), air(t), pressure(t));
  }));
  s.items.push_back(Item(130311, 5, kWeather, 2000, [=](double t, uint64_t, uint32_t seq) {
    return n2k::EnvironmentalParametersOutside(Sid(seq), air(t), humidity(t), pressure(t));
  }));
  s.items.push_back(Item(130312, 5, kWeather, 2000, [](double t, uint64_t, uint32_t seq) {
    return n2k::Temperature(Sid(seq), 0, 4, kKelvin + 20.5 + 0.5 * Wave(t, 2400),
                            std::nullopt);  // the main cabin
  }));
  s.items.push_back(Item(130313, 5, kWeather, 2000, [=](double t, uint64_t, uint32_t seq) {
    return n2k::Humidity(Sid(seq), 0, 1, humidity(t));  // outside
  }));
  s.items.push_back(Item(130314, 5, kWeather, 2000, [=](double t, uint64_t, uint32_t seq) {
    return n2k::ActualPressure(Sid(seq), 0, 0, pressure(t));  // atmospheric
  }));
  s.items.push_back(Item(130316, 5, kWeather, 2000, [](double t, uint64_t, uint32_t seq) {
    return n2k::TemperatureExtended(Sid(seq), 0, 7, kKelvin + 4.2 + 0.6 * Wave(t, 1200),
                                    kKelvin + 4.0);  // the refrigerator
  }));
}

void AddEngineAndPower(Scenario& s) {
  constexpr double kFuelRate = 6.4, kTankL = 200;
  s.items.push_back(Item(127488, 2, kEngine, 100, [](double t, uint64_t, uint32_t) {
    return n2k::EngineRapid(0, 2150 + 25 * Wave(t, 13));
  }));
  s.items.push_back(Item(127489, 2, kEngine, 500, [](double t, uint64_t, uint32_t) {
    n2k::Engine e;
    e.oilPressurePa = 410e3 + 5e3 * Wave(t, 13);
    e.oilTempK = kKelvin + 96 + 0.5 * Wave(t, 300);
    e.coolantTempK = kKelvin + 82 + 0.3 * Wave(t, 240);
    e.alternatorV = 14.2;
    e.fuelRateLph = kFuelRate + 0.2 * Wave(t, 13);
    // Engine hours are kept in seconds and run on with the clock: 1234.5 hours at the start.
    e.hoursS = 1234.5 * 3600 + t;
    e.loadPercent = 55;
    e.torquePercent = 48;
    return n2k::EngineDynamic(0, e);
  }));
  s.items.push_back(Item(127505, 6, kEngine, 2500, [=](double t, uint64_t, uint32_t) {
    // Uses the mean rate, as the small wave on the reported rate evens out. 6.4 litres an hour
    // from 200 litres is 3.2 percent an hour, so 78 becomes 74.8 after one hour and meets the
    // floor of 5 percent after almost 23.
    const double burnt = kFuelRate * t / 3600;
    return n2k::FluidLevel(0, 0, std::max(5.0, 78 - burnt / kTankL * 100), kTankL);
  }));
  // The alternator charges the house battery: the current falls as it fills.
  auto charge = [](double t) { return 1 - std::exp(-t / 5400); };
  s.items.push_back(Item(127506, 6, kBattery, 1500, [=](double t, uint64_t, uint32_t seq) {
    return n2k::DcDetailedStatus(Sid(seq), 0, static_cast<uint8_t>(82 + 12 * charge(t)), 96, 0.04);
  }));
  s.items.push_back(Item(127508, 6, kBattery, 1500, [=](double t, uint64_t, uint32_t seq) {
    return n2k::BatteryStatus(Sid(seq), 0, 13.6 + 0.2 * charge(t), 1.5 + 14 * (1 - charge(t)),
                              kKelvin + 22.5);
  }));
}

void AddAis(Scenario& s) {
  struct Ship {
    n2k::AisStatic info;
    Target track;
    double headingOffsetDeg;
    uint32_t intervalMs;
  };
  auto ship = [](uint32_t mmsi, uint32_t imo, const char* callsign, const char* name, uint8_t type,
                 double length, double beam, const char* destination, uint8_t transceiver) {
    n2k::AisStatic st;
    st.mmsi = mmsi;
    st.imo = imo;
    st.callsign = callsign;
    st.name = name;
    st.shipType = type;
    st.lengthM = length;
    st.beamM = beam;
    // Puts the antenna on the centre line and four fifths of the length from the bow: 145.6 m for
    // a ship of 182 m.
    st.fromStarboardM = beam / 2;
    st.fromBowM = length * 0.8;
    st.draughtM = length / 22;
    st.destination = destination;
    st.transceiver = transceiver;
    return st;
  };
  const Ship classA[] = {
      {ship(235101234, 9876543, "MNTR7", "NORDIC TERN", 70, 182, 28, "ROTTERDAM", 0),
       {{4000, -2500}, 255, 12.5, 3600},
       1.5,
       10000},
      {ship(636015432, 9712345, "D5QR2", "HALCYON STAR", 80, 228, 32, "SOUTHAMPTON", 1),
       {{-6000, -5000}, 68, 16.0, 3600},
       -1.0,
       6000},
  };
  for (const Ship& sh : classA) {
    // `sh` is captured by copy, since the classA array is gone when the item is refreshed.
    s.items.push_back(Item(129038, 4, kAis, sh.intervalMs, [sh](double t, uint64_t utc, uint32_t) {
      const Vec p = sh.track.At(t);
      n2k::AisPosition pos;
      pos.mmsi = sh.info.mmsi;
      pos.latitudeDeg = LatOf(p);
      pos.longitudeDeg = LonOf(p);
      pos.accuracy = true;
      // The UTC second within the minute, 0 to 59; AIS uses 60 and above for special cases.
      pos.second = static_cast<uint8_t>(utc / 1000 % 60);
      pos.cogRad = sh.track.courseDeg * kDeg;
      pos.sogMps = sh.track.knots * kKnot;
      pos.headingRad = (sh.track.courseDeg + sh.headingOffsetDeg) * kDeg;
      pos.transceiver = sh.info.transceiver;
      return n2k::AisClassAPosition(pos, 0, 0);  // under way using engine
    }));
    s.items.push_back(Item(129794, 6, kAis, 360000, [sh](double, uint64_t utc, uint32_t) {
      n2k::AisStatic st = sh.info;
      // Due two days after the day it tells, at 06:00.
      st.eta = n2k::FromUtcMs(utc);
      st.eta.days = static_cast<uint16_t>(st.eta.days + 2);
      st.eta.seconds = 6 * 3600;
      return n2k::AisClassAStatic(st);
    }));
  }

  const n2k::AisStatic yacht = ship(235099876, 0, "2BPT4", "BLUE PETREL", 36, 11.6, 3.8, "", 0);
  const Target yachtTrack{{1500, 2500}, 200, 5.2, 7200};
  s.items.push_back(Item(129039, 4, kAis, 30000, [=](double t, uint64_t utc, uint32_t) {
    const Vec p = yachtTrack.At(t);
    n2k::AisPosition pos;
    pos.mmsi = yacht.mmsi;
    pos.latitudeDeg = LatOf(p);
    pos.longitudeDeg = LonOf(p);
    pos.second = static_cast<uint8_t>(utc / 1000 % 60);
    pos.cogRad = yachtTrack.courseDeg * kDeg;
    pos.sogMps = yachtTrack.knots * kKnot;
    // The bow points 4 degrees to port of the course made good: 196 against 200.
    pos.headingRad = (yachtTrack.courseDeg - 4) * kDeg;  // sailing, with leeway
    return n2k::AisClassBPosition(pos);
  }));
  s.items.push_back(Item(129809, 6, kAis, 360000,
                         [=](double, uint64_t, uint32_t) { return n2k::AisClassBStaticA(yacht); }));
  s.items.push_back(Item(129810, 6, kAis, 360000, [=](double, uint64_t, uint32_t) {
    return n2k::AisClassBStaticB(yacht, "CVN0421");
  }));

  n2k::AisAton aton;
  aton.mmsi = 992351234;
  aton.latitudeDeg = LatOf({2500, -1800});
  aton.longitudeDeg = LonOf({2500, -1800});
  aton.type = 21;  // cardinal mark east
  aton.lengthM = 2.5;
  aton.beamM = 2.5;
  aton.name = "GREY LEDGE E";
  // Encoded once, as nothing in the report changes. The base station below is encoded at every
  // refresh because it sends the time.
  Bytes atonReport = n2k::AisAtonReport(aton);
  s.items.push_back(Item(129041, 4, kAis, 180000,
                         [atonReport](double, uint64_t, uint32_t) { return atonReport; }));
  s.items.push_back(Item(129793, 4, kAis, 10000, [](double, uint64_t utc, uint32_t) {
    const Vec shore{-8000, 12000};
    return n2k::AisBaseStation(2320123, LatOf(shore), LonOf(shore), n2k::FromUtcMs(utc));
  }));
}

}  // namespace

Scenario VoyageScenario() {
  Scenario s;
  AddNetwork(s);
  AddNavigation(s);
  AddWindAndEnvironment(s);
  AddEngineAndPower(s);
  AddAis(s);
  // Built by hand because Item makes only NMEA 2000 items; this one gets neither data nor a
  // refresh here.
  TrafficItem status;
  status.kind = TrafficKind::kSystemStatus;
  status.intervalMs = 1000;
  s.items.push_back(std::move(status));
  return s;
}

}  // namespace corvane::sim
