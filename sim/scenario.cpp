/*
 * Produces the lists of traffic items that the simulator sends, either built in or read from text.
 * The items of the default scenario mostly carry a refresh function that recomputes their bytes or
 * sentence before a sending, through Vessel::At for the vessel and ToUtc for the time. Parsed
 * items have fixed contents and no refresh function. ReceiveScenarioPgns then adds the PGNs of a
 * scenario to the gateway's receive lists, whichever way the scenario was made.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/voyage.h"

namespace corvane::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKnot = 1852.0 / 3600.0;  // m/s

// Overwrites bytes in place, low byte first: 0x1234 becomes 34 12. The vector must already hold at
// + 2 bytes, since nothing here grows it or checks the index.
void PutU16(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  d[at] = static_cast<uint8_t>(v);
  d[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  PutU16(d, at, v);
  PutU16(d, at + 2, v >> 16);
}

// Ten-thousandths of a radian: 40 degrees is 0.69813 rad and gives 6981.
uint32_t Radians1e4(double degrees) {
  return static_cast<uint32_t>(std::lround(degrees * kPi / 180.0 * 1e4));
}

// The vessel of the built-in scenario: under way at 6 knots, course 135
// degrees, from a point in a sheltered sound, yawing a little.
struct Vessel {
  double latitude, longitude;  // degrees
  double headingDeg, courseDeg, sogKnots, stwKnots;
  double windAngleDeg, windKnots;  // apparent

  // Depends on the clock alone, so items refreshed with the same clockMs describe the same vessel,
  // and a frozen clock holds it still.
  static Vessel At(uint32_t clockMs) {
    const double t = clockMs / 1000.0;
    Vessel v{};
    v.courseDeg = 135.0;
    v.sogKnots = 6.0;
    const double run = v.sogKnots * kKnot * t;  // metres
    const double lat0 = 50.7650, lon0 = -1.2950;
    // A flat approximation with 111320 m per degree. After 60 s the run is 185.2 m, and a course
    // of 135 degrees takes it 131 m south, or 0.00118 degrees. A degree of longitude is shorter by
    // cos(lat0), about 70410 m here, so the same 131 m east is 0.00186 degrees.
    v.latitude = lat0 + run * std::cos(v.courseDeg * kPi / 180) / 111320.0;
    v.longitude =
        lon0 + run * std::sin(v.courseDeg * kPi / 180) / (111320.0 * std::cos(lat0 * kPi / 180));
    v.headingDeg = 137.0 + 1.5 * std::sin(2 * kPi * t / 7.0);
    v.stwKnots = 5.8 + 0.1 * std::sin(2 * kPi * t / 13.0);
    v.windAngleDeg = 40.0 + 5.0 * std::sin(2 * kPi * t / 23.0);
    v.windKnots = 14.0 + 2.0 * std::sin(2 * kPi * t / 11.0);
    return v;
  }
};

struct UtcTime {
  int year, month, day, hour, minute, second, centisecond;
};

// Counts years from 1 March, so that a leap day falls at the end of its year, within eras of 400
// years or 146097 days. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10,
// which is day 1 of month 1. January and February belong to the next calendar year, so the year is
// 369 + 1600 + 1 = 1970.
UtcTime ToUtc(uint64_t utcMs) {
  const int64_t days = static_cast<int64_t>(utcMs / 86400000u);
  const uint64_t msOfDay = utcMs % 86400000u;
  // Civil date from a day count since 1970-01-01.
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  UtcTime u{};
  u.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  u.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  u.year = static_cast<int>(yoe + era * 400 + (u.month <= 2 ? 1 : 0));
  u.hour = static_cast<int>(msOfDay / 3600000u);
  u.minute = static_cast<int>(msOfDay / 60000u % 60u);
  u.second = static_cast<int>(msOfDay / 1000u % 60u);
  u.centisecond = static_cast<int>(msOfDay / 10u % 100u);
  return u;
}

// ddmm.mmmm / dddmm.mmmm and the hemisphere letter.
std::string NmeaAngle(double degrees, bool longitude, char positive, char negative) {
  // The letter has to be chosen before the sign is dropped. 50.765 becomes 5045.9000,N and -1.295
  // becomes 00117.7000,W; width 7 keeps the leading zero of minutes below 10.
  const char hemisphere = degrees < 0 ? negative : positive;
  degrees = std::fabs(degrees);
  const int whole = static_cast<int>(degrees);
  const double minutes = (degrees - whole) * 60.0;
  char text[32];
  std::snprintf(text, sizeof text, longitude ? "%03d%07.4f,%c" : "%02d%07.4f,%c", whole, minutes,
                hemisphere);
  return text;
}

// hhmmss.ss
std::string TimeField(const UtcTime& u) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d.%02d", u.hour, u.minute, u.second, u.centisecond);
  return text;
}

// The four position fields: latitude, N or S, longitude, E or W.
std::string PositionFields(const Vessel& v) {
  return NmeaAngle(v.latitude, false, 'N', 'S') + "," + NmeaAngle(v.longitude, true, 'E', 'W');
}

TrafficItem N2k(uint32_t pgn, uint8_t priority, uint8_t source, uint32_t intervalMs,
                size_t length) {
  TrafficItem item;
  item.kind = TrafficKind::kN2k;
  item.pgn = pgn;
  item.priority = priority;
  item.source = source;
  item.destination = 255;
  item.intervalMs = intervalMs;
  // 0xFF stands for data not available in NMEA 2000, so bytes that a refresh function leaves alone
  // do not pass for measurements.
  item.data.assign(length, 0xFF);
  return item;
}

TrafficItem Sentence(uint32_t intervalMs) {
  TrafficItem item;
  item.kind = TrafficKind::kSentence;
  item.intervalMs = intervalMs;
  return item;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Base 0 accepts the 0x prefix. Text after the number, as in 12ab, a value above the limit or one
// too big for 64 bits is refused, and out is then left as it was.
bool ParseNumber(const std::string& token, uint64_t limit, uint64_t& out) {
  if (token.empty()) return false;
  size_t used = 0;
  unsigned long long v;
  try {
    v = std::stoull(token, &used, 0);
  } catch (...) {
    return false;
  }
  if (used != token.size() || v > limit) return false;
  out = v;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// high holds the first digit of a pair, or -1 between pairs. 01 2FFF gives three bytes, while 0 1
// fails at the gap and 012 fails at the end with a digit left over. Empty text succeeds with no
// bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (high >= 0) return false;  // an odd digit before the gap
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return high < 0;
}

}  // namespace

Scenario DefaultScenario() {
  Scenario s;

  TrafficItem heading = N2k(127250, 2, 12, 100, 8);
  heading.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t, uint32_t sequence) {
    const Vessel v = Vessel::At(clockMs);
    item.data[0] = static_cast<uint8_t>(sequence);
    PutU16(item.data, 1, Radians1e4(v.headingDeg));
    PutU16(item.data, 3, 0x7FFF);  // deviation not available
    // Variation of -0.5 degrees: 87 negated and cut to 16 bits is 0xFFA9, the two's complement
    // form, stored as A9 FF.
    PutU16(item.data, 5, static_cast<uint16_t>(-static_cast<int32_t>(Radians1e4(0.5))));
    item.data[7] = 0xFC;  // true heading
  };
  s.items.push_back(std::move(heading));

  TrafficItem position = N2k(129025, 2, 25, 100, 8);
  position.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t, uint32_t) {
    const Vessel v = Vessel::At(clockMs);
    // Steps of 1e-7 degree in 32 signed bits reach about 214 degrees, enough for any longitude.
    // Going through int32_t keeps the sign of a western longitude as two's complement.
    PutU32(item.data, 0,
           static_cast<uint32_t>(static_cast<int32_t>(std::lround(v.latitude * 1e7))));
    PutU32(item.data, 4,
           static_cast<uint32_t>(static_cast<int32_t>(std::lround(v.longitude * 1e7))));
  };
  s.items.push_back(std::move(position));

  TrafficItem speed = N2k(128259, 2, 30, 1000, 8);
  speed.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t, uint32_t sequence) {
    const Vessel v = Vessel::At(clockMs);
    item.data[0] = static_cast<uint8_t>(sequence);
    // Hundredths of a metre per second: 5.8 knots is 2.984 m/s and gives 298.
    PutU16(item.data, 1, static_cast<uint32_t>(std::lround(v.stwKnots * kKnot * 100)));
    PutU16(item.data, 3, 0xFFFF);  // speed over ground comes from the GNSS
    item.data[5] = 0x00;           // paddle wheel
  };
  s.items.push_back(std::move(speed));

  TrafficItem wind = N2k(130306, 2, 40, 100, 8);
  wind.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t, uint32_t sequence) {
    const Vessel v = Vessel::At(clockMs);
    item.data[0] = static_cast<uint8_t>(sequence);
    PutU16(item.data, 1, static_cast<uint32_t>(std::lround(v.windKnots * kKnot * 100)));
    PutU16(item.data, 3, Radians1e4(v.windAngleDeg));
    item.data[5] = 0xFA;  // apparent
  };
  s.items.push_back(std::move(wind));

  TrafficItem rmc = Sentence(1000);
  rmc.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t utcMs, uint32_t) {
    // The position follows the gateway clock and the time fields follow UTC, so with a frozen
    // clock the time runs on while the vessel stands still.
    const Vessel v = Vessel::At(clockMs);
    const UtcTime u = ToUtc(utcMs);
    char text[160];
    std::snprintf(text, sizeof text, "$GPRMC,%s,A,%s,%.1f,%.1f,%02d%02d%02d,,,A",
                  TimeField(u).c_str(), PositionFields(v).c_str(), v.sogKnots, v.courseDeg, u.day,
                  u.month, u.year % 100);
    item.sentence = text;
  };
  s.items.push_back(std::move(rmc));

  TrafficItem gga = Sentence(1000);
  gga.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t utcMs, uint32_t) {
    const Vessel v = Vessel::At(clockMs);
    item.sentence =
        "$GPGGA," + TimeField(ToUtc(utcMs)) + "," + PositionFields(v) + ",1,09,0.9,3.2,M,47.0,M,,";
  };
  s.items.push_back(std::move(gga));

  TrafficItem mwv = Sentence(500);
  mwv.refresh = [](TrafficItem& item, uint32_t clockMs, uint64_t, uint32_t) {
    const Vessel v = Vessel::At(clockMs);
    char text[64];
    std::snprintf(text, sizeof text, "$IIMWV,%.1f,R,%.1f,N,A", v.windAngleDeg, v.windKnots);
    item.sentence = text;
  };
  s.items.push_back(std::move(mwv));

  TrafficItem status;
  status.kind = TrafficKind::kSystemStatus;
  status.intervalMs = 1000;
  s.items.push_back(std::move(status));
  return s;
}

bool ParseScenario(const std::string& text, Scenario& out, std::string* error) {
  // Items collect in a local scenario, so a malformed line leaves out unchanged however many good
  // lines came before it.
  Scenario result;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    TrafficItem item;
    uint64_t v = 0;
    std::string token;
    if (kind == "n2k") {
      uint64_t values[5];
      // These limits make the narrowing casts below lossless: a priority of 8 or a source of 256
      // is refused before it could be cut to a byte.
      static constexpr uint64_t kLimits[5] = {0x3FFFF, 7, 255, 255, 0xFFFFFFFF};
      static constexpr const char* kNames[5] = {"PGN", "priority", "source", "destination",
                                                "interval"};
      for (int i = 0; i < 5; ++i) {
        if (!(fields >> token) || !ParseNumber(token, kLimits[i], values[i]))
          return fail(std::string("bad or missing ") + kNames[i]);
      }
      item.kind = TrafficKind::kN2k;
      item.pgn = static_cast<uint32_t>(values[0]);
      item.priority = static_cast<uint8_t>(values[1]);
      item.source = static_cast<uint8_t>(values[2]);
      item.destination = static_cast<uint8_t>(values[3]);
      item.intervalMs = static_cast<uint32_t>(values[4]);
      std::string rest;
      std::getline(fields, rest);
      if (!ParseHexBytes(Trim(rest), item.data)) return fail("data is not hexadecimal bytes");
      // 0x93 carries at most 223 data bytes within the 237-byte frame limit.
      if (item.data.size() > 223) return fail("more than 223 data bytes");
    } else if (kind == "nmea") {
      if (!(fields >> token) || !ParseNumber(token, 0xFFFFFFFF, v))
        return fail("bad or missing interval");
      item.kind = TrafficKind::kSentence;
      item.intervalMs = static_cast<uint32_t>(v);
      std::string rest;
      std::getline(fields, rest);
      item.sentence = Trim(rest);
      const size_t n = item.sentence.size();
      // Drops a checksum field, since sending adds one: $GPGLL*1D is cut to $GPGLL. A bare *1D is
      // cut to nothing and refused by the next test.
      if (n >= 3 && item.sentence[n - 3] == '*' && HexValue(item.sentence[n - 2]) >= 0 &&
          HexValue(item.sentence[n - 1]) >= 0)
        item.sentence.resize(n - 3);
      if (item.sentence.empty() || (item.sentence[0] != '$' && item.sentence[0] != '!'))
        return fail("a sentence starts with '$' or '!'");
      // The checksum field takes 3 of the 300 characters a receiver holds.
      if (item.sentence.size() > 297) return fail("sentence longer than 300 characters");
    } else if (kind == "status") {
      if (!(fields >> token) || !ParseNumber(token, 0xFFFFFFFF, v))
        return fail("bad or missing interval");
      item.kind = TrafficKind::kSystemStatus;
      item.intervalMs = static_cast<uint32_t>(v);
    } else {
      return fail("unknown item '" + kind + "' (n2k, nmea or status)");
    }
    // A sentence has already taken the rest of its line, so in effect this catches extra words
    // after a status interval.
    if (item.kind != TrafficKind::kN2k && (fields >> token))
      return fail("unexpected '" + token + "'");
    if (item.intervalMs == 0) return fail("the interval must be at least 1 ms");
    result.items.push_back(std::move(item));
  }
  out = std::move(result);
  return true;
}

bool BuiltInScenario(const std::string& name, Scenario& out) {
  if (name == "default")
    out = DefaultScenario();
  else if (name == "voyage")
    out = VoyageScenario();
  else
    return false;
  return true;
}

void ReceiveScenarioPgns(DeviceState& state, const Scenario& scenario) {
  for (const TrafficItem& item : scenario.items) {
    if (item.kind != TrafficKind::kN2k) continue;
    for (std::vector<PgnEnable>* list : {&state.rxList, &state.rxDefault}) {
      // Checked for each list by itself: a PGN sent by several items joins once, calling again
      // adds no second row, and a full list stays as it is.
      const bool listed = std::any_of(list->begin(), list->end(),
                                      [&](const PgnEnable& row) { return row.pgn == item.pgn; });
      if (!listed && list->size() < state.listCapacity) list->push_back(PgnEnable{item.pgn});
    }
  }
}

bool LoadScenarioFile(const std::string& path, Scenario& out, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!ParseScenario(text.str(), out, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace corvane::sim
