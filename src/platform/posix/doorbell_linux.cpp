// The doorbell on Linux: a state word and a futex.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/doorbell.h"
#include "platform/posix/posix_wait.h"

namespace corvane::platform {

std::unique_ptr<Doorbell> Doorbell::Create() {
  return std::unique_ptr<Doorbell>(new (std::nothrow) Doorbell);
}

void Doorbell::Ring(uint32_t bits) {
  const uint32_t before = state_.fetch_or(bits, std::memory_order_seq_cst);
  // A sleeper is woken only when the word changes: it sleeps only while the
  // word is 0, and it looks again after it announced itself.
  if ((before | bits) != before && sleeping_.load(std::memory_order_seq_cst) != 0) {
    syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
}

void Doorbell::RingData() { Ring(kData); }
void Doorbell::RingWake() { Ring(kWake); }
void Doorbell::ClearData() { state_.fetch_and(~kData, std::memory_order_seq_cst); }

Doorbell::Rung Doorbell::Wait(uint32_t timeoutMs) {
  const uint32_t start = timeoutMs == kInfinite ? 0 : TickCount();
  for (;;) {
    uint32_t state = state_.load(std::memory_order_seq_cst);
    if (state & kWake) {
      state_.fetch_and(~kWake, std::memory_order_seq_cst);
      return Rung::kWake;
    }
    if (state & kData) return Rung::kData;
    const int remaining = posix::RemainingMs(timeoutMs, start);
    if (remaining == 0) return Rung::kTimeout;
    timespec timeout{remaining / 1000, static_cast<long>(remaining % 1000) * 1000000};
    sleeping_.fetch_add(1, std::memory_order_seq_cst);
    // Sleeps only if the word is still 0; a ring in between makes it return.
    long r = 0;
    if (state_.load(std::memory_order_seq_cst) == 0) {
      r = syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, 0, remaining < 0 ? nullptr : &timeout,
                  nullptr, 0);
    }
    const int error = errno;
    sleeping_.fetch_sub(1, std::memory_order_seq_cst);
    if (r != 0 && error != EAGAIN && error != EINTR && error != ETIMEDOUT) return Rung::kFailed;
  }
}

}  // namespace corvane::platform
