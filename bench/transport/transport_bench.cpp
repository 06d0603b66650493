// The link end to end over a pty, each figure next to a baseline measured in
// the same run:
//
//   Receive/<data bytes>      0x93 frames flooded into the pty until the
//                             application has read every NMEA 2000 record,
//                             against a bare loop that reads the same stream
//                             from a pty in 20-byte reads and discards it
//   Latency                   from writing a frame's last byte to the start of
//                             the application's receive callback, against a
//                             bare poll-and-read loop on a pty
//   CommandRoundTrip          VCommsCommand_GetHardwareInfo to the start of its
//                             decode callback, the gateway answering at once
//   IdleCpu/<instances>       CPU time of open instances without traffic, as a
//                             share of one core, against a thread that
//                             sleeps 1 ms per pass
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
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "platform/platform.h"
#include "platform/process_time.h"
#include "platform/pty.h"
#include "platform/serial.h"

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
  explicit Pty(int32_t portNumber) : number_(portNumber), pty_(platform::PseudoTerminal::Create()) {
    if (!pty_ || VCommsSetPortDevice(number_, pty_->SlavePath().c_str()) != RC_OK) std::abort();
  }
  ~Pty() { VCommsSetPortDevice(number_, nullptr); }
  platform::PseudoTerminal& Master() { return *pty_; }
  const std::string& SlavePath() const { return pty_->SlavePath(); }
  int32_t Number() const { return number_; }

 private:
  int32_t number_;
  std::unique_ptr<platform::PseudoTerminal> pty_;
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
  platform::PseudoTerminal& Device() { return pty_.Master(); }

 private:
  Pty pty_;
  int32_t handle_ = 0;
};

// Writes `bytes` to the master in 4 KB writes, as fast as the pty takes them.
std::thread Flood(platform::PseudoTerminal& device, const std::vector<uint8_t>& bytes) {
  return std::thread([&device, &bytes] {
    for (size_t at = 0; at < bytes.size(); at += 4096)
      device.Write(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
  });
}

struct Stream {
  std::vector<uint8_t> bytes;
  uint32_t frames = 0;
};

// About 2 MB of 0x93 frames with `n` data bytes each.
Stream FloodStream(uint32_t n) {
  std::mt19937 random(n);
  VectorSink wire;
  Stream stream;
  while (wire.bytes.size() < (2u << 20)) AppendN2kFrame(wire, n, random, stream.frames++);
  stream.bytes = std::move(wire.bytes);
  return stream;
}

void ReportRate(benchmark::State& state, double bytes, double frames, double seconds) {
  state.counters["MB/s"] = bytes / seconds / 1e6;
  state.counters["frames/s"] = frames / seconds;
}

void BM_ReceiveBaseline(benchmark::State& state) {
  const Stream stream = FloodStream(static_cast<uint32_t>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    Pty pty(201);
    auto slave = platform::SerialDevice::Open(pty.SlavePath(), nullptr);
    if (!slave || slave->Configure(kBaud) != platform::SerialConfigResult::kOk) std::abort();
    const Clock::time_point start = Clock::now();
    std::thread writer = Flood(pty.Master(), stream.bytes);
    uint8_t buffer[20];
    size_t got = 0;
    while (got < stream.bytes.size()) {
      const platform::IoResult r = slave->Read(buffer, sizeof buffer, 2000, nullptr);
      if (r.status != platform::IoStatus::kOk) break;
      got += r.count;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (got != stream.bytes.size()) state.SkipWithError("bytes lost in the pty");
  }
  ReportRate(state, static_cast<double>(stream.bytes.size() * state.iterations()),
             static_cast<double>(stream.frames * state.iterations()), seconds);
}

void BM_Receive(benchmark::State& state) {
  const Stream stream = FloodStream(static_cast<uint32_t>(state.range(0)));
  double seconds = 0;
  uint64_t lost = 0;
  for (auto _ : state) {
    Link link(202);
    const Clock::time_point start = Clock::now();
    std::thread writer = Flood(link.Device(), stream.bytes);
    // The application reads both queues the frames go to.
    N2kMessage n2k;
    BstMessage bst;
    uint32_t n2kRecords = 0, bstRecords = 0;
    Clock::time_point last = Clock::now();
    while (n2kRecords < stream.frames || bstRecords < stream.frames) {
      bool any = false;
      while (VCommsN2K_Read(link.Handle(), &n2k) == RC_OK) ++n2kRecords, any = true;
      while (VCommsBST_Read(link.Handle(), &bst) == RC_OK) ++bstRecords, any = true;
      if (any) {
        last = Clock::now();
      } else if (Clock::now() - last > std::chrono::seconds(2)) {
        break;  // records were lost
      } else {
        std::this_thread::yield();
      }
    }
    const double elapsed = std::chrono::duration<double>(last - start).count();
    writer.join();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    lost += (stream.frames - n2kRecords) + (stream.frames - bstRecords);
  }
  ReportRate(state, static_cast<double>(stream.bytes.size() * state.iterations()),
             static_cast<double>(stream.frames * state.iterations()), seconds);
  state.counters["lost"] = static_cast<double>(lost);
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
std::vector<double> TimeFrames(platform::PseudoTerminal& device, int samples, Arrived arrived) {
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

// The gateway's side: answers every frame it reads with a hardware
// information reply.
std::thread Responder(platform::PseudoTerminal& device, std::atomic<bool>& run) {
  return std::thread([&device, &run] {
    std::vector<uint8_t> reply = {0xA0, 34, 0x10, 0x01};
    reply.resize(36, 0x21);
    VectorSink frame;
    EncodeBstFrame(frame, reply.data(), static_cast<uint32_t>(reply.size()));
    uint8_t buffer[64];
    uint8_t previous = 0;
    while (run.load(std::memory_order_relaxed)) {
      const long n = device.Read(buffer, sizeof buffer, 20);
      for (long i = 0; i < n; ++i) {
        if (previous == DLE && buffer[i] == ETX)
          device.Write(frame.bytes.data(), frame.bytes.size());
        previous = previous == DLE && buffer[i] == DLE ? 0 : buffer[i];
      }
    }
  });
}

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
    Link link(206);
    std::atomic<bool> run{true};
    std::thread responder = Responder(link.Device(), run);
    DecodeProbe probe;
    VCommsDecode_SetCallback(link.Handle(), 0xA010, OnDecode,
                             reinterpret_cast<VCommsContext>(&probe));
    const std::shared_ptr<CommsInstance> instance = LookupInstance(link.Handle());
    for (int i = 0; i < kRoundTrips; ++i) {
      const Clock::time_point start = Clock::now();
      VCommsCommand_GetHardwareInfo(link.Handle());
      const Clock::time_point at = TakeArrival(probe.seen, probe.at);
      if (probe.status.load() != DECODE_COMPLETE) ++failed;
      us.push_back(std::chrono::duration<double, std::micro>(at - start).count());
      // A command started before the tracker has reset the entry after the
      // callback would be cleared by that reset.
      while (instance->responseTracker.ReadEntry(
          0xA010, [](const ResponseEntry* e) { return e && (e->IsComplete() || e->pending); }))
        std::this_thread::yield();
    }
    run = false;
    responder.join();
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
    const uint64_t cpu0 = platform::ProcessCpuTimeUs();
    const Clock::time_point wall0 = Clock::now();
    platform::SleepMs(idleSeconds * 1000);
    const uint64_t cpu1 = platform::ProcessCpuTimeUs();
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

// What the receive worker's 10 ms waits for data cost by themselves: a thread
// that reads an idle pty in 10 ms waits.
void BM_IdlePtyWaitBaseline(benchmark::State& state) {
  struct Waiter {
    Pty pty{205};
    std::unique_ptr<platform::SerialDevice> slave =
        platform::SerialDevice::Open(pty.SlavePath(), nullptr);
    std::unique_ptr<Looper> loop = std::make_unique<Looper>([this] {
      uint8_t buffer[20];
      slave->Read(buffer, sizeof buffer, 10, nullptr);
    });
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
    ->Name("IdleCpu/baseline_10ms_pty_wait")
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

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      for (const auto& [name, counter] : run.counters)
        figures[run.benchmark_name()][name] = counter.value;
  }
  double Get(const std::string& run, const std::string& counter) {
    auto r = figures.find(run);
    if (r == figures.end()) return 0;
    auto c = r->second.find(counter);
    return c == r->second.end() ? 0 : c->second;
  }
  std::map<std::string, std::map<std::string, double>> figures;
};

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using corvane::idleSeconds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--idle_seconds=", 15) == 0) {
      idleSeconds = static_cast<uint32_t>(std::max(1, std::atoi(argv[i] + 15)));
      std::copy(argv + i + 1, argv + argc, argv + i);
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& r = reporter;
  std::printf("\n");
  for (const char* size : {"8", "223"}) {
    const std::string run = std::string("Receive/") + size + "/manual_time";
    const std::string base = std::string("Receive/baseline/") + size + "/manual_time";
    const double ratio = r.Get(base, "MB/s") > 0 ? r.Get(run, "MB/s") / r.Get(base, "MB/s") : 0;
    if (r.Get(base, "MB/s") == 0) continue;
    std::printf(
        "receive, %3s data bytes: %7.2f MB/s %8.0f frames/s, %.2fx the bare read loop "
        "(%.2f MB/s), lost %.0f; goal >= 0.5x and none lost: %s\n",
        size, r.Get(run, "MB/s"), r.Get(run, "frames/s"), ratio, r.Get(base, "MB/s"),
        r.Get(run, "lost"), corvane::Verdict(ratio >= 0.5 && r.Get(run, "lost") == 0));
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
        "latency to the callback: median %.0f us, p99 %.0f us; bare poll-and-read median "
        "%.0f us, p99 %.0f us (%.2fx); goal median <= 3x and < 500 us: %s\n",
        latency.median, latency.p99, bare.median, bare.p99, latency.median / bare.median,
        corvane::Verdict(latency.median <= 3 * bare.median && latency.median < 500));
  }
  const Percentiles trip = percentiles("CommandRoundTrip/iterations:1");
  const double failed = r.Get("CommandRoundTrip/iterations:1", "failed");
  if (trip.median > 0) {
    std::printf(
        "command round trip: median %.0f us, p99 %.0f us, failed %.0f; goal median < "
        "5 ms: %s\n",
        trip.median, trip.p99, failed, corvane::Verdict(trip.median < 5000 && failed == 0));
  }
  const double one = r.Get("IdleCpu/1/iterations:1", "core_%");
  const double ten = r.Get("IdleCpu/10/iterations:1", "core_%");
  const double loop = r.Get("IdleCpu/baseline_1ms_sleep_loop/iterations:1", "core_%");
  const double wait = r.Get("IdleCpu/baseline_10ms_pty_wait/iterations:1", "core_%");
  if (wait > 0) {
    std::printf(
        "idle CPU over %u s: one instance %.3f%% of a core, ten %.3f%%; a bare 10 ms pty "
        "wait loop %.3f%%, a 1 ms sleep loop %.3f%%; goal < 0.2%% for one: %s\n",
        idleSeconds, one, ten, wait, loop, corvane::Verdict(one < 0.2));
  }
  return 0;
}
