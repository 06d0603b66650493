// The exports of the instance family: creating and destroying instances,
// opening and closing their ports, and the two port queries.

#include <mutex>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "interface/instance_registry.h"
#include "transport/serial_port.h"

using corvane::CommsInstance;
using corvane::Guarded;
using corvane::WithInstance;

namespace {

// The two port queries: RC_BAD_HANDLE with the output untouched for an
// unknown handle, RC_NULL_ARGUMENT for a null output, RC_BAD_HANDLE with 0
// written while the port is closed.
template <class Value, class Member>
ResultCode QueryOpenPort(int32_t handle, Value* out, Member member) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!out) return RC_NULL_ARGUMENT;
    std::lock_guard<corvane::platform::CriticalSection> lock(instance.portLock);
    if (!instance.PortIsOpen()) {
      *out = 0;
      return RC_BAD_HANDLE;
    }
    *out = instance.*member;
    return RC_OK;
  });
}

}  // namespace

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsCreate(int32_t* handleOut) {
  return Guarded(RC_BAD_HANDLE, [&] { return corvane::CreateInstance(handleOut); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroy(int32_t handle) {
  return Guarded(RC_BAD_HANDLE, [&] { return corvane::DestroyInstance(handle); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroyAll(void) {
  return Guarded(RC_OK, [] {
    corvane::DestroyAllInstances();
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsOpen(int32_t handle, int32_t portNumber,
                                             uint32_t baudRate) {
  return WithInstance(handle, [&](CommsInstance& instance) {
    return corvane::OpenPort(instance, portNumber, baudRate);
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsClose(int32_t handle) {
  return WithInstance(handle, [](CommsInstance& instance) { return corvane::ClosePort(instance); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortNumber(int32_t handle, int32_t* portNumberOut) {
  return QueryOpenPort(handle, portNumberOut, &CommsInstance::portNumber);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortBaudrate(int32_t handle, uint32_t* baudRateOut) {
  return QueryOpenPort(handle, baudRateOut, &CommsInstance::baudRate);
}

}  // extern "C"
