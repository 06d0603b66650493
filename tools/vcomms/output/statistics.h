// The link's counters as the tool shows them: read from the library, as a
// JSON object by name, and as lines a user reads.
#pragma once

#include <string>

#include "corvane/vcomms.h"
#include "output/value.h"

namespace vcomms {

// The counters of instance `handle`; false when the library refuses.
bool ReadStatistics(int32_t handle, LinkStatistics& stats);

// Every counter by the field's name.
Value StatisticsValue(const LinkStatistics& stats);

// Two lines: the bytes and messages, then what was dropped and why (only
// the reasons that occurred), without a final newline.
std::string StatisticsText(const LinkStatistics& stats);

// "12.345 %" for a loading figure in thousandths of a percent.
std::string LoadingText(uint32_t thousandths);

// Adds the loading to a JSON object: "rxLoading" and "txLoading" in
// thousandths of a percent of the line's capacity, as the library gives them
// (kept for the programs that read them), and "rxLoadingPercent" and
// "txLoadingPercent" as percentages.
void AddLoading(Value& object, uint32_t rxThousandths, uint32_t txThousandths);

// What passed per second between two readings of the counters `seconds`
// apart: bytes in and out, BST frames and NMEA 0183 sentences.
struct Rates {
  double bytesReceived = 0, bytesSent = 0, bstFrames = 0, n183Sentences = 0;
};
Rates RatesBetween(const LinkStatistics& before, const LinkStatistics& after, double seconds);
Value RatesValue(const Rates& rates);
// "rates: 1234 bytes/s in (9.070 % of the line), 12 bytes/s out (0.010 %);
// 45 BST frames/s, 3 NMEA 0183 sentences/s"
std::string RatesText(const Rates& rates, uint32_t rxThousandths, uint32_t txThousandths);

}  // namespace vcomms
