// NMEA 2000 messages decoded by libcorvane-n2k (corvane/n2k.h), in the
// forms the tool writes: the library's JSON fields spliced into a record's
// JSON line, and its text form after a record's readable head. The tool
// decodes nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/vcomms.h"
#include "output/value.h"

namespace vcomms {

// Adds the library's "name" and "fields" (and "truncated" when the data ends
// early) to `jsonLine`, one JSON object on one line: "...,"data":"2E8C"}"
// becomes "...,"data":"2E8C","name":"Vessel Heading","fields":{"sid":46,...}}".
// A PGN the table lacks gets "name":null,"fields":null. The line stays ASCII,
// as ToJson writes it.
void AppendFields(std::string& jsonLine, uint32_t pgn, const uint8_t* data, size_t length);

// The library's text form, "Vessel Heading: sid 46, heading 135.7°, ...", or
// "" for a PGN the table lacks.
std::string DecodedText(uint32_t pgn, const uint8_t* data, size_t length);

// One NMEA 2000 record made by N2kValue, written with its decoded fields: as
// JSON (AppendFields), or as the readable head "TIME  N2K   pgn P prio P src S
// dst D: " and the text form (the hex line of TrafficLine for a PGN the table
// lacks).
std::string DecodedN2kLine(const Value& value, const N2kMessage& message, bool json);

}  // namespace vcomms
