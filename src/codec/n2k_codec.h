// The BST messages the gateway sends: their interpretation into a parsed
// view (the NMEA 2000 forms inside them, and the maker's proprietary NMEA 2000
// message that wraps a device message), the records made from that view, and
// the two forms the library sends: an NMEA 2000 message as a 0x94 BST message,
// and a device command wrapped in the maker's NMEA 2000 message.
#pragma once

#include <cstdint>

#include "codec/bst_frame.h"
#include "codec/protocol.h"
#include "corvane/vcomms.h"

namespace corvane {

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

// Interprets `count` bytes of frame content (id, L, data; a checksum after
// them is ignored) into `out`. `out.parsed` tells whether the message is to
// be offered and queued; when it is clear, `out` is cleared entirely. A
// message that announces more than it holds, more than 237 bytes, an NMEA
// 2000 carrier whose n disagrees with L or exceeds 224, a short
// device-protocol message, or a wrapper whose inner message does not fit in
// the wrapper's data, is not parsed.
void ParseBstMessage(const uint8_t* content, uint32_t count, MessageOrigin origin,
                     uint32_t receivedAt, ParsedBstMessage& out);

// The BstMessage of the message being interpreted: timestamp receivedAt, its
// id, length and data.
BstMessage ToBstMessage(const ParsedBstMessage& message);

// The N2kMessage of a message with hasN2k set.
N2kMessage ToN2kMessage(const ParsedBstMessage& message);

// Lays out `message` as a 0x94 BST message (id, L, priority, PGN, dst, n,
// data) in `output` (at least N2K_BST_MAX_LENGTH bytes) and sets
// `outputLength`. RC_N2K_CONVERSION_FAILED when it holds more than 224 bytes.
ResultCode ConvertN2kToBst(const N2kMessage& message, uint8_t* output, uint32_t& outputLength);

// Wraps the device command `command` (BST id, length, payload; at most
// `maxPayload` bytes of it are used) in the maker's PGN 126720 message from
// address 0 to `destination`, at the priority of device commands.
N2kMessage WrapCommandInN2k(const BstMessage& command, uint32_t maxPayload, uint8_t destination);

}  // namespace corvane
