// The stop request on Windows: Ctrl+C, Ctrl+Break and closing the console
// are taken as a stop request instead of ending the process.

#include "toolsupport/stop_signal.h"

#include <atomic>

#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace corvane::toolsupport {
namespace {

std::atomic<bool> stopRequested{false};
std::atomic<platform::Event*> stopEvent{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      stopRequested.store(true);
      if (platform::Event* event = stopEvent.load()) event->Set();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

StopSignals::StopSignals() {
  stopRequested.store(false);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Each registration of the handler is undone on its own: the one that
// SetEventOnStopSignal made stays.
StopSignals::~StopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

bool StopSignals::Requested() { return stopRequested.load(); }

bool SetEventOnStopSignal(platform::Event& event) {
  stopEvent.store(&event);
  return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
}

}  // namespace corvane::toolsupport
