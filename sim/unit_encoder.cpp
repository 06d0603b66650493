/*
 * Turns message contents into units ready for the output queue. A reply is first built as id, L
 * and payload, and then takes the form of its route: framed directly, armoured as text in a
 * sentence, or carried as the data of a received NMEA 2000 message that is itself framed. All
 * three end in FrameUnit or SentenceUnit, which set the unit's kind.
 */
#include "sim/unit_encoder.h"

#include <algorithm>

#include "codec/armour.h"
#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"
#include "codec/protocol.h"

namespace corvane::sim {

namespace {

constexpr uint8_t kWrappedPriority = 7;
// 0x93 carries 11 bytes besides the data, and a frame holds 237 with the
// checksum.
constexpr size_t kMaxReceivedData = BST_MAX_FRAME_CONTENT - 3 - 11;

// A sink for the codec's encoders.
struct ByteSink {
  std::vector<uint8_t>& out;
  void Append(uint8_t b) { out.push_back(b); }
};

}  // namespace

// L counts the payload alone and is a single byte, so the payload must not exceed 255 bytes. The
// checksum is left to whoever encodes the message.
std::vector<uint8_t> BstMessageBytes(uint8_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m;
  m.reserve(2 + payload.size());
  m.push_back(id);
  m.push_back(static_cast<uint8_t>(payload.size()));
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

std::vector<uint8_t> N2kReceivedContent(uint32_t pgn, uint8_t priority, uint8_t destination,
                                        uint8_t source, uint32_t timestamp,
                                        const std::vector<uint8_t>& data) {
  // Longer data is cut here, before the lengths are written, so that L and the data count both
  // describe what is really sent.
  const size_t n = std::min(data.size(), kMaxReceivedData);
  std::vector<uint8_t> c;
  c.reserve(13 + n);
  // Values go low byte first, the cast keeping the lowest byte of each shift: PGN 126720 (0x1EF00)
  // becomes 00 EF 01. With 8 data bytes L is 19, since 11 bytes stand between L and the data.
  for (uint32_t v : {uint32_t{BST_N2K_RECEIVED}, static_cast<uint32_t>(n + 11), priority & 7u, pgn,
                     pgn >> 8, (pgn >> 16) & 3, uint32_t{destination}, uint32_t{source}, timestamp,
                     timestamp >> 8, timestamp >> 16, timestamp >> 24, static_cast<uint32_t>(n)})
    c.push_back(static_cast<uint8_t>(v));
  c.insert(c.end(), data.begin(), data.begin() + static_cast<long>(n));
  return c;
}

Unit FrameUnit(const std::vector<uint8_t>& content) {
  Unit u;
  u.kind = UnitKind::kFrame;
  ByteSink sink{u.bytes};
  EncodeBstFrame(sink, content.data(), static_cast<uint32_t>(content.size()));
  return u;
}

Unit SentenceUnit(const std::string& body) {
  Unit u;
  u.kind = UnitKind::kSentence;
  ByteSink sink{u.bytes};
  // A failed encoding may leave part of a sentence behind. Clearing it yields an empty unit, which
  // StreamShaper::Queue ignores.
  if (body.empty() ||
      EncodeN183Sentence(body.data(), sink, static_cast<uint32_t>(body.size())) != RC_OK)
    u.bytes.clear();
  return u;
}

Unit ReplyUnit(const std::vector<uint8_t>& payload, Route route, const WrappedAddress& wrapped,
               uint32_t clockMs) {
  const std::vector<uint8_t> message = BstMessageBytes(BST_REPLY, payload);
  switch (route) {
    case Route::kBstFrame:
      return FrameUnit(message);
    case Route::kArmouredSentence: {
      std::vector<uint8_t> bytes = message;
      // No frame encoder runs on this route, so the BST checksum is added by hand and armoured
      // with the message.
      bytes.push_back(BstChecksum(message.data(), static_cast<uint32_t>(message.size())));
      std::string text = ARMOURED_TAG;
      // Three bytes become four characters; the extra 4 covers the rounding. Ten bytes need 14
      // characters and get 17.
      std::vector<char> armoured(bytes.size() * 4 / 3 + 4);
      uint32_t written = 0;
      ArmourSixBit(bytes.data(), static_cast<uint32_t>(bytes.size()), armoured.data(),
                   static_cast<uint32_t>(armoured.size()), written);
      text.append(armoured.data(), written);
      return SentenceUnit(text);
    }
    // The wrapped route: two header bytes, then the reply with its id and L but no checksum of its
    // own, as the outer frame's covers it.
    default: {
      std::vector<uint8_t> data(MAKER_N2K_HEADER, MAKER_N2K_HEADER + 2);
      data.insert(data.end(), message.begin(), message.end());
      return FrameUnit(N2kReceivedContent(PGN_PROPRIETARY_ADDRESSED, kWrappedPriority,
                                          wrapped.destination, wrapped.source, clockMs, data));
    }
  }
}

}  // namespace corvane::sim
