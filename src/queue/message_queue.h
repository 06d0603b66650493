// MessageQueue: a bounded first-in first-out queue of fixed-size records,
// copied in and out by value, that every hand-over of messages between
// threads goes through.
//
// A full queue overwrites its oldest record: a producer is never blocked and
// never loses the newest record; a consumer that falls behind loses the
// oldest ones. The ring of `kCapacity` slots is allocated once with the
// queue, so no operation allocates and none can fail for want of memory.
//
// Every operation holds `queueLock` from start to end. The notifier's Signal
// and Clear are called inside it, so the lock order is always the queue's
// lock first, then the notifier's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "codec/counter.h"
#include "corvane/vcomms.h"
#include "platform/platform.h"
#include "queue/rx_notifier.h"

namespace corvane {

template <class Record>
class MessageQueue {
  static_assert(std::is_trivially_copyable_v<Record>, "records are plain data, copied by value");

 public:
  static constexpr uint32_t kCapacity = 1000;

  MessageQueue() : records_(std::make_unique_for_overwrite<Record[]>(kCapacity)) {}
  // The notifier (declared last) is destroyed first, which stops its thread
  // before the records and the lock go.
  ~MessageQueue() = default;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Appends a copy of `record`. RC_QUEUE_OVERFLOW when the queue was full and
  // its oldest record was dropped to make room; the new record is kept.
  ResultCode Push(const Record& record) noexcept { return Add(record, true); }

  // Push without waking the notifier: for a producer that files several
  // records at once and then calls Announce.
  ResultCode PushQuietly(const Record& record) noexcept { return Add(record, false); }

  // Wakes the notifier if the queue holds records: one signal for what
  // PushQuietly added.
  void Announce() noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    if (count_ != 0) notifier.Signal();
  }

  // Moves the oldest record into `out`. RC_QUEUE_EMPTY with `out` untouched
  // when there is none.
  ResultCode Pop(Record& out) noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    if (count_ == 0) return RC_QUEUE_EMPTY;
    out = records_[head_];
    head_ = Next(head_);
    --count_;
    if (count_ == 0) notifier.Clear();
    return RC_OK;
  }

  // Removes every record; always RC_OK.
  ResultCode Flush() noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    for (uint32_t i = 0; i < count_; ++i) CountDiscard(records_[Slot(i)]);
    head_ = 0;
    count_ = 0;
    notifier.Clear();
    return RC_OK;
  }

  uint32_t Size() noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    return count_;
  }

  // Whether the queue holds no record. Changes nothing.
  bool IsEmpty() noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    return count_ == 0;
  }

  // Whether the queue holds no record; when it holds none, also clears the
  // notifier, as Pop does when it takes the last record. For a notifier's
  // own callback, so that it is not called again for a queue found empty.
  bool IsEmptyClearingNotifier() noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    if (count_ != 0) return false;
    notifier.Clear();
    return true;
  }

  static constexpr uint32_t Capacity() { return kCapacity; }

  // Records dropped to make room since the queue was built. Any thread.
  uint64_t Overwritten() const noexcept { return overwritten_.Get(); }

  // Has the queue add 1 to `counter` for every record it discards unread
  // (overwritten by a Push into a full queue, or flushed) for which
  // `counts(record)` holds; null for neither. Set before the queue is used.
  void CountDiscarded(bool (*counts)(const Record&), std::atomic<uint64_t>* counter) noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    discardCounts_ = counter ? counts : nullptr;
    discarded_ = counter;
  }

  // Sets `event` (or nobody, with null) after every Push, so that a consumer
  // without a notifier thread can sleep until records arrive. The event must
  // outlive its installation; installing null waits out any Push under way.
  void SetPushEvent(platform::Event* event) noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    pushEvent_ = event;
  }

 private:
  ResultCode Add(const Record& record, bool signal) noexcept {
    std::lock_guard<platform::CriticalSection> hold(queueLock_);
    ResultCode result = RC_OK;
    if (count_ == kCapacity) {
      CountDiscard(records_[head_]);
      records_[head_] = record;  // the oldest slot takes the newest record
      head_ = Next(head_);
      overwritten_.Add();
      result = RC_QUEUE_OVERFLOW;
    } else {
      records_[Slot(count_)] = record;
      ++count_;
    }
    if (signal) notifier.Signal();
    if (pushEvent_) pushEvent_->Set();
    return result;
  }

  void CountDiscard(const Record& record) noexcept {
    if (discardCounts_ && discardCounts_(record))
      discarded_->fetch_add(1, std::memory_order_relaxed);
  }

  static uint32_t Next(uint32_t slot) { return slot + 1 == kCapacity ? 0 : slot + 1; }
  uint32_t Slot(uint32_t offset) const {
    const uint32_t slot = head_ + offset;
    return slot >= kCapacity ? slot - kCapacity : slot;
  }

  platform::CriticalSection queueLock_;
  std::unique_ptr<Record[]> records_;
  uint32_t head_ = 0;   // slot of the oldest record
  uint32_t count_ = 0;  // records held, at most kCapacity
  platform::Event* pushEvent_ = nullptr;
  Counter overwritten_;  // written under queueLock_
  bool (*discardCounts_)(const Record&) = nullptr;
  std::atomic<uint64_t>* discarded_ = nullptr;

 public:
  // The queue's notifier; its owner registers callbacks on it directly.
  RxNotifier notifier;
};

}  // namespace corvane
