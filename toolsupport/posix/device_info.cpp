// POSIX inspection of a serial device path: existence, access, the owning
// group, and whether (and by whom) it is held exclusively.
#include "toolsupport/device_info.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/posix/exclusive_open.h"
#include "platform/serial.h"

namespace corvane::toolsupport {

using platform::SerialOpenError;

namespace {

std::string ResolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  free(resolved);
  return result;
}

std::string GroupName(gid_t gid) {
  struct group entry {};
  struct group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

// The processes other than this one with a descriptor open on `device`, by
// reading /proc/<pid>/fd. Processes of other users may be unreadable; then
// nothing is found and the caller says only that the device is held.
std::vector<std::string> FindHolders(const std::string& device) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  const std::string self = std::to_string(getpid());
  std::vector<std::string> holders;
  for (;;) {
    dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9' || self == name) continue;
    const std::string fdDir = std::string("/proc/") + name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (fds == nullptr) continue;
    while (dirent* fd = readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[4096];
      const std::string link = fdDir + "/" + fd->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (device == target) {
        std::string comm;
        std::ifstream commFile(std::string("/proc/") + name + "/comm");
        std::getline(commFile, comm);
        holders.push_back((comm.empty() ? std::string("pid ") : comm + ", pid ") + name);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return holders;
}

}  // namespace

DeviceInfo InspectDevice(const std::string& path) {
  DeviceInfo info;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    info.state = errno == EACCES ? DeviceState::kPermissionDenied : DeviceState::kNotFound;
    info.error = std::strerror(errno);
    return info;
  }
  info.resolvedPath = ResolvedPath(path);
  info.ownerGroup = GroupName(st.st_gid);
  info.groupMayOpen = st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);

  // Make the very open the library makes (exclusive, locked), and let the
  // device go again at once.
  SerialOpenError reason = SerialOpenError::kFailed;
  const int fd = platform::posix::OpenExclusive(path, &reason);
  bool terminal = false;
  if (fd >= 0) {
    terminal = isatty(fd) == 1;
    platform::posix::CloseExclusive(fd);
  } else {
    info.error = std::strerror(errno);
  }
  switch (reason) {
    case SerialOpenError::kNone:
      info.state = DeviceState::kUsable;
      break;
    case SerialOpenError::kNotFound:
      info.state = DeviceState::kNotFound;
      break;
    case SerialOpenError::kPermissionDenied:
      info.state = DeviceState::kPermissionDenied;
      break;
    case SerialOpenError::kInUse:
      info.state = DeviceState::kHeld;
      break;
    case SerialOpenError::kNotSerial:
    case SerialOpenError::kFailed:
      info.state = DeviceState::kOtherError;
      break;
  }
  if (!info.resolvedPath.empty()) {
    const std::vector<std::string> holders = FindHolders(info.resolvedPath);
    if (!holders.empty()) info.holder = holders.front();
    // A program that holds a terminal without the lock lets it be opened
    // but takes part of what arrives: the device is held all the same.
    if (info.state == DeviceState::kUsable && terminal && !holders.empty()) {
      info.state = DeviceState::kHeld;
    }
  }
  return info;
}

std::vector<std::string> DeviceHolders(const std::string& path) {
  const std::string resolved = ResolvedPath(path);
  return resolved.empty() ? std::vector<std::string>{} : FindHolders(resolved);
}

std::string DefaultPortDevice(int32_t portNumber) {
  return platform::DefaultPortDevice(portNumber);
}

std::string DeviceIdentity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return ResolvedPath(path) + ":" + std::to_string(static_cast<unsigned long long>(st.st_rdev)) +
         ":" + std::to_string(static_cast<unsigned long long>(st.st_ino));
}

}  // namespace corvane::toolsupport
