// The router: which deserialiser each byte reaches, and what it reports.

#include "codec/link_router.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec_test_util.h"

namespace corvane {
namespace {

using test::Bytes;
using test::BytesOf;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every event other than kNone, with what the router then held: a frame's
// content as hex, or a sentence's text.
std::vector<std::string> Events(const Bytes& input) {
  LinkRouter router;
  std::vector<std::string> out;
  for (uint8_t b : input) {
    const LinkEvent e = router.Feed(b);
    if (e == LinkEvent::kFrame) {
      std::string hex = "frame";
      char digits[4];
      const ByteBuffer& f = router.Frame();
      for (uint32_t i = 0; i < f.length(); ++i) {
        std::snprintf(digits, sizeof digits, " %02X", f.data()[i]);
        hex += digits;
      }
      out.push_back(hex);
    } else if (e == LinkEvent::kFrameTooLong) {
      out.push_back("frame too long");
    } else if (EndsSentence(e)) {
      const SentenceInfo s = router.Sentences().GetSentenceInfo();
      out.push_back(std::to_string(SentenceVerdict(e)) + " " + std::string(s.text, s.length));
    }
  }
  return out;
}

TEST(LinkRouter, ReportsWhatEachByteCompleted) {
  const Bytes frame = {0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03};
  const Bytes overlong = Cat({{0x10, 0x02}, Bytes(BST_MAX_FRAME_CONTENT + 1, 0x41), {0x10, 0x03}});
  const struct {
    const char* what;
    Bytes input;
    std::vector<std::string> events;
  } cases[] = {
      {"a frame between two sentences",
       Cat({BytesOf("$ABC,1*5D\r\n"), frame, BytesOf("$ABC,1\r\n")}),
       {"5 $ABC,1*5D", "frame A1 01 11 4D", "5 $ABC,1"}},
      {"text inside a frame never reaches the sentences",
       Cat({{0x10, 0x02, 0xA1, 0x04}, BytesOf("$A\r\n"), {0x10, 0x03}}),
       {"frame A1 04 24 41 0D 0A"}},
      {"the byte that abandons a frame starts a sentence",
       Cat({{0x10, 0x02, 0xA1, 0x10}, BytesOf("$X,1\r\n")}),
       {"5 $X,1"}},
      {"rejected sentences end with their verdict",
       BytesOf("$ABC,1*5E\r\n$A\tB\r\n"),
       {"6 $ABC,1*5E", "7 $A\tB"}},
      {"a sentence that outgrows its buffer",
       Cat({BytesOf("$"), Bytes(300, 'A')}),
       {"12 $" + std::string(299, 'A')}},
      // The rest of an abandoned frame is text outside any sentence, and the
      // next frame arrives whole.
      {"a frame that outgrows its buffer",
       Cat({overlong, frame}),
       {"frame too long", "frame A1 01 11 4D"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Events(c.input), c.events) << c.what;
}

}  // namespace
}  // namespace corvane
