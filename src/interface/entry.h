// The entry frame of every export that takes a handle: look the handle up,
// then do the export's own work on the instance found. No exception leaves
// an export.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "corvane/vcomms.h"

namespace corvane {

struct CommsInstance;

// The instance registered under `handle`, or null. The returned reference
// keeps the instance's memory alive while the caller uses it, also when
// another thread destroys the handle meanwhile.
std::shared_ptr<CommsInstance> LookupInstance(int32_t handle);

// Runs `work(CommsInstance&)` (which returns a ResultCode) for the instance
// registered under `handle`; RC_BAD_HANDLE when there is none. An exception
// thrown by the work becomes a result code instead of leaving the export.
template <class Work>
ResultCode WithInstance(int32_t handle, Work&& work) noexcept {
  try {
    std::shared_ptr<CommsInstance> instance = LookupInstance(handle);
    if (!instance) return RC_BAD_HANDLE;
    return std::forward<Work>(work)(*instance);
  } catch (const std::bad_alloc&) {
    return RC_BUFFER_TOO_SMALL;
  } catch (...) {
    return RC_BAD_PARAMETER;
  }
}

// Runs `work()` for an export that takes no handle, with the same guarantee.
template <class Result, class Work>
Result Guarded(Result onFailure, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace corvane
