/*
 * Splits a traffic log into items in one forward scan: plain bytes collect into traffic, ESC SOH
 * up to ESC LF forms a record, and what fits neither is marked damaged. A doubled ESC stands for
 * one ESC byte in traffic and in records. Collected traffic is flushed before another item is
 * added, which keeps the items in file order. TimestampOf and FormatVersionOf then decode single
 * records.
 */
#include "log_file.h"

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
  auto flushTraffic = [&] {
    if (!traffic.bytes.empty()) items.push_back(traffic);
    traffic = LogItem{};
  };
  size_t i = 0;
  const size_t n = contents.size();
  while (i < n) {
    const char c = contents[i];
    if (c != kEsc) {
      // The offset is where the run starts in the file. Doubled ESCs shrink to one byte, so offset
      // plus size need not be the run's end.
      if (traffic.bytes.empty()) traffic.offset = i;
      traffic.bytes += c;
      ++i;
      continue;
    }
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
      // If the file ends right after SOH, the type is 0 and the loop below does not run, so the
      // item ends up damaged.
      record.recordType = i + 2 < n ? static_cast<uint8_t>(contents[i + 2]) : 0;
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
        // After a broken record the scan resumes at the offending ESC, which may start the next
        // record: in 1B 01 05 41 1B 01 the first four bytes are damaged and the second 1B 01 is
        // tried afresh. The damaged bytes are kept raw, with ESCs still doubled.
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
    // Only the ESC itself is given up; the byte after it is scanned normally.
    ++i;
  }
  flushTraffic();
  return items;
}

bool TimestampOf(const LogItem& record, uint64_t& fileTime) {
  if (record.kind != LogItem::Kind::kRecord || record.recordType != kLogRecordTimestamp ||
      record.bytes.size() != 8) {
    return false;
  }
  fileTime = 0;
  // The value is stored low byte first, so it is built from the last byte down.
  for (int k = 7; k >= 0; --k) {
    fileTime = (fileTime << 8) | static_cast<uint8_t>(record.bytes[static_cast<size_t>(k)]);
  }
  return true;
}

bool FormatVersionOf(const LogItem& record, uint32_t& version) {
  if (record.kind != LogItem::Kind::kRecord || record.recordType != kLogRecordHeader ||
      record.bytes.size() != 4) {
    return false;
  }
  version = 0;
  // Low byte first again: 01 02 00 00 gives 513.
  for (int k = 3; k >= 0; --k) {
    version = (version << 8) | static_cast<uint8_t>(record.bytes[static_cast<size_t>(k)]);
  }
  return true;
}

}  // namespace vcomms
