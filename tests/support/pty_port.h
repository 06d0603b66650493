// Test support: a COM port number mapped to the slave of a fresh pty pair,
// whose master side the test plays as the device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>

#include "corvane/vcomms.h"
#include "devtools/pty.h"
#include "platform/platform.h"

namespace corvane::testsupport {

class PtyPort {
 public:
  explicit PtyPort(int32_t portNumber)
      : number_(portNumber), pty_(devtools::PseudoTerminal::Create()) {
    if (pty_) mapped_ = VCommsSetPortDevice(number_, pty_->SlavePath().c_str()) == RC_OK;
  }
  ~PtyPort() { VCommsSetPortDevice(number_, nullptr); }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool Ok() const { return mapped_; }
  int32_t Number() const { return number_; }
  devtools::PseudoTerminal& Master() { return *pty_; }

 private:
  int32_t number_;
  std::unique_ptr<devtools::PseudoTerminal> pty_;
  bool mapped_ = false;
};

// Number of threads of this process right now. The first call starts and
// joins one thread, so that helper threads which a runtime (a sanitizer)
// starts along with the first thread are already counted.
inline size_t ThreadCount() {
  static const bool warmedUp = (std::thread([] {}).join(), true);
  (void)warmedUp;
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// Waits (generously) until the process has `expected` threads; returns the
// count last seen.
inline size_t WaitForThreadCount(size_t expected, uint32_t timeoutMs = 3000) {
  const uint32_t start = platform::TickCount();
  size_t count = ThreadCount();
  while (count != expected && platform::TickCount() - start < timeoutMs) {
    platform::SleepMs(5);
    count = ThreadCount();
  }
  return count;
}

}  // namespace corvane::testsupport
