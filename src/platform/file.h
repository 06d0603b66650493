// Plain files written by the library (the traffic logs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::platform {

// A file opened for writing only, held exclusively against other writers
// that use this class (in this or another process) while readers may open it.
class WriteFile {
 public:
  // Creates the file, or empties an existing one (POSIX: with permissions
  // 0644 less the process's umask). Null when the file cannot be created or
  // another writer holds it; a held file is left untouched.
  static std::unique_ptr<WriteFile> CreateAlways(const std::string& path);
  ~WriteFile();
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;

  // Writes the bytes synchronously; returns how many were written (fewer
  // than `count` on failure).
  size_t Write(const void* data, size_t count);

 private:
  explicit WriteFile(intptr_t handle) : handle_(handle) {}
  // A descriptor on POSIX, a HANDLE on Windows.
  intptr_t handle_;
};

}  // namespace corvane::platform
