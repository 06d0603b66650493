// Helpers shared by the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/bst_frame.h"
#include "codec/byte_buffer.h"

namespace corvane::test {

using Bytes = std::vector<uint8_t>;

// A sink for the encoders that keeps everything appended.
struct VectorSink {
  Bytes bytes;
  void Append(uint8_t b) { bytes.push_back(b); }
};

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Contents(const ByteBuffer& buffer) {
  return Bytes(buffer.data(), buffer.data() + buffer.length());
}

// Frame content: `message` (id, L, data) followed by its checksum byte.
inline Bytes WithChecksum(Bytes message) {
  message.push_back(BstChecksum(message.data(), static_cast<uint32_t>(message.size())));
  return message;
}

// The frame content of an NMEA 2000 carrier of kind `id` (0x92, 0x93 or
// 0x94) with priority 3, destination 0x23, source 0x45, timestamp 0x12345678
// where the kind has them, and `data` under `pgn`; `nDelta` is added to its
// n byte to make it disagree with L.
inline Bytes Carrier(uint8_t id, const Bytes& data, uint32_t pgn = 127250, int nDelta = 0) {
  const uint32_t overhead = id == 0x93 ? 11 : id == 0x92 ? 7 : 6;
  Bytes m = {id,
             static_cast<uint8_t>(data.size() + overhead),
             0x03,
             static_cast<uint8_t>(pgn),
             static_cast<uint8_t>(pgn >> 8),
             static_cast<uint8_t>(pgn >> 16),
             0x23};
  if (id != 0x94) m.push_back(0x45);                            // source
  if (id == 0x93) m.insert(m.end(), {0x78, 0x56, 0x34, 0x12});  // timestamp
  m.push_back(static_cast<uint8_t>(data.size() + nDelta));
  m.insert(m.end(), data.begin(), data.end());
  return WithChecksum(m);
}

}  // namespace corvane::test
