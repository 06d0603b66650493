/*
 * Turns the bytes of one link direction into the log's file format, gathers them in a fixed buffer
 * and writes them out in chunks. LogBlockSlow passes each byte to TimestampDecision, which may put
 * a timestamp record in front of it, and then to AppendEscaped. The private helpers take no lock
 * and rely on their caller holding it. SetName, SetEnabled, Open and Close end with PublishActive,
 * so the workers' lock-free check sees the outcome.
 */
#include "log/traffic_log.h"

#include <mutex>

namespace corvane {
namespace {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEtx = 0x03;

}  // namespace

TrafficLog::TrafficLog(const char* suffix, Clock clock) : clock_(clock), suffix_(suffix) {}

TrafficLog::~TrafficLog() {
  std::lock_guard guard(lock_);
  CloseLocked();
}

ResultCode TrafficLog::SetName(const char* baseName) {
  std::lock_guard guard(lock_);
  if (baseName == nullptr || *baseName == '\0' || baseName_ == baseName) return RC_OK;
  // OpenLocked creates a file only while file_ is null, so the old one has to go first.
  CloseLocked();
  baseName_ = baseName;
  const ResultCode rc = enabled_ ? OpenLocked() : RC_OK;
  PublishActive();
  return rc;
}

ResultCode TrafficLog::SetEnabled(bool enabled) {
  std::lock_guard guard(lock_);
  // The flag is kept even when opening fails: enabling a log without a name gives RC_LOG_NO_NAME,
  // and a later SetName then opens it.
  enabled_ = enabled;
  ResultCode rc = RC_OK;
  if (enabled) {
    rc = OpenLocked();
  } else {
    CloseLocked();
  }
  PublishActive();
  return rc;
}

ResultCode TrafficLog::Open() {
  std::lock_guard guard(lock_);
  const ResultCode rc = OpenLocked();
  PublishActive();
  return rc;
}

void TrafficLog::Close() {
  std::lock_guard guard(lock_);
  CloseLocked();
  PublishActive();
}

void TrafficLog::PublishActive() { activeHint_.store(active_, std::memory_order_release); }

bool TrafficLog::IsEnabled() const {
  std::lock_guard guard(lock_);
  return enabled_;
}

std::string TrafficLog::FileName() const {
  std::lock_guard guard(lock_);
  return FileNameLocked();
}

std::string TrafficLog::FileNameLocked() const { return baseName_ + suffix_ + ".ebl"; }

ResultCode TrafficLog::OpenLocked() {
  ResultCode rc = RC_OK;
  if (baseName_.empty()) {
    rc = RC_LOG_NO_NAME;
  } else if (!file_) {
    const std::string name = FileNameLocked();
    // With the suffix ".rx" and ".ebl" taking 7 characters, a base name may have up to 192.
    if (name.size() > kMaxFileNameLength) {
      rc = RC_LOG_NAME_TOO_LONG;
    } else {
      file_ = platform::WriteFile::CreateAlways(name);
      if (!file_) rc = RC_LOG_OPEN_FAILED;
      // A new file always begins with a timestamp, even when the clock has
      // not moved since the last record of the previous file.
      lastTimestamp_ = 0;
    }
  }
  if (rc != RC_OK) {
    active_ = false;
    return rc;
  }
  // This must precede the two records, which write nothing while the log is inactive.
  active_ = true;
  WriteTimestampRecord();
  WriteHeaderRecord();
  timestampDue_ = true;
  bytesSinceTimestamp_ = 0;
  return RC_OK;
}

void TrafficLog::CloseLocked() {
  if (!file_) return;
  active_ = false;
  // The flush needs file_ still open; without it the pending bytes would count as lost.
  Flush();
  file_.reset();
}

void TrafficLog::LogBlockSlow(const uint8_t* bytes, size_t count) {
  std::lock_guard guard(lock_);
  // `active_` changes only under the lock, so one look covers the block.
  if (!active_) return;
  for (size_t i = 0; i < count; ++i) LogByteLocked(bytes[i]);
}

void TrafficLog::LogByteLocked(uint8_t b) {
  TimestampDecision(b);
  AppendEscaped(b);
}

// Runs before the byte is appended, so a due record lands ahead of a sentence's '$', while DLE ETX
// only marks the byte after the ETX.
void TrafficLog::TimestampDecision(uint8_t b) {
  // A new NMEA 0183 sentence begins.
  if ((b == '$' || b == '!') && previousByte_ == kLf) timestampDue_ = true;
  if (timestampDue_) {
    timestampDue_ = false;
    WriteTimestampRecord();
  } else if (++bytesSinceTimestamp_ > kBytesPerTimestamp) {
    timestampDue_ = true;
  }
  previousByte_ = b;
  // DLE ETX ends a BST frame; the DLE of a stuffed DLE DLE pair starts nothing.
  if (afterDle_) {
    afterDle_ = false;
    if (b == kEtx) timestampDue_ = true;
  } else if (b == kDle) {
    afterDle_ = true;
  }
}

void TrafficLog::WriteTimestampRecord() {
  const uint64_t now = clock_();
  if (now != lastTimestamp_ && active_) {
    BeginRecord(kTimestampRecord);
    for (int shift = 0; shift < 64; shift += 8) AppendEscaped(static_cast<uint8_t>(now >> shift));
    EndRecord();
    lastTimestamp_ = now;
  }
  // The count restarts even when an unchanged clock suppressed the record.
  bytesSinceTimestamp_ = 0;
}

void TrafficLog::WriteHeaderRecord() {
  if (!active_) return;
  BeginRecord(kHeaderRecord);
  for (int shift = 0; shift < 32; shift += 8) {
    AppendEscaped(static_cast<uint8_t>(kFormatVersion >> shift));
  }
  EndRecord();
}

// The marks go out unescaped. Traffic has its ESC doubled, so ESC followed by SOH starts a record
// unmistakably.
void TrafficLog::BeginRecord(uint8_t type) {
  Append(kEsc);
  Append(kSoh);
  Append(type);
}

void TrafficLog::EndRecord() {
  Append(kEsc);
  Append(kLf);
}

void TrafficLog::AppendEscaped(uint8_t b) {
  Append(b);
  if (b == kEsc) Append(b);
}

void TrafficLog::Append(uint8_t b) {
  pending_[pendingCount_++] = b;
  // Flushing at the moment the buffer fills keeps the next index in range; a record may be split
  // between two writes.
  if (pendingCount_ == kPendingCapacity) Flush();
}

ResultCode TrafficLog::Flush() {
  const uint32_t count = pendingCount_;
  pendingCount_ = 0;
  if (count == 0) return RC_OK;
  // A short write is not retried: the pending bytes are gone either way, and
  // those the file did not take are counted.
  const size_t written = file_ ? file_->Write(pending_, count) : 0;
  if (written >= count) return RC_OK;
  bytesLost_.Add(count - written);
  return RC_LOG_WRITE_FAILED;
}

}  // namespace corvane
