// When the simulated gateway sends its traffic: each item of the scenario at
// its own interval, scaled by the rate factor, or, while flooding, the items
// of a mix one after another in the proportions of their rates. It hands out
// items brought up to date for the moment; encoding and sending them is the
// loop's business.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/scenario.h"

namespace corvane::sim {

class TrafficScheduler {
 public:
  // Starts the schedule afresh with every item due at `now`. A rate of 0 (or
  // less) sends nothing.
  void SetScenario(const Scenario& scenario, double rate, uint32_t now);
  // Every item due at `now` again, as after a reboot.
  void Restart(uint32_t now);
  // Floods with `mix` in place of the scenario; unset ends the flood.
  void SetFlood(const std::optional<Scenario>& mix);
  bool Flooding() const { return flood_.has_value(); }

  // Calls `send` with each item due at `now`, refreshed for the gateway
  // clock `clockMs` and the UTC time `utcMs`, and schedules its next sending.
  // Nothing while flooding.
  void SendDue(uint32_t now, uint32_t clockMs, uint64_t utcMs,
               const std::function<void(const TrafficItem&)>& send);
  // The next item of the flood mix, refreshed; null when not flooding or the
  // mix is empty.
  const TrafficItem* NextFloodItem(uint32_t clockMs, uint64_t utcMs);
  // The earliest time an item of the schedule is due; unset when the
  // schedule sends nothing (rate 0, no items, or flooding).
  std::optional<uint32_t> NextDue() const;

 private:
  uint32_t IntervalMs(const TrafficItem& item) const;

  Scenario scenario_;
  double rate_ = 0;
  std::vector<uint32_t> due_;
  std::vector<uint32_t> sequence_;

  // The flood keeps a virtual clock per mix item, so that the mix keeps the
  // proportions of the items' rates.
  std::optional<Scenario> flood_;
  std::vector<uint64_t> floodDue_;
  std::vector<uint32_t> floodSequence_;
};

}  // namespace corvane::sim
