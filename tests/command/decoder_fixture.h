// Stored replies built byte by byte, and expected record images built from
// literal offsets, for the decoder tests. The images never use the record
// structures, so an offset error in a structure or a decoder shows up as a
// byte difference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "command/reply_reader.h"
#include "corvane/vcomms.h"

namespace corvane::decoder_test {

// The header bytes 2..11 that Payload::Reply puts into every part 0.
constexpr uint32_t kByte2 = 0x5A;
constexpr uint32_t kWord4 = 0x44332211;
constexpr uint32_t kWord8 = 0x88776655;
// The reply state of a Stored unless a test says otherwise.
constexpr uint32_t kElapsed = 1234;
constexpr uint32_t kOrigin = ORIGIN_ARMOURED_SENTENCE;
constexpr uint32_t kSource = 255;
// Bytes a decoder did not write keep this value.
constexpr uint8_t kUntouched = 0xCC;

// One part's payload, appended little-endian.
struct Payload {
  uint32_t id = 0xA0;
  std::vector<uint8_t> bytes;

  // A reply part with code `code`, part number `part` and the standard header.
  static Payload Reply(uint8_t code, uint8_t part = 1) {
    Payload p;
    p.U8(code).U8(part).U8(kByte2).U8(0x01).U32(kWord4).U32(kWord8);
    return p;
  }
  static Payload Raw(std::initializer_list<uint8_t> raw) {
    Payload p;
    p.bytes = raw;
    return p;
  }
  Payload& U8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Payload& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Payload& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Payload& Fill(size_t n, uint8_t v) {
    bytes.insert(bytes.end(), n, v);
    return *this;
  }
  // n bytes 0x01, 0x02, ... (wrapping past 0xFF to 0x00).
  Payload& Counting(size_t n, uint8_t first = 1) {
    for (size_t i = 0; i < n; ++i) U8(static_cast<uint8_t>(first + i));
    return *this;
  }
  // `text` padded to `width` bytes with `pad`.
  Payload& Text(const std::string& text, size_t width, uint8_t pad = 0xFF) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : pad);
    return *this;
  }
  Payload& WithId(uint32_t bstId) {
    id = bstId;
    return *this;
  }
};

// An entry's slots and reply state. Slots without a payload stay empty.
struct Stored {
  uint32_t replyParts = 1;
  uint32_t format = 2;
  uint32_t elapsedMs = kElapsed;
  uint32_t origin = kOrigin;
  uint32_t source = kSource;
  std::vector<BstMessage> parts;

  Stored(uint32_t slots, std::initializer_list<Payload> payloads) : replyParts(slots) {
    parts.assign(slots, BstMessage{});
    size_t k = 0;
    for (const Payload& p : payloads) {
      BstMessage& m = parts.at(k++);
      m.id = p.id;
      m.length = static_cast<uint32_t>(p.bytes.size());
      std::memcpy(m.data, p.bytes.data(), p.bytes.size());
    }
  }
  // The state of an entry that was registered but never received a part.
  static Stored Empty(uint32_t slots) {
    Stored s(slots, {});
    s.elapsedMs = 0;
    s.origin = 255;
    s.source = 254;
    return s;
  }
  Stored& Elapsed(uint32_t ms) {
    elapsedMs = ms;
    return *this;
  }
  StoredReply View() const {
    return StoredReply{replyParts,   0xA0,      kReplyDataStart, format,
                       parts.data(), elapsedMs, origin,          source};
  }
};

// The expected bytes of a record, and of some slack after it, which no
// decoder may write.
struct Image {
  static constexpr size_t kSlack = 16;
  std::vector<uint8_t> bytes;

  explicit Image(size_t recordSize) : bytes(recordSize + kSlack, kUntouched) {}
  Image& U8(size_t at, uint32_t v) {
    bytes.at(at) = static_cast<uint8_t>(v);
    return *this;
  }
  Image& U16(size_t at, uint32_t v) { return U8(at, v).U8(at + 1, v >> 8); }
  Image& U32(size_t at, uint32_t v) { return U16(at, v).U16(at + 2, v >> 16); }
  Image& F32(size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(at, bits);
  }
  Image& Zero(size_t at, size_t n) {
    for (size_t i = 0; i < n; ++i) U8(at + i, 0);
    return *this;
  }
  Image& Counting(size_t at, size_t n, uint8_t first = 1) {
    for (size_t i = 0; i < n; ++i) U8(at + i, static_cast<uint8_t>(first + i));
    return *this;
  }
  Image& Text(size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) U8(at + i, static_cast<uint8_t>(text[i]));
    return *this;
  }
  // The header of a decode of `dataTypeId` at tick `now` of a Stored with the
  // standard part 0 header and reply state.
  Image& Header(uint32_t dataTypeId, uint32_t now, uint32_t elapsed = kElapsed,
                uint32_t origin = kOrigin, uint32_t source = kSource) {
    return U32(0, elapsed)
        .U32(4, now)
        .U32(8, kWord8)
        .U32(12, kWord4)
        .U32(16, kByte2)
        .U32(20, dataTypeId)
        .U32(24, origin)
        .U32(28, source);
  }
};

// Compares two images and names the first differing offsets.
inline void ExpectSameBytes(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  int reported = 0;
  for (size_t i = 0; i < actual.size() && reported < 8; ++i) {
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << "byte " << i << ": got 0x" << std::hex << int(actual[i]) << ", expected 0x"
                    << int(expected[i]);
      ++reported;
    }
  }
}

}  // namespace corvane::decoder_test
