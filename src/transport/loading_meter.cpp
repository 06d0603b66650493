/*
 * Sums bytes over windows longer than kWindowMs and publishes each window's load as one figure,
 * which other threads read without a lock and which reads as 0 once it is too old.
 */
#include "transport/loading_meter.h"

namespace corvane {

void LoadingMeter::Update(uint32_t bytes, uint32_t baud, uint32_t now) {
  if (baud == 0) return;
  if (lastBaud_ != 0 && lastBaud_ != baud) restartPending_ = true;
  lastBaud_ = baud;
  if (restartPending_) {
    restartPending_ = false;
    byteTotal_ = 0;
    loading_.store(0, std::memory_order_relaxed);
    windowStart_.store(now, std::memory_order_relaxed);
    return;
  }
  byteTotal_ += bytes;
  // Unsigned subtraction gives the right span even when the tick count wraps within the window.
  const uint32_t elapsed = now - windowStart_.load(std::memory_order_relaxed);
  if (elapsed <= kWindowMs) return;
  // bytes * 10 bits * 100000 / (elapsed/1000 s * baud): the dividend wraps
  // modulo 2^64, the divisor is the full product of two 32-bit numbers.
  const uint64_t divisor = static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(baud);
  // For example, 1200 bytes in 1250 ms at 9600 baud give 1200000000000 / 12000000 = 100000.
  loading_.store((byteTotal_ * 1000000000ull) / divisor, std::memory_order_relaxed);
  byteTotal_ = 0;
  windowStart_.store(now, std::memory_order_relaxed);
}

uint32_t LoadingMeter::Figure(uint32_t now) const {
  const uint32_t age = now - windowStart_.load(std::memory_order_relaxed);
  if (age > kMaxAgeMs) return 0;
  return static_cast<uint32_t>(loading_.load(std::memory_order_relaxed));
}

}  // namespace corvane
