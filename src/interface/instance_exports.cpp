// The exports of the instance family: creating and destroying instances,
// opening and closing their ports, and the two port queries.

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "interface/instance_registry.h"

using corvane::CommsInstance;
using corvane::Guarded;
using corvane::WithInstance;

namespace {

// The two port queries: RC_BAD_HANDLE with the output untouched for an
// unknown handle, RC_NULL_ARGUMENT for a null output, RC_BAD_HANDLE with 0
// written while the port is closed.
template <class Value, class Pick>
ResultCode QueryOpenPort(int32_t handle, Value* out, Pick pick) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!out) return RC_NULL_ARGUMENT;
    int32_t portNumber = 0;
    uint32_t baudRate = 0;
    const bool open = instance.link.Settings(portNumber, baudRate);
    *out = open ? pick(portNumber, baudRate) : 0;
    return open ? RC_OK : RC_BAD_HANDLE;
  });
}

}  // namespace

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsCreate(int32_t* handleOut) {
  return Guarded(RC_BAD_HANDLE, [&] { return corvane::CreateInstance(handleOut); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroy(int32_t handle) {
  return Guarded(RC_INTERNAL_ERROR, [&] { return corvane::DestroyInstance(handle); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroyAll(void) {
  return Guarded(RC_OK, [] {
    corvane::DestroyAllInstances();
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsOpen(int32_t handle, int32_t portNumber,
                                             uint32_t baudRate) {
  return WithInstance(
      handle, [&](CommsInstance& instance) { return instance.link.Open(portNumber, baudRate); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsClose(int32_t handle) {
  return WithInstance(handle, [](CommsInstance& instance) { return instance.link.Close(); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortNumber(int32_t handle, int32_t* portNumberOut) {
  return QueryOpenPort(handle, portNumberOut, [](int32_t port, uint32_t) { return port; });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortBaudrate(int32_t handle, uint32_t* baudRateOut) {
  return QueryOpenPort(handle, baudRateOut, [](int32_t, uint32_t baud) { return baud; });
}

}  // extern "C"
