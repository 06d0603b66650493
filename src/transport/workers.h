// The two worker loops, run on their own threads by the entry routines of
// serial_port.cpp. Each returns when it finds `keepRunning` clear; it may
// clear the flag itself to end. While a worker runs, `instance.portHandle`
// (the open device) and `instance.workers.stopEvent` are valid.
#pragma once

#include <atomic>

namespace corvane {

struct CommsInstance;

void RunReceiveWorker(CommsInstance& instance, std::atomic<bool>& keepRunning);
void RunTransmitWorker(CommsInstance& instance, std::atomic<bool>& keepRunning);

}  // namespace corvane
