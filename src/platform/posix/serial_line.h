// Line settings of an open serial descriptor (raw 8N1 at any rate). Kept in a
// translation unit of its own because the kernel's termios2 definitions
// cannot be included together with <termios.h>.
#pragma once

#include <cstdint>

#include "platform/serial.h"

namespace corvane::platform::posix {

SerialConfigResult ConfigureRawLine(int fd, uint32_t baudRate);

// The output baud rate in force on `fd`, or 0 when it cannot be read.
uint32_t LineBaudRate(int fd);

}  // namespace corvane::platform::posix
