// Naming the serial device a subcommand works on: a COM number, or a device
// path that is mapped to a free port number for this process, and the
// one-line explanation of why it could not be opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vcomms {

struct DeviceTarget {
  int32_t port = 0;   // the COM number the library opens
  std::string path;   // the device behind it (empty when the number names none)
  std::string label;  // how messages name it: the path, or "COMn (path)"
};

// The device path that COM `port` names without a mapping (the library's
// default rule), or empty when it names none.
std::string DefaultDevicePath(int32_t port);

// "COM7", "com7" -> port 7 by the default rule; anything else is a device
// path (a bare name such as ttyUSB0 is looked for in /dev), mapped with
// VCommsSetPortDevice to a port number that this process has not used yet.
// Returns nothing with `error` set when the argument cannot name a port.
std::optional<DeviceTarget> ResolveDevice(const std::string& argument, std::string& error);

}  // namespace vcomms
