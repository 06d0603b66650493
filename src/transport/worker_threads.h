// The receive and transmit worker threads of an instance and their control
// flags (the `workers` member of SerialLink).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace corvane {

struct WorkerThreads {
  // Signalled to wake both workers out of their waits when they are to stop.
  // Manual-reset; exists only while the workers run (created by
  // StartWorkers, released by StopWorkers once both threads have ended).
  std::unique_ptr<platform::Event> stopEvent;
  // The threads; null while not started.
  std::unique_ptr<platform::Thread> rxThread;
  std::unique_ptr<platform::Thread> txThread;
  uint32_t rxThreadId = 0;
  uint32_t txThreadId = 0;
  // Set before a worker is started, cleared to make it leave its loop. A
  // worker may also clear its own flag (the receive worker does when the
  // port fails).
  std::atomic<bool> rxKeepRunning{false};
  std::atomic<bool> txKeepRunning{false};
  // Set by a worker's thread when it starts, cleared when its loop returned.
  std::atomic<bool> rxRunning{false};
  std::atomic<bool> txRunning{false};
  // Set by the transmit worker from before it takes a record off a queue
  // until the record has been written and its post-send pause is over.
  std::atomic<bool> txBusy{false};
};

}  // namespace corvane
