// Reads a traffic log file back: separates the traffic bytes from the
// records and checks the framing of every record on the way.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace logtest {

// Records share a position when no traffic lies between them: two written after the traffic bytes
// '1' and '2' both have position 2.
struct Record {
  uint8_t type = 0;
  std::vector<uint8_t> payload;  // ESC doubling removed
  size_t position = 0;           // number of traffic bytes before the record
};

// Check ok first: after a failure it stays false, while traffic and records keep what was read
// before the fault.
struct ParsedLog {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> traffic;  // ESC doubling removed
  std::vector<Record> records;

  // Positions come in file order, so they never decrease, and a value repeats when no traffic
  // separates two timestamps.
  std::vector<size_t> TimestampPositions() const {
    std::vector<size_t> out;
    for (const Record& r : records) {
      if (r.type == 0x03) out.push_back(r.position);
    }
    return out;
  }
  size_t CountOf(uint8_t type) const {
    size_t n = 0;
    for (const Record& r : records) n += r.type == type ? 1 : 0;
    return n;
  }
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Outside a record an ESC must be followed by ESC, for one traffic byte 0x1B, or by SOH, which
// opens a record. The scan stops at the first fault, and an empty input parses as a valid log
// without records.
inline ParsedLog ParseLogBytes(const std::vector<uint8_t>& bytes) {
  constexpr uint8_t kEsc = 0x1B, kSoh = 0x01, kLf = 0x0A;
  ParsedLog log;
  size_t i = 0;
  // Captures i by reference, so the message gives the offset reached at the time of the call; for
  // the payload and type checks that is just past the record.
  auto fail = [&](const std::string& why) {
    log.error = why + " at offset " + std::to_string(i);
    return log;
  };
  while (i < bytes.size()) {
    const uint8_t b = bytes[i];
    if (b != kEsc) {
      log.traffic.push_back(b);
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) return fail("lone ESC at the end");
    if (bytes[i + 1] == kEsc) {
      log.traffic.push_back(kEsc);
      i += 2;
      continue;
    }
    if (bytes[i + 1] != kSoh) return fail("ESC followed by neither ESC nor SOH");
    if (i + 2 >= bytes.size()) return fail("record without type");
    Record r;
    r.type = bytes[i + 2];
    r.position = log.traffic.size();
    i += 3;
    for (;;) {
      // The end mark ESC LF takes two bytes, so a single byte left over can't complete the record.
      // This also keeps the reads of bytes[i + 1] below in range.
      if (i + 1 >= bytes.size()) return fail("unterminated record");
      if (bytes[i] != kEsc) {
        r.payload.push_back(bytes[i++]);
      } else if (bytes[i + 1] == kEsc) {
        r.payload.push_back(kEsc);
        i += 2;
      } else if (bytes[i + 1] == kLf) {
        i += 2;
        break;
      } else {
        return fail("ESC inside a record followed by neither ESC nor LF");
      }
    }
    // The four bytes are the number with its low byte first: 0x03E9 is 1001.
    if (r.type == 0x01 && r.payload != std::vector<uint8_t>{0xE9, 0x03, 0x00, 0x00}) {
      return fail("header payload is not 1001");
    }
    if (r.type == 0x03 && r.payload.size() != 8) return fail("timestamp payload is not 8 bytes");
    if (r.type != 0x01 && r.type != 0x03) return fail("unknown record type");
    log.records.push_back(std::move(r));
  }
  log.ok = true;
  return log;
}

inline ParsedLog ParseLogFile(const std::string& path) {
  return ParseLogBytes(ReadFileBytes(path));
}

// The first payload byte is the lowest: 0x42, 0x1B and six zeros give 0x1B42. Bytes absent from a
// short payload count as zero.
inline uint64_t TimestampValue(const Record& r) {
  uint64_t v = 0;
  for (size_t k = 0; k < 8 && k < r.payload.size(); ++k) v |= uint64_t{r.payload[k]} << (8 * k);
  return v;
}

}  // namespace logtest
