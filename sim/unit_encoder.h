// The units the simulated gateway writes: a BST frame, an NMEA 0183 sentence,
// or raw bytes, each encoded whole, and the forms built from them (NMEA 2000
// messages received from the network, replies by each route). Pure: the same
// arguments always give the same bytes; faults are the stream shaper's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulator_types.h"

namespace corvane::sim {

enum class UnitKind { kFrame, kSentence, kRaw };

// The encoded bytes of one frame, sentence or junk snippet. Empty bytes make
// no unit (the shaper ignores it).
struct Unit {
  UnitKind kind = UnitKind::kFrame;
  std::vector<uint8_t> bytes;
};

// id, L, payload: one BST message.
std::vector<uint8_t> BstMessageBytes(uint8_t id, const std::vector<uint8_t>& payload);

// The 0x93 content of an NMEA 2000 message received from the network: the
// whole message, fast-packet ones reassembled, as the gateway delivers them.
// At most 223 data bytes (the frame limit); more are cut off.
std::vector<uint8_t> N2kReceivedContent(uint32_t pgn, uint8_t priority, uint8_t destination,
                                        uint8_t source, uint32_t timestamp,
                                        const std::vector<uint8_t>& data);

// A BST frame of `content` (id, L, data; the checksum is added).
Unit FrameUnit(const std::vector<uint8_t>& content);
// A sentence from its start character and body ('*', checksum and CR LF are
// added); no unit when it does not start with '$' or '!'.
Unit SentenceUnit(const std::string& body);

// Where a wrapped reply (route kN2kWrapped) comes from and goes to.
struct WrappedAddress {
  uint8_t source = 0;
  uint8_t destination = 0;
};

// A reply or report payload (code, part, header, data) as a 0xA0 message by
// `route`: a frame, an armoured sentence, or the maker's proprietary NMEA
// 2000 message in 0x93 stamped with `clockMs`.
Unit ReplyUnit(const std::vector<uint8_t>& payload, Route route, const WrappedAddress& wrapped,
               uint32_t clockMs);

}  // namespace corvane::sim
