// The decode callback exports: registering a callback is what makes the
// tracker take, store, time and announce a data type's replies.
#include "command/response_tracker.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

namespace corvane {
namespace {

ResultCode SetOne(CommsInstance& instance, uint32_t dataTypeId, DecodeCallback callback,
                  VCommsContext user) {
  ResponseTracker& tracker = instance.responseTracker;
  return callback ? tracker.RegisterEntry(dataTypeId, callback, user)
                  : tracker.RemoveEntry(dataTypeId);
}

}  // namespace
}  // namespace corvane

using corvane::CommsInstance;

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_SetCallback(int32_t handle, uint32_t dataTypeId,
                                                           DecodeCallback callback,
                                                           VCommsContext user) {
  return corvane::WithInstance(handle, [&](CommsInstance& instance) {
    return corvane::SetOne(instance, dataTypeId, callback, user);
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_SetCallbackGroup(int32_t handle,
                                                                const uint32_t* dataTypeIds,
                                                                int32_t count,
                                                                DecodeCallback callback,
                                                                VCommsContext user) {
  return corvane::WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (count <= 0) return RC_OK;
    if (!dataTypeIds) return RC_NULL_ARGUMENT;
    // Each id takes and releases the locks on its own; the first failure
    // stops the walk, leaving the ids before it changed.
    for (int32_t i = 0; i < count; ++i) {
      const ResultCode result = corvane::SetOne(instance, dataTypeIds[i], callback, user);
      if (result != RC_OK) return result;
    }
    return RC_OK;
  });
}

VCOMMS_API int32_t VCOMMS_CALL VCommsDecode_GetAge(const void* record) {
  return corvane::Guarded<int32_t>(RC_INTERNAL_ERROR, [&]() -> int32_t {
    // A null record has no age; report it instead of reading through it.
    if (!record) return RC_NULL_ARGUMENT;
    const ReplyHeader* header = static_cast<const ReplyHeader*>(record);
    return static_cast<int32_t>(corvane::platform::TickCount() - header->decodeTime);
  });
}

}  // extern "C"
