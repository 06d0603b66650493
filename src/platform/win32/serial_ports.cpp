// Serial port listing on Windows: the mapped ports, then the devices of the
// COM port interface class that SetupAPI reports. SetupAPI is loaded by name
// when a list is made, not linked, and unloaded again afterwards.

#include "platform/serial_ports.h"

// The SetupAPI header builds on <windows.h>.
#include "platform/win32/win32.h"
//
#include <setupapi.h>

#include <algorithm>
#include <cctype>

#include "platform/serial.h"

namespace corvane::platform {
namespace {

// The COM port device interface class, {86E0D1E0-8089-11D0-9CE4-08003E301F73}.
constexpr GUID kComPortInterfaceClass = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

constexpr DWORD kTextBufferSize = 256;

using GetClassDevsA = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
using EnumDeviceInfo = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
using OpenDevRegKey = HKEY(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);
using GetDeviceRegistryPropertyA = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE,
                                                 DWORD, PDWORD);
using DestroyDeviceInfoList = BOOL(WINAPI*)(HDEVINFO);

struct SetupApi {
  HMODULE module = nullptr;
  OpenDevRegKey openDevRegKey = nullptr;
  GetClassDevsA getClassDevs = nullptr;
  GetDeviceRegistryPropertyA getDeviceRegistryProperty = nullptr;
  DestroyDeviceInfoList destroyDeviceInfoList = nullptr;
  EnumDeviceInfo enumDeviceInfo = nullptr;
};

template <class Function>
bool Resolve(HMODULE module, const char* name, Function& out) {
  const FARPROC proc = GetProcAddress(module, name);
  // Through the generic function type, which converts to any other.
  out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
  return proc != nullptr;
}

// Loads SetupAPI with the five functions. False (and nothing loaded) when it
// cannot be had; the thread's last error then tells why.
bool LoadSetupApi(SetupApi& api) {
  api.module = LoadLibraryA("SETUPAPI.DLL");
  if (!api.module) return false;
  const bool complete =
      Resolve(api.module, "SetupDiOpenDevRegKey", api.openDevRegKey) &&
      Resolve(api.module, "SetupDiGetClassDevsA", api.getClassDevs) &&
      Resolve(api.module, "SetupDiGetDeviceRegistryPropertyA", api.getDeviceRegistryProperty) &&
      Resolve(api.module, "SetupDiDestroyDeviceInfoList", api.destroyDeviceInfoList) &&
      Resolve(api.module, "SetupDiEnumDeviceInfo", api.enumDeviceInfo);
  if (!complete) {
    FreeLibrary(api.module);
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  return true;
}

// A registry string as read into a buffer of `size` bytes: up to its first
// NUL, which the system does not always store.
std::string TextOf(const char* buffer, DWORD size) {
  size_t length = 0;
  while (length < size && buffer[length] != '\0') ++length;
  return std::string(buffer, length);
}

// The "PortName" value of a device's hardware key; false when the device has
// no key, no such value or one that is not a string.
bool ReadPortName(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& device, std::string& name) {
  const HKEY key = api.openDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE) || key == nullptr) return false;
  char buffer[kTextBufferSize];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG r =
      RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return false;
  name = TextOf(buffer, size);
  return true;
}

// The device's description, empty when it has none that is a string.
std::string ReadDescription(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& device) {
  char buffer[kTextBufferSize];
  DWORD type = 0;
  DWORD size = 0;
  if (!api.getDeviceRegistryProperty(set, &device, SPDRP_DEVICEDESC, &type,
                                     reinterpret_cast<BYTE*>(buffer), sizeof buffer, &size) ||
      type != REG_SZ) {
    return {};
  }
  return TextOf(buffer, std::min<DWORD>(size, sizeof buffer));
}

// Every device of the COM port interface class with a "PortName" string, in
// the order SetupAPI gives them. Empty when SetupAPI is missing or cannot
// list the devices; the thread's last error then tells why.
std::vector<SerialPortEntry> SetupApiPorts() {
  std::vector<SerialPortEntry> ports;
  SetupApi api;
  if (!LoadSetupApi(api)) return ports;
  const HDEVINFO set = api.getClassDevs(&kComPortInterfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    FreeLibrary(api.module);
    SetLastError(error);
    return ports;
  }
  try {
    for (DWORD index = 0;; ++index) {
      SP_DEVINFO_DATA device;
      device.cbSize = sizeof device;
      if (!api.enumDeviceInfo(set, index, &device)) break;
      std::string name;
      if (!ReadPortName(api, set, device, name)) continue;
      ports.push_back({0, std::move(name), {}, ReadDescription(api, set, device)});
    }
  } catch (...) {
    api.destroyDeviceInfoList(set);
    FreeLibrary(api.module);
    throw;
  }
  api.destroyDeviceInfoList(set);
  FreeLibrary(api.module);
  return ports;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
  std::vector<SerialPortEntry> ports;
  std::vector<std::string> mappedNames;
  for (auto& [number, path] : MappedPortDevices()) {
    std::string name = "COM" + std::to_string(number);
    mappedNames.push_back(name);
    // A mapped device is described by its path: SetupAPI knows nothing of
    // the mapping.
    ports.push_back({number, std::move(name), path, path});
  }
  for (SerialPortEntry& entry : SetupApiPorts()) {
    bool mapped = false;
    for (const std::string& name : mappedNames)
      mapped = mapped || SameNameIgnoringCase(name, entry.portName);
    if (mapped) continue;
    entry.devicePath = "\\\\.\\" + entry.portName;
    ports.push_back(std::move(entry));
  }
  return ports;
}

}  // namespace corvane::platform
