#include "devtools/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/serial_line.h"

namespace corvane::devtools {

using platform::Event;
using platform::SleepMs;
using platform::TickCount;

namespace {

int RemainingMs(uint32_t timeoutMs, uint32_t start) {
  if (timeoutMs == platform::kInfinite) return -1;
  const uint32_t elapsed = TickCount() - start;
  return elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
}

// While nobody holds the slave the master polls as hung up at once, whatever
// was asked for; waits then go in short steps so that they neither spin nor
// miss the peer's arrival by much.
constexpr int kHangupStepMs = 5;

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return nullptr;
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
  // A slave that was never opened does not report a hang-up; opening and
  // closing it once puts the pair into the "nobody connected" state that
  // PeerConnected can see.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave >= 0) close(slave);
  // Non-blocking, so that a full pty buffer never stalls the player.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, name));
}

bool PseudoTerminal::SetCookedMode() {
  // The line settings of a pair are the slave's; the master reaches them.
  termios tio{};
  if (master_ < 0 || tcgetattr(master_, &tio) != 0) return false;
  tio.c_iflag |= ICRNL | IXON;
  tio.c_oflag |= OPOST | ONLCR;
  tio.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  return tcsetattr(master_, TCSANOW, &tio) == 0;
}

uint32_t PseudoTerminal::LineBaudRate() const {
  return master_ < 0 ? 0 : platform::posix::LineBaudRate(master_);
}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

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
      // Full. A hung-up master polls writable at once, so wait in steps for
      // somebody to open the slave and read, instead of spinning.
      pollfd pfd{master_, POLLOUT, 0};
      if (poll(&pfd, 1, 100) > 0 && (pfd.revents & POLLHUP)) SleepMs(kHangupStepMs);
      continue;
    }
    return false;
  }
  return true;
}

long PseudoTerminal::WriteSome(const void* data, size_t count) {
  if (master_ < 0) return -1;
  if (count == 0) return 0;
  for (;;) {
    const ssize_t n = write(master_, data, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

long PseudoTerminal::Read(void* buffer, size_t capacity, uint32_t timeoutMs) {
  const uint32_t start = TickCount();
  for (;;) {
    if (master_ < 0) return -1;
    pollfd pfd{master_, POLLIN, 0};
    const int r = poll(&pfd, 1, RemainingMs(timeoutMs, start));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (pfd.revents & POLLNVAL) return -1;
    if (pfd.revents & POLLIN) {
      const ssize_t n = read(master_, buffer, capacity);
      if (n > 0) return n;
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) return -1;
      // EIO: no slave has the device open right now; not a failure of ours.
    }
    const int remaining = RemainingMs(timeoutMs, start);
    if (remaining == 0) return 0;
    SleepMs(static_cast<uint32_t>(remaining < 0 || remaining > kHangupStepMs ? kHangupStepMs
                                                                             : remaining));
  }
}

PtyReadiness PseudoTerminal::Wait(bool wantWrite, Event* wake, uint32_t timeoutMs) {
  PtyReadiness ready;
  const uint32_t start = TickCount();
  for (;;) {
    if (master_ < 0) {
      ready.failed = true;
      return ready;
    }
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                     {wake ? static_cast<int>(wake->NativeHandle()) : -1, POLLIN, 0}};
    const int r = poll(fds, wake ? 2 : 1, RemainingMs(timeoutMs, start));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ready.failed = true;
      return ready;
    }
    if (r == 0) return ready;
    if (fds[0].revents & POLLNVAL) ready.failed = true;
    ready.readable = (fds[0].revents & POLLIN) != 0;
    const bool hungUp = (fds[0].revents & POLLHUP) != 0;
    // A hung-up master still takes bytes, but nobody would read them.
    ready.writable = wantWrite && !hungUp && (fds[0].revents & POLLOUT) != 0;
    ready.woken = wake && (fds[1].revents & POLLIN) != 0;
    const bool hungUpOnly = hungUp && !ready.readable;
    if (!hungUpOnly || ready.woken || ready.failed) return ready;
    // Hung up: nobody to talk to. Wait for the wake event alone, in short
    // steps, and look at the master again.
    const int remaining = RemainingMs(timeoutMs, start);
    if (remaining == 0) return ready;
    pollfd wakeOnly{wake ? static_cast<int>(wake->NativeHandle()) : -1, POLLIN, 0};
    const int step = remaining < 0 || remaining > kHangupStepMs ? kHangupStepMs : remaining;
    if (wake) {
      if (poll(&wakeOnly, 1, step) > 0 && (wakeOnly.revents & POLLIN)) {
        ready.woken = true;
        return ready;
      }
    } else {
      SleepMs(static_cast<uint32_t>(step));
    }
  }
}

bool PseudoTerminal::PeerConnected() const {
  if (master_ < 0) return false;
  pollfd pfd{master_, POLLIN, 0};
  int r;
  do {
    r = poll(&pfd, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r >= 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void PseudoTerminal::DiscardOutput() {
  if (master_ < 0) return;
  tcflush(master_, TCOFLUSH);
  // What the master wrote may already wait in the slave's input, which only
  // a flush through the slave empties.
  const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave >= 0) {
    tcflush(slave, TCIFLUSH);
    close(slave);
  }
}

}  // namespace corvane::devtools
