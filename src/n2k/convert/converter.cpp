// The converter from NMEA 2000 messages to NMEA 0183 sentences. Each
// message updates the quantities it carries (with the time it came) and
// makes the sentences it triggers; a sentence that combines several
// quantities takes the latest fresh value of each and leaves the rest
// empty.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include "corvane/n2k.h"
#include "n2k/convert/sentence.h"

namespace corvane::n2k::convert {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
// A nautical mile is 1852 m and an hour 3600 s, so 1 m/s is about 1.944 knots.
constexpr double kKnotsPerMps = 3600.0 / 1852.0;
constexpr double kKmhPerMps = 3.6;
constexpr double kKelvin = 273.15;
constexpr double kMetresPerNauticalMile = 1852.0;

// Quantities kept from the messages, each with the time it came.
enum Quantity : int {
  kLatitude,
  kLongitude,
  kCogTrue,
  kSog,
  kTimeOfDay,
  // In days since 1970-01-01, as CivilFromDays takes them.
  kDate,
  // In seconds; Zda turns it into hours and minutes.
  kLocalOffset,
  // In degrees, positive to the east: true is magnetic plus variation.
  kVariation,
  kHeadingTrue,
  kHeadingMagnetic,
  kDeviation,
  kMethod,  // the GNSS method of 129029
  kHdop,
  kPdop,
  kVdop,
  kXte,
  kXteMode,
  kXteTerminated,
  // Temperatures are kept in kelvin and converted when a sentence is made.
  kWaterTemperature,
  kAirTemperature,
  kPressure,
  kHumidity,
  // Rudder instance 0, reported as starboard; instance 1 is reported as port. Both are in degrees.
  kRudder0,
  kRudder1,
  kQuantityCount
};

// Validity rests on the time alone: a cleared quantity keeps its old number but has a NaN time,
// which Fresh refuses.
struct Value {
  double value;
  double time;  // when it came; NaN when never
};

// Which source address is followed for one PGN. The address is either configured by the caller or
// picked from the traffic; `last` is NaN until a message of it has been taken.
struct SourceChoice {
  uint32_t pgn;
  double last;  // when the source last sent it
  uint8_t source;
  uint8_t configured;
  uint8_t in_use;
};

// More than the 22 PGNs in kUsedPgns, but cvn2k_converter_set_source also makes slots for PGNs
// outside that list.
constexpr std::size_t kSourceSlots = 40;
constexpr int kMwvTrueSlot = CVN2K_SENTENCE_COUNT;  // MWV's true form has its own rate
constexpr int kRateSlots = CVN2K_SENTENCE_COUNT + 1;
constexpr std::size_t kMaxUsed = 12;

// What the converter remembers between messages. It lives in the opaque bytes of the caller's
// cvn2k_converter, so it owns no memory and needs no clean-up; the assertions below hold it to
// that.
struct State {
  cvn2k_convert_options options;
  Value values[kQuantityCount];
  uint8_t used_prns[kMaxUsed];
  uint8_t used_count;
  uint8_t gsa_fix;  // 0: not known
  uint8_t gsa_auto;
  double used_time;
  double last_written[kRateSlots];
  SourceChoice sources[kSourceSlots];
};

static_assert(sizeof(State) <= sizeof(cvn2k_converter), "the converter's state outgrew its record");
static_assert(alignof(State) <= alignof(cvn2k_converter));
static_assert(std::is_trivially_copyable_v<State>);

// Valid only after cvn2k_converter_init has constructed a State in these bytes.
State* StateOf(cvn2k_converter* c) { return std::launder(reinterpret_cast<State*>(c->opaque_)); }
const State* StateOf(const cvn2k_converter* c) {
  return std::launder(reinterpret_cast<const State*>(c->opaque_));
}

// Indexed by sentence number, so the order must follow the CVN2K_SENTENCE constants.
constexpr const char* kNames[CVN2K_SENTENCE_COUNT] = {
    "RMC", "GGA", "GLL", "VTG", "ZDA", "GSA", "GSV", "HDG", "HDT", "HDM", "ROT",
    "RSA", "DPT", "DBT", "VHW", "VLW", "MTW", "MWV", "MWD", "XDR", "XTE", "RMB"};

// Must list the same PGNs as the cases of Converter::Take: cvn2k_convert drops a message whose PGN
// is missing here before it is decoded.
constexpr uint32_t kUsedPgns[] = {127245, 127250, 127251, 127258, 128259, 128267, 128275, 129025,
                                  129026, 129029, 129033, 129283, 129284, 129539, 129540, 130306,
                                  130310, 130311, 130312, 130313, 130314, 130316};

bool Uses(uint32_t pgn) {
  return std::find(std::begin(kUsedPgns), std::end(kUsedPgns), pgn) != std::end(kUsedPgns);
}

// The decoded fields of one message, looked up by id.
class Fields {
 public:
  Fields(uint32_t pgn, const uint8_t* data, std::size_t length) {
    const int n = cvn2k_decode(pgn, data, length, fields_, kCapacity);
    // A decoding error leaves no fields, so lookups find nothing. A count above the capacity is
    // cut down to what the array holds.
    count_ = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), kCapacity);
  }
  // The valid value of a field outside a repeating group (or of its
  // `repetition`), or nothing.
  std::optional<double> Get(std::string_view id, uint16_t repetition = 0) const {
    const cvn2k_field* f = Find(id, repetition);
    if (f == nullptr || f->state != CVN2K_STATE_VALID) return std::nullopt;
    return f->value;
  }
  // A lookup's code, or nothing when not valid.
  std::optional<unsigned> Code(std::string_view id, uint16_t repetition = 0) const {
    const cvn2k_field* f = Find(id, repetition);
    if (f == nullptr || f->state != CVN2K_STATE_VALID) return std::nullopt;
    // Takes the raw number, where Get takes the converted value.
    return static_cast<unsigned>(f->raw);
  }
  // Repetitions count from 1 and 0 marks a field outside a group, so the highest number is also
  // the number of repetitions.
  uint16_t Repetitions() const {
    uint16_t most = 0;
    for (std::size_t i = 0; i < count_; ++i) most = std::max(most, fields_[i].repetition);
    return most;
  }

 private:
  const cvn2k_field* Find(std::string_view id, uint16_t repetition) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (fields_[i].repetition == repetition && id == fields_[i].info->id) return &fields_[i];
    }
    return nullptr;
  }
  static constexpr std::size_t kCapacity = 256;
  cvn2k_field fields_[kCapacity];
  std::size_t count_ = 0;
};

// This and the three helpers below pass a missing operand on as a missing result, so a sentence
// field that cannot be computed comes out empty without a test at the call.
std::optional<double> Degrees(std::optional<double> radians) {
  if (!radians) return std::nullopt;
  return *radians * kDegreesPerRadian;
}
std::optional<double> Scale(std::optional<double> v, double factor) {
  if (!v) return std::nullopt;
  return *v * factor;
}
std::optional<double> Plus(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return std::nullopt;
  return *a + *b;
}
std::optional<double> Minus(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return std::nullopt;
  return *a - *b;
}

// The day, month and year of a count of days since 1970-01-01.
struct Civil {
  int year;
  unsigned month, day;
};
// Counts in years that begin on 1 March, which puts the leap day last, and in eras of 400 years or
// 146097 days. Example: day 0 becomes 719468, era 4, day 135080 of the era, year 369 and day 306
// of that year; the month index 10 is January, so the result is 1970-01-01.
Civil CivilFromDays(long long z) {
  z += 719468;
  // Division truncates toward zero; the adjustment makes it round down for days before the first
  // era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that division by 365 gives the year of the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, month lengths repeat in groups of five with 153 days; index 0 is March.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one.
  return {static_cast<int>(y + (m <= 2)), m, d};
}

// Handles one message: Take updates the lasting State and then appends the sentences to the
// caller's buffer. An object serves a single call, with one `now` for both the ages and the rate.
class Converter {
 public:
  Converter(State& s, double now, char* out, std::size_t size)
      : s_(s), now_(now), out_(out), size_(size) {}

  void Take(uint32_t pgn, const Fields& f);
  std::size_t Used() const { return used_; }
  bool Overflow() const { return overflow_; }

 private:
  // The latest value of a quantity, when it is fresh.
  std::optional<double> Fresh(Quantity q) const {
    const Value& v = s_.values[q];
    // A value aged exactly max_age still counts, and so does one with a time later than `now`.
    if (std::isnan(v.time) || now_ - v.time > s_.options.max_age) return std::nullopt;
    return v.value;
  }
  // Keeps a value of the message; a value not available clears the quantity.
  void Set(Quantity q, std::optional<double> v) {
    if (v) {
      s_.values[q] = {*v, now_};
    } else {
      s_.values[q].time = std::nan("");
    }
  }
  // Leaves the stored value alone when the message has none. Used where another message may supply
  // the same quantity: a 129029 without a date must not wipe the date from 129033.
  void SetIf(Quantity q, std::optional<double> v) {
    if (v) s_.values[q] = {*v, now_};
  }

  // Whether a sentence is wanted now, by the options and its rate.
  bool Wanted(int sentence, int slot = -1) {
    if ((s_.options.sentences & CVN2K_SENTENCE_BIT(sentence)) == 0) return false;
    if (slot < 0) slot = sentence;
    if (s_.options.rate > 0) {
      const double last = s_.last_written[slot];
      // At a rate of 2 a sentence waits until 0.5 s after the last one. When the clock has gone
      // back, the last condition lets the sentence through instead of holding it until the old
      // time is reached again.
      if (!std::isnan(last) && now_ - last < 1.0 / s_.options.rate && now_ >= last) return false;
    }
    return true;
  }
  void Written(int slot) { s_.last_written[slot] = now_; }
  Sentence Start(int sentence) const {
    // Relies on the numbering: RMC to GSV come first and take the GNSS talker, the rest the other
    // one.
    const bool gnss = sentence <= CVN2K_SENTENCE_GSV;
    return Sentence(gnss ? s_.options.talker_gnss : s_.options.talker_other, kNames[sentence]);
  }
  void Emit(Sentence& sentence, int slot) {
    // Overflow stays set for the rest of the message, whatever later sentences do.
    if (!sentence.Finish(out_, size_, &used_)) overflow_ = true;
    Written(slot);
  }

  // A measured heading wins; otherwise it is derived from the magnetic one, which needs a fresh
  // variation. MagneticHeading does the reverse.
  std::optional<double> TrueHeading() const {
    if (auto t = Fresh(kHeadingTrue)) return t;
    return Plus(Fresh(kHeadingMagnetic), Fresh(kVariation));
  }
  std::optional<double> MagneticHeading() const {
    if (auto m = Fresh(kHeadingMagnetic)) return m;
    return Minus(Fresh(kHeadingTrue), Fresh(kVariation));
  }
  // The FAA mode letter of the latest GNSS method (A when none is known).
  char Mode() const {
    const auto method = Fresh(kMethod);
    if (!method) return 'A';
    static constexpr char kModes[] = "NADDRFEMS";
    const auto m = static_cast<unsigned>(*method);
    // The method is the index: 0 gives N, 1 A, 4 R and 5 F. The size less one leaves out the
    // closing NUL, and a method past the last letter gives N.
    return m < sizeof kModes - 1 ? kModes[m] : 'N';
  }
  bool FixValid() const {
    const auto method = Fresh(kMethod);
    // An unknown method counts as valid, so a position from a source that sends no method is not
    // marked void. Methods 6 and above count as not valid.
    return !method || (*method >= 1 && *method <= 5);
  }

  void Rmc();
  void Gll();
  void Gga(const Fields& f);
  void Vtg();
  void Zda();
  void Gsa();
  void Gsv(const Fields& f);
  void Headings(const Fields& f);
  void Rot(const Fields& f);
  void Rsa();
  void Depth(const Fields& f);
  void Vhw(const Fields& f);
  void Vlw(const Fields& f);
  void Mtw();
  void Xdr();
  void Wind(const Fields& f);
  void Xte();
  void Rmb(const Fields& f);

  State& s_;
  double now_;
  char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
  bool overflow_ = false;
};

// Within a case the quantities are stored before the sentences are made, because the makers read
// them back through Fresh.
void Converter::Take(uint32_t pgn, const Fields& f) {
  switch (pgn) {
    case 129025:
      Set(kLatitude, f.Get("latitude"));
      Set(kLongitude, f.Get("longitude"));
      Rmc();
      Gll();
      break;
    case 129026: {
      const auto cog = f.Get("cog");
      const auto reference = f.Code("cogReference");
      if (reference == 1u) {
        // A magnetic course is stored as true. Without a fresh variation the sum is empty and the
        // stored course is cleared, so a magnetic figure does not pass for a true one.
        Set(kCogTrue, Plus(Degrees(cog), Fresh(kVariation)));
      } else {
        Set(kCogTrue, Degrees(cog));
      }
      Set(kSog, f.Get("sog"));
      Vtg();
      break;
    }
    case 129029:
      Set(kLatitude, f.Get("latitude"));
      Set(kLongitude, f.Get("longitude"));
      SetIf(kTimeOfDay, f.Get("time"));
      SetIf(kDate, f.Get("date"));
      Set(kMethod, f.Code("method"));
      Set(kHdop, f.Get("hdop"));
      Set(kPdop, f.Get("pdop"));
      Gga(f);
      Rmc();
      Gll();
      Zda();
      break;
    case 129033:
      SetIf(kTimeOfDay, f.Get("time"));
      SetIf(kDate, f.Get("date"));
      SetIf(kLocalOffset, f.Get("localOffset"));
      Zda();
      break;
    case 129539:
      // HDOP also comes with 129029, so a missing one keeps the earlier value.
      SetIf(kHdop, f.Get("hdop"));
      Set(kVdop, f.Get("vdop"));
      {
        // GSA's fix: 1 none, 2 2D, 3 3D; the message's modes are 1D, 2D, 3D, Auto.
        const auto mode = f.Code("actualMode");
        // Mode 1 gives fix 2, modes 2 and 3 give 3, mode 0 gives 1, and a missing mode gives 0,
        // which Gsa writes as an empty field.
        s_.gsa_fix = static_cast<uint8_t>(!mode ? 0 : *mode == 1 ? 2 : *mode >= 2 ? 3 : 1);
        s_.gsa_auto = f.Code("desiredMode") == 3u ? 1 : 0;
      }
      Gsa();
      break;
    case 129540:
      Gsv(f);
      break;
    case 127258:
      Set(kVariation, Degrees(f.Get("variation")));
      break;
    case 127250:
      Headings(f);
      break;
    case 127251:
      Rot(f);
      break;
    case 127245: {
      const auto instance = f.Get("instance");
      // A missing instance compares unequal to both numbers, so the dereference below is reached
      // only with a value.
      if (instance == 0.0 || instance == 1.0) {
        Set(*instance == 0.0 ? kRudder0 : kRudder1, Degrees(f.Get("position")));
        Rsa();
      }
      break;
    }
    case 128267:
      Depth(f);
      break;
    case 128259:
      Vhw(f);
      break;
    case 128275:
      Vlw(f);
      break;
    case 130306:
      Wind(f);
      break;
    case 130310:
      Set(kWaterTemperature, f.Get("waterTemperature"));
      Set(kAirTemperature, f.Get("outsideAmbientAirTemperature"));
      Set(kPressure, f.Get("atmosphericPressure"));
      Mtw();
      Xdr();
      break;
    case 130311: {
      const auto source = f.Code("temperatureSource");
      // The source says which quantity the one temperature field updates: 0 is water, 1 is outside
      // air. Other sources are ignored.
      if (source == 0u) Set(kWaterTemperature, f.Get("temperature"));
      if (source == 1u) Set(kAirTemperature, f.Get("temperature"));
      if (f.Code("humiditySource") == 1u) Set(kHumidity, f.Get("humidity"));
      Set(kPressure, f.Get("atmosphericPressure"));
      if (source == 0u) Mtw();
      Xdr();
      break;
    }
    case 130312:
    case 130316: {
      const auto source = f.Code("source");
      // The two PGNs carry the same quantity under different field names.
      const auto t = f.Get(pgn == 130312 ? "actualTemperature" : "temperature");
      if (source == 0u) {
        Set(kWaterTemperature, t);
        Mtw();
      } else if (source == 1u) {
        Set(kAirTemperature, t);
        Xdr();
      }
      break;
    }
    case 130313:
      if (f.Code("source") == 1u) {
        Set(kHumidity, f.Get("actualHumidity"));
        Xdr();
      }
      break;
    case 130314:
      if (f.Code("source") == 0u) {
        Set(kPressure, f.Get("pressure"));
        Xdr();
      }
      break;
    case 129283:
      // Kept as quantities because Rmb, triggered by 129284, needs them too.
      Set(kXte, f.Get("xte"));
      Set(kXteMode, f.Code("xteMode"));
      Set(kXteTerminated, f.Code("navigationTerminated"));
      Xte();
      break;
    case 129284:
      Rmb(f);
      break;
    default:
      break;
  }
}

void Converter::Rmc() {
  if (!Wanted(CVN2K_SENTENCE_RMC)) return;
  const auto lat = Fresh(kLatitude), lon = Fresh(kLongitude);
  // One coordinate is enough to make the sentence, but the status is then V; A needs both and a
  // valid fix.
  if (!lat && !lon) return;
  Sentence s = Start(CVN2K_SENTENCE_RMC);
  s.TimeOfDay(Fresh(kTimeOfDay)).Char(FixValid() && lat && lon ? 'A' : 'V');
  s.Latitude(lat).Longitude(lon);
  s.Number(Scale(Fresh(kSog), kKnotsPerMps), 2).Angle(Fresh(kCogTrue));
  if (const auto date = Fresh(kDate)) {
    const Civil c = CivilFromDays(static_cast<long long>(*date));
    char text[8];
    // Day, month and two-digit year: 5 March 2024 gives 050324.
    std::snprintf(text, sizeof text, "%02u%02u%02d", c.day, c.month, c.year % 100);
    s.Text(text);
  } else {
    s.Empty();
  }
  s.Signed(Fresh(kVariation), 1, 'E', 'W').Char(Mode());
  Emit(s, CVN2K_SENTENCE_RMC);
}

void Converter::Gll() {
  if (!Wanted(CVN2K_SENTENCE_GLL)) return;
  const auto lat = Fresh(kLatitude), lon = Fresh(kLongitude);
  if (!lat && !lon) return;
  Sentence s = Start(CVN2K_SENTENCE_GLL);
  s.Latitude(lat).Longitude(lon).TimeOfDay(Fresh(kTimeOfDay));
  s.Char(FixValid() && lat && lon ? 'A' : 'V').Char(Mode());
  Emit(s, CVN2K_SENTENCE_GLL);
}

// Takes its figures from this message, not from the stored quantities, so it does not mix in a
// position or time from another PGN.
void Converter::Gga(const Fields& f) {
  if (!Wanted(CVN2K_SENTENCE_GGA)) return;
  Sentence s = Start(CVN2K_SENTENCE_GGA);
  s.TimeOfDay(f.Get("time")).Latitude(f.Get("latitude")).Longitude(f.Get("longitude"));
  const auto method = f.Code("method");
  // A missing method, or one above 8, is reported as quality 0.
  s.Integer(method && *method <= 8 ? *method : 0);
  const auto svs = f.Get("numberOfSvs");
  if (svs) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(*svs));
    s.Text(text);
  } else {
    s.Empty();
  }
  s.Number(f.Get("hdop"), 2);
  // GGA's altitude is above the geoid; the message's is above the ellipsoid.
  const auto separation = f.Get("geoidalSeparation");
  const auto altitude = f.Get("altitude");
  // Example: 50 m above the ellipsoid with a separation of 45 m gives 5 m. Without a separation
  // the altitude goes out unconverted.
  s.Number(separation ? Minus(altitude, separation) : altitude, 2).Char('M');
  s.Number(separation, 2).Char('M');
  // Repetition 1 is the first reference station. Its age and number are written only for method 2;
  // otherwise the fields are empty.
  const auto age = f.Get("ageOfDgnssCorrections", 1);
  s.Number(method == 2u ? age : std::nullopt, 1);
  const auto station = f.Get("referenceStationId", 1);
  if (method == 2u && station) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(*station));
    s.Text(text);
  } else {
    s.Empty();
  }
  Emit(s, CVN2K_SENTENCE_GGA);
}

void Converter::Vtg() {
  if (!Wanted(CVN2K_SENTENCE_VTG)) return;
  const auto cog = Fresh(kCogTrue), sog = Fresh(kSog);
  if (!cog && !sog) return;
  Sentence s = Start(CVN2K_SENTENCE_VTG);
  // The stored course is true, so the magnetic one is derived and stays empty without a fresh
  // variation.
  s.Angle(cog).Char('T').Angle(Minus(cog, Fresh(kVariation))).Char('M');
  s.Number(Scale(sog, kKnotsPerMps), 2).Char('N').Number(Scale(sog, kKmhPerMps), 2).Char('K');
  s.Char(Mode());
  Emit(s, CVN2K_SENTENCE_VTG);
}

void Converter::Zda() {
  if (!Wanted(CVN2K_SENTENCE_ZDA)) return;
  const auto time = Fresh(kTimeOfDay), date = Fresh(kDate);
  // Needs both, though they may have come from different messages.
  if (!time || !date) return;
  Sentence s = Start(CVN2K_SENTENCE_ZDA);
  const Civil c = CivilFromDays(static_cast<long long>(*date));
  char day[4], month[4];
  std::snprintf(day, sizeof day, "%02u", c.day);
  std::snprintf(month, sizeof month, "%02u", c.month);
  s.TimeOfDay(time).Text(day).Text(month).Integer(c.year);
  if (const auto offset = Fresh(kLocalOffset)) {
    const long long minutes = std::llround(*offset / 60);
    // The hours carry the sign and the minutes do not: -12600 s is -210 minutes, written as -3 and
    // 30.
    s.Integer(minutes / 60).Integer(std::llabs(minutes % 60));
  } else {
    s.Empty().Empty();
  }
  Emit(s, CVN2K_SENTENCE_ZDA);
}

// Combines three messages: mode and VDOP from 129539, the satellites used from 129540 and PDOP
// from 129029.
void Converter::Gsa() {
  if (!Wanted(CVN2K_SENTENCE_GSA)) return;
  Sentence s = Start(CVN2K_SENTENCE_GSA);
  s.Char(s_.gsa_auto ? 'A' : 'M');
  if (s_.gsa_fix != 0) {
    s.Integer(s_.gsa_fix);
  } else {
    s.Empty();
  }
  // The satellite list is not a Quantity, so it needs the same age test as Fresh written out here.
  const bool used_fresh = !std::isnan(s_.used_time) && now_ - s_.used_time <= s_.options.max_age;
  // The sentence has twelve satellite fields whatever the number used; the spare ones are empty.
  for (std::size_t i = 0; i < kMaxUsed; ++i) {
    if (used_fresh && i < s_.used_count) {
      s.Integer(s_.used_prns[i]);
    } else {
      s.Empty();
    }
  }
  s.Number(Fresh(kPdop), 2).Number(Fresh(kHdop), 2).Number(Fresh(kVdop), 2);
  Emit(s, CVN2K_SENTENCE_GSA);
}

void Converter::Gsv(const Fields& f) {
  // The satellites used, for GSA.
  const uint16_t count = f.Repetitions();
  // The list is rebuilt before the Wanted test, because GSA needs it even when GSV is switched off
  // or held back by the rate.
  s_.used_count = 0;
  for (uint16_t r = 1; r <= count; ++r) {
    const auto status = f.Code("status", r);
    const auto prn = f.Get("prn", r);
    // Status codes 2 and 5 count as used. Satellites beyond the twelfth are left out of the list.
    if ((status == 2u || status == 5u) && prn && s_.used_count < kMaxUsed) {
      s_.used_prns[s_.used_count++] = static_cast<uint8_t>(*prn);
    }
  }
  s_.used_time = now_;
  // Asked once for the whole group: Emit stamps the slot after the first part, so asking again
  // inside the loop would suppress the others under a rate limit.
  if (!Wanted(CVN2K_SENTENCE_GSV)) return;
  // Four satellites go in a sentence: 9 give (9 + 3) / 4 = 3 sentences, the last with one. With
  // none in view a single sentence still reports 00.
  const int total = count == 0 ? 1 : (count + 3) / 4;
  for (int part = 0; part < total; ++part) {
    Sentence s = Start(CVN2K_SENTENCE_GSV);
    s.Integer(total).Integer(part + 1);
    char text[8];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(count));
    s.Text(text);
    for (int i = part * 4; i < std::min<int>(count, part * 4 + 4); ++i) {
      const auto r = static_cast<uint16_t>(i + 1);
      s.Number(f.Get("prn", r), 0);
      const auto elevation = Degrees(f.Get("elevation", r));
      s.Number(elevation ? std::optional<double>(std::round(*elevation)) : std::nullopt, 0);
      const auto azimuth = Degrees(f.Get("azimuth", r));
      s.Angle(azimuth ? std::optional<double>(std::round(*azimuth)) : std::nullopt, 0);
      const auto snr = f.Get("snr", r);
      s.Number(snr ? std::optional<double>(std::round(*snr)) : std::nullopt, 0);
    }
    Emit(s, CVN2K_SENTENCE_GSV);
  }
}

void Converter::Headings(const Fields& f) {
  const auto heading = Degrees(f.Get("heading"));
  const auto deviation = Degrees(f.Get("deviation"));
  // Stored only when the message has one, so a variation from 127258 survives a heading without
  // it.
  if (const auto variation = Degrees(f.Get("variation"))) Set(kVariation, variation);
  const auto reference = f.Code("reference");
  if (reference == 1u) {
    Set(kHeadingMagnetic, heading);
    // The other heading is dropped so that it is derived from the new one and not taken from an
    // older message. Example: magnetic 90 with variation 5 gives true 95.
    s_.values[kHeadingTrue].time = std::nan("");
  } else if (reference == 0u) {
    Set(kHeadingTrue, heading);
    s_.values[kHeadingMagnetic].time = std::nan("");
  } else {
    // With an unknown reference no heading is stored or sent; a variation in the message has been
    // kept already.
    return;
  }
  Set(kDeviation, deviation);
  const auto magnetic = MagneticHeading();
  const auto true_heading = TrueHeading();
  if (magnetic && Wanted(CVN2K_SENTENCE_HDG)) {
    Sentence s = Start(CVN2K_SENTENCE_HDG);
    s.Angle(magnetic).Signed(deviation, 1, 'E', 'W').Signed(Fresh(kVariation), 1, 'E', 'W');
    Emit(s, CVN2K_SENTENCE_HDG);
  }
  if (true_heading && Wanted(CVN2K_SENTENCE_HDT)) {
    Sentence s = Start(CVN2K_SENTENCE_HDT);
    s.Angle(true_heading).Char('T');
    Emit(s, CVN2K_SENTENCE_HDT);
  }
  if (magnetic && Wanted(CVN2K_SENTENCE_HDM)) {
    Sentence s = Start(CVN2K_SENTENCE_HDM);
    s.Angle(magnetic).Char('M');
    Emit(s, CVN2K_SENTENCE_HDM);
  }
}

void Converter::Rot(const Fields& f) {
  const auto rate = f.Get("rate");
  if (!rate || !Wanted(CVN2K_SENTENCE_ROT)) return;
  Sentence s = Start(CVN2K_SENTENCE_ROT);
  // From radians per second to degrees per minute: 0.01 becomes 34.4.
  s.Number(*rate * kDegreesPerRadian * 60, 1).Char('A');
  Emit(s, CVN2K_SENTENCE_ROT);
}

// Each rudder has its own status, so one that is missing or stale is an empty value marked V
// beside a valid other.
void Converter::Rsa() {
  if (!Wanted(CVN2K_SENTENCE_RSA)) return;
  const auto starboard = Fresh(kRudder0), port = Fresh(kRudder1);
  if (!starboard && !port) return;
  Sentence s = Start(CVN2K_SENTENCE_RSA);
  s.Number(starboard, 1).Char(starboard ? 'A' : 'V').Number(port, 1).Char(port ? 'A' : 'V');
  Emit(s, CVN2K_SENTENCE_RSA);
}

void Converter::Depth(const Fields& f) {
  const auto depth = f.Get("depth");
  if (!depth) return;
  if (Wanted(CVN2K_SENTENCE_DPT)) {
    Sentence s = Start(CVN2K_SENTENCE_DPT);
    s.Number(depth, 2).Number(f.Get("offset"), 3).Number(f.Get("range"), 0);
    Emit(s, CVN2K_SENTENCE_DPT);
  }
  if (Wanted(CVN2K_SENTENCE_DBT)) {
    Sentence s = Start(CVN2K_SENTENCE_DBT);
    // The same depth in feet, metres and fathoms: 10 m gives 32.8, 10.00 and 5.5.
    s.Number(*depth / 0.3048, 1).Char('f').Number(depth, 2).Char('M');
    s.Number(*depth / 1.8288, 1).Char('F');
    Emit(s, CVN2K_SENTENCE_DBT);
  }
}

void Converter::Vhw(const Fields& f) {
  const auto speed = f.Get("speedWaterReferenced");
  // The speed must be in this message; the headings are the latest fresh ones and may be empty.
  if (!speed || !Wanted(CVN2K_SENTENCE_VHW)) return;
  Sentence s = Start(CVN2K_SENTENCE_VHW);
  s.Angle(TrueHeading()).Char('T').Angle(MagneticHeading()).Char('M');
  s.Number(*speed * kKnotsPerMps, 2).Char('N').Number(*speed * kKmhPerMps, 2).Char('K');
  Emit(s, CVN2K_SENTENCE_VHW);
}

void Converter::Vlw(const Fields& f) {
  const auto log = f.Get("log"), trip = f.Get("tripLog");
  // One of the two distances is enough. Both are turned from metres into nautical miles: 18520
  // gives 10.000.
  if ((!log && !trip) || !Wanted(CVN2K_SENTENCE_VLW)) return;
  Sentence s = Start(CVN2K_SENTENCE_VLW);
  s.Number(Scale(log, 1 / kMetresPerNauticalMile), 3).Char('N');
  s.Number(Scale(trip, 1 / kMetresPerNauticalMile), 3).Char('N');
  Emit(s, CVN2K_SENTENCE_VLW);
}

void Converter::Mtw() {
  const auto t = Fresh(kWaterTemperature);
  if (!t || !Wanted(CVN2K_SENTENCE_MTW)) return;
  Sentence s = Start(CVN2K_SENTENCE_MTW);
  s.Number(*t - kKelvin, 1).Char('C');
  Emit(s, CVN2K_SENTENCE_MTW);
}

// Puts up to three measurements in one sentence, four fields each: type, value, unit and name. One
// that is not fresh is left out whole instead of being written as empty fields.
void Converter::Xdr() {
  const auto air = Fresh(kAirTemperature), pressure = Fresh(kPressure), humidity = Fresh(kHumidity);
  if ((!air && !pressure && !humidity) || !Wanted(CVN2K_SENTENCE_XDR)) return;
  Sentence s = Start(CVN2K_SENTENCE_XDR);
  if (air) s.Char('C').Number(*air - kKelvin, 1).Char('C').Text("AIRTEMP");
  // Pascals to bar: 101325 gives 1.01325.
  if (pressure) s.Char('P').Number(*pressure / 1e5, 5).Char('B').Text("BARO");
  if (humidity) s.Char('H').Number(humidity, 1).Char('P').Text("HUMIDITY");
  Emit(s, CVN2K_SENTENCE_XDR);
}

// Works out the angle to the bow for MWV and the direction from north for MWD, whichever way the
// message states the angle. What needs a heading or variation that is not fresh stays empty.
void Converter::Wind(const Fields& f) {
  const auto speed = f.Get("windSpeed");
  const auto angle = Degrees(f.Get("windAngle"));
  const auto reference = f.Code("reference");
  if (!reference || (!speed && !angle)) return;
  std::optional<double> relative;   // to the bow
  std::optional<double> direction;  // true, from north
  char kind = 'T';
  switch (*reference) {
    case 0:  // true, from north
      direction = angle;
      // Example: wind from 100 with a true heading of 30 is 70 from the bow.
      relative = Minus(angle, TrueHeading());
      break;
    case 1:  // magnetic, from magnetic north
      direction = Plus(angle, Fresh(kVariation));
      // Both angles are from magnetic north, so the variation cancels out; it is needed only for
      // the direction above.
      relative = Minus(angle, MagneticHeading());
      break;
    case 2:
      relative = angle;
      // The one reference reported as relative. Its direction stays empty, so no MWD is made from
      // it.
      kind = 'R';
      break;
    case 3:
    case 4:
      relative = angle;
      direction = Plus(angle, TrueHeading());
      break;
    default:
      return;
  }
  // Separate slots keep the relative and the true form from using up each other's rate when both
  // kinds of wind arrive.
  const int slot = kind == 'R' ? CVN2K_SENTENCE_MWV : kMwvTrueSlot;
  if (Wanted(CVN2K_SENTENCE_MWV, slot)) {
    Sentence s = Start(CVN2K_SENTENCE_MWV);
    s.Angle(relative).Char(kind).Number(Scale(speed, kKnotsPerMps), 2).Char('N');
    s.Char(relative && speed ? 'A' : 'V');
    Emit(s, slot);
  }
  if (kind == 'T' && direction && Wanted(CVN2K_SENTENCE_MWD)) {
    Sentence s = Start(CVN2K_SENTENCE_MWD);
    s.Angle(direction).Char('T').Angle(Minus(direction, Fresh(kVariation))).Char('M');
    s.Number(Scale(speed, kKnotsPerMps), 2).Char('N').Number(speed, 2).Char('M');
    Emit(s, CVN2K_SENTENCE_MWD);
  }
}

char XteMode(std::optional<double> mode) {
  static constexpr char kModes[] = "ADESM";
  // The range check guards the index; a missing or unknown mode is reported as A.
  if (!mode || *mode < 0 || *mode > 4) return 'A';
  return kModes[static_cast<int>(*mode)];
}

void Converter::Xte() {
  const auto xte = Fresh(kXte);
  if (!xte || !Wanted(CVN2K_SENTENCE_XTE)) return;
  // An unknown termination flag compares unequal to 1, so the status is A.
  const char status = Fresh(kXteTerminated) == 1.0 ? 'V' : 'A';
  Sentence s = Start(CVN2K_SENTENCE_XTE);
  // A positive cross-track error is steered to starboard (R).
  s.Char(status).Char(status).Signed(*xte / kMetresPerNauticalMile, 3, 'R', 'L').Char('N');
  s.Char(XteMode(Fresh(kXteMode)));
  Emit(s, CVN2K_SENTENCE_XTE);
}

// Waypoints, distance and bearing come from this message; the cross-track error, its mode and the
// termination flag are those last kept from 129283, while fresh.
void Converter::Rmb(const Fields& f) {
  if (!Wanted(CVN2K_SENTENCE_RMB)) return;
  const auto lat = f.Get("destinationLatitude"), lon = f.Get("destinationLongitude");
  const auto xte = Fresh(kXte);
  Sentence s = Start(CVN2K_SENTENCE_RMB);
  s.Char(Fresh(kXteTerminated) == 1.0 ? 'V' : 'A');
  // The size goes here without a sign and the side in the next field: -926 m gives 0.500 and L.
  s.Number(Scale(xte ? std::optional<double>(std::fabs(*xte)) : std::nullopt,
                 1 / kMetresPerNauticalMile),
           3);
  if (xte) {
    s.Char(*xte < 0 ? 'L' : 'R');
  } else {
    s.Empty();
  }
  s.Number(f.Get("originWaypointNumber"), 0).Number(f.Get("destinationWaypointNumber"), 0);
  s.Latitude(lat).Longitude(lon);
  s.Number(Scale(f.Get("distanceToWaypoint"), 1 / kMetresPerNauticalMile), 3);
  auto bearing = Degrees(f.Get("bearingPositionToDestination"));
  // A magnetic bearing is made true, and is left empty when there is no fresh variation.
  if (f.Code("courseBearingReference") == 1u) bearing = Plus(bearing, Fresh(kVariation));
  s.Angle(bearing).Number(Scale(f.Get("waypointClosingVelocity"), kKnotsPerMps), 2);
  // Either sign of arrival is enough; missing flags count as not arrived.
  const bool arrived = f.Code("arrivalCircleEntered") == 1u || f.Code("perpendicularCrossed") == 1u;
  s.Char(arrived ? 'A' : 'V').Char(XteMode(Fresh(kXteMode)));
  Emit(s, CVN2K_SENTENCE_RMB);
}

// The source slot of a PGN, made when missing; null when the table is full.
SourceChoice* SlotOf(State& s, uint32_t pgn, bool make) {
  // The first free slot is remembered while the scan goes on, so a new slot is made only once the
  // PGN is known to have none. Slots are not given back until the converter is initialised again.
  SourceChoice* free_slot = nullptr;
  for (auto& slot : s.sources) {
    if (slot.in_use && slot.pgn == pgn) return &slot;
    if (!slot.in_use && free_slot == nullptr) free_slot = &slot;
  }
  if (!make || free_slot == nullptr) return nullptr;
  *free_slot = {pgn, std::nan(""), 0, 0, 1};
  return free_slot;
}

// Whether a message of `source` is the one to take for its PGN.
bool Chosen(State& s, uint32_t pgn, uint8_t source, double now) {
  // Follows one source per PGN so that two devices sending the same quantity do not alternate in
  // the output. Unless one is configured, the first heard is kept until it has been silent longer
  // than max_age. With 3 s and a last message at 10.0, another source is refused at 13.0 and taken
  // over at 13.1.
  SourceChoice* slot = SlotOf(s, pgn, true);
  if (slot == nullptr) return true;  // no room to choose: take every source
  if (std::isnan(slot->last) && !slot->configured) {
    slot->source = source;
  } else if (slot->source != source) {
    const bool silent = std::isnan(slot->last) || now - slot->last > s.options.max_age;
    // A configured source is not replaced, however long it is silent.
    if (slot->configured || !silent) return false;
    slot->source = source;
  }
  // Reached only for the source followed, so refused messages do not make it look alive.
  slot->last = now;
  return true;
}

// Reads the second character only when the first is not NUL, and ends the copy itself, so the
// caller's text need not be terminated.
void CopyTalker(char (&to)[3], const char* from) {
  to[0] = from[0];
  to[1] = from[0] == '\0' ? '\0' : from[1];
  to[2] = '\0';
}

}  // namespace
}  // namespace corvane::n2k::convert

using namespace corvane::n2k::convert;

extern "C" {

void cvn2k_convert_options_default(cvn2k_convert_options* options) {
  if (options == nullptr) return;
  *options = {};
  options->max_age = 3.0;
  options->rate = 0;
  options->sentences = CVN2K_SENTENCES_ALL;
  std::memcpy(options->talker_gnss, "GP", 3);
  std::memcpy(options->talker_other, "II", 3);
  std::memcpy(options->talker_ais, "AI", 3);
}

// Must come before the other calls on a converter. Calling it again forgets the stored values and
// the source choices.
int cvn2k_converter_init(cvn2k_converter* converter, const cvn2k_convert_options* options) {
  if (converter == nullptr) return CVN2K_ERR_ARGUMENT;
  std::memset(converter, 0, sizeof *converter);
  // Starts the lifetime of the State that StateOf later finds in these bytes.
  State* s = new (converter->opaque_) State{};
  cvn2k_convert_options_default(&s->options);
  if (options != nullptr) {
    // A max_age that is not finite and positive falls back to the default of 3 s; such a rate
    // becomes 0, which means no limit.
    s->options.max_age = std::isfinite(options->max_age) && options->max_age > 0
                             ? options->max_age
                             : s->options.max_age;
    s->options.rate = std::isfinite(options->rate) && options->rate > 0 ? options->rate : 0;
    s->options.sentences = options->sentences & CVN2K_SENTENCES_ALL;
    CopyTalker(s->options.talker_gnss, options->talker_gnss);
    CopyTalker(s->options.talker_other, options->talker_other);
    CopyTalker(s->options.talker_ais, options->talker_ais);
  }
  // Zero would be a real time, making values that never came look fresh to a caller whose clock
  // starts near 0, so NaN marks them.
  for (auto& v : s->values) v = {0, std::nan("")};
  for (auto& t : s->last_written) t = std::nan("");
  s->used_time = std::nan("");
  return CVN2K_OK;
}

// Fixes the source for a PGN, or with -1 returns to automatic choice. After that the previous
// address is still followed until it falls silent, if it has been heard.
int cvn2k_converter_set_source(cvn2k_converter* converter, uint32_t pgn, int source) {
  if (converter == nullptr || source < -1 || source > 253) return CVN2K_ERR_ARGUMENT;
  State& s = *StateOf(converter);
  SourceChoice* slot = SlotOf(s, pgn, true);
  if (slot == nullptr) return CVN2K_ERR_ARGUMENT;
  if (source < 0) {
    slot->configured = 0;
  } else {
    slot->source = static_cast<uint8_t>(source);
    slot->configured = 1;
  }
  return CVN2K_OK;
}

int cvn2k_converter_source(const cvn2k_converter* converter, uint32_t pgn) {
  if (converter == nullptr) return -1;
  const State& s = *StateOf(converter);
  for (const auto& slot : s.sources) {
    // A slot that is neither configured nor heard holds no meaningful address, so it is passed
    // over and the answer is -1.
    if (slot.in_use && slot.pgn == pgn && (slot.configured || !std::isnan(slot.last))) {
      return slot.source;
    }
  }
  return -1;
}

int cvn2k_convert_uses(uint32_t pgn) { return Uses(pgn) ? 1 : 0; }

// Checks the arguments, filters by PGN and by source, decodes, and lets Converter do the rest. A
// result of 0 covers an unused PGN, a refused source and a message that made no sentence.
int cvn2k_convert(cvn2k_converter* converter, double now, uint32_t pgn, uint8_t source,
                  const uint8_t* data, size_t length, char* buffer, size_t size, size_t* written) {
  if (written != nullptr) *written = 0;
  if (converter == nullptr || (data == nullptr && length > 0) || (buffer == nullptr && size > 0) ||
      !std::isfinite(now)) {
    return CVN2K_ERR_ARGUMENT;
  }
  // Tested before Chosen, so messages of unused PGNs take up no source slots.
  if (!Uses(pgn)) return 0;
  State& s = *StateOf(converter);
  if (!Chosen(s, pgn, source, now)) return 0;
  const Fields fields(pgn, data, length);
  Converter c(s, now, buffer, size);
  c.Take(pgn, fields);
  // Set before the overflow test, so the caller learns the count even when CVN2K_ERR_BUFFER is
  // returned.
  if (written != nullptr) *written = c.Used();
  if (c.Overflow()) return CVN2K_ERR_BUFFER;
  return static_cast<int>(c.Used());
}

const char* cvn2k_sentence_name(int sentence) {
  return sentence >= 0 && sentence < CVN2K_SENTENCE_COUNT ? kNames[sentence] : nullptr;
}

int cvn2k_sentence_from_name(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < CVN2K_SENTENCE_COUNT; ++i) {
    const char* n = kNames[i];
    // The length test comes first and keeps the three index reads inside the name. Case is
    // ignored: "rmc" finds RMC.
    if (std::strlen(name) == 3 && std::toupper(static_cast<unsigned char>(name[0])) == n[0] &&
        std::toupper(static_cast<unsigned char>(name[1])) == n[1] &&
        std::toupper(static_cast<unsigned char>(name[2])) == n[2]) {
      return i;
    }
  }
  return -1;
}

}  // extern "C"
