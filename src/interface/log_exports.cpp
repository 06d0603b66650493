// VCommsLog_Enable: naming, enabling and disabling the two traffic logs of an
// instance.

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsLog_Enable(int32_t handle, const char* fileName,
                                                              uint32_t flags) {
  return corvane::WithInstance(handle, [&](corvane::CommsInstance& instance) {
    // A null name is an empty one: the logs keep the name they have. Every
    // step is taken; the first failure says why a log stays inactive.
    const ResultCode results[] = {
        instance.rxLog.SetName(fileName),
        instance.txLog.SetName(fileName),
        instance.rxLog.SetEnabled((flags & 1u) != 0),
        instance.txLog.SetEnabled((flags & 2u) != 0),
    };
    for (const ResultCode rc : results) {
      if (rc != RC_OK) return rc;
    }
    return RC_OK;
  });
}
