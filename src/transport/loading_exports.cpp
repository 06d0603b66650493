// VCommsGetRxLoading and VCommsGetTxLoading: the link's loading figures.

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

namespace {

// Both exports pass a pointer to member, so the handle lookup, null check and store are written
// once and only the choice of meter differs.
ResultCode ReadFigure(int32_t handle, uint32_t* loadingOut,
                      corvane::LoadingMeter corvane::CommsInstance::*meter) {
  return corvane::WithInstance(handle, [&](corvane::CommsInstance& instance) -> ResultCode {
    // Tested inside the callback, so a null pointer is reported only once WithInstance has called
    // it, and the meter is then not read.
    if (!loadingOut) return RC_NULL_ARGUMENT;
    *loadingOut = (instance.*meter).Figure();
    return RC_OK;
  });
}

}  // namespace

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsGetRxLoading(int32_t handle,
                                                                uint32_t* loadingOut) {
  return ReadFigure(handle, loadingOut, &corvane::CommsInstance::rxLoading);
}

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxLoading(int32_t handle,
                                                                uint32_t* loadingOut) {
  return ReadFigure(handle, loadingOut, &corvane::CommsInstance::txLoading);
}
