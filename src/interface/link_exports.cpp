// The link's state: VCommsGetLinkStatus (whether the link still works),
// VCommsGetTxPending (whether everything queued for it has been written),
// VCommsGetRxLoading and VCommsGetTxLoading (the loading figures),
// VCommsGetOpenFailure (why it could not be opened), and the statistics.

#include <cstddef>
#include <cstring>
#include <mutex>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

using corvane::CommsInstance;
using corvane::WithInstance;

namespace {

// The frame of the exports that read one value of the instance: the handle,
// then the output pointer, then the value `read(instance)` gives.
template <class T, class Read>
ResultCode ReadValue(int32_t handle, T* out, Read read) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!out) return RC_NULL_ARGUMENT;
    *out = read(instance);
    return RC_OK;
  });
}

// The counters of every part of the instance, as they stand.
LinkStatistics CurrentCounters(CommsInstance& instance) {
  const corvane::LinkCounters& link = instance.link.counters;
  const corvane::ReceiveCounters& received = instance.link.decoder.Counters();
  corvane::LinkQueues& q = instance.queues;
  LinkStatistics s{};
  s.size = sizeof s;
  s.bytesReceived = link.bytesReceived.Get();
  s.bytesSent = link.bytesSent.Get();
  s.bstFrames = received.bstFrames.Get();
  s.bstBadChecksum = received.bstBadChecksum.Get();
  s.bstTooLong = received.bstTooLong.Get();
  s.bstMalformed = received.bstMalformed.Get();
  s.n183Sentences = received.n183Sentences.Get();
  s.n183BadChecksum = received.n183BadChecksum.Get();
  s.n183BadCharacter = received.n183BadCharacter.Get();
  s.n183TooLong = received.n183TooLong.Get();
  s.armouredSentences = received.armoured.Get();
  s.n2kRxOverwritten = q.n2kRxQueue.Overwritten();
  s.n2kTxOverwritten = q.n2kTxQueue.Overwritten();
  s.bstRxOverwritten = q.bstRxQueue.Overwritten();
  s.bstTxOverwritten = q.bstTxQueue.Overwritten();
  s.n183RxOverwritten = q.n183RxQueue.Overwritten();
  s.n183TxOverwritten = q.n183TxQueue.Overwritten();
  s.writes = link.writes.Get();
  s.writesFailed = link.writesFailed.Get();
  s.commandsSent = instance.commands.CommandsSent();
  s.repliesCompleted = instance.responseTracker.RepliesCompleted();
  s.repliesTimedOut = instance.responseTracker.RepliesTimedOut();
  s.linkFailures = link.linkFailures.Get();
  s.bstTooShort = received.bstTooShort.Get();
  s.commandsUnsent = q.commandsUnsent.load(std::memory_order_relaxed);
  s.logBytesLost = instance.rxLog.BytesLost() + instance.txLog.BytesLost();
  s.replyPartsSwallowed = instance.responseTracker.PartsSwallowed();
  return s;
}

// The counters are the record's 64-bit fields, from the first after the
// size and the reserved word to the end.
constexpr size_t kFirstCounter = offsetof(LinkStatistics, bytesReceived);
constexpr size_t kCounters = (sizeof(LinkStatistics) - kFirstCounter) / sizeof(uint64_t);
static_assert(kFirstCounter == 8 && (sizeof(LinkStatistics) - kFirstCounter) % 8 == 0);

// The size of the record as first published; later versions append
// counters, and a caller built against this one still gets its fields.
constexpr uint32_t kFirstRecordSize = 192;
static_assert(sizeof(LinkStatistics) >= kFirstRecordSize);

uint64_t* Counters(LinkStatistics& s) {
  return reinterpret_cast<uint64_t*>(reinterpret_cast<unsigned char*>(&s) + kFirstCounter);
}

}  // namespace

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetLinkStatus(int32_t handle, int32_t* statusOut) {
  return ReadValue(handle, statusOut, [](CommsInstance& i) { return i.link.Status(); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxPending(int32_t handle, uint32_t* countOut) {
  return ReadValue(handle, countOut, [](CommsInstance& i) { return i.link.TxPending(); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetRxLoading(int32_t handle, uint32_t* loadingOut) {
  return ReadValue(handle, loadingOut,
                   [](CommsInstance& i) { return i.link.rxLoading.Figure(i.link.Now()); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxLoading(int32_t handle, uint32_t* loadingOut) {
  return ReadValue(handle, loadingOut,
                   [](CommsInstance& i) { return i.link.txLoading.Figure(i.link.Now()); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetOpenFailure(int32_t handle, int32_t* reasonOut) {
  return ReadValue(handle, reasonOut, [](CommsInstance& i) { return i.link.OpenFailure(); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsGetStatistics(int32_t handle, LinkStatistics* stats) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!stats) return RC_NULL_ARGUMENT;
    uint32_t size = 0;
    std::memcpy(&size, stats, sizeof size);
    if (size < kFirstRecordSize) return RC_BAD_PARAMETER;
    LinkStatistics current = CurrentCounters(instance);
    {
      std::lock_guard<corvane::platform::CriticalSection> hold(instance.statisticsLock);
      uint64_t* counters = Counters(current);
      const uint64_t* base = Counters(instance.statisticsBase);
      for (size_t i = 0; i < kCounters; ++i) counters[i] -= base[i];
    }
    // The caller's size stays; the fields that fit in it are written, and a
    // larger record keeps what lies beyond ours.
    current.size = size;
    std::memcpy(stats, &current, size < sizeof current ? size : sizeof current);
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsResetStatistics(int32_t handle) {
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    const LinkStatistics current = CurrentCounters(instance);
    std::lock_guard<corvane::platform::CriticalSection> hold(instance.statisticsLock);
    instance.statisticsBase = current;
    return RC_OK;
  });
}

}  // extern "C"
