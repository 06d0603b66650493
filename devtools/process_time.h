// CPU time the process has used, for measurements (benchmarks, tools).
#pragma once

#include <cstdint>

namespace corvane::devtools {

// User plus system CPU time of the whole process so far, in microseconds.
uint64_t ProcessCpuTimeUs();

}  // namespace corvane::devtools
