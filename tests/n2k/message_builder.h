// Builds a message's data bytes field by field, least significant bit
// first, as the layouts lie on the network: the tests write each PGN's
// messages from the layout with this, not from the library's table.
#ifndef CORVANE_TESTS_N2K_MESSAGE_BUILDER_H
#define CORVANE_TESTS_N2K_MESSAGE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::n2k::test {

class Message {
 public:
  // `width` bits of `value`, two's complement for negative values.
  Message& Bits(unsigned width, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (unsigned i = 0; i < width; ++i) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if (i < 64 && (bits >> i & 1) != 0) bytes_.back() |= static_cast<uint8_t>(1u << (bit_ % 8));
      ++bit_;
    }
    return *this;
  }
  // All ones: an unsigned field's "not available".
  Message& Ones(unsigned width) {
    for (unsigned i = 0; i < width; ++i) Bits(1, 1);
    return *this;
  }
  // A signed field's "not available": the largest positive value.
  Message& SignedNa(unsigned width) { return Bits(width - 1, -1).Bits(1, 0); }
  Message& Bytes(const std::string& text) {
    for (char c : text) Bits(8, static_cast<uint8_t>(c));
    return *this;
  }
  // A fixed-width string padded with `pad`.
  Message& Fixed(const std::string& text, std::size_t size, uint8_t pad = 0xFF) {
    Bytes(text.substr(0, size));
    for (std::size_t i = text.size(); i < size; ++i) Bits(8, pad);
    return *this;
  }
  // A string led by its length and encoding bytes (1: 8-bit text).
  Message& Lau(const std::string& text, uint8_t encoding = 1) {
    Bits(8, static_cast<int64_t>(text.size() + 2)).Bits(8, encoding);
    return Bytes(text);
  }
  // The message cut to its first `size` bytes.
  Message Cut(std::size_t size) const {
    Message m = *this;
    if (m.bytes_.size() > size) m.bytes_.resize(size);
    m.bit_ = m.bytes_.size() * 8;
    return m;
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t bit_ = 0;
};

}  // namespace corvane::n2k::test

#endif  // CORVANE_TESTS_N2K_MESSAGE_BUILDER_H
