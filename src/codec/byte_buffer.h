// A fixed-capacity byte buffer, allocated once when it is created, in which
// the deserialisers assemble incoming frames and sentences.
#pragma once

#include <cstdint>
#include <memory>

#include "corvane/vcomms.h"

namespace corvane {

class ByteBuffer {
 public:
  // Allocates `capacity` bytes; throws std::bad_alloc when that fails.
  explicit ByteBuffer(uint32_t capacity)
      : capacity_(capacity), data_(std::make_unique<uint8_t[]>(capacity)) {}
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  const uint8_t* data() const { return data_.get(); }

  // Frees the block; the buffer then holds nothing and accepts nothing.
  void Release() {
    data_.reset();
    length_ = 0;
    capacity_ = 0;
  }

  // Forgets the bytes held (they stay in memory until overwritten).
  void Reset() { length_ = 0; }

  bool IsFull() const { return length_ >= capacity_; }

  // RC_BUFFER_TOO_SMALL, storing nothing, when the buffer is full.
  ResultCode Append(uint8_t b) {
    if (length_ >= capacity_) return RC_BUFFER_TOO_SMALL;
    data_[length_++] = b;
    return RC_OK;
  }

 private:
  uint32_t length_ = 0;
  uint32_t capacity_;
  std::unique_ptr<uint8_t[]> data_;
};

}  // namespace corvane
