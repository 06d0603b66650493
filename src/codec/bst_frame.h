// BST frames: a BST message (id, length L, L data bytes) and an additive
// checksum byte, stuffed and enclosed in DLE STX ... DLE ETX.
#pragma once

#include <cstdint>

#include "codec/byte_buffer.h"
#include "corvane/vcomms.h"

namespace corvane {

constexpr uint8_t DLE = 0x10;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;

// Largest un-stuffed frame content accepted on receipt: id, L, data and
// checksum. A received BST message therefore holds at most 234 data bytes.
constexpr uint32_t BST_MAX_FRAME_CONTENT = 237;

// The checksum byte for `count` content bytes: the two's complement of their
// 8-bit sum, so that the sum of the content and the checksum is 0.
inline uint8_t BstChecksum(const uint8_t* content, uint32_t count) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum - content[i]);
  return sum;
}

// True when the 8-bit sum of `count` bytes (checksum included) is 0.
inline bool BstChecksumHolds(const uint8_t* content, uint32_t count) {
  return BstChecksum(content, count) == 0;
}

// A byte-at-a-time deframer for DLE-framed, DLE-stuffed frames, parameterised
// by its three framing bytes and its buffer capacity.
class BDT_Deserialise {
 public:
  BDT_Deserialise(uint32_t capacity, uint8_t dle, uint8_t stx, uint8_t etx)
      : dle_(dle), stx_(stx), etx_(etx), buffer_(capacity) {}
  virtual ~BDT_Deserialise() { buffer_.Release(); }
  BDT_Deserialise(const BDT_Deserialise&) = delete;
  BDT_Deserialise& operator=(const BDT_Deserialise&) = delete;

  // The un-stuffed content of the frame just completed (valid after
  // DESER_MESSAGE_COMPLETE until the next DLE STX).
  virtual const ByteBuffer* GetMessageBuffer() const { return &buffer_; }

  DeserialiseResult ProcessByte(uint8_t b) {
    if (escapePending_) {
      escapePending_ = false;
      if (b == stx_) {
        // A start inside a frame discards the partial frame.
        inFrame_ = true;
        buffer_.Reset();
        return DESER_MESSAGE_START;
      }
      if (b == etx_) {
        if (!inFrame_) return DESER_OUTSIDE_MESSAGE;  // a stray DLE ETX closes nothing
        inFrame_ = false;
        return DESER_MESSAGE_COMPLETE;
      }
      if (b == dle_) {
        if (!inFrame_) return DESER_ESCAPED_OUTSIDE;
        return Store(b);
      }
      // DLE and any other byte: the frame is abandoned and the byte is text.
      inFrame_ = false;
      return DESER_OUTSIDE_MESSAGE;
    }
    if (b == dle_) {
      escapePending_ = true;
      return DESER_ESCAPE_PENDING;
    }
    if (!inFrame_) return DESER_OUTSIDE_MESSAGE;
    return Store(b);
  }

 private:
  // A frame that outgrows the buffer is abandoned (DESER_OVERFLOW for the
  // byte that did not fit); what is left of it, up to the next DLE STX,
  // counts as bytes outside any frame.
  DeserialiseResult Store(uint8_t b) {
    if (buffer_.Append(b) == RC_OK) return DESER_BYTE_STORED;
    inFrame_ = false;
    return DESER_OVERFLOW;
  }

  uint8_t dle_;
  uint8_t stx_;
  uint8_t etx_;
  bool escapePending_ = false;
  bool inFrame_ = false;
  ByteBuffer buffer_;
};

// The deframer of the serial link's BST frames.
class BST_Deserialise : public BDT_Deserialise {
 public:
  BST_Deserialise() : BDT_Deserialise(BST_MAX_FRAME_CONTENT, DLE, STX, ETX) {}
  ~BST_Deserialise() override = default;
};

// Appends the frame for `count` content bytes (id, L, data; the checksum is
// computed here) to `sink`, any object with Append(uint8_t) such as the
// TransmitBuffer. A sink that is full drops bytes and marks its overflow;
// the result is RC_OK regardless.
template <class Sink>
ResultCode EncodeBstFrame(Sink& sink, const uint8_t* content, uint32_t count) {
  sink.Append(DLE);
  sink.Append(STX);
  uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t c = content[i];
    if (c == DLE) sink.Append(DLE);
    sink.Append(c);
    sum = static_cast<uint8_t>(sum - c);
  }
  if (sum == DLE) sink.Append(DLE);
  sink.Append(sum);
  sink.Append(DLE);
  sink.Append(ETX);
  return RC_OK;
}

}  // namespace corvane
