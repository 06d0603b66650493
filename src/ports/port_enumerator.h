// PortEnumerator: the process-wide list of the machine's serial ports, with a
// description of each, rebuilt on every enumeration and probed for
// availability.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/vcomms.h"
#include "platform/platform.h"

namespace corvane {

// One port the system reports: its name ("COM" and a number, in any case)
// and the description of the device behind it (possibly empty).
struct PortDevice {
  std::string portName;
  std::string description;
};

class PortEnumerator {
 public:
  using DeviceSource = std::vector<PortDevice> (*)();
  // PORT_AVAILABLE, PORT_ERROR or PORT_IN_USE for a port number.
  using Probe = int32_t (*)(int32_t portNumber);

  static constexpr size_t kNameBufferSize = 256;
  static constexpr int32_t kHighestListedPort = 255;

  PortEnumerator(DeviceSource source, Probe probe);
  PortEnumerator(const PortEnumerator&) = delete;
  PortEnumerator& operator=(const PortEnumerator&) = delete;

  // Rebuilds the list from the device source, then fills `out` with the
  // ports numbered 0..255 in ascending order (devices reporting the same
  // number in the order the system gave them), each probed; at most 256
  // entries. RC_NULL_ARGUMENT for a null record, which changes nothing.
  ResultCode Enumerate(SerialPortList* out);

  // The description of the first listed port with this number, copied into
  // the calling thread's name buffer (cut to 255 characters); "" when the
  // last enumeration found no such port, or before the first. The text stays
  // valid until the same thread calls again: one buffer for the process
  // would be overwritten under a caller on another thread while it reads.
  const char* GetName(int32_t portNumber);

  // Forgets the list and frees its memory, when the library is unloaded; the
  // enumerator stays usable.
  void Release();

 private:
  void Rebuild();

  const DeviceSource source_;
  const Probe probe_;
  platform::CriticalSection lock_;
  std::vector<int32_t> portNumbers_;
  std::vector<std::string> portNames_;
};

// The number of a port name: "COM" in any case followed by at least one
// decimal digit and nothing else. Numbers too large for int32 saturate.
bool ParseComPortName(std::string_view name, int32_t* number);

}  // namespace corvane
