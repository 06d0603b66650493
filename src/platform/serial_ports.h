// The machine's serial ports as the platform sees them, for port
// enumeration: which COM numbers name a device that is there, and a
// description of each device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::platform {

struct SerialPortEntry {
  // The port's number, 0 when the system gave only a name.
  int32_t portNumber;
  // The port's name as the system gives it ("COM3", "com12", or whatever
  // text a device reports); "COM" and the number for the ports this layer
  // numbers itself.
  std::string portName;
  std::string devicePath;
  std::string description;
};

// Every mapped port first (ascending number), then the ports the system
// reports, except those whose number is mapped.
// POSIX: the ports of the default rule whose device exists and is a real
// serial port, in ascending number.
// Windows: the devices of the COM port interface class as SetupAPI lists
// them (loaded at run time), in the order it gives, named by their
// "PortName" registry value; a device without one is left out.
std::vector<SerialPortEntry> ListSerialPorts();

#if !defined(_WIN32)
// Details of the rule above, with the root of the sysfs tree as a parameter
// so that they can be exercised on a tree built for the purpose.

// The tty name in sysfs of a device path: the last component of the path
// with symbolic links resolved ("/dev/serial/by-id/x" -> "ttyUSB0").
std::string TtyNameOfDevice(const std::string& devicePath);

// Whether a device node of the default rule is a real serial port: a ttyS
// device only when its UART is present (a non-zero UART type), any other
// only when the kernel lists it as a tty.
bool IsRealSerialTty(const std::string& ttyName, const std::string& sysRoot = "/sys");

// The USB product and manufacturer strings of the device behind a tty,
// as "product (manufacturer)", or one of the two alone; empty when the
// device has neither.
std::string UsbDescriptionOfTty(const std::string& ttyName, const std::string& sysRoot = "/sys");
#endif

}  // namespace corvane::platform
