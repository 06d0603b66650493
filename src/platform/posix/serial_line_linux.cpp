// Raw 8N1 line settings through termios2, which takes any baud rate as a
// number (BOTHER) instead of one of the fixed Bnnn codes.

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "platform/posix/serial_line.h"

// <sys/ioctl.h> would pull in the libc termios definitions, which clash with
// the kernel's; ioctl itself is all that is needed from it.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace corvane::platform::posix {

namespace {

// A driver may report the rate it really achieved, which for a rate that its
// clock cannot divide exactly differs a little from the one asked for. Within
// 2% the line still works; anything further off was not applied.
bool RateApplied(uint32_t asked, uint32_t reported) {
  const uint64_t difference = asked > reported ? asked - reported : reported - asked;
  return difference * 50u <= asked;
}

constexpr tcflag_t kInputOff = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                               ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8;
constexpr tcflag_t kLocalOff =
    ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN;
constexpr tcflag_t kControlOff =
    CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT);

}  // namespace

SerialConfigResult ConfigureRawLine(int fd, uint32_t baudRate) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return SerialConfigResult::kGetFailed;
  // 0 would mean "hang up" to the driver, not a rate.
  if (baudRate == 0) return SerialConfigResult::kSetFailed;

  settings.c_iflag &= ~kInputOff;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~kLocalOff;
  settings.c_cflag &= ~kControlOff;
  settings.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = baudRate;
  settings.c_ospeed = baudRate;
  // Non-canonical input, readable from the first byte on; reads never block
  // because the descriptor is non-blocking and waits are made with poll().
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (ioctl(fd, TCSETS2, &settings) != 0) return SerialConfigResult::kSetFailed;

  // The driver accepts what it can and silently keeps the rest as it was:
  // only the settings read back tell what is in force.
  struct termios2 applied {};
  if (ioctl(fd, TCGETS2, &applied) != 0) return SerialConfigResult::kSetFailed;
  const bool rawApplied = (applied.c_iflag & kInputOff) == 0 && (applied.c_oflag & OPOST) == 0 &&
                          (applied.c_lflag & kLocalOff) == 0 &&
                          (applied.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8;
  if (!rawApplied || !RateApplied(baudRate, applied.c_ospeed) ||
      !RateApplied(baudRate, applied.c_ispeed))
    return SerialConfigResult::kSetFailed;
  return SerialConfigResult::kOk;
}

uint32_t LineBaudRate(int fd) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
  return settings.c_ospeed;
}

}  // namespace corvane::platform::posix
