// Reading a link's receive queues and showing what arrives, one line per
// message: shared by monitor and demo.
#pragma once

#include <cstdint>

#include "link.h"
#include "traffic.h"

namespace vcomms {

struct MonitorCounts {
  unsigned long long n2k = 0, n183 = 0, bst = 0, shown = 0;
  uint32_t rxPeak = 0, txPeak = 0;
  unsigned reconnects = 0;
};

class Monitor {
 public:
  Monitor(Link& link, const TrafficFilter& filter, bool json, unsigned long long maxShown)
      : link_(link), filter_(filter), json_(json), maxShown_(maxShown) {}

  // Reads and shows everything queued. False once `maxShown` messages (if
  // not 0) have been shown.
  bool Drain();

  MonitorCounts& counts() { return counts_; }

 private:
  void Show(const Value& v);

  Link& link_;
  const TrafficFilter& filter_;
  bool json_;
  unsigned long long maxShown_;
  MonitorCounts counts_;
};

// The counts and the loading figures (now and the highest seen), as one JSON
// object (kind "summary") or two readable lines.
void PrintSummary(const MonitorCounts& counts, const Link& link, bool json, bool vanished);

}  // namespace vcomms
