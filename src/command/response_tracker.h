// The response tracker of one instance: it takes the replies and reports of
// registered data types out of the received BST stream, stores them part by
// part, notices complete replies and commands whose reply did not come in
// time, and announces both on a thread of its own through the data type's
// decode callback.
//
// Locks: `dispatchLock` serialises the tracker thread's dispatch and time-out
// scan with registration and removal; `storeLock` guards the store's maps and
// every entry's reply state. Both are recursive, and `dispatchLock` is always
// taken before `storeLock`, which is taken before the completion queue's own
// lock. The receive worker takes only `storeLock`, so a slow decode callback
// never delays the storing of replies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

#include "codec/counter.h"
#include "command/data_type_table.h"
#include "corvane/vcomms.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "queue/link_queues.h"
#include "queue/message_queue.h"

namespace corvane {

// The most BST messages that make up one reply in the data type table.
constexpr uint32_t MAX_REPLY_PARTS = 5;

// Origin and source of an entry before any part was stored.
constexpr uint32_t NO_ORIGIN = 255;
constexpr uint32_t NO_SOURCE_YET = 254;

// The registration of one data type and the latest reply stored for it.
struct ResponseEntry {
  uint32_t waitStart = 0;  // tick count at which the current wait began
  uint32_t elapsedMs = 0;  // latest part stored minus waitStart; 0 until then
  DecodeCallback callback = nullptr;
  VCommsContext callbackUser = 0;
  std::array<uint8_t, MAX_REPLY_PARTS> received{};  // flag k: part k + 1 stored
  uint8_t pending = 0;  // a command was started and its reply is awaited
  // The latest stored message of each part; the first descriptor.replyParts
  // slots are used, never-stored slots are all zero.
  std::array<BstMessage, MAX_REPLY_PARTS> parts{};
  uint32_t origin = NO_ORIGIN;      // MessageOrigin of the latest first part
  uint32_t source = NO_SOURCE_YET;  // its NMEA 2000 source (255: not via NMEA 2000)
  DataTypeDescriptor descriptor{};  // copy of the data type's row
  // Tells an entry apart from a later one registered under the same keys.
  uint64_t serial = 0;

  // Whether every part of the current reply is stored (always so for a row
  // with no parts).
  bool IsComplete() const;
};

// The entries of one reply BST id, keyed by command code.
struct ReplyGroup {
  DataTypeDescriptor descriptor{};  // row of the registration that created the group
  std::map<uint32_t, ResponseEntry> entries;
};

// Reply BST id -> group.
using ResponseStore = std::map<uint32_t, ReplyGroup>;

class ResponseTracker {
 public:
  // Starts the tracker thread. If the thread cannot start, replies are still
  // stored and consumed, but no callback is called and nothing times out.
  ResponseTracker();
  // Stops the thread, waiting for a running callback to return. Whoever
  // offers messages through Hook() must have stopped doing so.
  ~ResponseTracker();
  ResponseTracker(const ResponseTracker&) = delete;
  ResponseTracker& operator=(const ResponseTracker&) = delete;

  // A command of `dataTypeId` was started: clear the received flags, restart
  // the wait and mark the entry pending. Nothing happens without an entry.
  void MarkPending(uint32_t dataTypeId);

  // OfferMessage as a reply hook, for the receive path.
  ReplyHook Hook();

  // Offers a received message; true when it was consumed (stored, or a later
  // part from another path or sender that is swallowed).
  bool OfferMessage(const ParsedBstMessage& message);

  // Creates or updates the registration of `dataTypeId`; `callback` is not
  // null. RC_DATA_TYPE_NOT_FOUND for an id missing from the table.
  ResultCode RegisterEntry(uint32_t dataTypeId, DecodeCallback callback, VCommsContext user);
  // Removes the registration and its stored reply; RC_OK also when there was
  // none. Safe from inside a decode callback, for any entry.
  ResultCode RemoveEntry(uint32_t dataTypeId);

  // The entry of `dataTypeId`, or null. The caller holds storeLock.
  ResponseEntry* FindEntry(uint32_t dataTypeId);

  // Calls f(const ResponseEntry* entryOrNull) with storeLock held, so that
  // the entry does not change or go away while f reads it.
  template <class F>
  decltype(auto) ReadEntry(uint32_t dataTypeId, F&& f) {
    std::lock_guard<platform::CriticalSection> hold(storeLock);
    return std::forward<F>(f)(static_cast<const ResponseEntry*>(FindEntry(dataTypeId)));
  }

  // The tracker thread's two operations: take one completed id and announce
  // it, then scan for time-outs; and the time-out scan alone, which the
  // thread runs by the deadline of the first reply awaited (and not at all
  // while none is).
  void DispatchNext();
  void ScanTimeouts();

  // Calls release(object) at once, or, when called on the tracker thread
  // from inside a decode callback, once the tracker's current operation has
  // returned, announcing nothing more meanwhile. The instance owning the
  // tracker is destroyed through this, so that a callback may destroy its
  // own instance.
  void ReleaseAfterOperation(void (*release)(void*), void* object);

  // Measures waits by `clock` (the system's tick count until then), which
  // must outlive the tracker. Set before the first registration.
  void UseClock(const platform::Clock& clock);

  // Whether the tracker thread runs.
  bool ThreadRunning() const { return threadStarted_; }

  // Replies announced complete, and commands announced timed out, since the
  // tracker was built. Any thread.
  uint64_t RepliesCompleted() const { return completed_.Get(); }
  uint64_t RepliesTimedOut() const { return timedOut_.Get(); }
  // Later parts of a reply swallowed for coming by another path or from
  // another sender than its first part. Any thread.
  uint64_t PartsSwallowed() const { return swallowed_.Get(); }

  ResponseStore store;
  MessageQueue<int32_t> completionQueue;
  platform::CriticalSection storeLock;
  platform::CriticalSection dispatchLock;

 private:
  struct Call;
  // Looks up an entry by its two keys; caller holds storeLock.
  ResponseEntry* EntryAt(uint32_t replyBstId, uint32_t commandCode);
  // Calls the entry's callback without any lock held, then resets its reply
  // state, if the entry still exists.
  void Dispatch(const Call& call);
  bool Store(ResponseEntry& entry, const ParsedBstMessage& message);
  // Announces every wait that is over; the caller holds dispatchLock.
  void ScanDue();
  // Has the tracker thread scan again when the first open wait is over.
  void ScheduleScan();

  // Read under dispatchLock or storeLock; UseClock takes both.
  const platform::Clock* clock_ = &platform::SystemClock();
  uint64_t nextSerial_ = 1;
  bool threadStarted_ = false;
  bool stopped_ = false;  // set under dispatchLock once the thread is stopped
  Counter completed_;     // written under dispatchLock
  Counter timedOut_;      // written under dispatchLock
  Counter swallowed_;     // written under storeLock
};

}  // namespace corvane
