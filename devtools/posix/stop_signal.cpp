#include "devtools/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace corvane::devtools {

namespace {

// The event's descriptor; the handler only writes to it, which is safe
// inside a signal handler.
std::atomic<int> stopDescriptor{-1};

extern "C" void OnStopSignal(int) {
  const int fd = stopDescriptor.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

}  // namespace

bool SetEventOnStopSignal(platform::Event& event) {
  stopDescriptor.store(static_cast<int>(event.NativeHandle()));
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace corvane::devtools
