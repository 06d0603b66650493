// The millisecond tick count as an object, handed to whatever measures time
// (the response tracker's waits, the loading meters' windows, the receive
// worker's time stamps), so that a test can give them a clock it moves by
// hand and check time-outs and windows in simulated time.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace corvane::platform {

class Clock {
 public:
  // The tick count now: a 32-bit millisecond counter that wraps; only
  // unsigned differences of two readings are meaningful. Any thread.
  virtual uint32_t Now() const noexcept = 0;

 protected:
  ~Clock() = default;
};

// The system's tick count (TickCount).
class SystemTickClock final : public Clock {
 public:
  uint32_t Now() const noexcept override { return TickCount(); }
};

inline const Clock& SystemClock() noexcept {
  static const SystemTickClock clock;
  return clock;
}

}  // namespace corvane::platform
