// The stop request on POSIX: SIGINT and SIGTERM.
#include "toolsupport/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace corvane::toolsupport {

namespace {

// The handler only stores to lock-free atomics and writes to the event's
// descriptor, which is safe inside a signal handler.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopDescriptor{-1};

extern "C" void OnStopSignal(int) {
  stopRequested.store(true);
  const int fd = stopDescriptor.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

bool Handle(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

StopSignals::StopSignals() {
  stopRequested.store(false);
  Handle(OnStopSignal);
}

StopSignals::~StopSignals() {
  if (stopDescriptor.load() < 0) Handle(SIG_DFL);
}

bool StopSignals::Requested() { return stopRequested.load(); }

bool SetEventOnStopSignal(platform::Event& event) {
  stopDescriptor.store(static_cast<int>(event.NativeHandle()));
  return Handle(OnStopSignal);
}

}  // namespace corvane::toolsupport
