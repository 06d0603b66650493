// The numbering of ports: a port is named by its COM number (1..250). The
// number is turned into a device path by a process-wide map that callers
// fill through VCommsSetPortDevice, or, without a mapping, by the platform's
// default rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::platform {

// ---------------------------------------------------------------------------
// Port numbers and device paths
// ---------------------------------------------------------------------------

constexpr int32_t kMinPortNumber = 1;
constexpr int32_t kMaxPortNumber = 250;
// Longest device path a mapping may hold, in characters.
constexpr size_t kMaxDevicePathLength = 255;

inline bool IsValidPortNumber(int32_t portNumber) {
  return portNumber >= kMinPortNumber && portNumber <= kMaxPortNumber;
}

enum class MapResult { kOk, kBadPortNumber, kPathTooLong };

// Maps `portNumber` to `devicePath` for the whole process (the text is
// copied). A null or empty path removes the mapping. Safe from any thread.
MapResult SetPortDevice(int32_t portNumber, const char* devicePath);

// The mapped device path of `portNumber`, or empty when it has no mapping.
std::string MappedPortDevice(int32_t portNumber);

// Every mapping, in ascending port number order.
std::vector<std::pair<int32_t, std::string>> MappedPortDevices();

// The device path the platform's default rule gives `portNumber`, or empty
// when the rule names no device for it. On Windows every number names
// "\\.\COMn". Each platform defines it in its default_port_device.cpp.
std::string DefaultPortDevice(int32_t portNumber);

// The device path that opening `portNumber` uses: the mapping if there is
// one, else the default rule. Empty when the number names no device.
std::string PortDevicePath(int32_t portNumber);

// Removes every mapping and frees what the map holds, when the library is
// unloaded. The map stays usable (empty) for threads and exit handlers that
// run afterwards.
void ReleasePortMap();

}  // namespace corvane::platform
