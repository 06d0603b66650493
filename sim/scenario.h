// Traffic scenarios: what the simulated gateway sends unasked, and how often.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/device_state.h"

namespace corvane::sim {

enum class TrafficKind {
  kN2k,           // an NMEA 2000 message from the network, as a 0x93 frame
  kSentence,      // an NMEA 0183 sentence between the frames
  kSystemStatus,  // the gateway's own system status report (0xA0F2)
};

struct TrafficItem {
  TrafficKind kind = TrafficKind::kN2k;
  uint32_t intervalMs = 1000;  // at rate 1

  // kN2k
  uint32_t pgn = 0;
  uint8_t priority = 6;
  uint8_t source = 0;
  uint8_t destination = 255;
  std::vector<uint8_t> data;

  // kSentence: start character and body; '*', the checksum and CR LF are
  // added when it is sent.
  std::string sentence;

  // When set, called before every sending to bring `data` or `sentence` up to
  // date. `clockMs` is the gateway clock, `utcMs` the UTC time in
  // milliseconds since 1970, `sequence` counts the item's sendings.
  std::function<void(TrafficItem& item, uint32_t clockMs, uint64_t utcMs, uint32_t sequence)>
      refresh;
};

struct Scenario {
  std::vector<TrafficItem> items;
};

// A vessel under way: 127250 heading (10 Hz), 129025 position (10 Hz), 128259
// speed through the water (1 Hz) and 130306 wind (10 Hz) from four sources;
// $GPRMC and $GPGGA (1 Hz) and $IIMWV (2 Hz); and a system status report
// every second. Contents follow the vessel's course and the clock.
Scenario DefaultScenario();

// The built-in scenarios by name: "default" (DefaultScenario) and "voyage"
// (VoyageScenario, voyage.h). False for any other name.
bool BuiltInScenario(const std::string& name, Scenario& out);

// Reads a scenario from text, one item per line:
//   n2k PGN PRIORITY SOURCE DESTINATION INTERVAL_MS HEX_DATA
//   nmea INTERVAL_MS SENTENCE
//   status INTERVAL_MS
// Numbers are decimal or 0x-prefixed hexadecimal; HEX_DATA is hexadecimal
// bytes, with or without spaces between them; a sentence may carry a
// checksum field, which is replaced by a correct one. Blank lines and lines
// starting with '#' are ignored. False, with the line and the reason in
// `error`, on a malformed line.
bool ParseScenario(const std::string& text, Scenario& out, std::string* error);

// Sets the gateway up to pass a scenario's NMEA 2000 traffic, as an
// installer would for the instruments on board: every PGN the scenario sends
// joins the receive list and its defaults, as far as their capacity goes.
void ReceiveScenarioPgns(DeviceState& state, const Scenario& scenario);

// ParseScenario on the contents of a file.
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string* error);

}  // namespace corvane::sim
