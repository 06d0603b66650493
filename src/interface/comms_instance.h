// CommsInstance: one link and everything attached to it. The members are
// declared in a fixed order; they are constructed in that order (the four
// port members are given their initial values last) and torn down as
// ~CommsInstance describes.
#pragma once

#include <cstdint>

#include "corvane/vcomms.h"

// Each subsystem's member type is included here, in member order.
// @@include-transport@@
#include "transport/transmit_buffer.h"
// @@include-codec@@
#include "codec/bst_frame.h"
#include "codec/dispatcher.h"
#include "codec/n183_sentence.h"
// @@include-queue@@
#include "queue/message_queue.h"
// @@include-log@@
// @@include-command@@
#include "command/command_buffer.h"

namespace corvane {

struct CommsInstance {
  // --- port (serial transport) ---
  // @@member-port@@

  // --- loading meters (serial transport) ---
  // @@member-loading@@

  // --- worker threads (serial transport) ---
  // @@member-workers@@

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

  // --- response tracker (command) ---
  // @@member-tracker@@

  // --- command state (command) ---
  // @@member-command@@
  CommandBuffer commandBuffer;
  int32_t stream = 0;         // route of commands: 0 BST, 1 armoured sentence, 2 NMEA 2000
  uint8_t n2kAddress = 254;   // NMEA 2000 address commands are sent to
};

}  // namespace corvane
