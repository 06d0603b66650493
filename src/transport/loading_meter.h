// Receive or transmit loading of a serial link: the share of the line's
// capacity that the bytes of the last measurement window occupied, in
// thousandths of a percent (100000 = the line busy all the time; a byte
// takes ten bit times at 8N1).
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane {

// The meter reads no clock: each call brings the tick count `now` of the
// caller's clock.
class LoadingMeter {
 public:
  explicit LoadingMeter(uint32_t now) : windowStart_(now) {}

  // Counts `bytes` sent or received at `baud` at `now`. Called by one worker
  // thread only. A change of baud rate discards the current window; the
  // first update after construction or a change only starts a window.
  void Update(uint32_t bytes, uint32_t baud, uint32_t now);

  // The latest figure at `now`, or 0 when it is more than 5000 ms old. Any
  // thread.
  uint32_t Figure(uint32_t now) const;

  static constexpr uint32_t kWindowMs = 1000;
  static constexpr uint32_t kMaxAgeMs = 5000;

 private:
  // Written by the worker only.
  bool restartPending_ = true;
  uint64_t byteTotal_ = 0;
  uint32_t lastBaud_ = 0;
  // Read by callers' threads without a lock; each is published whole.
  std::atomic<uint64_t> loading_{0};
  std::atomic<uint32_t> windowStart_;
};

}  // namespace corvane
