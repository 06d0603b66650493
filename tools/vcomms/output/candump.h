// NMEA 2000 messages as CAN frames, in the log format of can-utils' candump
// (`candump -l`, read by canplayer and log2asc):
//   (SECONDS.MICROS) IFACE IIIIIIII#HEX
// and the cansend form IIIIIIII#HEX of one frame, for `send`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvane/vcomms.h"

namespace vcomms {

// The 29-bit identifier: priority (3 bits), the PGN with the destination in
// its low byte for PDU1 PGNs (PDU format below 240), and the source.
uint32_t CanId(uint8_t priority, uint32_t pgn, uint8_t destination, uint8_t source);

// Whether the PGN's PDU format (its second byte) is below 240: the message
// is addressed, and the PGN's low byte is the destination's place.
bool IsPdu1(uint32_t pgn);

// Why `pgn` is no PGN (more than 18 bits, or a PDU1 PGN whose low byte is not
// 0), or "" for a valid one.
std::string PgnProblem(uint32_t pgn);

struct CanFrame {
  uint32_t id = 0;
  std::vector<uint8_t> data;  // 0 to 8 bytes
};

// The longest message the fast-packet protocol carries: 6 bytes in the first
// frame and 7 in each of 31 more.
constexpr uint32_t kFastPacketMax = 223;

// The frames of `message`: one frame for up to 8 data bytes of a PGN that is
// not sent as fast packets (the decoder's table says which are), else fast-packet
// frames with the 3-bit `sequence` and a frame counter in their first byte,
// the length in the first frame's second byte, the last frame filled out with
// 0xFF. Empty when the message is too long for fast-packet.
std::vector<CanFrame> CanFrames(const N2kMessage& message, uint8_t sequence);

// Counts the fast-packet sequence of each PGN and source, as a sender does.
class FastPacketSequences {
 public:
  uint8_t Next(uint32_t pgn, uint8_t source);

 private:
  std::map<uint64_t, uint8_t> next_;
};

// "(1714564800.000000) can0 09F11205#FF1B10"
std::string CandumpLine(int64_t unixMicros, const std::string& interfaceName,
                        const CanFrame& frame);

// Parses the cansend form "09F11205#0102FF" of one frame into the message
// fields (priority, PGN, destination, data; the source is the sender's own).
// False with `error` naming the field that is wrong and its range.
bool ParseCanFrame(const std::string& text, N2kMessage& message, std::string& error);

}  // namespace vcomms
