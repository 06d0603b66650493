/*
 * Keeps two independent schedules over copies of the scenarios it is given. The normal one
 * compares due times with the caller's tick; the flood one ignores real time and picks the item
 * whose virtual clock is furthest behind. While a flood is set the normal schedule stands still,
 * and its due times and sequence numbers remain for when the flood ends.
 */
#include "sim/traffic_scheduler.h"

#include <algorithm>

namespace corvane::sim {

namespace {

// The signed difference survives the tick's wrap: now 5 and due 0xFFFFFFFB give 10, so it is
// reached. Both times must lie within 2^31 ms.
bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Brings an item up to date for its sending and counts the sending.
void Refresh(TrafficItem& item, uint32_t& sequence, uint32_t clockMs, uint64_t utcMs) {
  if (item.refresh) item.refresh(item, clockMs, utcMs, sequence);
  ++sequence;
}

}  // namespace

void TrafficScheduler::SetScenario(const Scenario& scenario, double rate, uint32_t now) {
  scenario_ = scenario;
  rate_ = rate;
  due_.assign(scenario_.items.size(), now);
  sequence_.assign(scenario_.items.size(), 0);
}

// Sequence numbers carry on; only SetScenario returns them to 0.
void TrafficScheduler::Restart(uint32_t now) { due_.assign(scenario_.items.size(), now); }

void TrafficScheduler::SetFlood(const std::optional<Scenario>& mix) {
  flood_ = mix;
  floodDue_.assign(flood_ ? flood_->items.size() : 0, 0);
  floodSequence_.assign(floodDue_.size(), 0);
}

// Needs a rate above 0, which SendDue checks first. An interval of 1000 at rate 4 gives 250.
uint32_t TrafficScheduler::IntervalMs(const TrafficItem& item) const {
  const double ms = item.intervalMs / rate_;
  return ms < 1 ? 1u : ms > 4e9 ? 4000000000u : static_cast<uint32_t>(ms);
}

void TrafficScheduler::SendDue(uint32_t now, uint32_t clockMs, uint64_t utcMs,
                               const std::function<void(const TrafficItem&)>& send) {
  if (flood_ || rate_ <= 0) return;
  for (size_t i = 0; i < scenario_.items.size(); ++i) {
    if (!Reached(now, due_[i])) continue;
    TrafficItem& item = scenario_.items[i];
    Refresh(item, sequence_[i], clockMs, utcMs);
    send(item);
    // Counting from the due time, not from now, avoids drift: due 1000, interval 100, sent at
    // 1030, next 1100.
    due_[i] += IntervalMs(item);
    // After a long stall (a reboot, no reader) start afresh, not in a burst.
    if (Reached(now, due_[i])) due_[i] = now + IntervalMs(item);
  }
}

const TrafficItem* TrafficScheduler::NextFloodItem(uint32_t clockMs, uint64_t utcMs) {
  if (!flood_ || flood_->items.empty()) return nullptr;
  size_t next = 0;
  // Ties go to the lower index. Intervals 100 and 300 settle into three sendings of the first to
  // one of the second.
  for (size_t i = 1; i < floodDue_.size(); ++i)
    if (floodDue_[i] < floodDue_[next]) next = i;
  TrafficItem& item = flood_->items[next];
  Refresh(item, floodSequence_[next], clockMs, utcMs);
  // The minimum of 1 stops an item with interval 0 from being picked forever.
  floodDue_[next] += std::max<uint32_t>(1, item.intervalMs);
  return &item;
}

std::optional<uint32_t> TrafficScheduler::NextDue() const {
  if (flood_ || rate_ <= 0 || due_.empty()) return std::nullopt;
  uint32_t earliest = due_[0];
  for (uint32_t d : due_)
    if (static_cast<int32_t>(d - earliest) < 0) earliest = d;
  return earliest;
}

}  // namespace corvane::sim
