// How fast the gateway simulator floods a pty, next to a baseline measured in
// the same run:
//
//   SimFlood/baseline    a bare thread writing ready-made 0x93 frames into a
//                        pty as fast as it takes them, read by a bare loop
//   SimFlood/simulator   the simulator's flood of the built-in mix (frames,
//                        sentences, status reports), read by the same loop;
//                        x_baseline is its byte rate over the baseline's
//   SimFlood/library     the same mix without status reports, read by the
//                        library through the exports: records per second
//                        reaching the NMEA 2000 and NMEA 0183 receive queues,
//                        and the units sent that never arrived as records
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/bst_frame.h"
#include "corvane/vcomms.h"
#include "devtools/pty.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "sim/gateway_simulator.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 1.0;  // per iteration
constexpr std::chrono::milliseconds kDuration{1000};
double baselineBytesPerSecond = 0;

struct VectorSink {
  std::vector<uint8_t> bytes;
  void Append(uint8_t b) { bytes.push_back(b); }
};

std::unique_ptr<platform::SerialDevice> OpenDevice(const std::string& path) {
  auto device = platform::SerialDevice::Open(path, nullptr);
  if (!device || device->Configure(115200) != platform::SerialConfigResult::kOk) std::abort();
  return device;
}

// A simulator that sends nothing but its flood.
sim::SimulatorOptions Flooder() {
  sim::SimulatorOptions o;
  o.rate = 0;
  return o;
}

// Reads and discards for kSeconds; the bytes read.
size_t Drain(platform::SerialDevice& device) {
  uint8_t buffer[512];
  size_t got = 0;
  const Clock::time_point end = Clock::now() + kDuration;
  while (Clock::now() < end) {
    const platform::IoResult r = device.Read(buffer, sizeof buffer, 50, nullptr);
    if (r.status == platform::IoStatus::kOk) got += r.count;
  }
  return got;
}

void BM_Baseline(benchmark::State& state) {
  VectorSink frames;
  const std::vector<uint8_t> content = {0x93, 19, 2, 0x12, 0xF1, 0x01, 0xFF, 12, 0, 0, 0,
                                        0,    8,  1, 2,    3,    4,    5,    6,  7, 8};
  for (int i = 0; i < 200; ++i)
    EncodeBstFrame(frames, content.data(), static_cast<uint32_t>(content.size()));
  size_t total = 0;
  for (auto _ : state) {
    auto pty = devtools::PseudoTerminal::Create();
    auto device = OpenDevice(pty->SlavePath());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      size_t at = 0;
      while (!stop) {
        const long n = pty->WriteSome(frames.bytes.data() + at, frames.bytes.size() - at);
        if (n < 0) break;
        at = (at + static_cast<size_t>(n)) % frames.bytes.size();
        if (n == 0) pty->Wait(true, nullptr, 10);
      }
    });
    total += Drain(*device);
    stop = true;
    writer.join();
  }
  baselineBytesPerSecond = total / (kSeconds * state.iterations());
  state.counters["MB/s"] = baselineBytesPerSecond / 1e6;
}

void BM_Simulator(benchmark::State& state) {
  sim::Counters sent{};
  for (auto _ : state) {
    sim::GatewaySimulator simulator(Flooder());
    if (!simulator.Start()) std::abort();
    auto device = OpenDevice(simulator.DevicePath());
    simulator.StartFlood(sim::DefaultScenario());
    Drain(*device);
    simulator.StopFlood();
    const sim::Counters c = simulator.Sent();
    sent.frames += c.frames;
    sent.sentences += c.sentences;
    sent.bytes += c.bytes;
  }
  const double seconds = kSeconds * state.iterations();
  state.counters["MB/s"] = sent.bytes / seconds / 1e6;
  state.counters["frames/s"] = sent.frames / seconds;
  state.counters["sentences/s"] = sent.sentences / seconds;
  if (baselineBytesPerSecond > 0)
    state.counters["x_baseline"] = sent.bytes / seconds / baselineBytesPerSecond;
}

void BM_Library(benchmark::State& state) {
  uint64_t sentUnits = 0, received = 0;
  for (auto _ : state) {
    sim::GatewaySimulator simulator(Flooder());
    if (!simulator.Start()) std::abort();
    constexpr int32_t kPort = 203;
    int32_t handle = 0;
    if (VCommsSetPortDevice(kPort, simulator.DevicePath().c_str()) != RC_OK ||
        VCommsCreate(&handle) != RC_OK || VCommsOpen(handle, kPort, 115200) != RC_OK)
      std::abort();
    // The built-in mix without its status reports, which reach the BST queue
    // only: every unit sent is then one record of the two queues read here.
    sim::Scenario mix = sim::DefaultScenario();
    std::erase_if(mix.items, [](const sim::TrafficItem& item) {
      return item.kind == sim::TrafficKind::kSystemStatus;
    });
    simulator.StartFlood(mix);
    N2kMessage n2k;
    N183Sentence sentence;
    BstMessage bst;
    const Clock::time_point end = Clock::now() + kDuration;
    Clock::time_point last = Clock::now();
    bool flooding = true;
    // Read until the flood has stopped and nothing more arrives.
    while (flooding || Clock::now() - last < std::chrono::milliseconds(300)) {
      if (flooding && Clock::now() >= end) {
        simulator.StopFlood();
        flooding = false;
      }
      bool any = false;
      while (VCommsN2K_Read(handle, &n2k) == RC_OK) ++received, any = true;
      while (VCommsN183_Read(handle, &sentence) == RC_OK) ++received, any = true;
      while (VCommsBST_Read(handle, &bst) == RC_OK) any = true;  // the 0x93 frames again
      if (any)
        last = Clock::now();
      else
        std::this_thread::yield();
    }
    const sim::Counters c = simulator.Sent();
    sentUnits += c.frames + c.sentences;
    VCommsDestroy(handle);
    VCommsSetPortDevice(kPort, nullptr);
  }
  const double seconds = kSeconds * state.iterations();
  state.counters["records/s"] = received / seconds;
  state.counters["sent/s"] = sentUnits / seconds;
  state.counters["not_received"] = static_cast<double>(sentUnits - received);
}

BENCHMARK(BM_Baseline)->Name("SimFlood/baseline")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simulator)->Name("SimFlood/simulator")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library)->Name("SimFlood/library")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
