// TrafficLog: the raw bytes of one direction of a link, written to a file as
// they crossed the wire, interleaved with escape-delimited records that carry
// a format header and wall-clock timestamps.
//
// File format: traffic bytes unchanged except ESC (0x1B), which is doubled. A
// record is ESC SOH <type> <payload, ESC doubled> ESC LF. Types: 0x01 header
// (uint32 LE 1001), 0x03 timestamp (FILETIME, uint64 LE).
//
// Every operation holds the log's own lock, so the caller's thread may
// rename, enable or disable a log while its worker logs into it. A log that
// is not active costs the worker one atomic load per byte and no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/counter.h"
#include "corvane/vcomms.h"
#include "platform/file.h"
#include "platform/platform.h"

namespace corvane {

class TrafficLog {
 public:
  // Wall-clock source as a FILETIME (100 ns units since 1601, UTC).
  using Clock = uint64_t (*)();

  static constexpr uint8_t kEsc = 0x1B;
  static constexpr uint8_t kSoh = 0x01;
  static constexpr uint8_t kLf = 0x0A;
  static constexpr uint8_t kHeaderRecord = 0x01;
  static constexpr uint8_t kTimestampRecord = 0x03;
  static constexpr uint32_t kFormatVersion = 1001;
  static constexpr size_t kPendingCapacity = 1000;
  static constexpr size_t kMaxFileNameLength = 199;  // the whole name, suffixes included
  static constexpr uint32_t kBytesPerTimestamp = 500;

  // `suffix` is ".rx" or ".tx"; the file is <base name><suffix>.ebl.
  explicit TrafficLog(const char* suffix, Clock clock = platform::SystemTimeAsFileTime);
  ~TrafficLog();
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  // A null or empty name, or the current one, changes nothing (an open file
  // stays open and is not truncated). Otherwise the current file is closed
  // and, when enabled, the new one is created; the result is then Open's.
  ResultCode SetName(const char* baseName);
  // Stores the flag; false closes the file (RC_OK), true opens it (an
  // already open file stays open and gets another timestamp and header) and
  // gives Open's result.
  ResultCode SetEnabled(bool enabled);

  // Creates the file if none is open, then writes a timestamp and a header.
  // RC_LOG_NO_NAME, RC_LOG_NAME_TOO_LONG, RC_LOG_OPEN_FAILED leave it inactive.
  ResultCode Open();
  // Writes the pending bytes and closes the file, if one is open.
  void Close();

  // One byte read from the port, before it is interpreted (receive worker).
  // Each call takes the lock; a worker that has several bytes at hand logs
  // them with one LogBlock before interpreting them, with the same result.
  void LogByte(uint8_t b) {
    if (activeHint_.load(std::memory_order_acquire)) LogBlockSlow(&b, 1);
  }
  // The exact bytes of one write, just before they are written (transmit
  // worker), or of one read (receive worker).
  void LogBlock(const uint8_t* bytes, size_t count) {
    if (count != 0 && activeHint_.load(std::memory_order_acquire)) LogBlockSlow(bytes, count);
  }

  // Bytes that a failed or short write to the file lost (a full disk, say),
  // since the log was built. Any thread.
  uint64_t BytesLost() const { return bytesLost_.Get(); }

  bool IsActive() const { return activeHint_.load(std::memory_order_acquire); }
  bool IsEnabled() const;
  std::string FileName() const;

 private:
  void LogBlockSlow(const uint8_t* bytes, size_t count);
  void PublishActive();
  ResultCode OpenLocked();
  void CloseLocked();
  std::string FileNameLocked() const;
  void LogByteLocked(uint8_t b);
  void TimestampDecision(uint8_t b);
  void WriteTimestampRecord();
  void WriteHeaderRecord();
  void BeginRecord(uint8_t type);
  void EndRecord();
  void AppendEscaped(uint8_t b);
  void Append(uint8_t b);
  ResultCode Flush();

  mutable platform::CriticalSection lock_;
  const Clock clock_;
  bool enabled_ = false;
  bool active_ = false;
  // `active_` as it stands when an operation ends. The workers look at it
  // without the lock; a rename, which closes one file and opens the next
  // under one hold of the lock, therefore never shows them an inactive log
  // and makes them wait for the new file instead of dropping bytes.
  std::atomic<bool> activeHint_{false};
  std::string baseName_;
  const char* const suffix_;
  uint8_t pending_[kPendingCapacity];
  uint32_t pendingCount_ = 0;
  std::unique_ptr<platform::WriteFile> file_;
  uint64_t lastTimestamp_ = 0;
  bool timestampDue_ = true;
  uint32_t bytesSinceTimestamp_ = 0;
  bool afterDle_ = false;
  uint8_t previousByte_ = 0;
  Counter bytesLost_;  // written under lock_
};

}  // namespace corvane
