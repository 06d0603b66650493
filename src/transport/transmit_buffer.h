// The transmit worker's output area: the wire bytes of one transmit pass.
// The frame and sentence encoders append to it byte by byte.
#pragma once

#include <cstdint>

namespace corvane {

struct TransmitBuffer {
  static constexpr uint32_t kCapacity = 10000;

  uint32_t empty = 1;     // set at the start of a pass, cleared by the first byte
  uint32_t overflow = 0;  // a byte was refused because the buffer was full
  uint32_t capacity = kCapacity;
  uint8_t data[kCapacity];
  uint32_t count = 0;  // bytes in data

  // Starts a pass: no bytes, no overflow.
  void Reset() {
    count = 0;
    overflow = 0;
    empty = 1;
  }

  // Stores b when there is room; otherwise drops it and marks the overflow.
  void Append(uint8_t b) {
    if (count < capacity) {
      data[count++] = b;
      empty = 0;
    } else {
      overflow = 1;
    }
  }
};

}  // namespace corvane
