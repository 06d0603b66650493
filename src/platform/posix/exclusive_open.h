// Opening a serial device the way the library holds it: for reading and
// writing, non-blocking, never as the controlling terminal, under an advisory
// lock (which also holds against root and against a second open in this
// process) and in the terminal's exclusive mode (which makes the kernel
// refuse further opens by unprivileged programs).
//
// SerialDevice::Open takes its descriptor from here, and so does anything
// that wants to find out whether the library could open a device right now.
#pragma once

#include <string>

#include "platform/serial.h"

namespace corvane::platform::posix {

// Opens `path` exclusively. Returns the descriptor, or -1 with the reason in
// `error` (when not null); errno then holds the system's error. A device
// found in use is tried again for about a tenth of a second, so that another
// program's passing look at it (this same open, let go at once) is not taken
// for a holder.
int OpenExclusive(const std::string& path, SerialOpenError* error);

// Leaves the terminal's exclusive mode and closes `fd`. False when the
// system reported a failure; the descriptor is released either way.
bool CloseExclusive(int fd);

}  // namespace corvane::platform::posix
