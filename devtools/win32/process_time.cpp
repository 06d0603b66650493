// CPU time of the process on Windows.

#include "devtools/process_time.h"

#include "platform/win32/win32.h"

namespace corvane::devtools {

uint64_t ProcessCpuTimeUs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto units = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // 100 ns units.
  return (units(kernel) + units(user)) / 10u;
}

}  // namespace corvane::devtools
