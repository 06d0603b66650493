#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace corvane::platform {

std::unique_ptr<WriteFile> WriteFile::CreateAlways(const std::string& path) {
  // Not O_TRUNC: the file is emptied only once the lock is ours, so that a
  // refused second writer cannot destroy what the first one wrote.
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // flock locks belong to the open file description, so a second open in
  // this same process is refused too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<WriteFile> file(new (std::nothrow) WriteFile(fd));
  if (!file) close(fd);
  return file;
}

WriteFile::~WriteFile() { close(static_cast<int>(handle_)); }

size_t WriteFile::Write(const void* data, size_t count) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(static_cast<int>(handle_), p + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

}  // namespace corvane::platform
