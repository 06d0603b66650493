// Helpers shared by the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace corvane::test
