#include "transport/receive_worker.h"

#include "transport/serial_link.h"

namespace corvane {

namespace {

// The most bytes taken per read. The worker waits for data or the stop event
// without a time-out, then takes what has arrived, up to this much, in one
// read: at a busy line's full rate a read takes a few hundred bytes, and an
// idle link costs nothing. Every path that ends the worker from outside sets
// the stop event, which wakes the wait at once.
constexpr size_t kReadSize = 4096;

}  // namespace

void RunReceiveWorker(SerialLink& link, std::atomic<bool>& keepRunning) {
  platform::Event* stop = link.workers.stopEvent.get();
  platform::SerialDevice& port = *link.portHandle;
  const uint32_t baudRate = link.baudRate;
  uint8_t buffer[kReadSize];

  while (keepRunning.load(std::memory_order_relaxed)) {
    const platform::IoResult read = port.Read(buffer, sizeof buffer, platform::kInfinite, stop);
    switch (read.status) {
      case platform::IoStatus::kTimeout:
        continue;
      case platform::IoStatus::kStopped:
        // The stop event: an ordinary close or destruction, no failure.
        keepRunning = false;
        continue;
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
    // The time of the read, taken before anything shows it: what it
    // completes is stamped with it.
    const uint32_t now = link.Now();
    link.counters.bytesReceived.Add(read.count);
    link.rxLoading.Update(static_cast<uint32_t>(read.count), baudRate, now);
    // Every byte is logged before it is interpreted.
    link.rxLog.LogBlock(buffer, read.count);
    // What this read files is announced once, not record by record.
    link.received.BeginBatch();
    link.decoder.Feed(buffer, read.count, now, link.received);
    link.received.EndOfBatch();
  }
}

}  // namespace corvane
