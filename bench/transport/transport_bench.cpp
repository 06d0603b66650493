// The link end to end over a pty, each figure next to a baseline measured in
// the same run:
//
//   Receive/<data bytes>      the gateway simulator floods 0x93 frames for
//                             0.6 s; the application reads every record of
//                             the NMEA 2000 and BST queues; against a bare
//                             loop that reads the same flood in 20-byte reads
//                             and discards it
//   Latency                   from writing a frame's last byte to the start of
//                             the application's receive callback, against a
//                             bare poll-and-read loop on a pty
//   CommandRoundTrip          VCommsCommand_GetHardwareInfo to the start of its
//                             decode callback, the gateway simulator answering
//   IdleCpu/<instances>       CPU time of open instances without traffic, as a
//                             share of one core, against a thread that waits
//                             on an idle pty 10 ms at a time (the receive
//                             worker's wait) and one that sleeps 1 ms per
//                             pass (the other design of the idle transmit
//                             worker)
//
// The idle measurement lasts --idle_seconds=N (default 10) per figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/bst_frame.h"
#include "corvane/vcomms.h"
#include "devtools/process_time.h"
#include "devtools/pty.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "sim/gateway_simulator.h"
#include "support/summary.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBaud = 115200;
uint32_t idleSeconds = 10;

struct VectorSink {
  std::vector<uint8_t> bytes;
  void Append(uint8_t b) { bytes.push_back(b); }
};

// One 0x93 frame with `n` data bytes; the data, drawn from `random`, holds a
// DLE now and then.
void AppendN2kFrame(VectorSink& wire, uint32_t n, std::mt19937& random, uint32_t tag) {
  std::vector<uint8_t> m = {0x93,
                            static_cast<uint8_t>(n + 11),
                            2,
                            0x12,
                            0xF1,
                            0x01,
                            0xFF,
                            0x05,
                            static_cast<uint8_t>(tag),
                            static_cast<uint8_t>(tag >> 8),
                            static_cast<uint8_t>(tag >> 16),
                            static_cast<uint8_t>(tag >> 24),
                            static_cast<uint8_t>(n)};
  for (uint32_t i = 0; i < n; ++i) m.push_back(static_cast<uint8_t>(random()));
  EncodeBstFrame(wire, m.data(), static_cast<uint32_t>(m.size()));
}

// A pty whose slave is mapped to a port number.
class Pty {
 public:
  explicit Pty(int32_t portNumber) : number_(portNumber), pty_(devtools::PseudoTerminal::Create()) {
    if (!pty_ || VCommsSetPortDevice(number_, pty_->SlavePath().c_str()) != RC_OK) std::abort();
  }
  ~Pty() { VCommsSetPortDevice(number_, nullptr); }
  devtools::PseudoTerminal& Master() { return *pty_; }
  const std::string& SlavePath() const { return pty_->SlavePath(); }
  int32_t Number() const { return number_; }

 private:
  int32_t number_;
  std::unique_ptr<devtools::PseudoTerminal> pty_;
};

// An instance open on a fresh pty.
class Link {
 public:
  explicit Link(int32_t portNumber) : pty_(portNumber) {
    if (VCommsCreate(&handle_) != RC_OK || VCommsOpen(handle_, portNumber, kBaud) != RC_OK)
      std::abort();
  }
  ~Link() { VCommsDestroy(handle_); }
  int32_t Handle() const { return handle_; }
  devtools::PseudoTerminal& Device() { return pty_.Master(); }

 private:
  Pty pty_;
  int32_t handle_ = 0;
};

// A gateway simulator without traffic of its own, its device mapped to a
// port number.
class Simulator {
 public:
  explicit Simulator(int32_t portNumber) : number_(portNumber), sim_(Options()) {
    if (!sim_.Start() || VCommsSetPortDevice(number_, sim_.DevicePath().c_str()) != RC_OK)
      std::abort();
  }
  ~Simulator() { VCommsSetPortDevice(number_, nullptr); }
  sim::GatewaySimulator& Get() { return sim_; }
  // Waits until somebody holds the device: before that the simulator drops
  // what it would send.
  void AwaitPeer() {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(3);
    while (!sim_.PeerConnected() && Clock::now() < give_up) platform::SleepMs(1);
  }

 private:
  static sim::SimulatorOptions Options() {
    sim::SimulatorOptions options;
    options.rate = 0;
    return options;
  }
  int32_t number_;
  sim::GatewaySimulator sim_;
};

// 0x93 frames with `n` data bytes, one DLE among them, as fast as the pty
// takes them.
sim::Scenario FloodOf(uint32_t n) {
  sim::TrafficItem item;
  item.kind = sim::TrafficKind::kN2k;
  item.pgn = 130306;
  item.priority = 2;
  item.source = 5;
  item.intervalMs = 1;
  std::mt19937 random(n);
  for (uint32_t i = 0; i < n; ++i) item.data.push_back(static_cast<uint8_t>(random()));
  item.data[n / 2] = DLE;
  return sim::Scenario{{item}};
}

constexpr uint32_t kFloodMs = 600;

struct FloodRun {
  double seconds = 0;  // from the start of the flood to the last arrival
  sim::Counters sent;
};

// Floods for kFloodMs and waits until the stream has drained. `take()` reads
// what has arrived and returns whether it got anything; `complete(sent)`
// tells whether everything sent has been taken.
template <class Take, class Complete>
FloodRun RunFlood(Simulator& simulator, uint32_t n, Take take, Complete complete) {
  sim::GatewaySimulator& sim = simulator.Get();
  simulator.AwaitPeer();
  sim.ResetCounters();
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  sim.StartFlood(FloodOf(n));
  bool flooding = true;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (take()) {
      last = now;
    } else {
      if (!flooding && complete(sim.Sent())) break;
      if (now - last > std::chrono::seconds(2)) break;  // something was lost
      std::this_thread::yield();
    }
    if (flooding && now - start > std::chrono::milliseconds(kFloodMs)) {
      sim.StopFlood();
      flooding = false;
    }
  }
  FloodRun run;
  run.seconds = std::chrono::duration<double>(last - start).count();
  run.sent = sim.Sent();
  return run;
}

void ReportRate(benchmark::State& state, double bytes, double frames, double seconds) {
  state.counters["MB/s"] = bytes / seconds / 1e6;
  state.counters["frames/s"] = frames / seconds;
}

void BM_ReceiveBaseline(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  double seconds = 0, bytes = 0, frames = 0;
  for (auto _ : state) {
    Simulator simulator(201);
    auto slave = platform::SerialDevice::Open(simulator.Get().DevicePath(), nullptr);
    if (!slave || slave->Configure(kBaud) != platform::SerialConfigResult::kOk) std::abort();
    // A bare reader of 4 KiB blocks.
    uint8_t buffer[4096];
    uint64_t got = 0;
    const FloodRun run = RunFlood(
        simulator, n,
        [&] {
          const platform::IoResult r = slave->Read(buffer, sizeof buffer, 10, nullptr);
          if (r.status != platform::IoStatus::kOk) return false;
          got += r.count;
          return true;
        },
        [&](const sim::Counters& sent) { return got == sent.bytes; });
    state.SetIterationTime(run.seconds);
    seconds += run.seconds;
    bytes += static_cast<double>(run.sent.bytes);
    frames += static_cast<double>(run.sent.frames);
    if (got != run.sent.bytes) state.SkipWithError("bytes lost in the pty");
  }
  ReportRate(state, bytes, frames, seconds);
}

void BM_Receive(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  double seconds = 0, bytes = 0, frames = 0, lost = 0;
  for (auto _ : state) {
    Simulator simulator(202);
    int32_t handle = 0;
    if (VCommsCreate(&handle) != RC_OK || VCommsOpen(handle, 202, kBaud) != RC_OK) std::abort();
    // The application reads both queues the frames go to.
    N2kMessage n2k;
    BstMessage bst;
    uint64_t n2kRecords = 0, bstRecords = 0;
    const FloodRun run = RunFlood(
        simulator, n,
        [&] {
          bool any = false;
          while (VCommsN2K_Read(handle, &n2k) == RC_OK) ++n2kRecords, any = true;
          while (VCommsBST_Read(handle, &bst) == RC_OK) ++bstRecords, any = true;
          return any;
        },
        [&](const sim::Counters& sent) {
          return n2kRecords == sent.frames && bstRecords == sent.frames;
        });
    VCommsDestroy(handle);
    state.SetIterationTime(run.seconds);
    seconds += run.seconds;
    bytes += static_cast<double>(run.sent.bytes);
    frames += static_cast<double>(run.sent.frames);
    lost += static_cast<double>((run.sent.frames - n2kRecords) + (run.sent.frames - bstRecords));
  }
  ReportRate(state, bytes, frames, seconds);
  state.counters["lost"] = lost;
}

BENCHMARK(BM_ReceiveBaseline)
    ->Name("Receive/baseline")
    ->Arg(8)
    ->Arg(223)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receive)
    ->Name("Receive")
    ->Arg(8)
    ->Arg(223)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- latency ---

constexpr int kLatencySamples = 2000;

// Sends `samples` frames one at a time: all but the last byte, a pause in
// which the reader takes them, then the last byte, timed. `arrived` waits
// until the reader has seen the frame and returns when it did.
template <class Arrived>
std::vector<double> TimeFrames(devtools::PseudoTerminal& device, int samples, Arrived arrived) {
  std::mt19937 random(7);
  std::vector<double> microseconds;
  for (int i = 0; i < samples; ++i) {
    VectorSink wire;
    AppendN2kFrame(wire, 8, random, static_cast<uint32_t>(i));
    device.Write(wire.bytes.data(), wire.bytes.size() - 1);
    platform::SleepMs(1);
    const Clock::time_point sent = Clock::now();
    device.Write(&wire.bytes.back(), 1);
    const Clock::time_point at = arrived();
    microseconds.push_back(std::chrono::duration<double, std::micro>(at - sent).count());
  }
  return microseconds;
}

void ReportPercentiles(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}

// Waits for `flag` to be set, then clears it and returns the time stored.
Clock::time_point TakeArrival(std::atomic<bool>& flag, const Clock::time_point& at) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(2);
  while (!flag.load(std::memory_order_acquire)) {
    if (Clock::now() > give_up) return Clock::time_point::max();
    std::this_thread::yield();
  }
  flag.store(false, std::memory_order_relaxed);
  return at;
}

void BM_LatencyBaseline(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    Pty pty(203);
    auto slave = platform::SerialDevice::Open(pty.SlavePath(), nullptr);
    auto stop = platform::Event::Create(true);
    if (!slave || !stop || slave->Configure(kBaud) != platform::SerialConfigResult::kOk)
      std::abort();
    std::atomic<bool> seen{false};
    Clock::time_point at;
    // Reads until a frame's closing ETX has come.
    std::thread reader([&] {
      uint8_t buffer[64];
      uint8_t previous = 0;
      for (;;) {
        const platform::IoResult r =
            slave->Read(buffer, sizeof buffer, platform::kInfinite, stop.get());
        if (r.status != platform::IoStatus::kOk) return;
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < r.count; ++i) {
          if (previous == DLE && buffer[i] == ETX) {
            at = now;
            seen.store(true, std::memory_order_release);
          }
          previous = previous == DLE && buffer[i] == DLE ? 0 : buffer[i];
        }
      }
    });
    us = TimeFrames(pty.Master(), kLatencySamples, [&] { return TakeArrival(seen, at); });
    stop->Set();
    reader.join();
  }
  ReportPercentiles(state, us);
}

struct CallbackProbe {
  int32_t handle = 0;
  std::atomic<bool> seen{false};
  Clock::time_point at;
};

void VCOMMS_CALL OnN2kRecords(VCommsContext context) {
  const Clock::time_point now = Clock::now();
  auto& probe = *reinterpret_cast<CallbackProbe*>(context);
  N2kMessage m;
  bool any = false;
  while (VCommsN2K_Read(probe.handle, &m) == RC_OK) any = true;
  if (any && !probe.seen.load(std::memory_order_relaxed)) {
    probe.at = now;
    probe.seen.store(true, std::memory_order_release);
  }
}

void BM_Latency(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    Link link(204);
    CallbackProbe probe;
    probe.handle = link.Handle();
    VCommsN2K_SetRxCallback(link.Handle(), OnN2kRecords, reinterpret_cast<VCommsContext>(&probe));
    us = TimeFrames(link.Device(), kLatencySamples, [&] {
      const Clock::time_point at = TakeArrival(probe.seen, probe.at);
      VCommsBST_FlushRx(link.Handle());
      return at;
    });
    VCommsN2K_SetRxCallback(link.Handle(), nullptr, 0);
  }
  ReportPercentiles(state, us);
}

BENCHMARK(BM_LatencyBaseline)
    ->Name("Latency/baseline")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Latency)->Name("Latency")->Iterations(1)->Unit(benchmark::kMillisecond);

// --- command round trip ---

constexpr int kRoundTrips = 500;

struct DecodeProbe {
  std::atomic<bool> seen{false};
  std::atomic<int32_t> status{-1};
  Clock::time_point at;
};

void VCOMMS_CALL OnDecode(VCommsContext user, uint32_t, int32_t status) {
  const Clock::time_point now = Clock::now();
  auto& probe = *reinterpret_cast<DecodeProbe*>(user);
  probe.at = now;
  probe.status.store(status, std::memory_order_relaxed);
  probe.seen.store(true, std::memory_order_release);
}

void BM_CommandRoundTrip(benchmark::State& state) {
  std::vector<double> us;
  int failed = 0;
  for (auto _ : state) {
    // The simulator answers as the gateway does.
    Simulator simulator(206);
    int32_t handle = 0;
    if (VCommsCreate(&handle) != RC_OK || VCommsOpen(handle, 206, kBaud) != RC_OK) std::abort();
    simulator.AwaitPeer();
    DecodeProbe probe;
    VCommsDecode_SetCallback(handle, 0xA010, OnDecode, reinterpret_cast<VCommsContext>(&probe));
    const std::shared_ptr<CommsInstance> instance = LookupInstance(handle);
    for (int i = 0; i < kRoundTrips; ++i) {
      // Each command finds the link idle: the transmit worker's 1 ms pause
      // after the previous one is over.
      platform::SleepMs(5);
      const Clock::time_point start = Clock::now();
      VCommsCommand_GetHardwareInfo(handle);
      const Clock::time_point at = TakeArrival(probe.seen, probe.at);
      if (probe.status.load() != DECODE_COMPLETE) ++failed;
      us.push_back(std::chrono::duration<double, std::micro>(at - start).count());
      // A command started before the tracker has reset the entry after the
      // callback would be cleared by that reset.
      while (instance->responseTracker.ReadEntry(
          0xA010, [](const ResponseEntry* e) { return e && (e->IsComplete() || e->pending); }))
        std::this_thread::yield();
    }
    VCommsDestroy(handle);
  }
  ReportPercentiles(state, us);
  state.counters["failed"] = failed;
}

BENCHMARK(BM_CommandRoundTrip)
    ->Name("CommandRoundTrip")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- idle CPU ---

// CPU time the process spends while `idle` holds its state, as a share of
// one core in percent.
template <class Setup>
void MeasureIdle(benchmark::State& state, Setup setup) {
  for (auto _ : state) {
    auto held = setup();
    platform::SleepMs(500);  // let start-up settle
    const uint64_t cpu0 = devtools::ProcessCpuTimeUs();
    const Clock::time_point wall0 = Clock::now();
    platform::SleepMs(idleSeconds * 1000);
    const uint64_t cpu1 = devtools::ProcessCpuTimeUs();
    const double wallUs = std::chrono::duration<double, std::micro>(Clock::now() - wall0).count();
    state.counters["core_%"] = 100.0 * static_cast<double>(cpu1 - cpu0) / wallUs;
  }
}

// A thread that runs `pass` until it is destroyed.
class Looper {
 public:
  template <class Pass>
  explicit Looper(Pass pass)
      : thread_([this, pass]() mutable {
          while (run_.load(std::memory_order_relaxed)) pass();
        }) {}
  ~Looper() {
    run_ = false;
    thread_.join();
  }

 private:
  std::atomic<bool> run_{true};
  std::thread thread_;
};

// The other design of the idle transmit worker: look every 1 ms.
void BM_IdleSleepLoopBaseline(benchmark::State& state) {
  MeasureIdle(state, [] { return std::make_unique<Looper>([] { platform::SleepMs(1); }); });
}

// The floor of an idle link: a thread that waits for an idle pty without a
// time-out, as the receive worker does.
void BM_IdlePtyWaitBaseline(benchmark::State& state) {
  struct Waiter {
    Pty pty{205};
    std::unique_ptr<platform::SerialDevice> slave =
        platform::SerialDevice::Open(pty.SlavePath(), nullptr);
    std::unique_ptr<platform::Event> stop = platform::Event::Create(true);
    std::thread reader{[this] {
      uint8_t buffer[20];
      slave->Read(buffer, sizeof buffer, platform::kInfinite, stop.get());
    }};
    ~Waiter() {
      stop->Set();
      reader.join();
    }
  };
  MeasureIdle(state, [] { return std::make_unique<Waiter>(); });
}

void BM_IdleInstances(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MeasureIdle(state, [count] {
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < count; ++i) links.push_back(std::make_unique<Link>(210 + i));
    return links;
  });
}

BENCHMARK(BM_IdlePtyWaitBaseline)
    ->Name("IdleCpu/baseline_pty_wait")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleSleepLoopBaseline)
    ->Name("IdleCpu/baseline_1ms_sleep_loop")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleInstances)
    ->Name("IdleCpu")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// --- summary ---

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using corvane::idleSeconds;
  using corvane::benchsupport::Verdict;
  corvane::benchsupport::TakeSecondsFlag(argc, argv, "idle_seconds", idleSeconds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& r = reporter;
  std::printf("\n");
  for (const char* size : {"8", "223"}) {
    const std::string run = std::string("Receive/") + size + "/manual_time";
    const std::string base = std::string("Receive/baseline/") + size + "/manual_time";
    const double ratio = r.Get(base, "MB/s") > 0 ? r.Get(run, "MB/s") / r.Get(base, "MB/s") : 0;
    if (r.Get(base, "MB/s") <= 0) continue;
    std::printf(
        "receive, %3s data bytes: %7.2f MB/s %8.0f frames/s, %.2fx a bare 4 KiB reader "
        "(%.2f MB/s), lost %.0f; goal >= 0.8x and none lost: %s\n",
        size, r.Get(run, "MB/s"), r.Get(run, "frames/s"), ratio, r.Get(base, "MB/s"),
        r.Get(run, "lost"), Verdict(ratio >= 0.8 && r.Get(run, "lost") == 0));
  }
  struct Percentiles {
    double median, p99;
  };
  const auto percentiles = [&r](const char* run) {
    return Percentiles{r.Get(run, "median_us"), r.Get(run, "p99_us")};
  };
  const Percentiles latency = percentiles("Latency/iterations:1");
  const Percentiles bare = percentiles("Latency/baseline/iterations:1");
  if (bare.median > 0) {
    std::printf(
        "latency to the callback: median %.0f us, p99 %.0f us; bare two-thread poll-and-read "
        "median %.0f us, p99 %.0f us (%.2fx, %.2fx); goal <= 2x both: %s\n",
        latency.median, latency.p99, bare.median, bare.p99, latency.median / bare.median,
        latency.p99 / bare.p99,
        Verdict(latency.median <= 2 * bare.median && latency.p99 <= 2 * bare.p99));
  }
  const Percentiles trip = percentiles("CommandRoundTrip/iterations:1");
  const double failed = r.Get("CommandRoundTrip/iterations:1", "failed");
  if (trip.median > 0) {
    std::printf(
        "command round trip: median %.0f us, p99 %.0f us, failed %.0f; goal median < "
        "5 ms: %s\n",
        trip.median, trip.p99, failed, Verdict(trip.median < 5000 && failed == 0));
  }
  const double one = r.Get("IdleCpu/1/iterations:1", "core_%");
  const double ten = r.Get("IdleCpu/10/iterations:1", "core_%");
  const double loop = r.Get("IdleCpu/baseline_1ms_sleep_loop/iterations:1", "core_%");
  const double wait = r.Get("IdleCpu/baseline_pty_wait/iterations:1", "core_%");
  if (one >= 0) {
    std::printf(
        "idle CPU over %u s: one instance %.3f%% of a core, ten %.3f%%; a thread waiting on "
        "an idle pty %.3f%%, a 1 ms sleep loop %.3f%%; goal < 0.05%% for ten: %s\n",
        idleSeconds, one, ten, wait, loop, Verdict(ten < 0.05));
  }
  return 0;
}
