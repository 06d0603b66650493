/*
 * Turns the user's device argument into a DeviceTarget. A COM name keeps its number and gets its
 * path from the default rule; other text is taken as a path and registered with the library under
 * a number counted down from 250. That counter is shared by the whole process, so a mapping made
 * here does not reuse the number of an earlier one.
 */
#include "link/device.h"

#include <cctype>
#include <filesystem>

#include "corvane/vcomms.h"
#include "toolsupport/device_info.h"

namespace vcomms {
namespace {

// Mapped ports are taken from the top of the range, far above the numbers
// that the default rule gives to real devices.
int32_t nextMappedPort = 250;

bool ParseComName(const std::string& text, int32_t& port) {
  // Four to seven characters leave one to four digits, so the value stays at or below 9999 and
  // cannot overflow. COM0 and COM9999 still parse here; ResolveDevice refuses them by range.
  if (text.size() < 4 || text.size() > 7) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return false;
  }
  int32_t value = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  port = value;
  return true;
}

}  // namespace

std::string DefaultDevicePath(int32_t port) {
  return corvane::toolsupport::DefaultPortDevice(port);
}

std::optional<DeviceTarget> ResolveDevice(const std::string& argument, std::string& error) {
  DeviceTarget target;
  int32_t port = 0;
  if (ParseComName(argument, port)) {
    if (port < 1 || port > 250) {
      error = argument + ": port numbers run from COM1 to COM250";
      return std::nullopt;
    }
    target.port = port;
    target.path = DefaultDevicePath(port);
    target.label =
        "COM" + std::to_string(port) + (target.path.empty() ? "" : " (" + target.path + ")");
    return target;
  }
  if (argument.empty()) {
    error = "empty device name";
    return std::nullopt;
  }
  std::string path = argument;
  if (path.find('/') == std::string::npos) {
    std::error_code ec;
    const std::string inDev = "/dev/" + path;
    // A name that exists as given wins over the one in /dev; a name found in neither place goes on
    // unchanged.
    if (!std::filesystem::exists(path, ec) && std::filesystem::exists(inDev, ec)) path = inDev;
  }
  if (nextMappedPort < 1) {
    error = argument + ": no free port number left";
    return std::nullopt;
  }
  const int32_t mapped = nextMappedPort;
  const ResultCode rc = VCommsSetPortDevice(mapped, path.c_str());
  if (rc != RC_OK) {
    error = argument + ": cannot be given a port number (result code " + std::to_string(rc) + ")";
    return std::nullopt;
  }
  // Counted down only after success, so a refused mapping uses up no number.
  --nextMappedPort;
  target.port = mapped;
  target.path = path;
  target.label = path;
  return target;
}

}  // namespace vcomms
