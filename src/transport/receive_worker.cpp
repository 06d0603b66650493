#include "transport/receive_worker.h"

#include "transport/serial_link.h"

namespace corvane {

namespace {

// Bytes asked for per read, and the longest wait for data before the worker
// looks at its keep-running flag again.
constexpr size_t kReadSize = 20;
constexpr uint32_t kReadWaitMs = 10;

}  // namespace

void RunReceiveWorker(SerialLink& link, std::atomic<bool>& keepRunning) {
  platform::Event* stop = link.workers.stopEvent.get();
  platform::SerialDevice& port = *link.portHandle;
  const uint32_t baudRate = link.baudRate;
  uint8_t buffer[kReadSize];

  while (keepRunning.load(std::memory_order_relaxed)) {
    const platform::IoResult read = port.Read(buffer, sizeof buffer, kReadWaitMs, stop);
    switch (read.status) {
      case platform::IoStatus::kTimeout:
        continue;
      case platform::IoStatus::kStopped:
        // A stop, or the device cancelled: leave the loop.
      case platform::IoStatus::kFailed:
        // The device failed or went away. The worker ends; the port counts
        // as open until it is closed, and the link status reports the
        // failure (the worker's running flag is clear).
        link.counters.linkFailures.Add();
        keepRunning = false;
        continue;
      case platform::IoStatus::kOk:
        break;
    }
    if (read.count == 0) {
      // A read that keeps returning nothing must not occupy the processor.
      platform::SleepMs(1);
      continue;
    }
    link.counters.bytesReceived.Add(read.count);
    link.rxLoading.Update(static_cast<uint32_t>(read.count), baudRate);
    // Every byte is logged before it is interpreted.
    link.rxLog.LogBlock(buffer, read.count);
    link.decoder.Feed(buffer, read.count, link.received);
  }
}

}  // namespace corvane
