#include "platform/posix/exclusive_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::platform::posix {

namespace {

SerialOpenError OpenErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return SerialOpenError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return SerialOpenError::kPermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return SerialOpenError::kInUse;
    case EISDIR:
      return SerialOpenError::kNotSerial;
    default:
      return SerialOpenError::kFailed;
  }
}

// One attempt at the exclusive open.
int OpenExclusiveOnce(const std::string& path, SerialOpenError* error) {
  auto fail = [error](SerialOpenError reason) {
    if (error) *error = reason;
    return -1;
  };
  if (path.empty()) {
    errno = ENOENT;
    return fail(SerialOpenError::kNotFound);
  }

  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(OpenErrorFromErrno(errno));

  // Closes the descriptor again without losing the errno of the step that
  // failed.
  auto failClosing = [&](SerialOpenError reason) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return fail(reason);
  };
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    return failClosing(errno == EWOULDBLOCK ? SerialOpenError::kInUse : SerialOpenError::kFailed);
  // Something that is not a terminal has no exclusive mode; it is then
  // refused when its line settings are read.
  if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL)
    return failClosing(SerialOpenError::kFailed);
  if (error) *error = SerialOpenError::kNone;
  return fd;
}

}  // namespace

int OpenExclusive(const std::string& path, SerialOpenError* error) {
  // Whoever asks whether a device is free (a port list, a tool's diagnosis)
  // makes this same open and lets go at once. A program that opens the
  // device in that moment finds it locked, or in exclusive mode, by a holder
  // that is gone a few microseconds later; a few short retries tell that
  // passing look from a program that keeps the device.
  constexpr int kTries = 10;
  constexpr useconds_t kPauseUs = 10'000;
  SerialOpenError reason = SerialOpenError::kFailed;
  for (int attempt = 1;; ++attempt) {
    const int fd = OpenExclusiveOnce(path, &reason);
    if (fd >= 0 || reason != SerialOpenError::kInUse || attempt == kTries) {
      if (error) *error = reason;
      return fd;
    }
    const int saved = errno;
    usleep(kPauseUs);
    errno = saved;
  }
}

bool CloseExclusive(int fd) {
  // Leave exclusive mode explicitly: the terminal outlives this descriptor
  // (a pty slave lives as long as its master) and would keep refusing opens.
  ioctl(fd, TIOCNXCL);
  // On Linux the descriptor is released even when close() reports EINTR.
  return close(fd) == 0 || errno == EINTR;
}

}  // namespace corvane::platform::posix
