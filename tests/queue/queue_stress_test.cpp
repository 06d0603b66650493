// Four producers and two consumers on one queue: one consumer polls, the
// other is the queue's receive callback. Every record must come out exactly
// once unless a push reported that it dropped the oldest record, and each
// consumer must see every producer's records in the order they were pushed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "queue/message_queue.h"

namespace corvane {
namespace {

constexpr uint32_t kProducers = 4;
constexpr uint32_t kPerProducer = 250000;
constexpr uint32_t kTotal = kProducers * kPerProducer;

struct Tagged {
  uint32_t producer;
  uint32_t seq;
};

// One consumer's view: which records it took, and the last sequence number
// it saw from each producer.
struct Consumer {
  std::vector<uint8_t> seen = std::vector<uint8_t>(kTotal, 0);
  int64_t last[kProducers] = {-1, -1, -1, -1};
  uint32_t outOfOrder = 0;
  uint32_t badTags = 0;
  std::atomic<uint32_t> taken{0};

  void Take(const Tagged& r) {
    if (r.producer >= kProducers || r.seq >= kPerProducer) {
      ++badTags;
    } else {
      if (static_cast<int64_t>(r.seq) <= last[r.producer]) ++outOfOrder;
      last[r.producer] = r.seq;
      ++seen[r.producer * kPerProducer + r.seq];
    }
    taken.fetch_add(1, std::memory_order_relaxed);
  }
};

struct CallbackConsumer {
  MessageQueue<Tagged>* queue;
  Consumer view;
};

void VCOMMS_CALL DrainAll(VCommsContext context) {
  auto* c = reinterpret_cast<CallbackConsumer*>(context);
  Tagged r;
  while (c->queue->Pop(r) == RC_OK) c->view.Take(r);
}

TEST(MessageQueueStress, NoRecordIsLostOrDuplicatedBeyondTheCountedOverflows) {
  auto queue = std::make_unique<MessageQueue<Tagged>>();
  CallbackConsumer byCallback{queue.get(), {}};
  Consumer byPolling;
  std::atomic<uint32_t> overflows{0};
  std::atomic<bool> producing{true};

  queue->notifier.Register(DrainAll, reinterpret_cast<VCommsContext>(&byCallback));

  std::thread poller([&] {
    Tagged r;
    while (producing.load() || queue->Size() > 0) {
      if (queue->Pop(r) == RC_OK) {
        byPolling.Take(r);
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      uint32_t dropped = 0;
      for (uint32_t seq = 0; seq < kPerProducer; ++seq) {
        if (queue->Push(Tagged{p, seq}) == RC_QUEUE_OVERFLOW) ++dropped;
      }
      overflows += dropped;
    });
  }
  for (auto& t : producers) t.join();
  producing = false;
  poller.join();

  // The callback consumer may still be draining what it saw last.
  const uint32_t start = platform::TickCount();
  while (byPolling.taken + byCallback.view.taken.load() + overflows < kTotal &&
         platform::TickCount() - start < 30000)
    platform::SleepMs(1);
  queue->notifier.Register(nullptr, 0);  // ends the callback thread: its view is now ours

  const Consumer& a = byPolling;
  const Consumer& b = byCallback.view;
  EXPECT_EQ(queue->Size(), 0u);
  EXPECT_EQ(a.badTags + b.badTags, 0u);
  EXPECT_EQ(a.outOfOrder, 0u);
  EXPECT_EQ(b.outOfOrder, 0u);
  uint32_t duplicated = 0;
  uint32_t received = 0;
  for (uint32_t i = 0; i < kTotal; ++i) {
    const uint32_t n = a.seen[i] + b.seen[i];
    received += n;
    if (n > 1) ++duplicated;
  }
  EXPECT_EQ(duplicated, 0u);
  EXPECT_EQ(received + overflows, kTotal)
      << "received " << received << ", overflows " << overflows.load();
  // Both consumers took part.
  EXPECT_GT(a.taken, 0u);
  EXPECT_GT(b.taken, 0u);
}

}  // namespace
}  // namespace corvane
