// The two enumeration exports over the process-wide PortEnumerator, which
// lists the platform's serial ports and probes each with the same exclusive
// open as VCommsOpen.

#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "interface/entry.h"
#include "platform/serial.h"
#include "platform/serial_ports.h"
#include "ports/port_enumerator.h"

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

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsEnumerateSerialPorts(SerialPortList* list) {
  return corvane::Guarded(RC_BUFFER_TOO_SMALL,
                          [&] { return corvane::ProcessPortEnumerator().Enumerate(list); });
}

VCOMMS_API const char* VCOMMS_CALL VCommsEnumerateSerialPortsGetName(int32_t portNumber) {
  return corvane::Guarded<const char*>(
      "", [&] { return corvane::ProcessPortEnumerator().GetName(portNumber); });
}

}  // extern "C"
