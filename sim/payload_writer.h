// Appends little-endian fields to a payload: the device replies and the NMEA
// 2000 messages of the simulator are both written this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::sim {

class PayloadWriter {
 public:
  explicit PayloadWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U24(uint32_t v) {
    U16(v);
    U8(v >> 16);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  // A text of `width` bytes, cut off or filled out with `pad`.
  void Text(const std::string& s, size_t width, uint8_t pad) {
    for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : pad);
  }
  void Fill(size_t n, uint8_t v = 0xFF) {
    for (size_t i = 0; i < n; ++i) U8(v);
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace corvane::sim
