/*
 * Lists serial devices in two passes. The first walks class/tty, drops entries without hardware
 * and fills in the driver and USB identity; the second attaches the by-id links to the entries by
 * device name. A missing directory or attribute shows up as no entries or empty strings, not as an
 * error.
 */
#include "link/serial_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vcomms {
namespace {

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, which is how an absent attribute such as
// a serial number stays empty.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether the tty has hardware behind it. A ttyS entry exists for every
// possible UART; only those whose type is not 0 (unknown) have one.
bool IsSerialHardware(const fs::path& tty, const std::string& name) {
  std::error_code ec;
  // Accepted before the test for a device entry, which these links may lack.
  if (name.rfind("rfcomm", 0) == 0) return true;  // Bluetooth serial links
  if (!fs::exists(tty / "device", ec)) return false;
  if (name.rfind("ttyS", 0) == 0) {
    const std::string type = ReadLine(tty / "type");
    return !type.empty() && type != "0";
  }
  return true;
}

}  // namespace

std::vector<SerialDeviceEntry> ListSerialDevices(const std::string& sysRoot,
                                                 const std::string& devRoot) {
  std::vector<SerialDeviceEntry> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(sysRoot) / "class/tty", ec)) {
    const std::string name = e.path().filename().string();
    if (!IsSerialHardware(e.path(), name)) continue;
    SerialDeviceEntry entry;
    entry.name = name;
    entry.device = (fs::path(devRoot) / name).string();
    // Resolving the link gives the real place in the device tree, so that the parents walked below
    // are the hardware's own. When it fails, the entry is still kept, with only its name and
    // device path.
    const fs::path device = fs::canonical(e.path() / "device", ec);
    if (!ec) {
      entry.driver = fs::read_symlink(device / "driver", ec).filename().string();
      // The USB device is the first parent with vendor and product ids.
      for (fs::path p = device; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        // The walk stops at the nearest match because USB hubs further up carry these ids too.
        if (fs::exists(p / "idVendor", ec)) {
          entry.vendorId = ReadLine(p / "idVendor");
          entry.productId = ReadLine(p / "idProduct");
          entry.serial = ReadLine(p / "serial");
          entry.manufacturer = ReadLine(p / "manufacturer");
          entry.product = ReadLine(p / "product");
          break;
        }
      }
    }
    ec.clear();
    found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end(),
            [](const SerialDeviceEntry& a, const SerialDeviceEntry& b) { return a.name < b.name; });
  const fs::path byId = fs::path(devRoot) / "serial/by-id";
  for (const fs::directory_entry& link : fs::directory_iterator(byId, ec)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(link.path(), linkError);
    if (linkError) continue;
    // The links are usually relative: ../../ttyUSB0 joined to /dev/serial/by-id normalizes to
    // /dev/ttyUSB0, whose last part is the name to match.
    const std::string name = (byId / target).lexically_normal().filename().string();
    for (SerialDeviceEntry& entry : found) {
      if (entry.name == name) entry.byId.push_back(link.path().string());
    }
  }
  // Directory order is unspecified; sorting keeps the output stable.
  for (SerialDeviceEntry& entry : found) std::sort(entry.byId.begin(), entry.byId.end());
  return found;
}

}  // namespace vcomms
