// Helpers shared by the POSIX implementations of waits.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace corvane::platform::posix {

// The poll() time-out left of `timeoutMs` since the tick count `start`: -1
// for an infinite wait, else the remaining milliseconds (0 when used up).
inline int RemainingMs(uint32_t timeoutMs, uint32_t start) {
  if (timeoutMs == kInfinite) return -1;
  const uint32_t elapsed = TickCount() - start;
  return elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
}

}  // namespace corvane::platform::posix
