// Decoding cost: the NMEA 2000 decoder on a mix of one message of every PGN
// of its table (each at its full length, fast packets included), and in the
// same run the link library's own receive path for the same messages, each
// as a 0x93 frame fed byte by byte through the deserialiser, the dispatcher
// and the queues. Prints messages per second on one core and the cost of
// decoding a message as a share of receiving it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "codec/bst_frame.h"
#include "corvane/n2k.h"
#include "interface/comms_instance.h"
#include "support/summary.h"

namespace {

using namespace corvane;

struct Message {
  uint32_t pgn;
  std::vector<uint8_t> data;
};

// One message per PGN: random bytes of the layout's full length (a
// repeating group twice; strings of variable length at 16 bytes each).
const std::vector<Message>& Mix() {
  static const std::vector<Message> mix = [] {
    std::mt19937 random(2026);
    std::vector<Message> messages;
    for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
      const cvn2k_pgn_info& p = *cvn2k_pgn_at(i);
      Message m{p.pgn, {}};
      for (int k = 0; k < p.field_count; ++k) {
        const cvn2k_field_info& f = p.fields[k];
        if (k == p.field_count - p.repeat_fields) break;
        if (f.kind == CVN2K_KIND_STRING_LAU) {
          m.data.push_back(18);
          m.data.push_back(1);
          for (int c = 0; c < 16; ++c) m.data.push_back(static_cast<uint8_t>('A' + random() % 26));
        }
      }
      std::size_t length = m.data.empty() ? p.length : m.data.size();
      if (p.repeat_fields != 0) {
        const cvn2k_field_info& last = p.fields[p.field_count - 1];
        length += 2 * ((last.bit_offset + last.bit_width + 7) / 8);
      }
      while (m.data.size() < length) m.data.push_back(static_cast<uint8_t>(random()));
      if (p.repeat_count_field >= 0) {
        // The count field says two repetitions (it is byte-aligned in every
        // layout of the table).
        const cvn2k_field_info& count = p.fields[p.repeat_count_field];
        m.data[count.bit_offset / 8] = 2;
      }
      messages.push_back(std::move(m));
    }
    return messages;
  }();
  return mix;
}

// The mix repeated to this many messages per iteration, within one receive
// queue's 1000 records.
constexpr std::size_t kMessages = 800;

void BM_Decode(benchmark::State& state) {
  const auto& mix = Mix();
  std::vector<cvn2k_field> fields(256);
  uint64_t total = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kMessages; ++i) {
      const Message& m = mix[i % mix.size()];
      total += cvn2k_decode(m.pgn, m.data.data(), m.data.size(), fields.data(), fields.size());
      benchmark::DoNotOptimize(fields.data());
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["messages"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kMessages), benchmark::Counter::kIsRate);
}

void BM_DecodeToJson(benchmark::State& state) {
  const auto& mix = Mix();
  std::vector<char> json(8192);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kMessages; ++i) {
      const Message& m = mix[i % mix.size()];
      cvn2k_json(m.pgn, m.data.data(), m.data.size(), json.data(), json.size(), 0);
      benchmark::DoNotOptimize(json.data());
    }
  }
  state.counters["messages"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kMessages), benchmark::Counter::kIsRate);
}

// The mix converted to NMEA 0183 sentences, a millisecond apart on the
// converter's clock, so that every value is fresh.
void BM_ConvertTo0183(benchmark::State& state) {
  const auto& mix = Mix();
  cvn2k_converter converter;
  cvn2k_converter_init(&converter, nullptr);
  std::vector<char> out(1024);
  double now = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kMessages; ++i) {
      const Message& m = mix[i % mix.size()];
      now += 0.001;
      const int n = cvn2k_convert(&converter, now, m.pgn, 1, m.data.data(), m.data.size(),
                                  out.data(), out.size(), nullptr);
      bytes += n > 0 ? static_cast<uint64_t>(n) : 0;
      benchmark::DoNotOptimize(out.data());
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["messages"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kMessages), benchmark::Counter::kIsRate);
}

struct VectorSink {
  std::vector<uint8_t> bytes;
  void Append(uint8_t b) { bytes.push_back(b); }
};

// The same messages as the gateway sends them: 0x93 frames.
const std::vector<uint8_t>& Wire() {
  static const std::vector<uint8_t> wire = [] {
    VectorSink sink;
    const auto& mix = Mix();
    for (std::size_t i = 0; i < kMessages; ++i) {
      const Message& m = mix[i % mix.size()];
      const auto n = static_cast<uint8_t>(m.data.size());
      std::vector<uint8_t> frame = {0x93,
                                    static_cast<uint8_t>(n + 11),
                                    2,
                                    static_cast<uint8_t>(m.pgn),
                                    static_cast<uint8_t>(m.pgn >> 8),
                                    static_cast<uint8_t>(m.pgn >> 16),
                                    0xFF,
                                    0x05,
                                    0x34,
                                    0x12,
                                    0x00,
                                    0x00,
                                    n};
      frame.insert(frame.end(), m.data.begin(), m.data.end());
      EncodeBstFrame(sink, frame.data(), static_cast<uint32_t>(frame.size()));
    }
    return sink.bytes;
  }();
  return wire;
}

void BM_ReceivePath(benchmark::State& state) {
  const std::vector<uint8_t>& in = Wire();
  auto instance = std::make_unique<CommsInstance>();
  for (auto _ : state) {
    instance->link.decoder.Feed(in.data(), in.size(), 0, instance->receiveSink);
    state.PauseTiming();
    instance->queues.FlushAll();
    state.ResumeTiming();
  }
  state.counters["messages"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kMessages), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeToJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertTo0183)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double decode = reporter.Get("BM_Decode", "messages");
  const double json = reporter.Get("BM_DecodeToJson", "messages");
  const double receive = reporter.Get("BM_ReceivePath", "messages");
  std::printf("\nmix: %zu PGNs, %zu messages per iteration\n", Mix().size(), kMessages);
  std::printf("decode:        %12.0f messages/s\n", decode);
  std::printf("decode + JSON: %12.0f messages/s\n", json);
  std::printf("receive path:  %12.0f messages/s\n", receive);
  const double convert = reporter.Get("BM_ConvertTo0183", "messages");
  std::printf("to NMEA 0183:  %12.0f messages/s (%.3fx the receive path per message)\n", convert,
              convert > 0 ? receive / convert : 0.0);
  if (decode > 0 && receive > 0) {
    const double ratio = receive / decode;  // time per message, decode over receive
    std::printf("decoding costs %.3fx the receive path per message\n", ratio);
    std::printf("goal of 2 million messages/s decoded: %s\n", benchsupport::Verdict(decode >= 2e6));
    std::printf("goal of at most 0.5x the receive path: %s\n", benchsupport::Verdict(ratio <= 0.5));
  }
  return 0;
}
