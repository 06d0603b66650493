// The process's stop request: an interrupt (Ctrl+C) or a termination request
// from the system, taken as a request to stop instead of ending the process,
// so that a program can finish what it is doing and say so. The command-line
// tool polls for it; the gateway simulator waits for it as an event.
#pragma once

namespace corvane::platform {
class Event;
}

namespace corvane::toolsupport {

// While one exists, an interrupt or termination request is noted (Requested
// turns true) instead of ending the process. Its end gives the requests back
// to the system's default handling, unless SetEventOnStopSignal holds them.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // Whether a stop was requested since the newest StopSignals was made.
  // Safe from any thread.
  static bool Requested();
};

// From now on an interrupt or termination request sets `event` (which must
// outlive the program's use of it), and Requested, instead of ending the
// process. Returns false when the handlers cannot be installed.
bool SetEventOnStopSignal(platform::Event& event);

}  // namespace corvane::toolsupport
