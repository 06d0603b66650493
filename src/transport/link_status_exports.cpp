// VCommsGetLinkStatus and VCommsGetTxPending: whether the link still works,
// and whether everything queued for it has been written.

#include <mutex>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

using corvane::CommsInstance;
using corvane::WithInstance;

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsGetLinkStatus(int32_t handle,
                                                                 int32_t* statusOut) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!statusOut) return RC_NULL_ARGUMENT;
    // Open and close hold the lock while they start or stop the workers, so
    // a worker found not running here has ended (or never started) on its
    // own: the device failed or hung up.
    std::lock_guard<corvane::platform::CriticalSection> lock(instance.portLock);
    if (!instance.PortIsOpen()) {
      *statusOut = LINK_CLOSED;
    } else if (instance.workers.rxRunning && instance.workers.txRunning) {
      *statusOut = LINK_OPEN;
    } else {
      *statusOut = LINK_FAILED;
    }
    return RC_OK;
  });
}

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxPending(int32_t handle,
                                                                uint32_t* countOut) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!countOut) return RC_NULL_ARGUMENT;
    // The queues are read before the busy flag: the worker raises the flag
    // before it takes a record, so a record is never missed between the two
    // (at worst it is counted twice for a moment). The flag of a worker that
    // has ended counts for nothing.
    uint32_t count =
        instance.bstTxQueue.Size() + instance.n2kTxQueue.Size() + instance.n183TxQueue.Size();
    if (instance.workers.txBusy && instance.workers.txRunning) ++count;
    *countOut = count;
    return RC_OK;
  });
}
