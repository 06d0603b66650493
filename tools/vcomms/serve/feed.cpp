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
  handle_ = handle;
  const auto self = reinterpret_cast<VCommsContext>(this);
  VCommsN183_SetRxCallback(handle, &Feed::On<N183Sentence, VCommsN183_Read>, self);
  VCommsN2K_SetRxCallback(handle, &Feed::On<N2kMessage, VCommsN2K_Read>, self);
  VCommsBST_SetRxCallback(handle, &Feed::On<BstMessage, VCommsBST_Read>, self);
}

void Feed::Detach() {
  const int32_t handle = handle_.load();
  if (handle == 0) return;
  VCommsN183_SetRxCallback(handle, nullptr, 0);
  VCommsN2K_SetRxCallback(handle, nullptr, 0);
  VCommsBST_SetRxCallback(handle, nullptr, 0);
  handle_ = 0;
}

template <class Record, ResultCode(VCOMMS_CALL* Read)(int32_t, Record*)>
void VCOMMS_CALL Feed::On(VCommsContext context) {
  Feed& self = *reinterpret_cast<Feed*>(context);
  const int32_t handle = self.handle_.load();
  if constexpr (!std::is_same_v<Record, N183Sentence>) {
    if (!self.forwardAll_.load(std::memory_order_relaxed)) {
      Record r;
      while (Read(handle, &r) == RC_OK) {
        if constexpr (std::is_same_v<Record, N2kMessage>) {
          self.n2kNotForwarded_.fetch_add(1, std::memory_order_relaxed);
        } else if (!IsN2kCarrier(r.id)) {
          self.bstNotForwarded_.fetch_add(1, std::memory_order_relaxed);
        }
      }
      return;
    }
  }
  // Nothing may leave a library thread by an exception: memory running out
  // costs the batch, counted as dropped.
  size_t taken = 0;
  try {
    for (;;) {
      auto batch = std::make_unique<Batch>();
      Received r;
      r.record.emplace<Record>();
      while (batch->size() < kBatch && Read(handle, &std::get<Record>(r.record)) == RC_OK) {
        r.unixMicros = NowUnixMicros();
        batch->push_back(r);
      }
      taken = batch->size();
      if (taken == 0) return;
      if (self.queued_.fetch_add(taken, std::memory_order_relaxed) + taken > kMaxQueued) {
        self.queued_.fetch_sub(taken, std::memory_order_relaxed);
        self.dropped_.fetch_add(taken, std::memory_order_relaxed);
      } else {
        asio::post(self.loop_, [&self, batch = std::move(batch)]() mutable {
          self.queued_.fetch_sub(batch->size(), std::memory_order_relaxed);
          self.deliver_(*batch);
        });
      }
      taken = 0;
    }
  } catch (...) {
    self.dropped_.fetch_add(taken, std::memory_order_relaxed);
  }
}

}  // namespace vcomms::serve
