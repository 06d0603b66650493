// The transmit worker: frames the queued records and writes them to the port.

#include "interface/comms_instance.h"
#include "transport/workers.h"

namespace corvane {

void RunTransmitWorker(CommsInstance& instance, std::atomic<bool>& keepRunning) {
  platform::Event& stop = *instance.workers.stopEvent;
  // Until the transmit path is in place the worker only waits for its stop.
  while (keepRunning.load()) {
    if (platform::WaitOne(stop, 10) == platform::WaitResult::kObject0) keepRunning = false;
  }
}

}  // namespace corvane
