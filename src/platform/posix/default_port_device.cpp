// The POSIX default rule from COM numbers to device paths. In a file of its
// own, so that a program that only wants the rule takes in no serial device
// code with it.
#include <string>

#include "platform/serial.h"

namespace corvane::platform {

std::string DefaultPortDevice(int32_t portNumber) {
  struct Range {
    int32_t first, last;
    const char* prefix;
  };
  static constexpr Range kRanges[] = {
      {1, 32, "/dev/ttyS"}, {33, 64, "/dev/ttyUSB"}, {65, 96, "/dev/ttyACM"}};
  for (const Range& range : kRanges) {
    if (portNumber >= range.first && portNumber <= range.last)
      return range.prefix + std::to_string(portNumber - range.first);
  }
  return {};
}

}  // namespace corvane::platform
