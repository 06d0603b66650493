// Link loading as the exports report it, for traffic at a known byte rate in
// both directions.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "link_fixture.h"
#include "support/manual_clock.h"

namespace corvane::e2e {
namespace {

class Loading : public LinkTest {
 protected:
  // The link's clock in the tests that use it: it outlives the instance.
  testsupport::ManualClock clock;
};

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
  bool operator==(const Figures&) const = default;
};

// In simulated time: the link's clock moves only between steps, each step's
// bytes are read and written while it stands, so every figure is exact.
TEST_F(Loading, KnownByteRatesGiveTheirFiguresThenZeroAfterFiveSeconds) {
  // At 9600 baud a byte takes 10 bit times, so the line carries 960 bytes a
  // second: 480 B/s received is 50% (50000), 240 B/s sent is 25% (25000).
  constexpr uint32_t kBaud9600 = 9600;
  constexpr uint32_t kStepMs = 100;
  constexpr size_t kRxPerStep = 48;  // 480 B/s
  // A sentence of 24 bytes on the wire per step: 240 B/s.
  const std::string text = "$LOAD,0000000000000";
  const size_t txPerStep = Line(text).size();
  ASSERT_EQ(txPerStep, 24u);

  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  instance->UseClock(clock);
  Open(kBaud9600);
  const auto read = [&] {
    Figures f;
    EXPECT_EQ(VCommsGetRxLoading(handle, &f.rx), RC_OK);
    EXPECT_EQ(VCommsGetTxLoading(handle, &f.tx), RC_OK);
    return f;
  };

  // 23 steps, 0 to 2200 ms: the first updates only start the windows, which
  // end at 1100 and 2200 ms, each holding 11 steps' bytes over 1100 ms.
  const N183Sentence sentence = MakeSentence(text);
  uint8_t drain[64];
  for (uint64_t step = 1; step <= 23; ++step) {
    Send(Bytes(kRxPerStep, 'x'));  // outside any frame or sentence
    ASSERT_EQ(VCommsN183_Write(handle, &sentence), RC_OK);
    size_t written = 0;
    while (written < txPerStep) {
      const long n = Device().Read(drain, sizeof drain, 1000);
      ASSERT_GT(n, 0) << "the sentence was not written";
      written += static_cast<size_t>(n);
    }
    ASSERT_TRUE(WaitUntil([&] {
      LinkStatistics s{};
      s.size = sizeof s;
      return VCommsGetStatistics(handle, &s) == RC_OK && s.bytesReceived == step * kRxPerStep;
    }));
    if (step == 11) {
      EXPECT_EQ(read(), Figures{}) << "the first window is still open";
    }
    if (step < 23) clock.Advance(kStepMs);
  }
  const Figures during = read();
  EXPECT_EQ(during.rx, 50000u);
  EXPECT_EQ(during.tx, 25000u);

  // Without traffic the last figure stays for 5 s after it was made, then
  // reads 0.
  clock.Advance(5000);
  EXPECT_EQ(read(), during);
  clock.Advance(1);
  EXPECT_EQ(read(), Figures{});
}

}  // namespace
}  // namespace corvane::e2e
