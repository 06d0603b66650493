// Serial devices and the numbering of ports.
//
// A port is named by its COM number (1..250). The number is turned into a
// device path by a process-wide map that callers fill through
// VCommsSetPortDevice, or, without a mapping, by the platform's default rule.
// A SerialDevice is one open, exclusively held device in raw 8N1 mode; reads
// and writes wait on the device together with a stop event, so that a worker
// blocked on the line can always be woken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/port_map.h"

namespace corvane::platform {

// ---------------------------------------------------------------------------
// Serial devices
// ---------------------------------------------------------------------------

// Why an open failed. Port enumeration tells "held by someone else" from the
// other failures.
enum class SerialOpenError { kNone, kNotFound, kInUse, kPermissionDenied, kNotSerial, kFailed };

enum class SerialConfigResult {
  kOk,
  kGetFailed,       // the line settings cannot be read (not a serial device)
  kSetFailed,       // the settings were refused or not applied as asked
  kTimeoutsFailed,  // the driver refused the read and write time-outs
};

enum class IoStatus {
  kOk,       // bytes were transferred (`count` of them)
  kTimeout,  // a read saw no byte within its time-out
  kStopped,  // the stop event was signalled
  kFailed,   // the device failed or hung up; further I/O is pointless
};

struct IoResult {
  IoStatus status;
  size_t count;
};

class SerialDevice {
 public:
  // Opens `path` for reading and writing and holds it exclusively against
  // other programs and other opens in this process. Null on failure, with
  // the reason in `error` (when not null).
  static std::unique_ptr<SerialDevice> Open(const std::string& path, SerialOpenError* error);

  // Closes the device if it is still open.
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Sets 8 data bits, no parity, one stop bit at `baudRate`, without output
  // flow control on the modem lines.
  // POSIX: the line goes into raw mode (no echo, no line editing, no
  // translation of any byte in either direction, no software or hardware
  // flow control, receiver on, modem lines ignored) at `baudRate` in both
  // directions. Any rate the driver accepts may be asked for; the settings
  // are read back and a rate the driver did not apply, or 0, is kSetFailed.
  // Windows: the driver's queues are sized (1000 bytes in, 256 out), its
  // settings are read, changed in the fields above (the rest left as the
  // driver reports them) and written back; then a read returns once 5 ms
  // pass without a further byte after the first.
  SerialConfigResult Configure(uint32_t baudRate);

  // Reads what has arrived, up to `capacity` bytes, waiting at most
  // `timeoutMs` (or kInfinite) for the first byte, or until `stop` (may be
  // null) is signalled.
  IoResult Read(void* buffer, size_t capacity, uint32_t timeoutMs, Event* stop);

  // Writes all `count` bytes, waiting as long as the driver needs, unless
  // `stop` (may be null) is signalled first; then `count` tells how many
  // bytes went out.
  IoResult Write(const void* data, size_t count, Event* stop);

  // Releases the device. False when the system reported a failure; the
  // device counts as closed either way.
  bool Close();

  bool IsOpen() const { return handle_ != kClosed; }

  // Configure, Read and Close are used by one thread at a time, and so is
  // Write (the owner stops its workers before it closes the device); a Read
  // and a Write may run at the same time on two threads; their stop events
  // are how other threads end their waits.

  // The system's overlapped-I/O state of the device (Windows only).
  struct Overlapped;

 private:
  static constexpr intptr_t kClosed = -1;
  SerialDevice(intptr_t handle, std::unique_ptr<Overlapped> overlapped);
  // A descriptor on POSIX, a HANDLE on Windows; kClosed once closed.
  intptr_t handle_;
  std::unique_ptr<Overlapped> overlapped_;
};

}  // namespace corvane::platform
