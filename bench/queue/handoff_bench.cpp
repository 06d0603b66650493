// The hand-off from a producer to a waiting notifier thread, two ways: the
// platform's events (on Linux an eventfd that the waiter polls, together
// with a second one for wake-ups, as the notifier waits today) and a
// futex-style wake (a state word the waiter sleeps on). Each round the
// producer signals, the waiter wakes, resets what it was signalled and
// signals back; the figures are the time of a round trip and the CPU of
// both threads per round.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/platform.h"

namespace {

using corvane::platform::Event;
using corvane::platform::kInfinite;

uint64_t ProcessCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// One direction of the ping-pong with events: a manual-reset data event the
// waiter polls together with an auto-reset wake event, and resets once it
// has taken the data, as the notifier does.
struct EventBell {
  std::unique_ptr<Event> data = Event::Create(true);
  std::unique_ptr<Event> wake = Event::Create(false);
  void Ring() { data->Set(); }
  void Await() {
    corvane::platform::WaitAny(*wake, data.get(), kInfinite);
    data->Reset();
  }
};

// The same with a state word: ring sets it and wakes a sleeper; await
// sleeps while it is clear, then clears it.
struct FutexBell {
  std::atomic<uint32_t> state{0};
  std::atomic<uint32_t> sleeping{0};
  void Ring() {
    state.store(1, std::memory_order_release);
    if (sleeping.load(std::memory_order_seq_cst) != 0)
      syscall(SYS_futex, &state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
  void Await() {
    while (state.exchange(0, std::memory_order_acquire) == 0) {
      sleeping.fetch_add(1, std::memory_order_seq_cst);
      if (state.load(std::memory_order_seq_cst) == 0)
        syscall(SYS_futex, &state, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
      sleeping.fetch_sub(1, std::memory_order_seq_cst);
    }
  }
};

template <class Bell>
void BM_HandOff(benchmark::State& state) {
  Bell there, back;
  std::atomic<bool> run{true};
  std::thread waiter([&] {
    for (;;) {
      there.Await();
      if (!run.load(std::memory_order_relaxed)) return;
      back.Ring();
    }
  });
  const uint64_t cpu0 = ProcessCpuNs();
  int64_t rounds = 0;
  for (auto _ : state) {
    there.Ring();
    back.Await();
    ++rounds;
  }
  const uint64_t cpu1 = ProcessCpuNs();
  run = false;
  there.Ring();
  waiter.join();
  state.counters["cpu_us_per_round"] =
      static_cast<double>(cpu1 - cpu0) / 1000.0 / static_cast<double>(rounds);
}

BENCHMARK(BM_HandOff<EventBell>)->Name("HandOff/eventfd_poll")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_HandOff<FutexBell>)->Name("HandOff/futex")->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
