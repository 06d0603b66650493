// The stop request on Windows: Ctrl+C, Ctrl+Break and closing the console
// set the event instead of ending the process.

#include "devtools/stop_signal.h"

#include <atomic>

#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace corvane::devtools {
namespace {

std::atomic<platform::Event*> stopEvent{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (platform::Event* event = stopEvent.load()) {
        event->Set();
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool SetEventOnStopSignal(platform::Event& event) {
  stopEvent.store(&event);
  return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
}

}  // namespace corvane::devtools
