// A counter with one writer and any number of readers: the writer adds
// without a locked instruction (a plain load and store of an atomic), readers
// on other threads always see a whole value. Plain C++, for every layer.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane {

class Counter {
 public:
  // Only ever called by the counter's one writing thread (or under the lock
  // that serialises its writers).
  void Add(uint64_t n = 1) noexcept {
    value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  }
  uint64_t Get() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> value_{0};
};

}  // namespace corvane
