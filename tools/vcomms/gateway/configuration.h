// The gateway's configuration as `info` and `demo` show it and as `vcomms
// serve` answers an info request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/queries.h"
#include "output/value.h"

namespace vcomms {

// Runs `queries` on an open instance and shows each outcome: readable blocks
// on standard output, or members of `report` with `json`. Returns the
// commands that got no reply (or could not be sent).
std::vector<std::string> ShowConfiguration(int32_t handle, const std::vector<Query>& queries,
                                           bool json, Value& report);

}  // namespace vcomms
