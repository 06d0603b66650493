// The shared library's own translation unit: what happens when the library
// is loaded and unloaded. Everything else comes from the library's parts.

#include "interface/instance_registry.h"
#include "platform/port_map.h"
#include "ports/process_ports.h"

namespace {

// Frees what the library holds for the whole process (the instances, the COM
// port map, the port list) when it is unloaded or the process ends. Built
// when the library is loaded, so that it goes after every static object
// built later, the registry's exit handler included.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() {
    try {
      corvane::DestroyAllInstances();
      corvane::platform::ReleasePortMap();
      corvane::ProcessPortEnumerator().Release();
    } catch (...) {
    }
  }
};
const ReleaseAtUnload releaseAtUnload;

}  // namespace

#if defined(_WIN32)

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
