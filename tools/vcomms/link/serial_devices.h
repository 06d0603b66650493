// The machine's serial devices as sysfs and udev describe them: every tty
// class with hardware behind it (ttyS with a UART, ttyUSB, ttyACM, ttyAMA,
// rfcomm and the like), with the /dev/serial/by-id names that point at each
// and, for USB devices, vendor and product ids, serial number, manufacturer
// and product.
#pragma once

#include <string>
#include <vector>

namespace vcomms {

struct SerialDeviceEntry {
  std::string name;               // "ttyUSB0"
  std::string device;             // "/dev/ttyUSB0"
  std::string driver;             // "ftdi_sio", when sysfs names it
  std::vector<std::string> byId;  // /dev/serial/by-id/... links to it
  // USB only (empty otherwise).
  std::string vendorId, productId, serial, manufacturer, product;
};

// Reads `sysRoot`/class/tty and `devRoot`/serial/by-id (the real ones by
// default; tests pass a tree of their own). Sorted by name.
std::vector<SerialDeviceEntry> ListSerialDevices(const std::string& sysRoot = "/sys",
                                                 const std::string& devRoot = "/dev");

}  // namespace vcomms
