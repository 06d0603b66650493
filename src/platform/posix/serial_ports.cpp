// Serial port listing on Linux-like systems: the mapped ports and the
// default rule's devices, described from sysfs.

#include "platform/serial_ports.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/serial.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs attribute, trailing white space removed;
// empty when it cannot be read.
std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.pop_back();
  }
  return line;
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string Describe(const std::string& devicePath) {
  std::string usb = UsbDescriptionOfTty(TtyNameOfDevice(devicePath));
  return usb.empty() ? devicePath : usb;
}

}  // namespace

std::string TtyNameOfDevice(const std::string& devicePath) {
  std::error_code ec;
  fs::path resolved = fs::canonical(devicePath, ec);
  if (ec) resolved = devicePath;
  return resolved.filename().string();
}

bool IsRealSerialTty(const std::string& ttyName, const std::string& sysRoot) {
  if (ttyName.empty()) return false;
  const fs::path dir = fs::path(sysRoot) / "class" / "tty" / ttyName;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return false;
  if (ttyName.rfind("ttyS", 0) != 0) return true;
  // Legacy serial ports are all registered; only those with a UART have a
  // type other than 0 (none).
  const std::string type = ReadAttribute(dir / "type");
  return !type.empty() && type.find_first_not_of('0') != std::string::npos;
}

std::string UsbDescriptionOfTty(const std::string& ttyName, const std::string& sysRoot) {
  if (ttyName.empty()) return {};
  std::error_code ec;
  const fs::path devices = fs::canonical(fs::path(sysRoot) / "devices", ec);
  if (ec) return {};
  fs::path dir = fs::canonical(fs::path(sysRoot) / "class" / "tty" / ttyName / "device", ec);
  if (ec) return {};
  // The tty's device is the USB interface (or a port below it); the strings
  // belong to the USB device a level or two up.
  for (int level = 0; level < 4; ++level) {
    if (dir == devices || !dir.has_parent_path() || dir.string().rfind(devices.string(), 0) != 0) {
      break;
    }
    std::string product = ReadAttribute(dir / "product");
    std::string maker = ReadAttribute(dir / "manufacturer");
    if (!product.empty() && !maker.empty()) return product.append(" (").append(maker).append(")");
    if (!product.empty()) return product;
    if (!maker.empty()) return maker;
    dir = dir.parent_path();
  }
  return {};
}

std::vector<SerialPortEntry> ListSerialPorts() {
  std::vector<SerialPortEntry> ports;
  std::set<int32_t> mapped;
  for (auto& [number, path] : MappedPortDevices()) {
    mapped.insert(number);
    ports.push_back({number, "COM" + std::to_string(number), path, Describe(path)});
  }
  for (int32_t number = kMinPortNumber; number <= kMaxPortNumber; ++number) {
    if (mapped.count(number) != 0) continue;
    const std::string path = DefaultPortDevice(number);
    if (path.empty() || !IsCharacterDevice(path)) continue;
    if (!IsRealSerialTty(TtyNameOfDevice(path))) continue;
    ports.push_back({number, "COM" + std::to_string(number), path, Describe(path)});
  }
  return ports;
}

}  // namespace corvane::platform
