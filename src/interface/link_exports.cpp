// The link's state: VCommsGetLinkStatus (whether the link still works),
// VCommsGetTxPending (whether everything queued for it has been written), and
// VCommsGetRxLoading and VCommsGetTxLoading (the loading figures).

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

using corvane::CommsInstance;
using corvane::WithInstance;

namespace {

ResultCode ReadFigure(int32_t handle, uint32_t* loadingOut,
                      corvane::LoadingMeter corvane::SerialLink::*meter) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!loadingOut) return RC_NULL_ARGUMENT;
    *loadingOut = (instance.link.*meter).Figure();
    return RC_OK;
  });
}

}  // namespace

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetLinkStatus(int32_t handle, int32_t* statusOut) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!statusOut) return RC_NULL_ARGUMENT;
    *statusOut = instance.link.Status();
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxPending(int32_t handle, uint32_t* countOut) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!countOut) return RC_NULL_ARGUMENT;
    *countOut = instance.link.TxPending();
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetRxLoading(int32_t handle, uint32_t* loadingOut) {
  return ReadFigure(handle, loadingOut, &corvane::SerialLink::rxLoading);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxLoading(int32_t handle, uint32_t* loadingOut) {
  return ReadFigure(handle, loadingOut, &corvane::SerialLink::txLoading);
}

}  // extern "C"
