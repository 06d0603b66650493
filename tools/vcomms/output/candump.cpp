/*
 * Converts NMEA 2000 messages to CAN frames and log lines, and one frame in text form back to a
 * message. On the way out CanFrames takes its identifier from CanId and its sequence number from
 * the caller, for which FastPacketSequences keeps the counters. On the way in ParseCanFrame
 * applies the same PDU1 rule in reverse and handles a single frame, with no reassembly of fast
 * packets.
 */
#include "output/candump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corvane/n2k.h"
#include "output/format.h"

namespace vcomms {

// PGN 59904 is 0xEA00, and 0xEA is 234, so it is addressed; PGN 127250 is 0x1F112, and 0xF1 is
// 241, so it is not.
bool IsPdu1(uint32_t pgn) { return ((pgn >> 8) & 0xFF) < 240; }

std::string PgnProblem(uint32_t pgn) {
  if (pgn > 0x3FFFF) return "PGN " + std::to_string(pgn) + " is out of range (0 to 262143)";
  // A low byte here would be overwritten by the destination in CanId; 59905 is refused with 59904
  // as the suggestion.
  if (IsPdu1(pgn) && (pgn & 0xFF) != 0) {
    return "PGN " + std::to_string(pgn) + " is addressed (PDU1) and must end in a zero byte (" +
           std::to_string(pgn & ~0xFFu) + ")";
  }
  return {};
}

uint32_t CanId(uint8_t priority, uint32_t pgn, uint8_t destination, uint8_t source) {
  uint32_t pgnField = pgn & 0x3FFFF;
  // For other PGNs the destination has no place in the id and is dropped. Priority 2, PGN 127250
  // and source 5 give 09F11205.
  if (IsPdu1(pgnField)) pgnField = (pgnField & 0x3FF00) | destination;
  return (static_cast<uint32_t>(priority & 7) << 26) | (pgnField << 8) | source;
}

std::vector<CanFrame> CanFrames(const N2kMessage& message, uint8_t sequence) {
  const uint32_t id = CanId(message.priority, message.pgn, message.destination, message.source);
  // Capped at the buffer's size so that a wrong length cannot make the copies read past it.
  const uint32_t length = std::min<uint32_t>(message.length, sizeof message.data);
  const uint8_t* data = message.data;
  // A fast-packet PGN travels as fast packets however short the message:
  // its receivers read the first byte as the frame counter.
  if (length <= 8 && !cvn2k_is_fast_packet(message.pgn)) {
    return {CanFrame{id, std::vector<uint8_t>(data, data + length)}};
  }
  // The frame counter has five bits; a longer message would run it past 31 and into the sequence
  // bits.
  if (length > kFastPacketMax) return {};
  std::vector<CanFrame> frames;
  const uint8_t sequenceBits = static_cast<uint8_t>((sequence & 7) << 5);
  uint32_t at = 0;
  for (uint8_t counter = 0; at < length; ++counter) {
    CanFrame frame{id, {static_cast<uint8_t>(sequenceBits | counter)}};
    if (counter == 0) frame.data.push_back(static_cast<uint8_t>(length));
    // The first frame has room for 6 data bytes, later ones for 7. Ten bytes split into 6 and 4,
    // and the second frame is filled up with three 0xFF.
    const uint32_t take =
        std::min<uint32_t>(length - at, 8 - static_cast<uint32_t>(frame.data.size()));
    frame.data.insert(frame.data.end(), data + at, data + at + take);
    at += take;
    frame.data.resize(8, 0xFF);
    frames.push_back(std::move(frame));
  }
  return frames;
}

uint8_t FastPacketSequences::Next(uint32_t pgn, uint8_t source) {
  // A pair seen for the first time starts at 0, since the map creates its entry zeroed; after 7
  // the count wraps to 0.
  uint8_t& next = next_[(static_cast<uint64_t>(pgn) << 8) | source];
  const uint8_t sequence = next;
  next = static_cast<uint8_t>((next + 1) & 7);
  return sequence;
}

std::string CandumpLine(int64_t unixMicros, const std::string& interfaceName,
                        const CanFrame& frame) {
  // Times before 1970 are written as zero, because the remainder would be negative and spoil the
  // format.
  const int64_t seconds = unixMicros >= 0 ? unixMicros / 1000000 : 0;
  const int64_t micros = unixMicros >= 0 ? unixMicros % 1000000 : 0;
  char head[64];
  std::snprintf(head, sizeof head, "(%lld.%06lld) ", static_cast<long long>(seconds),
                static_cast<long long>(micros));
  char id[16];
  std::snprintf(id, sizeof id, "%08X#", frame.id & 0x1FFFFFFF);
  return head + interfaceName + ' ' + id + HexBytes(frame.data.data(), frame.data.size(), "");
}

bool ParseCanFrame(const std::string& text, N2kMessage& message, std::string& error) {
  const size_t hash = text.find('#');
  const std::string idText = text.substr(0, hash);
  long long id = 0;
  // Without a '#', idText is the whole text, so the missing separator is tested explicitly.
  if (hash == std::string::npos || idText.size() != 8 ||
      !ParseNumber("0x" + idText, 0, 0xFFFFFFFFLL, id)) {
    error = "a frame is IIIIIIII#HEX: 8 hexadecimal digits of the 29-bit CAN id, '#', the data";
    return false;
  }
  // The parse above accepts up to FFFFFFFF so that an id that is merely too large gets this more
  // exact message.
  if (id > 0x1FFFFFFF) {
    error = "CAN id " + idText +
            ": more than 29 bits (priority 0 to 7 in bits 26-28, at most 1FFFFFFF)";
    return false;
  }
  std::string data;
  if (!ParseHexBytes(text.substr(hash + 1), data) || data.size() > 8) {
    error = "data of " + text + ": 0 to 8 bytes in hexadecimal";
    return false;
  }
  uint32_t pgn = static_cast<uint32_t>(id >> 8) & 0x3FFFF;
  uint8_t destination = 255;
  // The low byte moves from the PGN to the destination: 0xEA23 becomes PGN 0xEA00 for address
  // 0x23. Other PGNs keep 255, the broadcast address.
  if (IsPdu1(pgn)) {
    destination = static_cast<uint8_t>(pgn & 0xFF);
    pgn &= 0x3FF00;
  }
  // The message is written only after the checks have passed, so a failed parse leaves the
  // caller's copy untouched.
  message = N2kMessage{};
  message.priority = static_cast<uint8_t>((id >> 26) & 7);
  message.pgn = pgn;
  message.destination = destination;
  message.source = static_cast<uint8_t>(id & 0xFF);
  message.length = static_cast<uint32_t>(data.size());
  std::memcpy(message.data, data.data(), data.size());
  return true;
}

}  // namespace vcomms
