// The process-wide registry of instances and their handles.
//
// Handles are 1, 2, 3, ... in order of creation and never issued twice while
// the library stays loaded. The registry holds each instance by a shared
// reference; LookupInstance hands out another, so an instance in use by an
// export on one thread stays alive while another thread destroys its handle,
// and is torn down when the last user lets go. The registry's lock is held
// only to change or read the map, never while an instance is built or torn
// down, so that exports on other handles (for example from callbacks) go on
// meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "corvane/vcomms.h"

namespace corvane {

struct CommsInstance;

constexpr size_t kMaxInstances = 10;

// Builds and registers an instance, writing its handle (0 on failure):
// RC_TOO_MANY_INSTANCES with 10 alive, RC_BAD_HANDLE when the instance cannot
// be built or no handle is left, RC_NULL_ARGUMENT for a null `handleOut`.
ResultCode CreateInstance(int32_t* handleOut);

// Unregisters and destroys an instance; RC_BAD_HANDLE when not registered.
ResultCode DestroyInstance(int32_t handle);

// Destroys every instance, smallest handle first.
void DestroyAllInstances();

// The instance registered under `handle`, or null. The returned reference
// keeps the instance's memory alive while the caller uses it, also when
// another thread destroys the handle meanwhile.
std::shared_ptr<CommsInstance> LookupInstance(int32_t handle);

// For tests only.
namespace testing {
// Sets the handle the next create hands out.
void SetNextHandle(int64_t next);
// Called with each handle once its instance is destroyed (null: none).
void SetDestroyedHook(void (*hook)(int32_t handle));
}  // namespace testing

}  // namespace corvane
