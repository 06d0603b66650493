// How received and logged traffic is shown: one line per NMEA 2000 message,
// NMEA 0183 sentence or other BST message, readable or as a JSON object.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "corvane/vcomms.h"
#include "output/value.h"

namespace vcomms {

// The fields of one message, with the time stamp `time` (ISO 8601 UTC).
Value N2kValue(const N2kMessage& message, const std::string& time);
Value N183Value(const N183Sentence& sentence, const std::string& time);
Value BstValue(const BstMessage& message, const std::string& time);

// One readable line for a value made by the functions above.
std::string TrafficLine(const Value& message);

// True for the BST ids that carry NMEA 2000 messages (0x92, 0x93, 0x94); the
// library delivers those decoded as N2kMessage as well, so the monitor shows
// them once, as NMEA 2000.
bool IsN2kCarrier(uint32_t bstId);

// Which kinds of traffic to show. With no kind chosen, all are shown; a PGN
// list limits the NMEA 2000 messages shown to those PGNs.
struct TrafficFilter {
  bool n2k = false;
  bool n183 = false;
  bool bst = false;
  std::set<uint32_t> pgns;

  bool ShowsN2k(uint32_t pgn) const;
  bool ShowsN183() const;
  bool ShowsBst() const;
};

// Parses the --pgn values ("127250", "127250,129025"). False on a bad number
// or a number that is no PGN, with `error` saying which.
bool AddPgns(const std::string& text, std::set<uint32_t>& pgns, std::string& error);

// Parses one PGN (decimal or 0x hexadecimal) and checks that the protocol
// allows it; false with `error` naming it and the range.
bool ParsePgn(const std::string& text, uint32_t& pgn, std::string& error);

}  // namespace vcomms
