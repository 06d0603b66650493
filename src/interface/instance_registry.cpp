#include "interface/instance_registry.h"

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "platform/platform.h"

namespace corvane {

namespace {

struct InstanceRegistry {
  // Every export looks its instance up, from whichever threads call it (the
  // receive callbacks of one instance run on threads of their own and read
  // at once): lookups share the lock, changes take it alone.
  std::shared_mutex lock;
  // The live instances in ascending handle order.
  std::map<int32_t, std::shared_ptr<CommsInstance>> instances;
  // The handle the next successful create hands out; only ever grows. Wider
  // than a handle so that running out of handles can be told.
  int64_t nextHandle = 1;
  // Instances being built outside the lock; they count against the limit.
  size_t building = 0;
  void (*destroyedHook)(int32_t) = nullptr;
};

// Built in static storage on first use and never destroyed, so that it is
// still there for the exit handler and for threads that outlive static
// destruction. Once the instances are gone it holds no memory of its own.
InstanceRegistry& Registry() {
  alignas(InstanceRegistry) static unsigned char storage[sizeof(InstanceRegistry)];
  static InstanceRegistry* const registry = new (storage) InstanceRegistry;
  return *registry;
}

// Destroys the instances still registered when the library is unloaded or
// the process ends. Built on the first create, so that it goes before every
// static object of the library that existed by then (the destructor of a
// static object belongs to the library it is in and runs when that is
// unloaded, unlike a handler given to atexit under some runtimes).
struct DestroyAllAtExit {
  ~DestroyAllAtExit() {
    try {
      DestroyAllInstances();
    } catch (...) {
    }
  }
};

// Tears an instance down when its last reference goes. When that happens in
// a decode callback on the instance's own tracker thread (the callback
// destroyed its instance), the teardown waits until the tracker is done with
// the call.
struct InstanceDeleter {
  void operator()(CommsInstance* instance) const {
    instance->responseTracker.ReleaseAfterOperation(
        [](void* object) { delete static_cast<CommsInstance*>(object); }, instance);
  }
};

void Destroyed(int32_t handle) {
  void (*hook)(int32_t);
  {
    InstanceRegistry& registry = Registry();
    std::lock_guard<std::shared_mutex> lock(registry.lock);
    hook = registry.destroyedHook;
  }
  if (hook) hook(handle);
}

}  // namespace

std::shared_ptr<CommsInstance> LookupInstance(int32_t handle) {
  if (handle <= 0) return nullptr;
  InstanceRegistry& registry = Registry();
  std::shared_lock<std::shared_mutex> lock(registry.lock);
  const auto found = registry.instances.find(handle);
  return found == registry.instances.end() ? nullptr : found->second;
}

ResultCode CreateInstance(int32_t* handleOut) {
  if (!handleOut) return RC_NULL_ARGUMENT;
  *handleOut = 0;
  static const DestroyAllAtExit destroyAllAtExit;
  InstanceRegistry& registry = Registry();
  {
    std::lock_guard<std::shared_mutex> lock(registry.lock);
    if (registry.instances.size() + registry.building >= kMaxInstances)
      return RC_TOO_MANY_INSTANCES;
    if (registry.nextHandle > std::numeric_limits<int32_t>::max()) return RC_BAD_HANDLE;
    ++registry.building;
  }

  std::shared_ptr<CommsInstance> instance;
  try {
    instance = std::shared_ptr<CommsInstance>(new CommsInstance, InstanceDeleter{});
  } catch (...) {
    // The members built so far have been torn down by the failed build.
  }

  std::lock_guard<std::shared_mutex> lock(registry.lock);
  --registry.building;
  if (!instance) return RC_BAD_HANDLE;
  try {
    const auto handle = static_cast<int32_t>(registry.nextHandle);
    registry.instances.emplace(handle, std::move(instance));
    ++registry.nextHandle;
    *handleOut = handle;
  } catch (...) {
    // No room for the map entry: the instance goes again, outside the lock.
    return RC_BAD_HANDLE;
  }
  return RC_OK;
}

ResultCode DestroyInstance(int32_t handle) {
  std::shared_ptr<CommsInstance> instance;
  {
    InstanceRegistry& registry = Registry();
    std::lock_guard<std::shared_mutex> lock(registry.lock);
    const auto found = registry.instances.find(handle);
    if (found == registry.instances.end()) return RC_BAD_HANDLE;
    instance = std::move(found->second);
    registry.instances.erase(found);
  }
  // Torn down here, outside the lock, unless an export on another thread
  // still uses it: then when that export lets go.
  instance.reset();
  Destroyed(handle);
  return RC_OK;
}

void DestroyAllInstances() {
  for (;;) {
    int32_t handle;
    {
      InstanceRegistry& registry = Registry();
      std::lock_guard<std::shared_mutex> lock(registry.lock);
      if (registry.instances.empty()) return;
      handle = registry.instances.begin()->first;
    }
    (void)DestroyInstance(handle);
  }
}

namespace testing {

void SetNextHandle(int64_t next) {
  InstanceRegistry& registry = Registry();
  std::lock_guard<std::shared_mutex> lock(registry.lock);
  registry.nextHandle = next;
}

void SetDestroyedHook(void (*hook)(int32_t handle)) {
  InstanceRegistry& registry = Registry();
  std::lock_guard<std::shared_mutex> lock(registry.lock);
  registry.destroyedHook = hook;
}

}  // namespace testing

}  // namespace corvane
