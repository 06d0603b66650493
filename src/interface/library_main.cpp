// The shared library's own translation unit. Everything else is linked in
// whole from corvane_core; process-wide start-up and shut-down of the library
// live with the instance registry.

#if defined(_WIN32)

#include "interface/instance_registry.h"

// The DLL's entry point, called by the C runtime's own entry point. The
// parameters are HINSTANCE, DWORD and LPVOID, spelt here without the system
// headers. Thread attach and detach need nothing.
//
// On detach every instance still registered is destroyed, which closes its
// port and writes out its logs. Unloading while an instance lives does not
// get here before the instance's threads have ended: each holds a reference
// on the module. When the process ends, its other threads are gone already
// and the destruction only waits for threads that have ended.
extern "C" int __stdcall DllMain(void* /*module*/, unsigned long reason, void* /*reserved*/) {
  constexpr unsigned long kProcessDetach = 0;  // DLL_PROCESS_DETACH
  if (reason == kProcessDetach) {
    try {
      corvane::DestroyAllInstances();
    } catch (...) {
    }
  }
  return 1;
}

#endif
