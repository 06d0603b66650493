// CommsInstance: one link and everything attached to it. The members are
// declared in a fixed order; they are constructed in that order (the four
// port members are given their initial values last) and torn down as
// ~CommsInstance describes.
#pragma once

#include <cstdint>
#include <memory>

#include "corvane/vcomms.h"
#include "platform/platform.h"

// Each subsystem's member type is included here, in member order.
// @@include-transport@@
#include "platform/serial.h"
#include "transport/loading_meter.h"
#include "transport/transmit_buffer.h"
#include "transport/worker_threads.h"
// @@include-codec@@
#include "codec/bst_frame.h"
#include "codec/dispatcher.h"
#include "codec/n183_sentence.h"
// @@include-queue@@
#include "queue/message_queue.h"
// @@include-log@@
#include "log/traffic_log.h"
// @@include-command@@
#include "command/command_buffer.h"
#include "command/response_tracker.h"

namespace corvane {

struct CommsInstance {
  // Builds every member; throws when one cannot be built, after the members
  // already built have been torn down again.
  CommsInstance();
  // Closes the port (stopping both workers) before any member goes.
  ~CommsInstance();
  CommsInstance(const CommsInstance&) = delete;
  CommsInstance& operator=(const CommsInstance&) = delete;

  bool PortIsOpen() const { return portHandle != nullptr; }

  // --- port (serial transport) ---
  // @@member-port@@
  // The open device; null while the port is closed.
  std::unique_ptr<platform::SerialDevice> portHandle;
  // Device path of the port being opened or open; emptied by a failed open.
  char deviceName[platform::kMaxDevicePathLength + 1];
  // COM port number of the last open (0 after a failed open) and the baud
  // rate applied (0 after a failed open).
  int32_t portNumber;
  uint32_t baudRate;
  // Held by open, close and the port queries, so that a query from another
  // thread never sees a port half opened or closed.
  platform::CriticalSection portLock;

  // --- loading meters (serial transport) ---
  // @@member-loading@@
  LoadingMeter rxLoading;  // fed by the receive worker
  LoadingMeter txLoading;  // fed by the transmit worker

  // --- worker threads (serial transport) ---
  // @@member-workers@@
  WorkerThreads workers;

  // --- transmit buffer (serial transport) ---
  // @@member-transmit-buffer@@
  TransmitBuffer transmitBuffer;

  // --- deserialisers (codec) ---
  // @@member-deserialisers@@
  BST_Deserialise bstDeserialiser;
  N183_Deserialise n183Deserialiser;
  ReplyHook replyHook;  // installed by the response tracker

  // --- the six message queues (queue) ---
  // @@member-queues@@
  MessageQueue<N2kMessage> n2kRxQueue;     // NMEA 2000 messages received
  MessageQueue<N2kMessage> n2kTxQueue;     // NMEA 2000 messages to send
  MessageQueue<BstMessage> bstRxQueue;     // BST messages received
  MessageQueue<BstMessage> bstTxQueue;     // BST messages to send (caller's and commands)
  MessageQueue<N183Sentence> n183RxQueue;  // NMEA 0183 sentences received
  MessageQueue<N183Sentence> n183TxQueue;  // sentences to send (caller's and armoured commands)

  // --- traffic logs (log) ---
  // @@member-logs@@
  TrafficLog rxLog{".rx"};  // bytes read from the port
  TrafficLog txLog{".tx"};  // bytes written to the port

  // --- response tracker (command) ---
  // @@member-tracker@@
  // Installs itself as `replyHook` and starts the tracker thread.
  ResponseTracker responseTracker{replyHook};

  // --- command state (command) ---
  // @@member-command@@
  // Serialises the command exports of one instance (the buffer and the two
  // settings), so that commands may come from several threads, a decode
  // callback's included.
  platform::CriticalSection commandLock;
  CommandBuffer commandBuffer;
  int32_t stream = 0;        // route of commands: 0 BST, 1 armoured sentence, 2 NMEA 2000
  uint8_t n2kAddress = 254;  // NMEA 2000 address commands are sent to
};

}  // namespace corvane
