/*
 * Replaces, removes and reads symbolic links with POSIX calls that act on the link itself, not its
 * target. No state is kept between calls. Only replacement reports a reason for failure.
 */
#include "devtools/symlink.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::devtools {

namespace {

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool ReplaceSymlink(const std::string& target, const std::string& linkPath, std::string* error) {
  if (linkPath.empty()) return SetError(error, "empty link path");
  struct stat st {};
  // stat would follow a link to a device and refuse to replace it.
  if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
    return SetError(error, linkPath + " exists and is not a symbolic link");
  // Build the new link beside the old one, then rename it over the old one.
  const std::string temporary = linkPath + ".new" + std::to_string(getpid());
  // A leftover with this name would make symlink fail with EEXIST.
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0)
    return SetError(error, linkPath + ": " + std::strerror(errno));
  if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
    // The unlink below may overwrite errno.
    const int saved = errno;
    unlink(temporary.c_str());
    return SetError(error, linkPath + ": " + std::strerror(saved));
  }
  return true;
}

bool RemoveSymlink(const std::string& linkPath) {
  struct stat st {};
  if (lstat(linkPath.c_str(), &st) != 0) return true;
  if (!S_ISLNK(st.st_mode)) return false;
  // ENOENT means the link vanished after lstat, which counts as removed.
  return unlink(linkPath.c_str()) == 0 || errno == ENOENT;
}

std::string ReadSymlink(const std::string& linkPath) {
  char buffer[4096];
  const ssize_t n = readlink(linkPath.c_str(), buffer, sizeof buffer);
  // readlink cuts long targets silently, so 4096 bytes may be incomplete; 4095 is the longest
  // accepted.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace corvane::devtools
