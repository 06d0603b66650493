// A doorbell: how one thread hands a notifier thread something to do. The
// waiter sleeps until the doorbell is rung for data (which stays rung until
// it is cleared) or for a wake-up (which the wait that sees it takes), or
// until its time-out.
//
// On Linux it is a word of state the waiter sleeps on with a futex: ringing
// a rung doorbell, or one nobody sleeps at, costs no system call, and
// clearing never does. Measured against a pair of eventfds that the waiter
// polls, a hand-off there and back takes about 20 % less time and CPU
// (bench/queue/handoff_bench). Elsewhere it is two of the platform's events.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace corvane::platform {

class Doorbell {
 public:
  // Null when the doorbell cannot be made.
  static std::unique_ptr<Doorbell> Create();
  ~Doorbell() = default;
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  enum class Rung { kWake, kData, kTimeout, kFailed };

  // Rings for data; it stays rung until ClearData.
  void RingData();
  void ClearData();
  // Rings for a wake-up, which the next Wait takes.
  void RingWake();

  // Waits at most `timeoutMs` (kInfinite for no limit) until the doorbell is
  // rung; a wake-up comes first when both are rung. Several threads may ring
  // it; one thread waits.
  Rung Wait(uint32_t timeoutMs);

 private:
  Doorbell() = default;
#if defined(__linux__)
  static constexpr uint32_t kData = 1;
  static constexpr uint32_t kWake = 2;
  void Ring(uint32_t bits);
  std::atomic<uint32_t> state_{0};
  std::atomic<uint32_t> sleeping_{0};
#else
  std::unique_ptr<Event> data_;
  std::unique_ptr<Event> wake_;
#endif
};

}  // namespace corvane::platform
