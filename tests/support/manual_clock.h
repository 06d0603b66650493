// A clock that stands still until the test moves it: time-outs and
// measurement windows are then checked in simulated time, exactly and
// without waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace corvane::testsupport {

class ManualClock final : public platform::Clock {
 public:
  // Starts near the wrap, so that every difference taken crosses it.
  explicit ManualClock(uint32_t start = 0xFFFFF000u) : now_(start) {}
  uint32_t Now() const noexcept override { return now_.load(); }
  void Advance(uint32_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<uint32_t> now_;
};

}  // namespace corvane::testsupport
