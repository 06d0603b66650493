// The Windows API as the platform layer uses it. Included only by the files
// of src/platform/win32 (and devtools/win32), so that its macros stay out of
// the rest of the library.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace corvane::platform::win32 {

// Handles travel through the portable headers as intptr_t.
inline HANDLE ToHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

}  // namespace corvane::platform::win32
