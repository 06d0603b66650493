// CommsInstance: one link and everything attached to it, put together from
// the parts of the library. Only the exported interface knows it; each part
// is handed the narrow pieces it works on.
//
// Members are built in declaration order and torn down in reverse: the
// serial link first (closing the port, which flushes the queues and stops
// both workers, so that nothing feeds the sink, the tracker or the logs any
// more), then the receive sink, the command channel, the response tracker
// (stopping its thread), the traffic logs (tx, rx) and the six queues from
// n183TxQueue back to n2kRxQueue.
#pragma once

#include "command/command_channel.h"
#include "command/data_type_table.h"
#include "command/response_tracker.h"
#include "corvane/vcomms.h"
#include "log/traffic_log.h"
#include "platform/clock.h"
#include "queue/link_queues.h"
#include "transport/serial_link.h"

namespace corvane {

struct CommsInstance {
  // Builds every member; throws when one cannot be built, after the members
  // already built have been torn down again.
  CommsInstance() = default;
  CommsInstance(const CommsInstance&) = delete;
  CommsInstance& operator=(const CommsInstance&) = delete;

  // The six message queues.
  LinkQueues queues;
  // The traffic logs.
  TrafficLog rxLog{".rx"};  // bytes read from the port
  TrafficLog txLog{".tx"};  // bytes written to the port
  // The replies of registered data types, their time-outs and callbacks.
  ResponseTracker responseTracker;
  // Device commands onto the transmit queues.
  CommandChannel commands{queues.Transmit(), responseTracker};
  // Where the receive worker files: the tracker first, then the queues.
  ReceiveQueues receiveSink{queues.Receive(responseTracker.Hook())};
  // The port and its two workers.
  SerialLink link{queues, receiveSink, rxLog, txLog, PostSendDelay};

  // Has the tracker and the link measure time by `clock` (the system's tick
  // count until then), which must outlive the instance: for tests, which
  // check time-outs and loading in simulated time. Called before any
  // registration and before the port is opened.
  void UseClock(const platform::Clock& clock) {
    responseTracker.UseClock(clock);
    link.UseClock(clock);
  }

  // The counters as they stood at the last VCommsResetStatistics (all 0
  // before one): the statistics are the counters less these.
  platform::CriticalSection statisticsLock;
  LinkStatistics statisticsBase{};
};

}  // namespace corvane
