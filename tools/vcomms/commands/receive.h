// Reading a link's receive queues and showing what arrives, one line per
// message in the chosen format: shared by monitor and demo.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "commands/commands.h"
#include "corvane/n2k.h"
#include "link/link.h"
#include "output/candump.h"
#include "output/traffic.h"

namespace vcomms {

struct MonitorCounts {
  unsigned long long n2k = 0, n183 = 0, bst = 0, shown = 0;
  unsigned long long tooLongForCan = 0;  // NMEA 2000 messages candump cannot show
  uint32_t rxPeak = 0, txPeak = 0;
  unsigned reconnects = 0;
  unsigned long long Received() const { return n2k + n183 + bst; }
};

// Writes messages in one output format: a message the format cannot carry
// (an NMEA 2000 message in raw, a sentence in candump) is left out. With
// `decode`, NMEA 2000 messages in text and JSON carry their decoded fields.
class TrafficWriter {
 public:
  TrafficWriter(OutputFormat format, std::string canName, bool decode = false)
      : format_(format), canName_(std::move(canName)), decode_(decode) {}

  // NMEA 2000 messages are written as the NMEA 0183 sentences they convert
  // to (raw: the sentences; JSON: n183 records with "converted": true).
  void ConvertTo0183(const cvn2k_convert_options& options);

  // Each returns whether the message was written (false when the format
  // leaves it out or standard output failed).
  bool N2k(const N2kMessage& message, int64_t unixMicros, const std::string& time,
           unsigned long long& tooLong);
  bool N183(const N183Sentence& sentence, const std::string& time);
  bool Bst(const BstMessage& message, const std::string& time);
  // Any other value: a line in text or JSON, nothing in raw or candump.
  bool Other(const Value& value, const std::string& text = {});

 private:
  bool Line(const Value& value, const std::string& text = {});
  OutputFormat format_;
  std::string canName_;
  bool decode_;
  FastPacketSequences sequences_;
  std::unique_ptr<cvn2k_converter> converter_;
};

class Monitor {
 public:
  Monitor(Link& link, const TrafficFilter& filter, TrafficWriter& writer,
          unsigned long long maxShown)
      : link_(link), filter_(filter), writer_(writer), maxShown_(maxShown) {}

  // Reads and shows everything queued. False once `maxShown` messages (if
  // not 0) have been shown, or once standard output failed.
  bool Drain();

  MonitorCounts& counts() { return counts_; }

 private:
  bool Room() const { return maxShown_ == 0 || counts_.shown < maxShown_; }
  void Count(bool shown) { counts_.shown += shown ? 1 : 0; }

  Link& link_;
  const TrafficFilter& filter_;
  TrafficWriter& writer_;
  unsigned long long maxShown_;
  MonitorCounts counts_;
};

// The counts and the loading figures (now and the highest seen), as one JSON
// object (kind "summary") or two readable lines, on `out`.
void PrintSummary(std::ostream& out, const MonitorCounts& counts, const Link& link, bool json,
                  bool vanished);

}  // namespace vcomms
