// The receive worker: reads the port and hands every byte on.

#include "interface/comms_instance.h"
#include "transport/workers.h"

namespace corvane {

void RunReceiveWorker(CommsInstance& instance, std::atomic<bool>& keepRunning) {
  platform::Event& stop = *instance.workers.stopEvent;
  // Until the receive path is in place the worker only waits for its stop,
  // in passes as short as a reading pass will be.
  while (keepRunning.load()) {
    if (platform::WaitOne(stop, 10) == platform::WaitResult::kObject0) keepRunning = false;
  }
}

}  // namespace corvane
