// The process's stop request: an interrupt (Ctrl+C) or termination request
// from the system, delivered as an event that a program can wait for.
#pragma once

namespace corvane::platform {
class Event;
}

namespace corvane::devtools {

// From now on an interrupt or termination request sets `event` (which must
// outlive the program's use of it) instead of ending the process. Returns
// false when the handlers cannot be installed.
bool SetEventOnStopSignal(platform::Event& event);

}  // namespace corvane::devtools
