// The process-wide port enumerator, over the platform's list of serial ports
// and its exclusive open.
#pragma once

#include "ports/port_enumerator.h"

namespace corvane {

// The process-wide enumerator over the platform's devices and probe.
PortEnumerator& ProcessPortEnumerator();

}  // namespace corvane
