// Costs of the message queue and of the receive notifier.
//
//   PushPop/uncontended         one Push and one Pop of an N2kMessage on one thread
//   PushPop/producer_consumer   one producer and one consumer thread on one queue
//   CallbackLatency             from Push to the start of the receive callback,
//                               against a bare mutex and condition variable
//                               hand-off between two threads measured in the
//                               same run
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "queue/message_queue.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void BM_PushPopUncontended(benchmark::State& state) {
  auto queue = std::make_unique<MessageQueue<N2kMessage>>();
  N2kMessage in{};
  in.pgn = 127250;
  in.length = 8;
  N2kMessage out{};
  for (auto _ : state) {
    in.timestamp++;
    benchmark::DoNotOptimize(queue->Push(in));
    benchmark::DoNotOptimize(queue->Pop(out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_PushPopUncontended)->Name("PushPop/uncontended");

// Each iteration moves a batch from the producer (this thread) to a consumer
// thread. The last record of a batch carries a mark; the newest record is
// never dropped, so the consumer always sees it.
void BM_PushPopProducerConsumer(benchmark::State& state) {
  constexpr uint32_t kBatch = 200000;
  constexpr uint32_t kLast = 0xFFFFFFFFu;
  auto queue = std::make_unique<MessageQueue<N2kMessage>>();
  uint64_t dropped = 0;
  for (auto _ : state) {
    std::thread consumer([&] {
      N2kMessage out{};
      for (;;) {
        if (queue->Pop(out) == RC_OK) {
          if (out.pgn == kLast) break;
        } else {
          std::this_thread::yield();
        }
      }
    });
    N2kMessage in{};
    in.length = 8;
    for (uint32_t i = 0; i < kBatch; ++i) {
      in.pgn = i + 1 == kBatch ? kLast : i;
      if (queue->Push(in) == RC_QUEUE_OVERFLOW) ++dropped;
    }
    consumer.join();
  }
  const double records = static_cast<double>(state.iterations()) * kBatch;
  state.SetItemsProcessed(static_cast<int64_t>(records));
  state.counters["ns_per_record"] =
      benchmark::Counter(records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["dropped_share"] = static_cast<double>(dropped) / records;
}
BENCHMARK(BM_PushPopProducerConsumer)
    ->Name("PushPop/producer_consumer")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

struct Percentiles {
  double medianUs;
  double p99Us;
};

Percentiles Summarise(std::vector<int64_t>& ns) {
  std::sort(ns.begin(), ns.end());
  const auto at = [&](double q) {
    return static_cast<double>(ns[static_cast<size_t>(q * static_cast<double>(ns.size() - 1))]) /
           1000.0;
  };
  return {at(0.5), at(0.99)};
}

constexpr uint32_t kLatencySamples = 100000;

// With a gap between two samples (the benchmark's argument, in µs) the
// consumer is back asleep when the next record comes, as on a serial link,
// where even a short frame takes a millisecond to arrive: each sample is the
// wake-up of an idle thread. Without a gap the next record often arrives while
// the consumer is still on its way into its wait.
void Gap(int64_t gapNs) {
  const int64_t until = NowNs() + gapNs;
  while (NowNs() < until) {
  }
}

// The producer stamps each record just before Push and waits until the
// callback has taken it.
struct CallbackProbe {
  MessageQueue<N2kMessage>* queue = nullptr;
  std::vector<int64_t> latencyNs = std::vector<int64_t>(kLatencySamples);
  std::atomic<uint32_t> taken{0};
};

void VCOMMS_CALL TakeOne(VCommsContext context) {
  const int64_t now = NowNs();
  auto* probe = reinterpret_cast<CallbackProbe*>(context);
  N2kMessage m;
  if (probe->queue->Pop(m) != RC_OK) return;
  int64_t stamp;
  std::memcpy(&stamp, m.data, sizeof stamp);
  probe->latencyNs[m.pgn] = now - stamp;
  probe->taken.fetch_add(1, std::memory_order_release);
}

std::vector<int64_t> MeasureCallback(int64_t gapNs) {
  auto queue = std::make_unique<MessageQueue<N2kMessage>>();
  CallbackProbe probe;
  probe.queue = queue.get();
  queue->notifier.Register(TakeOne, reinterpret_cast<VCommsContext>(&probe));
  N2kMessage m{};
  m.length = 8;
  for (uint32_t i = 0; i < kLatencySamples; ++i) {
    m.pgn = i;
    const int64_t stamp = NowNs();
    std::memcpy(m.data, &stamp, sizeof stamp);
    queue->Push(m);
    while (probe.taken.load(std::memory_order_acquire) != i + 1) std::this_thread::yield();
    Gap(gapNs);
  }
  queue->notifier.Register(nullptr, 0);
  return std::move(probe.latencyNs);
}

std::vector<int64_t> MeasureConditionVariable(int64_t gapNs) {
  std::mutex mutex;
  std::condition_variable ready;
  bool pending = false;
  bool finished = false;
  int64_t stamp = 0;
  uint32_t index = 0;
  std::vector<int64_t> latencyNs(kLatencySamples);
  std::atomic<uint32_t> taken{0};
  std::thread consumer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return pending || finished; });
      if (!pending) return;
      latencyNs[index] = NowNs() - stamp;
      pending = false;
      taken.fetch_add(1, std::memory_order_release);
    }
  });
  for (uint32_t i = 0; i < kLatencySamples; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      index = i;
      stamp = NowNs();
      pending = true;
    }
    ready.notify_one();
    while (taken.load(std::memory_order_acquire) != i + 1) std::this_thread::yield();
    Gap(gapNs);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  ready.notify_one();
  consumer.join();
  return latencyNs;
}

void BM_CallbackLatency(benchmark::State& state) {
  const int64_t gapNs = state.range(0) * 1000;
  Percentiles callback{}, baseline{};
  for (auto _ : state) {
    std::vector<int64_t> a = MeasureCallback(gapNs);
    std::vector<int64_t> b = MeasureConditionVariable(gapNs);
    callback = Summarise(a);
    baseline = Summarise(b);
  }
  state.counters["callback_median_us"] = callback.medianUs;
  state.counters["callback_p99_us"] = callback.p99Us;
  state.counters["condvar_median_us"] = baseline.medianUs;
  state.counters["condvar_p99_us"] = baseline.p99Us;
  state.counters["median_ratio"] = callback.medianUs / baseline.medianUs;
  state.counters["p99_ratio"] = callback.p99Us / baseline.p99Us;
}
BENCHMARK(BM_CallbackLatency)
    ->ArgName("gap_us")
    ->Arg(30)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
