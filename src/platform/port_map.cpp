// The process-wide map from COM port numbers to device paths.

#include <map>
#include <mutex>
#include <new>

#include "platform/port_map.h"

namespace corvane::platform {

namespace {

struct PortMap {
  std::mutex mutex;
  std::map<int32_t, std::string> paths;
};

// Built in static storage on first use and never destroyed: ports may be
// opened and enumerated from threads and exit handlers that run after static
// destructors.
PortMap& Map() {
  alignas(PortMap) static unsigned char storage[sizeof(PortMap)];
  static PortMap* const map = new (storage) PortMap;
  return *map;
}

}  // namespace

MapResult SetPortDevice(int32_t portNumber, const char* devicePath) {
  if (!IsValidPortNumber(portNumber)) return MapResult::kBadPortNumber;
  const bool remove = devicePath == nullptr || devicePath[0] == '\0';
  std::string path;
  if (!remove) {
    // Look at no more characters than a valid path may have, plus one.
    size_t length = 0;
    while (length <= kMaxDevicePathLength && devicePath[length] != '\0') ++length;
    if (length > kMaxDevicePathLength) return MapResult::kPathTooLong;
    path.assign(devicePath, length);
  }
  PortMap& map = Map();
  std::lock_guard<std::mutex> lock(map.mutex);
  if (remove)
    map.paths.erase(portNumber);
  else
    map.paths[portNumber] = std::move(path);
  return MapResult::kOk;
}

std::string MappedPortDevice(int32_t portNumber) {
  PortMap& map = Map();
  std::lock_guard<std::mutex> lock(map.mutex);
  const auto found = map.paths.find(portNumber);
  return found == map.paths.end() ? std::string() : found->second;
}

std::vector<std::pair<int32_t, std::string>> MappedPortDevices() {
  PortMap& map = Map();
  std::lock_guard<std::mutex> lock(map.mutex);
  return {map.paths.begin(), map.paths.end()};
}

std::string PortDevicePath(int32_t portNumber) {
  if (!IsValidPortNumber(portNumber)) return {};
  std::string mapped = MappedPortDevice(portNumber);
  return mapped.empty() ? DefaultPortDevice(portNumber) : mapped;
}

void ReleasePortMap() {
  PortMap& map = Map();
  std::map<int32_t, std::string> released;
  std::lock_guard<std::mutex> lock(map.mutex);
  released.swap(map.paths);
}

}  // namespace corvane::platform
