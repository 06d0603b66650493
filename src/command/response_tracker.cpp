#include "command/response_tracker.h"

#include <utility>

#include "codec/n2k_codec.h"
#include "platform/caller_code.h"

namespace corvane {

namespace {

// The byte at `position` of the message being interpreted, counted from its
// id byte; false when the position is not within the message.
bool MessageByte(const ParsedBstMessage& m, uint32_t position, uint32_t& out) {
  if (position >= m.messageLength) return false;
  const uint32_t at = m.message + position;
  if (at >= sizeof m.bytes) return false;
  out = m.bytes[at];
  return true;
}

}  // namespace

// One announcement: whom to call with what, and the keys and serial of the
// entry whose reply state is reset after the call.
struct ResponseTracker::Call {
  DecodeCallback callback;
  VCommsContext user;
  uint32_t dataTypeId;
  int32_t status;
  uint32_t replyBstId;
  uint32_t commandCode;
  uint64_t serial;
};

bool ResponseEntry::IsComplete() const {
  const uint32_t n =
      descriptor.replyParts < MAX_REPLY_PARTS ? descriptor.replyParts : MAX_REPLY_PARTS;
  for (uint32_t k = 0; k < n; ++k) {
    if (!received[k]) return false;
  }
  return true;
}

namespace {

// The tracker whose operation the calling thread is running, and the object
// whose release waits for that operation to return.
struct DeferredRelease {
  void (*release)(void*) = nullptr;
  void* object = nullptr;
};
thread_local ResponseTracker* tlsOperating = nullptr;
thread_local DeferredRelease tlsDeferred;

// Runs one of the tracker thread's operations. A decode callback that
// destroyed the instance owning the tracker has had the teardown put off
// until here, after the operation, which still uses the tracker.
template <void (ResponseTracker::*Operation)()>
void VCOMMS_CALL OperationThunk(VCommsContext context) {
  struct Operating {
    explicit Operating(ResponseTracker* tracker) { tlsOperating = tracker; }
    ~Operating() {
      tlsOperating = nullptr;
      const DeferredRelease deferred = std::exchange(tlsDeferred, DeferredRelease{});
      if (deferred.release) deferred.release(deferred.object);
    }
  };
  auto* tracker = reinterpret_cast<ResponseTracker*>(context);
  const Operating operating(tracker);
  (tracker->*Operation)();
}

bool OfferThunk(void* context, const ParsedBstMessage& message) {
  try {
    return static_cast<ResponseTracker*>(context)->OfferMessage(message);
  } catch (...) {
    return false;
  }
}

}  // namespace

ResponseTracker::ResponseTracker() {
  const auto self = reinterpret_cast<VCommsContext>(this);
  // The scan for time-outs runs only by a deadline, when a reply is awaited
  // (ScheduleScan): an idle tracker thread waits without a time-out.
  completionQueue.notifier.SetPeriodicCallback(OperationThunk<&ResponseTracker::ScanTimeouts>, self,
                                               platform::kInfinite);
  completionQueue.notifier.callback = OperationThunk<&ResponseTracker::DispatchNext>;
  completionQueue.notifier.callbackContext = self;
  threadStarted_ = completionQueue.notifier.Start() == RC_OK;
}

ReplyHook ResponseTracker::Hook() { return {OfferThunk, this}; }

void ResponseTracker::UseClock(const platform::Clock& clock) {
  std::lock_guard<platform::CriticalSection> holdDispatch(dispatchLock);
  std::lock_guard<platform::CriticalSection> holdStore(storeLock);
  clock_ = &clock;
}

ResponseTracker::~ResponseTracker() {
  completionQueue.notifier.Stop();
  // Stop waits only so long for a running callback; holding dispatchLock
  // waits for the rest of it, after which the thread no longer touches the
  // tracker.
  std::lock_guard<platform::CriticalSection> hold(dispatchLock);
  stopped_ = true;
  completionQueue.notifier.callback = nullptr;
  completionQueue.notifier.SetPeriodicCallback(nullptr, 0, platform::kInfinite);
}

void ResponseTracker::ReleaseAfterOperation(void (*release)(void*), void* object) {
  if (tlsOperating != this || tlsDeferred.release) {
    release(object);
    return;
  }
  // On the tracker thread, inside a decode callback, with dispatchLock held:
  // nothing more is announced for an instance that is going.
  stopped_ = true;
  tlsDeferred = DeferredRelease{release, object};
}

ResponseEntry* ResponseTracker::EntryAt(uint32_t replyBstId, uint32_t commandCode) {
  const auto group = store.find(replyBstId);
  if (group == store.end()) return nullptr;
  const auto entry = group->second.entries.find(commandCode);
  return entry == group->second.entries.end() ? nullptr : &entry->second;
}

ResponseEntry* ResponseTracker::FindEntry(uint32_t dataTypeId) {
  DataTypeDescriptor row;
  if (FindDataType(dataTypeId, row) != RC_OK) return nullptr;
  return EntryAt(row.reply.bstId, row.commandCode);
}

void ResponseTracker::MarkPending(uint32_t dataTypeId) {
  std::lock_guard<platform::CriticalSection> hold(storeLock);
  ResponseEntry* entry = FindEntry(dataTypeId);
  if (!entry) return;
  entry->received.fill(0);
  entry->waitStart = clock_->Now();
  entry->pending = 1;
  ScheduleScan();
}

void ResponseTracker::ScheduleScan() {
  std::lock_guard<platform::CriticalSection> hold(storeLock);
  const uint32_t now = clock_->Now();
  bool any = false;
  uint32_t soonest = 0;  // ms from now
  for (const auto& [bstId, group] : store) {
    for (const auto& [code, entry] : group.entries) {
      if (!entry.pending) continue;
      const uint32_t waited = now - entry.waitStart;
      // A wait that began after `now` was taken counts as just begun.
      const uint32_t left = static_cast<int32_t>(waited) < 0 ? group.descriptor.timeoutMs
                            : waited >= group.descriptor.timeoutMs
                                ? 0
                                : group.descriptor.timeoutMs - waited;
      if (!any || left < soonest) soonest = left;
      any = true;
    }
  }
  // The scan looks a tick after the deadline, so that the wait is surely
  // over by then.
  if (any) completionQueue.notifier.CallPeriodicIn(soonest + 1);
}

bool ResponseTracker::OfferMessage(const ParsedBstMessage& m) {
  if (!m.parsed) return false;
  std::lock_guard<platform::CriticalSection> hold(storeLock);
  const auto group = store.find(m.id);
  if (group == store.end()) return false;

  uint32_t code = NO_CODE;
  const uint32_t codePosition = group->second.descriptor.reply.codePosition;
  if (codePosition != 0) {
    if (m.length == 0) return false;
    if (!MessageByte(m, codePosition, code)) code = 0;
  }
  const auto found = group->second.entries.find(code);
  if (found == group->second.entries.end()) return false;
  ResponseEntry& entry = found->second;

  const bool consumed = Store(entry, m);
  if (entry.IsComplete()) {
    // A full queue drops its oldest id; the next complete reply queues again.
    completionQueue.Push(static_cast<int32_t>(entry.descriptor.dataTypeId));
  }
  return consumed;
}

bool ResponseTracker::Store(ResponseEntry& entry, const ParsedBstMessage& m) {
  uint32_t k = 0;
  if (entry.descriptor.replyParts <= 1) {
    entry.origin = m.origin;
    entry.source = m.source;
  } else {
    uint32_t part = 0;
    if (!MessageByte(m, entry.descriptor.reply.partPosition, part)) part = 0;
    if (part == 0 || part > entry.descriptor.replyParts || part > MAX_REPLY_PARTS) return false;
    k = part - 1;
    if (k == 0) {
      entry.origin = m.origin;
      entry.source = m.source;
    } else if (static_cast<uint32_t>(m.origin) != entry.origin || m.source != entry.source) {
      // A later part from another path or another sender is swallowed.
      swallowed_.Add();
      return true;
    }
  }
  entry.parts[k] = ToBstMessage(m);
  entry.received[k] = 1;
  entry.elapsedMs = clock_->Now() - entry.waitStart;
  return true;
}

void ResponseTracker::Dispatch(const Call& call) {
  if (stopped_) return;
  (call.status == DECODE_COMPLETE ? completed_ : timedOut_).Add();
  // A callback's failure must not end the tracker thread.
  platform::RunCallerCode([&] { call.callback(call.user, call.dataTypeId, call.status); });
  // The callback may have removed or replaced this registration (or any
  // other): look the entry up again and reset it only if it is the same one.
  std::lock_guard<platform::CriticalSection> hold(storeLock);
  ResponseEntry* entry = EntryAt(call.replyBstId, call.commandCode);
  if (!entry || entry->serial != call.serial) return;
  entry->received.fill(0);
  if (!entry->descriptor.solicited) entry->waitStart = clock_->Now();
  entry->pending = 0;
}

void ResponseTracker::DispatchNext() {
  std::lock_guard<platform::CriticalSection> hold(dispatchLock);
  if (stopped_) return;
  int32_t id = 0;
  if (!completionQueue.IsEmptyClearingNotifier() && completionQueue.Pop(id) == RC_OK) {
    Call call{};
    bool due = false;
    {
      std::lock_guard<platform::CriticalSection> holdStore(storeLock);
      const ResponseEntry* entry = FindEntry(static_cast<uint32_t>(id));
      if (entry && entry->IsComplete()) {
        call = Call{entry->callback, entry->callbackUser,           entry->descriptor.dataTypeId,
                    DECODE_COMPLETE, entry->descriptor.reply.bstId, entry->descriptor.commandCode,
                    entry->serial};
        due = true;
      }
      // Otherwise the entry was removed, or its flags were cleared since the
      // id was queued: the id is dropped.
    }
    if (due) Dispatch(call);
  }
  ScanTimeouts();
}

void ResponseTracker::ScanTimeouts() {
  std::lock_guard<platform::CriticalSection> hold(dispatchLock);
  if (stopped_) return;
  ScanDue();
  // The next scan, for the waits still open.
  ScheduleScan();
}

void ResponseTracker::ScanDue() {
  // The walk goes by keys and looks the next one up afresh after every call,
  // since a callback may add or remove registrations meanwhile.
  bool firstGroup = true;
  uint32_t bstId = 0;
  for (;;) {
    uint32_t now = 0;
    uint32_t timeoutMs = 0;
    {
      std::lock_guard<platform::CriticalSection> holdStore(storeLock);
      const auto group = firstGroup ? store.begin() : store.upper_bound(bstId);
      if (group == store.end()) return;
      bstId = group->first;
      timeoutMs = group->second.descriptor.timeoutMs;
    }
    firstGroup = false;
    now = clock_->Now();

    bool firstEntry = true;
    uint32_t code = 0;
    for (;;) {
      Call call{};
      {
        std::lock_guard<platform::CriticalSection> holdStore(storeLock);
        const auto group = store.find(bstId);
        if (group == store.end()) break;
        auto& entries = group->second.entries;
        const auto entry = firstEntry ? entries.begin() : entries.upper_bound(code);
        if (entry == entries.end()) break;
        firstEntry = false;
        code = entry->first;
        const ResponseEntry& e = entry->second;
        // A wait that began after `now` was taken (a command started by a
        // callback of this scan or by another thread meanwhile) is not due;
        // the unsigned difference alone would make it look ancient.
        const uint32_t waited = now - e.waitStart;
        if (!e.pending || static_cast<int32_t>(waited) < 0 || waited < timeoutMs) continue;
        call = Call{e.callback, e.callbackUser, e.descriptor.dataTypeId, DECODE_TIMEOUT, bstId,
                    code,       e.serial};
      }
      Dispatch(call);
    }
  }
}

ResultCode ResponseTracker::RegisterEntry(uint32_t dataTypeId, DecodeCallback callback,
                                          VCommsContext user) {
  DataTypeDescriptor row;
  if (FindDataType(dataTypeId, row) != RC_OK) return RC_DATA_TYPE_NOT_FOUND;
  std::lock_guard<platform::CriticalSection> holdDispatch(dispatchLock);
  std::lock_guard<platform::CriticalSection> holdStore(storeLock);

  auto [group, groupCreated] = store.try_emplace(row.reply.bstId);
  if (groupCreated) group->second.descriptor = row;
  try {
    auto [entry, created] = group->second.entries.try_emplace(row.commandCode);
    ResponseEntry& e = entry->second;
    e.callback = callback;
    e.callbackUser = user;
    if (created) {
      e.descriptor = row;
      e.waitStart = clock_->Now();
      e.serial = nextSerial_++;
    }
  } catch (...) {
    if (groupCreated) store.erase(group);
    throw;
  }
  return RC_OK;
}

ResultCode ResponseTracker::RemoveEntry(uint32_t dataTypeId) {
  DataTypeDescriptor row;
  if (FindDataType(dataTypeId, row) != RC_OK) return RC_DATA_TYPE_NOT_FOUND;
  std::lock_guard<platform::CriticalSection> holdDispatch(dispatchLock);
  std::lock_guard<platform::CriticalSection> holdStore(storeLock);
  const auto group = store.find(row.reply.bstId);
  if (group == store.end()) return RC_OK;
  group->second.entries.erase(row.commandCode);
  if (group->second.entries.empty()) store.erase(group);
  return RC_OK;
}

}  // namespace corvane
