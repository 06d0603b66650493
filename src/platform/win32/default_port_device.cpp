// The Windows default rule from COM numbers to device paths: every valid
// number names its COM device. In a file of its own, like its POSIX
// counterpart.
#include <string>

#include "platform/serial.h"

namespace corvane::platform {

std::string DefaultPortDevice(int32_t portNumber) {
  if (!IsValidPortNumber(portNumber)) return {};
  return "\\\\.\\COM" + std::to_string(portNumber);
}

}  // namespace corvane::platform
