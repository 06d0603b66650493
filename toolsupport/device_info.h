// What the operating system says about a serial device path, for telling a
// user why a port could not be opened. Used by the command-line tool; the
// library itself reports only result codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::toolsupport {

enum class DeviceState {
  kUsable,            // exists and could be opened and locked just now
  kNotFound,          // no such path (or a dangling link)
  kPermissionDenied,  // exists, but this user may not open it for reading and writing
  kHeld,              // another program holds it exclusively, or has the terminal open
  kOtherError,        // exists but cannot be opened for another reason
};

struct DeviceInfo {
  DeviceState state = DeviceState::kOtherError;
  std::string resolvedPath;  // the path with links resolved, when it exists
  std::string ownerGroup;    // name of the group owning the device (its gid when unnamed)
  // Whether joining the owning group would let a user open it: the group is
  // not root's and may read and write the device.
  bool groupMayOpen = false;
  std::string holder;  // "name, pid N" of a process holding it, when one can be seen
  std::string error;   // the system's text for kOtherError
};

// Looks at `path` without keeping it open: whether it exists, whether it can
// be opened for reading and writing, and whether another program holds the
// exclusive lock that the library's own open takes or (for a terminal) has
// it open without that lock.
DeviceInfo InspectDevice(const std::string& path);

// The device path that COM `portNumber` names by the library's default rule
// (when no mapping names another), or "" when the rule names none.
std::string DefaultPortDevice(int32_t portNumber);

// The other processes ("name, pid N") that have `path` open, found as fuser
// finds them, in /proc/*/fd: also those that hold it without the library's
// lock (a terminal program, cat). Processes of other users may be unreadable.
std::vector<std::string> DeviceHolders(const std::string& path);

// Identity of the device behind a path (links resolved), to notice that a
// path now names another device. Empty when the path does not exist.
std::string DeviceIdentity(const std::string& path);

}  // namespace corvane::toolsupport
