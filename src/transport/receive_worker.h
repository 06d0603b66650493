// The receive worker of a serial link: reads the device and hands every byte
// to the traffic log, the loading meter and the stream decoder, in that
// order. Runs on its own thread, started by the link, until it finds
// `keepRunning` clear; it clears the flag itself when the device fails.
// While it runs, `link.portHandle` and `link.workers.stopEvent` are valid.
#pragma once

#include <atomic>

namespace corvane {

struct SerialLink;

void RunReceiveWorker(SerialLink& link, std::atomic<bool>& keepRunning);

}  // namespace corvane
