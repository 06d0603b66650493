// The process-wide PortEnumerator over the platform: it lists the platform's
// serial ports and probes each with the same exclusive open as VCommsOpen.

#include <new>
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
  // Built in static storage on first use and never destroyed: an exit
  // handler may still enumerate after static destructors have run. Its list
  // is freed when the library is unloaded (Release).
  alignas(PortEnumerator) static unsigned char storage[sizeof(PortEnumerator)];
  static PortEnumerator* const enumerator =
      new (storage) PortEnumerator(PlatformDevices, ProbePort);
  return *enumerator;
}

}  // namespace corvane
