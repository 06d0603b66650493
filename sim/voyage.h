// The built-in "voyage" scenario: the NMEA 2000 traffic of a motor-sailer
// under way, as a newcomer, a demo or a decoder test would want to see it.
// Every value is a function of the gateway clock (and, for dates and times,
// the UTC time), so that a run is deterministic for its clock:
// - the boat runs a route of 135 degrees true at 6 knots, weaving 60 m to
//   each side of it; position (129025, 129029), COG/SOG (129026), heading
//   (127250, through the water, with a set of 0.4 knots to 200 degrees),
//   rate of turn (127251) and attitude (127257) follow from that one track,
//   and cross-track error and navigation data (129283, 129284) from the
//   route's waypoints, one every 2 nautical miles;
// - the GNSS gives its fix, DOPs and satellites (129029, 129539, 129540)
//   and the time (126992, 129033);
// - the wind shifts and gusts (130306, apparent 10 Hz and true 1 Hz);
// - depth follows the sea bed under the boat (128267), the log the
//   distance run (128275);
// - the engine turns at about 2150 rpm and burns fuel from its tank
//   (127488, 127489, 127505), the battery charges (127506, 127508);
// - environment: 130310, 130311, 130312, 130313, 130314, 130316;
// - AIS: two class A ships, a class B yacht, an aid to navigation and a
//   base station (129038, 129039, 129041, 129793, 129794, 129809, 129810);
// - every device claims its address (60928), beats its heart (126993) and
//   says what it is (126996).
#pragma once

#include "sim/scenario.h"

namespace corvane::sim {

Scenario VoyageScenario();

}  // namespace corvane::sim
