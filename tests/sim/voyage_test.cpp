// The voyage scenario: every PGN it promises, at its rate and size, with
// values that change and belong together.

#include "sim/voyage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace corvane::sim;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kUtc = 1'735'732'800'000ull;  // 2025-01-01 12:00:00 UTC

// Reads four bytes, lowest first. The top byte is widened to unsigned before its shift, so that a
// set high bit does not overflow an int; the final cast brings back the sign.
int32_t S32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<int32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
                              static_cast<uint32_t>(d[at + 3]) << 24);
}
int64_t S64(const std::vector<uint8_t>& d, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | d[at + static_cast<size_t>(i)];
  return static_cast<int64_t>(v);
}
uint32_t U16(const std::vector<uint8_t>& d, size_t at) { return d[at] | d[at + 1] << 8; }
// The narrowing cast restores the sign: bytes FF FF read as -1, not 65535.
int32_t S16(const std::vector<uint8_t>& d, size_t at) { return static_cast<int16_t>(U16(d, at)); }

// The data of every item at the gateway clock `clockMs`, by PGN and source
// (the first item of each).
std::map<std::pair<uint32_t, uint8_t>, std::vector<uint8_t>> At(uint32_t clockMs) {
  // Each call builds a new scenario, so no state carries over and two results differ only through
  // the clock.
  Scenario s = VoyageScenario();
  std::map<std::pair<uint32_t, uint8_t>, std::vector<uint8_t>> out;
  for (TrafficItem& item : s.items) {
    if (item.kind != TrafficKind::kN2k) continue;
    item.refresh(item, clockMs, kUtc + clockMs, 7);
    out.emplace(std::make_pair(item.pgn, item.source), item.data);
  }
  return out;
}

// The map is ordered by PGN, then source, so the lowest source address wins. The result refers
// into the map and must not outlive it.
const std::vector<uint8_t>& Find(
    const std::map<std::pair<uint32_t, uint8_t>, std::vector<uint8_t>>& m, uint32_t pgn) {
  for (const auto& [key, data] : m)
    if (key.first == pgn) return data;
  static const std::vector<uint8_t> none;
  ADD_FAILURE() << "no PGN " << pgn;
  return none;
}

}  // namespace

TEST(SimVoyage, SendsEveryPgnItPromisesAtRealisticRatesAndSizes) {
  const Scenario s = VoyageScenario();
  std::map<uint32_t, uint32_t> fastest;  // PGN -> shortest interval
  std::map<uint32_t, size_t> size;
  std::set<uint8_t> claimed;
  for (const TrafficItem& item : s.items) {
    if (item.kind != TrafficKind::kN2k) continue;
    // Several instruments may send the same PGN; the shortest interval among them is kept.
    auto [it, fresh] = fastest.emplace(item.pgn, item.intervalMs);
    if (!fresh) it->second = std::min(it->second, item.intervalMs);
    size[item.pgn] = item.data.size();
    if (item.pgn == 60928) claimed.insert(item.source);
    EXPECT_LE(item.data.size(), 223u) << item.pgn << " fits one 0x93 frame";
  }
  const std::map<uint32_t, uint32_t> expected = {
      {129025, 100},    {127250, 100},    {127251, 100},    {127257, 100},   {127245, 100},
      {130306, 100},    {127488, 100},    {129026, 250},    {127489, 500},   {129029, 1000},
      {129539, 1000},   {129540, 1000},   {126992, 1000},   {129033, 1000},  {127258, 1000},
      {128259, 1000},   {128267, 1000},   {128275, 1000},   {129283, 1000},  {129284, 1000},
      {127506, 1500},   {127508, 1500},   {130310, 2000},   {130311, 2000},  {130312, 2000},
      {130313, 2000},   {130314, 2000},   {130316, 2000},   {127505, 2500},  {129038, 6000},
      {129793, 10000},  {129039, 30000},  {60928, 60000},   {126993, 60000}, {129041, 180000},
      {126996, 300000}, {129794, 360000}, {129809, 360000}, {129810, 360000}};
  // Comparing whole maps also catches a PGN that is sent but not listed here.
  EXPECT_EQ(fastest, expected);
  // The fast-packet PGNs, whole.
  const std::map<uint32_t, size_t> lengths = {
      {129029, 43}, {129284, 34}, {128275, 14}, {127489, 26}, {126996, 134}, {129038, 28},
      {129039, 26}, {129794, 75}, {129809, 26}, {129810, 34}, {129540, 147}, {129793, 25}};
  for (const auto& [pgn, n] : lengths) EXPECT_EQ(size[pgn], n) << pgn;
  EXPECT_EQ(claimed.size(), 10u) << "every instrument claims its address";
}

TEST(SimVoyage, TheValuesChangeAndBelongTogether) {
  const auto now = At(600'000), later = At(601'000), tick = At(600'100);
  EXPECT_EQ(At(600'000), now) << "the same clock gives the same traffic";
  EXPECT_NE(Find(now, 129025), Find(later, 129025));
  EXPECT_NE(Find(now, 130306), Find(later, 130306));
  EXPECT_NE(Find(now, 127488), Find(later, 127488));

  // The position moves as COG and SOG say.
  const auto& p0 = Find(now, 129025);
  const auto& p1 = Find(later, 129025);
  // Positions are in steps of 1e-7 degree, and a degree of latitude is about 111320 m. The two
  // clocks are one second apart, so the metres moved equal the speed in m/s.
  const double north = (S32(p1, 0) - S32(p0, 0)) * 1e-7 * 111320.0;
  // Meridians draw together away from the equator, hence the cosine of the latitude.
  const double east = (S32(p1, 4) - S32(p0, 4)) * 1e-7 * 111320.0 * std::cos(50.55 * kPi / 180);
  const auto& cogSog = Find(now, 129026);
  const double cog = U16(cogSog, 2) * 1e-4, sog = U16(cogSog, 4) * 0.01;
  EXPECT_NEAR(std::hypot(east, north), sog, 0.05);
  // With east first, atan2 gives the bearing clockwise from north. Its negative half is moved up a
  // full turn to match the COG: -0.5 becomes about 5.78.
  EXPECT_NEAR(std::atan2(east, north) + (std::atan2(east, north) < 0 ? 2 * kPi : 0), cog, 0.02);
  // The heading turns as the rate of turn says.
  const double rot = S32(Find(now, 127251), 1) * 3.125e-8;
  const double turned = (S16(Find(tick, 127250), 1) - S16(Find(now, 127250), 1)) * 1e-4;
  // The two headings are 100 ms apart, so the rate counts for 0.1 s. The tolerance is two steps of
  // the heading's 1e-4 rad resolution.
  EXPECT_NEAR(turned, rot * 0.1, 2e-4);

  // One fix: one sequence id, its satellites and DOPs agree.
  const auto& fix = Find(now, 129029);
  const auto& dops = Find(now, 129539);
  const auto& sats = Find(now, 129540);
  EXPECT_EQ(fix[0], dops[0]);
  EXPECT_EQ(fix[0], sats[0]);
  EXPECT_EQ(fix[0], Find(now, 126992)[0]);
  int used = 0;
  // Byte 2 holds the number of satellites; each takes 12 bytes from byte 3 on, with its status in
  // the low half of the last. Twelve satellites give 3 + 12 * 12 = 147 bytes, the length expected
  // above.
  for (int i = 0; i < sats[2]; ++i) used += (sats[3 + 12 * i + 11] & 0x0F) == 2;
  EXPECT_EQ(fix[33], used);
  EXPECT_GE(used, 4);
  EXPECT_EQ(U16(fix, 34), U16(dops, 2)) << "HDOP";
  // PDOP squared is HDOP squared plus VDOP squared. The values are in hundredths, so the tolerance
  // is 0.01.
  EXPECT_NEAR(U16(fix, 36), std::hypot(U16(dops, 2), U16(dops, 4)), 1.0) << "PDOP";
  // The GNSS position and the rapid one are the same place.
  EXPECT_NEAR(S64(fix, 7) * 1e-16, S32(p0, 0) * 1e-7, 1e-6);
  EXPECT_NEAR(S64(fix, 15) * 1e-16, S32(p0, 4) * 1e-7, 1e-6);

  // The AIS ships move on their own courses.
  const auto a0 = Find(At(0), 129038), a1 = Find(At(60'000), 129038);
  const double shipNorth = (S32(a1, 9) - S32(a0, 9)) * 1e-7 * 111320.0;
  const double shipEast = (S32(a1, 5) - S32(a0, 5)) * 1e-7 * 111320.0 * std::cos(50.55 * kPi / 180);
  // The ship's speed is in steps of 0.01 m/s and the positions are 60 s apart, so one step of
  // speed makes 0.6 m of distance.
  EXPECT_NEAR(std::hypot(shipEast, shipNorth), U16(a0, 16) * 0.01 * 60, 5);
  EXPECT_EQ(std::string(Find(now, 129794).begin() + 16, Find(now, 129794).begin() + 27),
            "NORDIC TERN");
}
