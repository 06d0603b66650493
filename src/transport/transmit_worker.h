// The transmit worker of a serial link: frames the records of the transmit
// queues and writes them to the device, one record per pass, BST messages
// before NMEA 2000 messages before NMEA 0183 sentences, pausing after device
// commands. Runs on its own thread, started by the link, until it finds
// `keepRunning` clear. While it runs, `link.portHandle` and
// `link.workers.stopEvent` are valid.
#pragma once

#include <atomic>

namespace corvane {

struct SerialLink;

void RunTransmitWorker(SerialLink& link, std::atomic<bool>& keepRunning);

}  // namespace corvane
