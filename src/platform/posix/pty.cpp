/*
 * Creates a pseudo-terminal pair and works its master end, while the slave end is opened by name
 * like a serial device. Create leaves the line raw and the master non-blocking, so Write and Read
 * do their waiting in poll(). The methods share master_, which is -1 once closed and is tested
 * before use.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/serial_line.h"

namespace corvane::platform {

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return nullptr;
  // The slave cannot be opened until both calls have succeeded.
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return nullptr;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return nullptr;
  }
  termios tio{};
  if (tcgetattr(master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
  }
  // Non-blocking, so that a full pty buffer never stalls the player.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, name));
}

bool PseudoTerminal::SetCookedMode() {
  // The line settings of a pair are the slave's; the master reaches them.
  termios tio{};
  if (master_ < 0 || tcgetattr(master_, &tio) != 0) return false;
  // Bytes written to the master are now held until a line ends and echoed back to Read, with CR
  // turned into NL; the slave's NL arrives as CR NL.
  tio.c_iflag |= ICRNL | IXON;
  tio.c_oflag |= OPOST | ONLCR;
  tio.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  return tcsetattr(master_, TCSANOW, &tio) == 0;
}

uint32_t PseudoTerminal::LineBaudRate() const {
  return master_ < 0 ? 0 : posix::LineBaudRate(master_);
}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) close(master_);
  // Makes a second call harmless, such as the destructor's after an explicit close.
  master_ = -1;
}

// False can follow a partial write; how much went out is not reported.
bool PseudoTerminal::Write(const void* data, size_t count) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (count > 0) {
    if (master_ < 0) return false;
    const ssize_t n = write(master_, p, count);
    if (n > 0) {
      p += n;
      count -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{master_, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

long PseudoTerminal::Read(void* buffer, size_t capacity, uint32_t timeoutMs) {
  if (master_ < 0) return -1;
  pollfd pfd{master_, POLLIN, 0};
  int r;
  do {
    r = poll(&pfd, 1, timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs));
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (r == 0) return 0;
  // A hang-up also ends the poll, so without a slave this returns 0 before the time-out.
  const ssize_t n = read(master_, buffer, capacity);
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // EIO: no slave has the device open right now; not a failure of ours.
  if (n < 0 && errno == EIO) return 0;
  return -1;
}

}  // namespace corvane::platform
