/*
 * Empties a link's three receive queues, counts what arrives and prints what the filter lets
 * through, up to an optional limit. Counts and peaks build up over repeated Drain calls, and
 * PrintSummary reports them together with the loading at that moment.
 */
#include "monitor.h"

#include <algorithm>

#include "commands.h"
#include "corvane/vcomms.h"
#include "format.h"

namespace vcomms {

// The queues are read one after another, so lines come out grouped by kind and not in order of
// arrival, and each time stamp is the time of reading.
bool Monitor::Drain() {
  const int32_t h = link_.handle();
  N2kMessage m;
  while (VCommsN2K_Read(h, &m) == RC_OK) {
    ++counts_.n2k;
    if (filter_.ShowsN2k(m.pgn)) Show(N2kValue(m, IsoUtc(NowUnixMicros())));
  }
  N183Sentence s;
  while (VCommsN183_Read(h, &s) == RC_OK) {
    ++counts_.n183;
    if (filter_.ShowsN183()) Show(N183Value(s, IsoUtc(NowUnixMicros())));
  }
  BstMessage b;
  while (VCommsBST_Read(h, &b) == RC_OK) {
    // NMEA 2000 carriers arrive decoded in the NMEA 2000 queue too.
    if (IsN2kCarrier(b.id)) continue;
    ++counts_.bst;
    if (filter_.ShowsBst()) Show(BstValue(b, IsoUtc(NowUnixMicros())));
  }
  // The peaks are the highest values sampled here, once per call.
  counts_.rxPeak = std::max(counts_.rxPeak, RxLoading(link_));
  counts_.txPeak = std::max(counts_.txPeak, TxLoading(link_));
  // The limit does not stop the reading: with a limit of 10 and 25 matching messages queued, all
  // 25 are counted, 10 are shown and the result is false.
  return maxShown_ == 0 || counts_.shown < maxShown_;
}

void Monitor::Show(const Value& v) {
  if (maxShown_ != 0 && counts_.shown >= maxShown_) return;
  ++counts_.shown;
  PrintLine(json_ ? ToJson(v) : TrafficLine(v));
}

void PrintSummary(const MonitorCounts& c, const Link& link, bool json, bool vanished) {
  const uint32_t rx = RxLoading(link), tx = TxLoading(link);
  if (json) {
    PrintLine(ToJson(Value{{"kind", "summary"}, {"device", link.target().label}, {"n2k", c.n2k}, {"n183", c.n183}, {"bst", c.bst}, {"shown", c.shown}, {"rxLoading", rx}, {"txLoading", tx}, {"rxLoadingPeak", c.rxPeak}, {"txLoadingPeak", c.txPeak}, {"reconnects", c.reconnects}, {"vanished", vanished}}));
  } else {
    PrintLine("received " + std::to_string(c.n2k) + " NMEA 2000 messages, " +
              std::to_string(c.n183) + " NMEA 0183 sentences, " + std::to_string(c.bst) +
              " other BST messages; shown " + std::to_string(c.shown));
    PrintLine("loading: receive " + LoadingText(rx) + " (peak " + LoadingText(c.rxPeak) +
              "), transmit " + LoadingText(tx) + " (peak " + LoadingText(c.txPeak) + ")" +
              (c.reconnects ? ", reconnected " + std::to_string(c.reconnects) + " times" : ""));
  }
}

}  // namespace vcomms
