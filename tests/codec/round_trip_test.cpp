// Property: random BST messages and NMEA 0183 sentences, encoded and
// interleaved with junk that can start neither a frame nor a sentence, come
// out of the chained deserialisers each exactly once and in order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/stream_decoder.h"
#include "codec_test_util.h"

namespace corvane {
namespace {

using test::Bytes;

struct Delivered {
  bool frame;   // a BST frame content; otherwise a sentence's text
  Bytes bytes;  // frame content with checksum, or sentence text
  bool operator==(const Delivered&) const = default;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  // A data byte, often a DLE so that stuffing is exercised.
  uint8_t DataByte() { return Below(4) == 0 ? DLE : static_cast<uint8_t>(Below(256)); }

  // A byte that starts neither a frame nor a sentence.
  uint8_t JunkByte() {
    for (;;) {
      const uint8_t b = static_cast<uint8_t>(Below(256));
      if (b != DLE && b != '$' && b != '!') return b;
    }
  }

  // A sentence character: printable, not a start character, not '*'.
  char SentenceChar() {
    for (;;) {
      const char c = static_cast<char>(0x20 + Below(0x7E - 0x20));
      if (c != '$' && c != '!' && c != '*') return c;
    }
  }

 private:
  std::mt19937 random_;
};

void RunRoundTrip(uint32_t seed, uint32_t messages) {
  Generator gen(seed);
  test::VectorSink wire;
  std::vector<Delivered> expected;
  for (uint32_t k = 0; k < messages; ++k) {
    for (uint32_t j = gen.Below(6); j > 0; --j) wire.Append(gen.JunkByte());
    if (gen.Below(2) == 0) {
      const uint32_t length = gen.Below(BST_MAX_FRAME_CONTENT - 2);  // 0..234 data bytes
      Bytes content = {static_cast<uint8_t>(gen.Below(256)), static_cast<uint8_t>(length)};
      for (uint32_t i = 0; i < length; ++i) content.push_back(gen.DataByte());
      EncodeBstFrame(wire, content.data(), static_cast<uint32_t>(content.size()));
      content.push_back(BstChecksum(content.data(), static_cast<uint32_t>(content.size())));
      expected.push_back({true, content});
    } else {
      // Received text: the body, '*' and two digits, at most 300 characters.
      std::string body(1, gen.Below(2) == 0 ? '$' : '!');
      for (uint32_t i = gen.Below(N183_MAX_SENTENCE - 3); i > 0; --i) body += gen.SentenceChar();
      EncodeN183Sentence(body.c_str(), wire, static_cast<uint32_t>(body.size()));
      const size_t textLength = body.size() + 3;
      expected.push_back({false, Bytes(wire.bytes.end() - 2 - textLength, wire.bytes.end() - 2)});
    }
  }

  BST_Deserialise bst;
  N183_Deserialise n183;
  std::vector<Delivered> delivered;
  for (uint8_t b : wire.bytes) {
    FeedReceivedByte(
        bst, n183, b,
        [&](const ByteBuffer& frame) {
          delivered.push_back({true, test::Contents(frame)});
        },
        [&](const N183_Deserialise& d) {
          const SentenceInfo info = d.GetSentenceInfo();
          delivered.push_back({false, Bytes(info.text, info.text + info.length)});
        });
  }
  ASSERT_EQ(delivered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(delivered[i], expected[i]) << "message " << i << " of seed " << seed;
  }
}

TEST(ChainedDeserialisers, DeliverEveryMessageOnceAndInOrder) {
  for (uint32_t seed = 1; seed <= 20; ++seed) RunRoundTrip(seed, 500);
}

}  // namespace
}  // namespace corvane
