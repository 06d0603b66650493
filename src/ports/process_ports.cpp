// The process-wide PortEnumerator over the platform: it lists the platform's
// serial ports and probes each with the same exclusive open as VCommsOpen.

#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "platform/serial.h"
#include "platform/serial_ports.h"
#include "ports/process_ports.h"

namespace corvane {
namespace {

std::vector<PortDevice> PlatformDevices() {
  std::vector<PortDevice> devices;
  for (platform::SerialPortEntry& entry : platform::ListSerialPorts()) {
    devices.push_back({std::move(entry.portName), std::move(entry.description)});
  }
  return devices;
}

int32_t ProbePort(int32_t portNumber) {
  const std::string path = platform::PortDevicePath(portNumber);
  if (path.empty()) return PORT_ERROR;
  platform::SerialOpenError error = platform::SerialOpenError::kNone;
  std::unique_ptr<platform::SerialDevice> device = platform::SerialDevice::Open(path, &error);
  if (device) {
    device->Close();
    return PORT_AVAILABLE;
  }
  return error == platform::SerialOpenError::kInUse ? PORT_IN_USE : PORT_ERROR;
}

}  // namespace

PortEnumerator& ProcessPortEnumerator() {
  // Never destroyed: an exit handler may still enumerate after static
  // destructors have run.
  static PortEnumerator* const enumerator = new PortEnumerator(PlatformDevices, ProbePort);
  return *enumerator;
}

}  // namespace corvane
