// Receive throughput: the chained deserialisers (and the whole receive path,
// dispatcher and queues included) on a realistic mixed stream of 0x93 frames
// of 8 to 223 data bytes with stuffed DLEs and NMEA 0183 sentences between
// them, against a loop that only copies the same bytes. Prints MB/s, the
// ratio to the copy and the margin over the fastest UART rate (921600 baud).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/bst_frame.h"
#include "codec/stream_decoder.h"
#include "interface/comms_instance.h"

namespace {

using namespace corvane;

struct VectorSink {
  std::vector<uint8_t> bytes;
  void Append(uint8_t b) { bytes.push_back(b); }
};

// About 4 MB of wire bytes, the same in every run.
const std::vector<uint8_t>& MixedStream() {
  static const std::vector<uint8_t> stream = [] {
    std::mt19937 random(2024);
    auto below = [&](uint32_t n) {
      return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
    };
    VectorSink wire;
    while (wire.bytes.size() < (4u << 20)) {
      const uint32_t n = 8 + below(216);  // 8..223 NMEA 2000 data bytes
      std::vector<uint8_t> m = {
          0x93, static_cast<uint8_t>(n + 11), 2, 0x12, 0xF1, 0x01, 0xFF, 0x05, 0x34, 0x12, 0x00,
          0x00, static_cast<uint8_t>(n)};
      // One data byte in 16 is a DLE, sent doubled.
      for (uint32_t i = 0; i < n; ++i)
        m.push_back(below(16) == 0 ? DLE : static_cast<uint8_t>(below(256)));
      EncodeBstFrame(wire, m.data(), static_cast<uint32_t>(m.size()));
      std::string sentence = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
      sentence.resize(20 + below(sentence.size() - 20));
      EncodeN183Sentence(sentence.c_str(), wire, static_cast<uint32_t>(sentence.size()));
    }
    return wire.bytes;
  }();
  return stream;
}

void SetBytes(benchmark::State& state, size_t perIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}

void BM_CopyBaseline(benchmark::State& state) {
  const std::vector<uint8_t>& in = MixedStream();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = in[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, in.size());
}

void BM_ChainedDeserialisers(benchmark::State& state) {
  const std::vector<uint8_t>& in = MixedStream();
  auto bst = std::make_unique<BST_Deserialise>();
  auto n183 = std::make_unique<N183_Deserialise>();
  uint64_t frames = 0;
  uint64_t sentences = 0;
  for (auto _ : state) {
    for (uint8_t b : in) {
      FeedReceivedByte(
          *bst, *n183, b, [&](const ByteBuffer&) { ++frames; },
          [&](const N183_Deserialise&) { ++sentences; });
    }
    benchmark::DoNotOptimize(frames);
  }
  SetBytes(state, in.size());
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["sentences"] =
      benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
}

void BM_ReceivePath(benchmark::State& state) {
  const std::vector<uint8_t>& in = MixedStream();
  auto instance = std::make_unique<CommsInstance>();
  for (auto _ : state) {
    instance->link.decoder.Feed(in.data(), in.size(), 0, instance->receiveSink);
    state.PauseTiming();
    instance->queues.FlushAll();
    state.ResumeTiming();
  }
  SetBytes(state, in.size());
}

// The same path without the decoder's counters: the deserialisers chained by
// hand into the dispatcher and the sentence handler, filing into the same
// queues. Its rate beside BM_ReceivePath's is the cost of counting.
void BM_ReceivePathUncounted(benchmark::State& state) {
  const std::vector<uint8_t>& in = MixedStream();
  auto instance = std::make_unique<CommsInstance>();
  auto bst = std::make_unique<BST_Deserialise>();
  auto n183 = std::make_unique<N183_Deserialise>();
  ReceiveSink& sink = instance->receiveSink;
  for (auto _ : state) {
    for (uint8_t b : in) {
      FeedReceivedByte(
          *bst, *n183, b,
          [&](const ByteBuffer& frame) { DispatchBstMessage(frame, ORIGIN_BST_FRAME, 0, sink); },
          [&](const N183_Deserialise& sentences) { HandleReceivedSentence(sentences, 0, sink); });
    }
    state.PauseTiming();
    instance->queues.FlushAll();
    state.ResumeTiming();
  }
  SetBytes(state, in.size());
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainedDeserialisers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivePathUncounted)->Unit(benchmark::kMillisecond);

// Keeps the throughput of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) bytesPerSecond[run.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> bytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double copy = reporter.bytesPerSecond["BM_CopyBaseline"];
  const double uartBytesPerSecond = 921600.0 / 10.0;  // 8N1: 10 bits a byte
  std::printf("\nstream: %zu bytes\n", MixedStream().size());
  std::printf("%-26s %10s %14s %14s\n", "", "MB/s", "vs copy", "vs 921600 Bd");
  for (const auto& [name, rate] : reporter.bytesPerSecond) {
    std::printf("%-26s %10.1f %13.3fx %13.0fx\n", name.c_str(), rate / 1e6,
                copy > 0 ? rate / copy : 0.0, rate / uartBytesPerSecond);
  }
  const double counted = reporter.bytesPerSecond["BM_ReceivePath"];
  const double uncounted = reporter.bytesPerSecond["BM_ReceivePathUncounted"];
  if (uncounted > 0) {
    std::printf("receive path with its counters: %.3fx the rate without them\n",
                counted / uncounted);
  }
  const double chained = reporter.bytesPerSecond["BM_ChainedDeserialisers"];
  std::printf("goal for the chained deserialisers: 200 MB/s and 2000x the UART: %s\n",
              chained >= 200e6 && chained / uartBytesPerSecond > 2000 ? "met" : "NOT met");
  return 0;
}
