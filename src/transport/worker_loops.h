// The two worker loops of a serial link, run on their own threads by the
// link's entry routines. Each returns when it finds `keepRunning` clear; it
// may clear the flag itself to end. While a worker runs, `link.portHandle`
// (the open device) and `link.workers.stopEvent` are valid.
#pragma once

#include <atomic>

namespace corvane {

struct SerialLink;

void RunReceiveWorker(SerialLink& link, std::atomic<bool>& keepRunning);
void RunTransmitWorker(SerialLink& link, std::atomic<bool>& keepRunning);

}  // namespace corvane
