// The entry frame of every export that takes a handle: look the handle up,
// then do the export's own work on the instance found. No exception leaves
// an export.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "corvane/vcomms.h"
#include "interface/instance_registry.h"

namespace corvane {

// Runs `work(CommsInstance&)` (which returns a ResultCode) for the instance
// registered under `handle`; RC_BAD_HANDLE when there is none. An exception
// thrown by the work (memory running out, or an internal fault) becomes
// RC_INTERNAL_ERROR instead of leaving the export: it is no mistake of the
// caller's.
template <class Work>
ResultCode WithInstance(int32_t handle, Work&& work) noexcept {
  try {
    std::shared_ptr<CommsInstance> instance = LookupInstance(handle);
    if (!instance) return RC_BAD_HANDLE;
    return std::forward<Work>(work)(*instance);
  } catch (...) {
    return RC_INTERNAL_ERROR;
  }
}

// Runs `work()` for an export that takes no handle, with the same guarantee:
// an exception gives `onFailure` (RC_INTERNAL_ERROR for the exports that
// return a result code, unless their own contract names another).
template <class Result, class Work>
Result Guarded(Result onFailure, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace corvane
