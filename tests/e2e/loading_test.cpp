// Link loading as the exports report it, for traffic at a known byte rate in
// both directions.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link_fixture.h"

namespace corvane::e2e {
namespace {

using Loading = LinkTest;

TEST_F(Loading, ExportsCheckTheHandleThenThePointer) {
  uint32_t figure = 7;
  EXPECT_EQ(VCommsGetRxLoading(handle + 1000, nullptr), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsGetTxLoading(handle + 1000, &figure), RC_BAD_HANDLE);
  EXPECT_EQ(figure, 7u);
  EXPECT_EQ(VCommsGetRxLoading(handle, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsGetTxLoading(handle, nullptr), RC_NULL_ARGUMENT);
  // No port needed; no traffic yet.
  EXPECT_EQ(VCommsGetRxLoading(handle, &figure), RC_OK);
  EXPECT_EQ(figure, 0u);
  figure = 7;
  EXPECT_EQ(VCommsGetTxLoading(handle, &figure), RC_OK);
  EXPECT_EQ(figure, 0u);
}

struct Figures {
  uint32_t rx = 0, tx = 0;
};

TEST_F(Loading, KnownByteRatesGiveTheirFiguresThenZeroAfterFiveSeconds) {
  // At 9600 baud a byte takes 10 bit times, so the line carries 960 bytes a
  // second: 480 B/s received is 50% (50000), 240 B/s sent is 25% (25000).
  constexpr uint32_t kBaud9600 = 9600;
  constexpr uint32_t kRxBytesPerSecond = 480;
  constexpr uint32_t kTxBytesPerSecond = 240;
  constexpr uint32_t kTrafficMs = 2600;  // two full windows and more
  Open(kBaud9600);

  const auto read = [&] {
    Figures f;
    EXPECT_EQ(VCommsGetRxLoading(handle, &f.rx), RC_OK);
    EXPECT_EQ(VCommsGetTxLoading(handle, &f.tx), RC_OK);
    return f;
  };

  // Bytes are sent by a schedule, so that the rate holds however late a
  // step runs. Received: bytes outside any frame or sentence. Sent:
  // sentences of 17 bytes on the wire.
  const uint32_t start = platform::TickCount();
  uint64_t received = 0, sent = 0;
  uint8_t drain[512];
  for (uint32_t elapsed = 0; elapsed < kTrafficMs; elapsed = platform::TickCount() - start) {
    const uint64_t rxDue = uint64_t{elapsed} * kRxBytesPerSecond / 1000;
    if (rxDue > received) {
      Send(Bytes(rxDue - received, 'x'));
      received = rxDue;
    }
    while (sent + 17 <= uint64_t{elapsed} * kTxBytesPerSecond / 1000) {
      char text[16];
      std::snprintf(text, sizeof text, "$LOAD,%06u", static_cast<unsigned>(sent % 1000000));
      const N183Sentence s = MakeSentence(text);
      ASSERT_EQ(VCommsN183_Write(handle, &s), RC_OK);
      sent += Line(text).size();
    }
    Device().Read(drain, sizeof drain, 0);
    platform::SleepMs(10);
  }
  platform::SleepMs(50);  // the last bytes are handled
  const Figures during = read();
  EXPECT_NEAR(during.rx, 50000.0, 5000.0);
  EXPECT_NEAR(during.tx, 25000.0, 2500.0);

  // Without traffic the last figure stays for up to 5 s after it was made
  // (at most a window before the traffic ended), then reads 0.
  platform::SleepMs(3000);
  const Figures later = read();
  EXPECT_EQ(later.rx, during.rx);
  EXPECT_EQ(later.tx, during.tx);
  platform::SleepMs(2200);
  const Figures expired = read();
  EXPECT_EQ(expired.rx, 0u);
  EXPECT_EQ(expired.tx, 0u);
}

}  // namespace
}  // namespace corvane::e2e
