/*
 * Adds the user and system time getrusage reports for the whole process, in microseconds; a failed
 * call gives 0.
 */
#include "devtools/process_time.h"

#include <sys/resource.h>

namespace corvane::devtools {

uint64_t ProcessCpuTimeUs() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  const auto us = [](const timeval& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_usec);
  };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

}  // namespace corvane::devtools
