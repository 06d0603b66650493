// Text helpers shared by the subcommands: hexadecimal bytes and ISO 8601 UTC
// time stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vcomms {

// "0A 1B FF" (with `separator` " ") or "0A1BFF" (with "").
std::string HexBytes(const uint8_t* data, size_t count, const char* separator = " ");

// "0x0A10" style, zero-padded to `digits`.
std::string Hex(uint64_t value, int digits);

// Microseconds since 1970-01-01 UTC as "2024-05-01T12:34:56.789Z".
std::string IsoUtc(int64_t unixMicros);
// A FILETIME (100 ns units since 1601-01-01 UTC) in the same form.
std::string IsoUtcFromFileTime(uint64_t fileTime);
// A FILETIME as microseconds since 1970-01-01 UTC.
int64_t UnixMicrosFromFileTime(uint64_t fileTime);
// "0A1B2C" as "0A 1B 2C".
std::string SpacedHex(const std::string& hex);
// The wall clock now, in microseconds since 1970-01-01 UTC.
int64_t NowUnixMicros();

// Parses "A1B2" or "A1 B2" or "a1:b2" into bytes; false on odd digits or
// other characters.
bool ParseHexBytes(const std::string& text, std::string& bytes);

// Whole-number parsing for option values: decimal, or hexadecimal with 0x.
// False on anything else or when out of [min, max].
bool ParseNumber(const std::string& text, long long min, long long max, long long& out);

// A duration in seconds with an optional fraction ("2", "0.5"), greater
// than 0 and at most `max`; false on anything else.
bool ParseSeconds(const std::string& text, double max, double& out);

}  // namespace vcomms
