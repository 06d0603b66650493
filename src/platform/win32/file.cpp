// Windows files for the traffic logs.

#include "platform/file.h"

#include <algorithm>
#include <new>

#include "platform/win32/win32.h"

namespace corvane::platform {

std::unique_ptr<WriteFile> WriteFile::CreateAlways(const std::string& path) {
  // Write only; others may read the file while it is written, but not write
  // it; an existing file is emptied. A file held by another writer refuses
  // the open with a sharing violation and is left as it is.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  std::unique_ptr<WriteFile> file(new (std::nothrow) WriteFile(win32::FromHandle(handle)));
  if (!file) CloseHandle(handle);
  return file;
}

WriteFile::~WriteFile() { CloseHandle(win32::ToHandle(handle_)); }

size_t WriteFile::Write(const void* data, size_t count) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    if (!::WriteFile(win32::ToHandle(handle_), p + done, chunk, &written, nullptr) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return done;
}

}  // namespace corvane::platform
