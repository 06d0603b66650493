/*
 * Carries records from the library's threads to the event loop. Attach registers one instance of
 * On for each queue; it empties the queue into batches and gives them to HandOff, which posts them
 * so that deliver_ runs on the loop. The handle, the number of records waiting and the counters
 * are atomic because both sides use them.
 */
#include "feed.h"

#include <asio/post.hpp>
#include <memory>
#include <type_traits>

#include "output/format.h"
#include "output/traffic.h"

namespace vcomms::serve {
namespace {

// Records read into one batch at most; a queue holding more is read in
// several batches.
constexpr size_t kBatch = 256;

}  // namespace

void Feed::Attach(int32_t handle) {
  // Stored before the callbacks are registered, since one may run at once and reads its queue
  // through handle_.
  handle_ = handle;
  const auto self = reinterpret_cast<VCommsContext>(this);
  VCommsN183_SetRxCallback(handle, &Feed::On<N183Sentence, VCommsN183_Read>, self);
  VCommsN2K_SetRxCallback(handle, &Feed::On<N2kMessage, VCommsN2K_Read>, self);
  VCommsBST_SetRxCallback(handle, &Feed::On<BstMessage, VCommsBST_Read>, self);
}

void Feed::Detach() {
  const int32_t handle = handle_.load();
  // Zero means not attached, so the destructor may call this again after an explicit Detach.
  if (handle == 0) return;
  VCommsN183_SetRxCallback(handle, nullptr, 0);
  VCommsN2K_SetRxCallback(handle, nullptr, 0);
  VCommsBST_SetRxCallback(handle, nullptr, 0);
  handle_ = 0;
}

template <class Message, ResultCode(VCOMMS_CALL* Read)(int32_t, Message*)>
void VCOMMS_CALL Feed::On(VCommsContext context) {
  Feed& self = *reinterpret_cast<Feed*>(context);
  const int32_t handle = self.handle_.load();
  if constexpr (!std::is_same_v<Message, N183Sentence>) {
    if (!self.forwardAll_.load(std::memory_order_relaxed)) {
      // The queue is emptied even when nobody wants the records; they are only counted.
      Message r;
      while (Read(handle, &r) == RC_OK) {
        if constexpr (std::is_same_v<Message, N2kMessage>) {
          self.n2kNotForwarded_.fetch_add(1, std::memory_order_relaxed);
        } else if (!IsN2kCarrier(r.id)) {
          self.bstNotForwarded_.fetch_add(1, std::memory_order_relaxed);
        }
      }
      return;
    }
  }
  constexpr Kinds kind = std::is_same_v<Message, N183Sentence> ? kSentences
                         : std::is_same_v<Message, N2kMessage> ? kN2k
                                                               : kBst;
  // Nothing may leave a library thread by an exception: memory running out
  // costs what was read and not handed over, counted as dropped.
  size_t pending = 0;
  try {
    for (;;) {
      auto batch = std::make_unique<Batch>();
      Received r;
      Message& message = r.record.emplace<Message>();
      size_t read = 0;
      while (read < kBatch && Read(handle, &message) == RC_OK) {
        // Skipped carriers count as read too: 256 carriers in a row give an empty batch, but must
        // not look like an empty queue and end the loop.
        ++read;
        if constexpr (kind == kBst) {
          if (IsN2kCarrier(message.id)) continue;
        }
        ++pending;
        r.unixMicros = NowUnixMicros();
        batch->push_back(r);
      }
      if (read == 0) return;
      // Cleared before HandOff, which counts its own drops; otherwise a later exception would
      // count these records twice.
      pending = 0;
      if (!batch->empty()) self.HandOff(kind, std::move(batch));
    }
  } catch (...) {
    self.dropped_[Index(kind)].fetch_add(pending, std::memory_order_relaxed);
  }
}

void Feed::HandOff(Kinds kind, std::unique_ptr<Batch> batch) {
  const size_t taken = batch->size();
  // Room is reserved first and given back if it was too much, so callbacks on several threads
  // cannot pass the bound together. fetch_add returns the old value: 19900 waiting and a batch of
  // 256 make 20156, over 20000, and the whole batch is dropped.
  if (queued_.fetch_add(taken, std::memory_order_relaxed) + taken > kMaxQueued) {
    queued_.fetch_sub(taken, std::memory_order_relaxed);
    dropped_[Index(kind)].fetch_add(taken, std::memory_order_relaxed);
    return;
  }
  try {
    asio::post(loop_, [this, batch = std::move(batch)]() mutable {
      queued_.fetch_sub(batch->size(), std::memory_order_relaxed);
      deliver_(*batch);
    });
  } catch (...) {
    // Uses taken, because batch may already have been moved from.
    queued_.fetch_sub(taken, std::memory_order_relaxed);
    dropped_[Index(kind)].fetch_add(taken, std::memory_order_relaxed);
  }
}

}  // namespace vcomms::serve
