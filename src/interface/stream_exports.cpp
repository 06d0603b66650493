// The stream exports: for each of the three message kinds a thin layer over
// the instance's receive and transmit queue and the receive queue's notifier.
// None touches the port; the workers connect the queues to the wire.
#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

namespace corvane {
namespace {

// The six operations of one family, over the receive queue `Rx` and the
// transmit queue `Tx` of the instance. Each looks the handle up before it
// looks at a pointer.
template <class Record, MessageQueue<Record> LinkQueues::*Rx, MessageQueue<Record> LinkQueues::*Tx>
struct Stream {
  using Message = Record;
  static ResultCode Write(int32_t handle, const Record* record) noexcept {
    return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
      if (!record) return RC_NULL_ARGUMENT;
      // The timestamp is not sent; a caller's record never passes for a
      // device command.
      if (!IsCommand(*record)) return (instance.queues.*Tx).Push(*record);
      Record copy = *record;
      copy.timestamp = 0;
      return (instance.queues.*Tx).Push(copy);
    });
  }

  static ResultCode Read(int32_t handle, Record* record) noexcept {
    return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
      if (!record) return RC_NULL_ARGUMENT;
      return (instance.queues.*Rx).Pop(*record);
    });
  }

  static ResultCode GetRxQSize(int32_t handle, uint32_t* count) noexcept {
    bool found = false;
    const ResultCode result = WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
      found = true;
      if (!count) return RC_NULL_ARGUMENT;
      *count = (instance.queues.*Rx).Size();
      return RC_OK;
    });
    if (!found && count) *count = 0;
    return result;
  }

  static ResultCode FlushRx(int32_t handle) noexcept {
    return WithInstance(handle,
                        [](CommsInstance& instance) { return (instance.queues.*Rx).Flush(); });
  }

  static ResultCode FlushTx(int32_t handle) noexcept {
    return WithInstance(handle,
                        [](CommsInstance& instance) { return (instance.queues.*Tx).Flush(); });
  }

  // Stops a running callback (waiting at most 250 ms), stores the new one and
  // starts it unless it is null. A start that fails leaves no callback
  // thread and is not reported.
  static ResultCode SetRxCallback(int32_t handle, RxCallback callback,
                                  VCommsContext context) noexcept {
    return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
      (instance.queues.*Rx).notifier.Register(callback, context);
      return RC_OK;
    });
  }
};

using Bst = Stream<BstMessage, &LinkQueues::bstRxQueue, &LinkQueues::bstTxQueue>;
using N183 = Stream<N183Sentence, &LinkQueues::n183RxQueue, &LinkQueues::n183TxQueue>;
using N2k = Stream<N2kMessage, &LinkQueues::n2kRxQueue, &LinkQueues::n2kTxQueue>;

}  // namespace
}  // namespace corvane

// The six exports of one family, named VComms<Family>_<Operation>.
#define VCOMMS_STREAM_EXPORTS(Family, Impl)                                                        \
  VCOMMS_API ResultCode VCOMMS_CALL VComms##Family##_FlushRx(int32_t handle) {                     \
    return corvane::Impl::FlushRx(handle);                                                         \
  }                                                                                                \
  VCOMMS_API ResultCode VCOMMS_CALL VComms##Family##_FlushTx(int32_t handle) {                     \
    return corvane::Impl::FlushTx(handle);                                                         \
  }                                                                                                \
  VCOMMS_API ResultCode VCOMMS_CALL VComms##Family##_GetRxQSize(int32_t handle, uint32_t* count) { \
    return corvane::Impl::GetRxQSize(handle, count);                                               \
  }                                                                                                \
  VCOMMS_API ResultCode VCOMMS_CALL VComms##Family##_Read(int32_t handle,                          \
                                                          corvane::Impl::Message* record) {        \
    return corvane::Impl::Read(handle, record);                                                    \
  }                                                                                                \
  VCOMMS_API ResultCode VCOMMS_CALL VComms##Family##_SetRxCallback(                                \
      int32_t handle, RxCallback callback, VCommsContext context) {                                \
    return corvane::Impl::SetRxCallback(handle, callback, context);                                \
  }                                                                                                \
  VCOMMS_API ResultCode VCOMMS_CALL VComms##Family##_Write(int32_t handle,                         \
                                                           const corvane::Impl::Message* record) { \
    return corvane::Impl::Write(handle, record);                                                   \
  }

extern "C" {
VCOMMS_STREAM_EXPORTS(BST, Bst)
VCOMMS_STREAM_EXPORTS(N183, N183)
VCOMMS_STREAM_EXPORTS(N2K, N2k)
}  // extern "C"
