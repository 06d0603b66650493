#include "transport/loading_meter.h"

#include <gtest/gtest.h>

using corvane::LoadingMeter;

namespace {

// Gives the meter its first update (which only starts the window) at t0.
void Start(LoadingMeter& m, uint32_t t0, uint32_t baud) { m.Update(500, baud, t0); }

}  // namespace

TEST(LoadingMeter, FirstUpdateOnlyStartsTheWindow) {
  LoadingMeter m{0};
  m.Update(500, 115200, 1000);
  EXPECT_EQ(m.Figure(1000), 0u);
  // The 500 bytes were not counted: a window closed later holds only the
  // bytes that came after.
  m.Update(0, 115200, 2001);
  EXPECT_EQ(m.Figure(2001), 0u);
}

TEST(LoadingMeter, FullLineJustUnder100000) {
  // 11520 bytes at 115200 baud in just over a second: almost fully busy.
  LoadingMeter m{0};
  Start(m, 1000, 115200);
  m.Update(11520, 115200, 2001);
  EXPECT_EQ(m.Figure(2001), 11520ull * 1000000000ull / (1001ull * 115200ull));
  EXPECT_LT(m.Figure(2001), 100000u);
  EXPECT_GT(m.Figure(2001), 99800u);
}

TEST(LoadingMeter, UpdatesWithinTheWindowOnlyAccumulate) {
  LoadingMeter m{0};
  Start(m, 1000, 9600);
  m.Update(100, 9600, 1500);
  m.Update(100, 9600, 2000);  // exactly 1000 ms: still accumulating
  EXPECT_EQ(m.Figure(2000), 0u);
  m.Update(100, 9600, 2500);
  EXPECT_EQ(m.Figure(2500), 300ull * 1000000000ull / (1500ull * 9600ull));
}

TEST(LoadingMeter, BaudChangeDiscardsTheWindow) {
  LoadingMeter m{0};
  Start(m, 1000, 9600);
  m.Update(960, 9600, 2100);
  ASSERT_GT(m.Figure(2100), 0u);
  m.Update(960, 19200, 2200);
  EXPECT_EQ(m.Figure(2200), 0u);
  // Counting restarts from the next update.
  m.Update(1920, 19200, 3300);
  EXPECT_EQ(m.Figure(3300), 1920ull * 1000000000ull / (1100ull * 19200ull));
}

TEST(LoadingMeter, FigureExpiresAfter5000ms) {
  LoadingMeter m{0};
  Start(m, 1000, 9600);
  m.Update(960, 9600, 2100);
  const uint32_t figure = m.Figure(2100);
  ASSERT_GT(figure, 0u);
  EXPECT_EQ(m.Figure(2100 + 5000), figure);
  EXPECT_EQ(m.Figure(2100 + 5001), 0u);
}

TEST(LoadingMeter, ZeroBaudIsIgnoredAndTickWrapIsHandled) {
  LoadingMeter m{0};
  Start(m, 0xFFFFFF00u, 9600);
  m.Update(960, 0, 0xFFFFFFF0u);     // ignored
  m.Update(960, 9600, 0x00000400u);  // 1280 ms later, across the wrap
  EXPECT_EQ(m.Figure(0x00000400u), 960ull * 1000000000ull / (1280ull * 9600ull));
}

TEST(LoadingMeter, NeverUpdatedReadsZero) {
  LoadingMeter m{0};
  EXPECT_EQ(m.Figure(0), 0u);
  EXPECT_EQ(m.Figure(6000), 0u);
}
