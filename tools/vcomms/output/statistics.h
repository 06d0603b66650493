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

}  // namespace vcomms
