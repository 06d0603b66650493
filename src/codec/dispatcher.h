// The message dispatcher and the NMEA 2000 forms inside BST messages.
//
// Every complete BST message received (from a serial frame, an armoured
// sentence, or unwrapped from the maker's proprietary NMEA 2000 message) is
// checked, interpreted into a ParsedBstMessage, offered to the reply hook and
// filed into the instance's NMEA 2000 and BST receive queues.
#pragma once

#include <cstdint>

#include "codec/bst_frame.h"
#include "codec/byte_buffer.h"
#include "codec/protocol.h"
#include "corvane/vcomms.h"

namespace corvane {

struct CommsInstance;

// Longest output of ConvertN2kToBst: 8 header bytes and 224 data bytes.
constexpr uint32_t N2K_BST_MAX_LENGTH = N2K_MAX_DATA + 8;

// The dispatcher's view of one received message.
struct ParsedBstMessage {
  uint8_t bytes[BST_MAX_FRAME_CONTENT];  // copy of the received id, L, data
  uint32_t message;                      // offset in bytes of the message being interpreted
  uint32_t messageLength;                // its L + 2
  uint32_t id;                           // its BST id
  uint32_t length;                       // its L
  bool parsed;                           // interpreted without fault
  MessageOrigin origin;
  uint32_t receivedAt;  // tick count when the dispatcher started on it
  bool hasN2k;          // it is, or wraps, an NMEA 2000 message
  uint32_t pgn;
  uint8_t priority;
  uint8_t source;  // 255 when the carrier has none
  uint8_t destination;
  uint32_t n2kTimestamp;  // the gateway's timestamp (0x93), else 0
  uint32_t n2kLength;     // at most N2K_MAX_DATA
  uint32_t n2kData;       // offset in bytes of the NMEA 2000 data

  const uint8_t* MessageBytes() const { return bytes + message; }
  const uint8_t* N2kBytes() const { return bytes + n2kData; }
};

// The reply hook of an instance: the response tracker is offered each parsed
// message and answers whether it consumed it.
using ReplyHookFn = bool (*)(void* context, const ParsedBstMessage& message);  // true = consumed
struct ReplyHook {
  ReplyHookFn offer = nullptr;
  void* context = nullptr;
};

// Interprets `count` bytes of frame content (id, L, data; a checksum after
// them is ignored) into `out`. `out.parsed` tells whether the message is to
// be offered and queued; when it is clear, `out` is cleared entirely. A
// message that announces more than it holds, more than 237 bytes, an NMEA
// 2000 carrier whose n disagrees with L or exceeds 224, a short
// device-protocol message, or a wrapper whose inner message does not fit in
// the wrapper's data, is not parsed.
void ParseBstMessage(const uint8_t* content, uint32_t count, MessageOrigin origin,
                     uint32_t receivedAt, ParsedBstMessage& out);

// Checks, interprets, offers and files one received frame content.
// RC_BAD_CHECKSUM when its byte sum is not 0; otherwise RC_OK (also for
// messages that are ignored or dropped).
ResultCode DispatchBstMessage(CommsInstance& instance, const ByteBuffer& content,
                              MessageOrigin origin);

// The BstMessage of the message being interpreted: timestamp receivedAt, its
// id, length and data.
BstMessage ToBstMessage(const ParsedBstMessage& message);

// The N2kMessage of a message with hasN2k set.
N2kMessage ToN2kMessage(const ParsedBstMessage& message);

// Lays out `message` as a 0x94 BST message (id, L, priority, PGN, dst, n,
// data) in `output` (at least N2K_BST_MAX_LENGTH bytes) and sets
// `outputLength`. RC_N2K_CONVERSION_FAILED when it holds more than 224 bytes.
ResultCode ConvertN2kToBst(const N2kMessage& message, uint8_t* output, uint32_t& outputLength);

}  // namespace corvane
