// The traffic logs of a link that runs: a pty plays the gateway, bytes cross
// the wire both ways, and each log file, its records removed and ESC
// undoubled, must hold exactly the bytes that crossed in its direction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "log/log_reader.h"
#include "platform/platform.h"
#include "support/pty_port.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using corvane::testsupport::PtyPort;

Bytes Sentence(const std::string& body) {
  uint8_t sum = 0;
  for (size_t i = 1; i < body.size(); ++i) sum ^= static_cast<uint8_t>(body[i]);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  const std::string text = body + tail;
  return Bytes(text.begin(), text.end());
}

bool WaitFor(uint32_t timeoutMs, auto condition) {
  const uint32_t start = corvane::platform::TickCount();
  while (!condition()) {
    if (corvane::platform::TickCount() - start > timeoutMs) return false;
    corvane::platform::SleepMs(2);
  }
  return true;
}

TEST(LogWire, EachLogHoldsExactlyTheBytesOfItsDirection) {
  corvane::testsupport::TempDir dir;
  const std::string base = dir.Path("wire");
  PtyPort port(210);
  ASSERT_TRUE(port.Ok());
  int32_t h = 0;
  ASSERT_EQ(VCommsCreate(&h), RC_OK);
  ASSERT_EQ(VCommsLog_Enable(h, base.c_str(), 3), RC_OK);
  ASSERT_EQ(VCommsOpen(h, 210, 115200), RC_OK);

  // Received: noise with ESC bytes, a BST frame with a stuffed DLE, a line
  // break before a sentence, and a last valid sentence that tells when the
  // worker has taken everything in.
  Bytes sent = {0x1B, 0x00, 0x1B, 0x1B, 0x0A, 0x10, 0x02, 0x41, 0x02,
                0x10, 0x10, 0x1B, 0x93, 0x10, 0x03, 0xFF, 0x0D, 0x0A};
  for (int i = 0; i < 700; ++i) sent.push_back(static_cast<uint8_t>(i * 37));
  const Bytes last = Sentence("$GPTXT,01,01,02,END");
  sent.push_back(0x0A);
  sent.insert(sent.end(), last.begin(), last.end());
  for (size_t i = 0; i < sent.size(); i += 97) {
    ASSERT_TRUE(port.Master().Write(sent.data() + i, std::min<size_t>(97, sent.size() - i)));
    corvane::platform::SleepMs(1);
  }

  // Transmitted: a BST message whose data holds ESC and DLE, then a
  // sentence; queued in this order, the frame goes out first.
  BstMessage m{};
  m.id = 0x21;
  m.length = 4;
  const uint8_t data[] = {0x1B, 0x10, 0x03, 0x1B};
  std::memcpy(m.data, data, sizeof data);
  ASSERT_EQ(VCommsBST_Write(h, &m), RC_OK);
  N183Sentence s{};
  const char* body = "$ABC,1";
  s.length = static_cast<uint32_t>(std::strlen(body));
  std::memcpy(s.text, body, s.length);
  ASSERT_EQ(VCommsN183_Write(h, &s), RC_OK);

  // The gateway's side of the transmit direction.
  Bytes wire;
  const Bytes expectedSentence = Sentence("$ABC,1");
  ASSERT_TRUE(WaitFor(5000,
                      [&] {
                        uint8_t buf[256];
                        const long n = port.Master().Read(buf, sizeof buf, 10);
                        if (n > 0) wire.insert(wire.end(), buf, buf + n);
                        // Both records out: the BST frame first, then the sentence.
                        return wire.size() > expectedSentence.size() + 8 &&
                               std::equal(expectedSentence.rbegin(), expectedSentence.rend(),
                                          wire.rbegin());
                      }))
      << wire.size() << " bytes seen";
  uint32_t queued = 0;
  ASSERT_TRUE(WaitFor(5000, [&] {
    VCommsN183_GetRxQSize(h, &queued);
    return queued >= 1;
  }));

  ASSERT_EQ(VCommsClose(h), RC_OK);
  ASSERT_EQ(VCommsLog_Enable(h, nullptr, 0), RC_OK);  // writes what is pending

  const auto rx = logtest::ParseLogFile(base + ".rx.ebl");
  ASSERT_TRUE(rx.ok) << rx.error;
  EXPECT_EQ(rx.traffic, sent);
  // Timestamps precede the first byte, the byte after the frame's DLE ETX
  // and the '$' of the last sentence (the clock permitting).
  EXPECT_GE(rx.CountOf(0x03), 2u);
  const auto tx = logtest::ParseLogFile(base + ".tx.ebl");
  ASSERT_TRUE(tx.ok) << tx.error;
  EXPECT_EQ(tx.traffic, wire);
  EXPECT_EQ(tx.CountOf(0x01), 1u);
  VCommsDestroy(h);
}

}  // namespace
