// Reading a traffic log file: the bytes that crossed the wire, with ESC (0x1B)
// doubled, interleaved with records ESC SOH type payload ESC LF whose payload
// bytes are ESC-doubled the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcomms {

constexpr uint8_t kLogRecordHeader = 0x01;     // payload: uint32 format version
constexpr uint8_t kLogRecordTimestamp = 0x03;  // payload: 64-bit FILETIME
constexpr uint32_t kLogFormatVersion = 1001;

struct LogItem {
  enum class Kind { kTraffic, kRecord, kDamaged };
  Kind kind = Kind::kTraffic;
  uint8_t recordType = 0;  // kRecord only
  std::string bytes;       // traffic bytes, a record's payload, or the damaged bytes
  size_t offset = 0;       // where the item began in the file
};

// Splits a log file's contents into runs of traffic and records, undoing the
// ESC doubling. An ESC followed by anything but ESC or SOH, and a record that
// is cut off by the end of the file, come out as kDamaged items (their bytes
// as found) so that nothing in the file goes unseen.
std::vector<LogItem> ParseTrafficLog(const std::string& contents);

// The FILETIME in a timestamp record's payload; false when it is not 8 bytes.
bool TimestampOf(const LogItem& record, uint64_t& fileTime);
// The version in a header record's payload; false when it is not 4 bytes.
bool FormatVersionOf(const LogItem& record, uint32_t& version);

}  // namespace vcomms
