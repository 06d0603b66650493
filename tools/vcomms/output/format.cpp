/*
 * Turns bytes, numbers and times into text, and option text back into values. File times go
 * through UnixMicrosFromFileTime into IsoUtc, so both clocks share one printed form. The parsers
 * report bad input by returning false; the two number parsers write their result only once the
 * whole text has passed, while ParseHexBytes fills its output as it goes.
 */
#include "output/format.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vcomms {

std::string HexBytes(const uint8_t* data, size_t count, const char* separator) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += separator;
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// `digits` is a minimum and leaves out the "0x": 10 with 2 digits gives "0x0A", 0x123 with 2 gives
// "0x123".
std::string Hex(uint64_t value, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

std::string IsoUtc(int64_t unixMicros) {
  using namespace std::chrono;
  const sys_time<microseconds> t{microseconds{unixMicros}};
  // Rounding down, not towards zero, keeps times before 1970 right: -1 µs falls on day -1, leaving
  // 23:59:59.999999, printed as 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<microseconds> tod{t - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()),
                static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()),
                static_cast<int>(tod.subseconds().count() / 1000));
  return buffer;
}

int64_t UnixMicrosFromFileTime(uint64_t fileTime) {
  // 1601-01-01 to 1970-01-01 in 100 ns units.
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  return (static_cast<int64_t>(fileTime) - kEpochDifference) / 10;
}

std::string IsoUtcFromFileTime(uint64_t fileTime) {
  return IsoUtc(UnixMicrosFromFileTime(fileTime));
}

std::string SpacedHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (i) out += ' ';
    out += hex.substr(i, 2);
  }
  return out;
}

int64_t NowUnixMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool ParseHexBytes(const std::string& text, std::string& bytes) {
  bytes.clear();
  // The first digit of a pair waits here; -1 means none does. Separators are therefore taken only
  // between pairs: "a1:b2" parses, "a:1" does not, and empty text gives no bytes and true.
  int high = -1;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if ((c == ' ' || c == ':' || c == '-') && high < 0) {
      continue;
    } else {
      return false;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return high < 0;
}

bool ParseNumber(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  // strtoll would take a sign after the "0x" that was cut off, so it is refused first.
  if (*begin == '\0' || *begin == '+' || (*begin == '-' && hex)) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, hex ? 16 : 10);
  if (errno != 0 || end == begin || *end != '\0' || value < min || value > max) return false;
  out = value;
  return true;
}

bool ParseSeconds(const std::string& text, double max, double& out) {
  // Keeps out signs, exponents, "inf" and "nan", which strtod would accept; "1.2.3" passes here
  // but stops strtod at the second dot.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(value > 0) || value > max) return false;
  out = value;
  return true;
}

}  // namespace vcomms
