// The hand-off from the library's receive callbacks to the server's event
// loop. A callback runs on a thread of the library's and must never wait: it
// reads what its queue holds into a batch and posts the batch to the loop
// (asio::post takes the loop's queue lock for a moment and never waits for
// the loop). At most kMaxQueued records wait for the loop at once; a batch
// that would pass that is dropped and counted by kind, so that a stalled
// loop costs memory up to a bound and never holds up the library. BST
// messages that carry NMEA 2000 are not handed over: the library delivers
// them decoded in the NMEA 2000 queue as well, where they are counted.
#pragma once

#include <asio/io_context.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "corvane/vcomms.h"
#include "record.h"

namespace vcomms::serve {

class Feed {
 public:
  static constexpr size_t kMaxQueued = 20000;

  // `deliver` runs on the loop for each batch, in the order each queue's
  // records were read.
  Feed(asio::io_context& loop, std::function<void(Batch&)> deliver)
      : loop_(loop), deliver_(std::move(deliver)) {}
  ~Feed() { Detach(); }
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // Registers the receive callbacks of the three queues of `handle`.
  void Attach(int32_t handle);
  // Removes them again; a callback still running is waited for by the
  // library (at most 250 ms).
  void Detach();

  // Records dropped because kMaxQueued were waiting for the loop: of one
  // kind (kSentences, kN2k or kBst), or all of them.
  uint64_t Dropped(Kinds kind) const {
    return dropped_[Index(kind)].load(std::memory_order_relaxed);
  }
  uint64_t Dropped() const { return Dropped(kSentences) + Dropped(kN2k) + Dropped(kBst); }

  // What a callback does with a batch of records of `kind` it has read:
  // posts it to the loop, or drops and counts it when the loop has too many
  // waiting.
  void HandOff(Kinds kind, std::unique_ptr<Batch> batch);

  // Whether NMEA 2000 and BST records go to the loop (while a JSON client
  // is connected); else they are only read and counted here. Sentences
  // always go.
  void ForwardAll(bool all) { forwardAll_.store(all, std::memory_order_relaxed); }
  // NMEA 2000 and BST records (no NMEA 2000 carriers) read but not
  // forwarded.
  uint64_t N2kNotForwarded() const { return n2kNotForwarded_.load(std::memory_order_relaxed); }
  uint64_t BstNotForwarded() const { return bstNotForwarded_.load(std::memory_order_relaxed); }

 private:
  // The receive callback of the queue that `Read` reads.
  template <class Message, ResultCode(VCOMMS_CALL* Read)(int32_t, Message*)>
  static void VCOMMS_CALL On(VCommsContext context);
  static size_t Index(Kinds kind) { return kind == kSentences ? 0 : kind == kN2k ? 1 : 2; }

  asio::io_context& loop_;
  std::function<void(Batch&)> deliver_;
  std::atomic<int32_t> handle_{0};
  std::atomic<size_t> queued_{0};
  std::atomic<uint64_t> dropped_[3] = {0, 0, 0};
  std::atomic<bool> forwardAll_{false};
  std::atomic<uint64_t> n2kNotForwarded_{0};
  std::atomic<uint64_t> bstNotForwarded_{0};
};

}  // namespace vcomms::serve
