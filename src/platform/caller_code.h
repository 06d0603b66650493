// Running code the library's caller gave it (receive and decode callbacks)
// on a thread of the library's: whatever it throws ends there, not the
// process, with one exception. When the thread itself is being ended from
// inside the call (pthread_exit or cancellation, as an interpreter does to
// the threads that call into it while it shuts down), the C runtime unwinds
// the thread with an exception of its own, not a C++ one, that must go on:
// swallowed, it aborts the process.
#pragma once

#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>
#endif

namespace corvane::platform {

template <class Call>
void RunCallerCode(Call&& call) {
  try {
    call();
  } catch (...) {
#if defined(__GLIBCXX__) && !defined(_WIN32)
    // An exception with no C++ type is the runtime's unwinding of the
    // thread (or another language's): it is not the library's to stop.
    if (abi::__cxa_current_exception_type() == nullptr) throw;
#endif
  }
}

}  // namespace corvane::platform
