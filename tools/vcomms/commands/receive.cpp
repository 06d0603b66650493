/*
 * Turns what a link receives into output lines and keeps a tally of it. Monitor::Drain empties the
 * link's three receive queues in turn, counts the messages and hands those that pass the filter
 * and the display limit to a TrafficWriter, whose format decides whether one line, several or none
 * are printed. The writer's bool result feeds the shown count, which in turn bounds later output.
 * The writer keeps its fast-packet sequences and optional converter between calls, so one instance
 * has to serve a whole stream. PrintSummary reports the counts beside fresh loading figures and
 * statistics.
 */
#include "commands/receive.h"

#include <algorithm>
#include <iostream>

#include "corvane/vcomms.h"
#include "output/converted.h"
#include "output/decoded.h"
#include "output/format.h"
#include "output/statistics.h"

namespace vcomms {

bool TrafficWriter::Line(const Value& value, const std::string& text) {
  if (format_ == OutputFormat::kJson) return PrintLine(ToJson(value));
  return PrintLine(text.empty() ? TrafficLine(value) : text);
}

// Creating the converter is what switches N2k to writing sentences, whatever the format; a second
// call starts again with a fresh converter.
void TrafficWriter::ConvertTo0183(const cvn2k_convert_options& options) {
  converter_ = std::make_unique<cvn2k_converter>();
  cvn2k_converter_init(converter_.get(), &options);
}

bool TrafficWriter::N2k(const N2kMessage& message, int64_t unixMicros, const std::string& time,
                        unsigned long long& tooLong) {
  if (converter_) {
    // Stays false when the message yields no sentence, so Drain does not count it as shown. A
    // message that yields three sentences counts once, and only if all three were written.
    bool ok = false;
    for (const N183Sentence& s : ConvertedSentences(*converter_, message, unixMicros)) {
      if (format_ == OutputFormat::kJson) {
        Value v = N183Value(s, time);
        v["converted"] = true;
        ok = Line(v);
      } else {
        ok = N183(s, time);
      }
      if (!ok) break;
    }
    return ok;
  }
  switch (format_) {
    case OutputFormat::kRaw:
      return false;
    case OutputFormat::kCandump: {
      const std::vector<CanFrame> frames =
          CanFrames(message, sequences_.Next(message.pgn, message.source));
      if (frames.empty()) ++tooLong;
      bool ok = !frames.empty();
      // The print stands before && so that a failed line does not keep the remaining frames from
      // being tried, while one failure is enough to return false.
      for (const CanFrame& f : frames) ok = PrintLine(CandumpLine(unixMicros, canName_, f)) && ok;
      return ok;
    }
    default:
      if (decode_) {
        return PrintLine(
            DecodedN2kLine(N2kValue(message, time), message, format_ == OutputFormat::kJson));
      }
      return Line(N2kValue(message, time));
  }
}

bool TrafficWriter::N183(const N183Sentence& sentence, const std::string& time) {
  switch (format_) {
    case OutputFormat::kCandump:
      return false;
    case OutputFormat::kRaw: {
      // The text is taken by its length and not up to a zero byte; the cap keeps a length beyond
      // the array from reading past it.
      const uint32_t length = std::min<uint32_t>(sentence.length, sizeof sentence.text);
      return PrintRaw(std::string(sentence.text, length) + "\r\n");
    }
    default:
      return Line(N183Value(sentence, time));
  }
}

bool TrafficWriter::Bst(const BstMessage& message, const std::string& time) {
  return Other(BstValue(message, time));
}

bool TrafficWriter::Other(const Value& value, const std::string& text) {
  if (format_ == OutputFormat::kRaw || format_ == OutputFormat::kCandump) return false;
  return Line(value, text);
}

bool Monitor::Drain() {
  const int32_t h = link_.handle();
  N2kMessage m;
  while (VCommsN2K_Read(h, &m) == RC_OK) {
    // Counting comes before the limit check: with a limit of 5 and 8 queued messages that pass the
    // filter, n2k grows by 8, shown by 5, and the queue is still emptied.
    ++counts_.n2k;
    if (Room() && filter_.ShowsN2k(m.pgn)) {
      const int64_t now = NowUnixMicros();
      Count(writer_.N2k(m, now, IsoUtc(now), counts_.tooLongForCan));
    }
  }
  N183Sentence s;
  while (VCommsN183_Read(h, &s) == RC_OK) {
    ++counts_.n183;
    if (Room() && filter_.ShowsN183()) Count(writer_.N183(s, IsoUtc(NowUnixMicros())));
  }
  BstMessage b;
  while (VCommsBST_Read(h, &b) == RC_OK) {
    // NMEA 2000 carriers arrive decoded in the NMEA 2000 queue too.
    if (IsN2kCarrier(b.id)) continue;
    ++counts_.bst;
    if (Room() && filter_.ShowsBst()) Count(writer_.Bst(b, IsoUtc(NowUnixMicros())));
  }
  // Loading is sampled once per call, after the queues are read, so a peak is the highest sample
  // and not a true maximum.
  counts_.rxPeak = std::max(counts_.rxPeak, RxLoading(link_));
  counts_.txPeak = std::max(counts_.txPeak, TxLoading(link_));
  return Room() && !OutputFailed();
}

void PrintSummary(std::ostream& out, const MonitorCounts& c, const Link& link, bool json,
                  bool vanished) {
  const uint32_t rx = RxLoading(link), tx = TxLoading(link);
  if (json) {
    Value summary = {{"kind", "summary"},
                     {"device", link.target().label},
                     {"n2k", c.n2k},
                     {"n183", c.n183},
                     {"bst", c.bst},
                     {"shown", c.shown},
                     {"rxLoadingPeak", c.rxPeak},
                     {"txLoadingPeak", c.txPeak},
                     {"reconnects", c.reconnects},
                     {"vanished", vanished}};
    AddLoading(summary, rx, tx);
    if (c.tooLongForCan) summary["tooLongForCan"] = c.tooLongForCan;
    LinkStatistics stats;
    if (ReadStatistics(link.handle(), stats)) summary["statistics"] = StatisticsValue(stats);
    out << ToJson(summary) << std::endl;
    return;
  }
  out << "received " << c.n2k << " NMEA 2000 messages, " << c.n183 << " NMEA 0183 sentences, "
      << c.bst << " other BST messages; shown " << c.shown;
  if (c.tooLongForCan) {
    out << "; " << c.tooLongForCan << " NMEA 2000 messages too long for fast-packet left out";
  }
  out << "\nloading: receive " << LoadingText(rx) << " (peak " << LoadingText(c.rxPeak)
      << "), transmit " << LoadingText(tx) << " (peak " << LoadingText(c.txPeak) << ")"
      << (c.reconnects ? ", reconnected " + std::to_string(c.reconnects) + " times" : "")
      << std::endl;
  LinkStatistics stats;
  if (ReadStatistics(link.handle(), stats)) out << StatisticsText(stats) << std::endl;
}

}  // namespace vcomms
