/*
 * Splits a traffic log into items in one pass from left to right, then reads numbers out of the
 * record items. Ordinary bytes gather in a pending traffic item, which is pushed out before any
 * record or damaged piece so that items keep file order. TimestampOf and FormatVersionOf work on
 * the records this pass returns.
 */
#include "input/log_file.h"

#include <algorithm>

namespace vcomms {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kSoh = 0x01;
constexpr char kLf = 0x0A;

}  // namespace

std::vector<LogItem> ParseTrafficLog(const std::string& contents) {
  std::vector<LogItem> items;
  LogItem traffic;
  // Empty runs are dropped, so two adjacent records have nothing between them. The reset lets the
  // next run take a fresh offset.
  auto flushTraffic = [&] {
    if (!traffic.bytes.empty()) items.push_back(traffic);
    traffic = LogItem{};
  };
  size_t i = 0;
  const size_t n = contents.size();
  while (i < n) {
    const char c = contents[i];
    if (c != kEsc) {
      if (traffic.bytes.empty()) traffic.offset = i;
      traffic.bytes += c;
      ++i;
      continue;
    }
    // Two file bytes become one: 41 1B 1B 42 is stored as 41 1B 42. Offsets count file bytes, so
    // they cannot be derived from `bytes.size()`.
    if (i + 1 < n && contents[i + 1] == kEsc) {  // a literal ESC of the traffic
      if (traffic.bytes.empty()) traffic.offset = i;
      traffic.bytes += kEsc;
      i += 2;
      continue;
    }
    if (i + 1 < n && contents[i + 1] == kSoh) {
      // A record: type, ESC-doubled payload, ESC LF.
      LogItem record;
      record.kind = LogItem::Kind::kRecord;
      record.offset = i;
      record.recordType = i + 2 < n ? static_cast<uint8_t>(contents[i + 2]) : 0;
      // Keeps `j` within the contents when the file ends right after SOH. The loop is then skipped
      // and the record comes out as damaged.
      size_t j = std::min(i + 3, n);
      bool closed = false;
      bool broken = false;
      while (j < n) {
        if (contents[j] != kEsc) {
          record.bytes += contents[j++];
        } else if (j + 1 < n && contents[j + 1] == kEsc) {
          record.bytes += kEsc;
          j += 2;
        } else if (j + 1 < n && contents[j + 1] == kLf) {
          j += 2;
          closed = true;
          break;
        } else {
          broken = true;  // ESC followed by something a record cannot hold
          break;
        }
      }
      flushTraffic();
      if (closed) {
        items.push_back(record);
        i = j;
      } else {
        LogItem damaged;
        damaged.kind = LogItem::Kind::kDamaged;
        damaged.offset = i;
        damaged.bytes = contents.substr(i, j - i);
        items.push_back(damaged);
        // After a bad ESC, scanning resumes at that ESC, so a new record starting there is still
        // recognised.
        i = broken ? j : n;
      }
      continue;
    }
    // An ESC that starts neither a literal nor a record.
    flushTraffic();
    LogItem damaged;
    damaged.kind = LogItem::Kind::kDamaged;
    damaged.offset = i;
    damaged.bytes = contents.substr(i, 1);
    items.push_back(damaged);
    ++i;
  }
  flushTraffic();
  return items;
}

namespace {

// The little-endian number of `size` bytes that a record of `type` carries.
bool RecordNumber(const LogItem& record, uint8_t type, size_t size, uint64_t& value) {
  if (record.kind != LogItem::Kind::kRecord || record.recordType != type ||
      record.bytes.size() != size) {
    return false;
  }
  value = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended. E9 03 00 00 gives 0x3E9, which is
  // 1001.
  for (size_t k = size; k-- > 0;) value = (value << 8) | static_cast<uint8_t>(record.bytes[k]);
  return true;
}

}  // namespace

bool TimestampOf(const LogItem& record, uint64_t& fileTime) {
  return RecordNumber(record, kLogRecordTimestamp, 8, fileTime);
}

bool FormatVersionOf(const LogItem& record, uint32_t& version) {
  uint64_t value = 0;
  // On failure `version` keeps its old value. The number is not compared with kLogFormatVersion
  // here.
  if (!RecordNumber(record, kLogRecordHeader, 4, value)) return false;
  version = static_cast<uint32_t>(value);
  return true;
}

}  // namespace vcomms
