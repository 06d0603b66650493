// Fast packets: a message of up to 223 bytes sent as a run of CAN frames.
// Each frame starts with a byte whose top 3 bits count the packets of one
// sender and PGN and whose low 5 bits number the frame; frame 0 carries the
// message's length and its first 6 bytes, every later frame 7 more.
#include <algorithm>
#include <cstring>

#include "corvane/n2k.h"

namespace {

constexpr std::size_t kFirstFrameBytes = 6;
constexpr std::size_t kLaterFrameBytes = 7;

cvn2k_fast_packet_slot* Find(cvn2k_reassembler& r, uint32_t pgn, uint8_t source) {
  for (auto& slot : r.slots) {
    if (slot.in_use != 0 && slot.pgn == pgn && slot.source == source) return &slot;
  }
  return nullptr;
}

// A free slot, or the one whose packet started longest ago.
cvn2k_fast_packet_slot& Take(cvn2k_reassembler& r) {
  cvn2k_fast_packet_slot* oldest = &r.slots[0];
  for (auto& slot : r.slots) {
    if (slot.in_use == 0) return slot;
    if (r.clock - slot.age > r.clock - oldest->age) oldest = &slot;
  }
  return *oldest;
}

}  // namespace

extern "C" {

CVN2K_API void cvn2k_reassembler_init(cvn2k_reassembler* r) {
  if (r != nullptr) std::memset(r, 0, sizeof *r);
}

CVN2K_API int cvn2k_reassemble(cvn2k_reassembler* r, uint32_t pgn, uint8_t source,
                               const uint8_t* frame, size_t frame_length, const uint8_t** data,
                               size_t* length) {
  if (r == nullptr || frame == nullptr || data == nullptr || length == nullptr) {
    return CVN2K_ERR_ARGUMENT;
  }
  if (frame_length > 8) frame_length = 8;
  if (!cvn2k_is_fast_packet(pgn)) {
    *data = frame;
    *length = frame_length;
    return 1;
  }
  if (frame_length == 0) return CVN2K_ERR_SEQUENCE;
  const uint8_t sequence = frame[0] >> 5;
  const uint8_t index = frame[0] & 0x1F;
  cvn2k_fast_packet_slot* slot = Find(*r, pgn, source);
  if (index == 0) {
    // A first frame starts a packet, replacing one of this sender and PGN
    // that never finished.
    if (frame_length < 2 || frame[1] > CVN2K_FAST_PACKET_MAX) {
      if (slot != nullptr) slot->in_use = 0;
      return CVN2K_ERR_SEQUENCE;
    }
    if (slot == nullptr) slot = &Take(*r);
    slot->in_use = 1;
    slot->pgn = pgn;
    slot->source = source;
    slot->sequence = sequence;
    slot->age = r->clock++;
    slot->expected = frame[1];
    slot->next_frame = 1;
    const std::size_t n =
        std::min({kFirstFrameBytes, frame_length - 2, static_cast<std::size_t>(slot->expected)});
    std::memcpy(slot->data, frame + 2, n);
    slot->received = static_cast<uint8_t>(n);
  } else {
    if (slot == nullptr) return CVN2K_ERR_SEQUENCE;
    if (slot->sequence != sequence || slot->next_frame != index) {
      slot->in_use = 0;
      return CVN2K_ERR_SEQUENCE;
    }
    const std::size_t n = std::min({kLaterFrameBytes, frame_length - 1,
                                    static_cast<std::size_t>(slot->expected - slot->received)});
    std::memcpy(slot->data + slot->received, frame + 1, n);
    slot->received = static_cast<uint8_t>(slot->received + n);
    ++slot->next_frame;
  }
  if (slot->received < slot->expected) {
    // A frame shorter than its place in the packet leaves a gap that no
    // later frame fills: the packet ends here too, incomplete.
    const std::size_t full = index == 0 ? kFirstFrameBytes + 2 : kLaterFrameBytes + 1;
    if (frame_length < full) {
      slot->in_use = 0;
      return CVN2K_ERR_SEQUENCE;
    }
    return 0;
  }
  slot->in_use = 0;
  *data = slot->data;
  *length = slot->expected;
  return 1;
}

}  // extern "C"
