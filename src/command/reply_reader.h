// A read-only view of one stored reply and the bounded little-endian reader
// with which the decoders walk it.
#pragma once

#include <cstdint>

#include "corvane/vcomms.h"

namespace corvane {

// Reply payload bytes 0..11 are the reply header; the data starts here.
constexpr uint32_t kReplyDataStart = 12;
// The reader's position never passes this byte of a part's payload.
constexpr uint32_t kReplyReaderLastPosition = 233;

// What the decoders need of a stored entry: a few words of its data type row,
// its part slots and its reply state. A slot that never received a part has
// length 0.
struct StoredReply {
  uint32_t replyParts = 0;  // number of slots in `parts`
  uint32_t replyBstId = 0;
  uint32_t dataOffset = 0;
  uint32_t format = 0;
  const BstMessage* parts = nullptr;
  uint32_t elapsedMs = 0;
  uint32_t origin = 0;
  uint32_t source = 0;
};

// Reads the payload of one part of a stored reply. A byte at or past the
// part's length reads as 0; every read advances the position by one but never
// past kReplyReaderLastPosition, so no read leaves the payload whatever the
// stored length says.
class ReplyReader {
 public:
  explicit ReplyReader(const StoredReply& reply) : reply_(reply) {}

  // Part k at the start of its data. A data type with k parts or fewer has no
  // part k; its group k comes from part 0 instead.
  void SelectPart(uint32_t k) {
    part_ = (k < reply_.replyParts && reply_.parts != nullptr) ? &reply_.parts[k] : FirstPart();
    position_ = kReplyDataStart;
  }

  void SetPosition(uint32_t position) {
    position_ = position < kReplyReaderLastPosition ? position : kReplyReaderLastPosition;
  }

  uint8_t ReadU8() {
    const uint8_t byte = ByteAt(position_);
    if (position_ < kReplyReaderLastPosition) ++position_;
    return byte;
  }

  uint16_t ReadU16() {
    const uint16_t low = ReadU8();
    return static_cast<uint16_t>(low | (ReadU8() << 8));
  }

  uint32_t ReadU32() {
    uint32_t value = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
      value |= static_cast<uint32_t>(ReadU8()) << shift;
    return value;
  }

  void ReadBytes(uint8_t* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = ReadU8();
  }

  // 32 bytes into a 33-byte text: 0xFF (the gateway's filler) becomes NUL and
  // the last byte is always NUL.
  void ReadText32(char* out) {
    for (uint32_t i = 0; i < 32; ++i) {
      const uint8_t byte = ReadU8();
      out[i] = static_cast<char>(byte == 0xFF ? 0 : byte);
    }
    out[32] = 0;
  }

  // Copies payload bytes from `offset` on without moving the position and
  // without its cap, with the same rule for bytes past the part's length.
  void CopyBytes(uint32_t offset, uint8_t* out, uint32_t n) const {
    for (uint32_t i = 0; i < n; ++i) out[i] = ByteAt(offset + i);
  }

  bool AtEnd() const { return part_ != nullptr && position_ == part_->length; }

  uint32_t Position() const { return position_; }
  // The selected part's stored message, or null when the entry has no slots.
  const BstMessage* Part() const { return part_; }

 private:
  const BstMessage* FirstPart() const {
    return (reply_.replyParts > 0 && reply_.parts != nullptr) ? &reply_.parts[0] : nullptr;
  }

  uint8_t ByteAt(uint32_t index) const {
    if (part_ == nullptr || index >= part_->length || index >= sizeof(part_->data)) return 0;
    return part_->data[index];
  }

  const StoredReply& reply_;
  const BstMessage* part_ = nullptr;
  uint32_t position_ = kReplyDataStart;
};

}  // namespace corvane
