// Cost of the traffic log on the workers' per-byte path, against a baseline
// that does only the unavoidable work: gather the bytes and write each 1000
// of them to the same kind of file.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "log/traffic_log.h"
#include "platform/file.h"

namespace {

// Bytes per iteration in each benchmark; PrintRatios divides by it too, so 65536 ns an iteration
// prints as 1.000 ns per byte.
constexpr size_t kBytes = 1 << 16;

std::string TempBase(const char* name) {
  return (std::filesystem::temp_directory_path() / ("corvane-bench-" + std::string(name))).string();
}

std::vector<uint8_t> Traffic() {
  std::vector<uint8_t> bytes(kBytes);
  // Index 25 gives 'Z' and 26 starts again at 'A', so each benchmark gets the same bytes in every
  // run.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
  return bytes;
}

void BM_Baseline_GatherAndWrite(benchmark::State& state) {
  const std::string path = TempBase("baseline") + ".ebl";
  auto file = corvane::platform::WriteFile::CreateAlways(path);
  const auto bytes = Traffic();
  uint8_t pending[1000];
  // Carried over between iterations: the first makes 65 writes and leaves 536 bytes, so the second
  // makes 66 and leaves 72. What is left after the last iteration is not written.
  size_t count = 0;
  for (auto _ : state) {
    for (uint8_t b : bytes) {
      pending[count++] = b;
      if (count == sizeof pending) {
        file->Write(pending, count);
        count = 0;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  // Let go of the file before deleting it, as some platforms refuse to remove one that is still
  // open.
  file.reset();
  std::filesystem::remove(path);
}

// An enabled log on a temporary file, removed afterwards.
struct ActiveLog {
  explicit ActiveLog(const char* suffix) : log(suffix) {
    // Skips the suffix's dot: ".rx" gives a base name ending in "corvane-bench-rx". The suffix
    // must therefore not be empty.
    log.SetName(TempBase(suffix + 1).c_str());
    log.SetEnabled(true);
  }
  ~ActiveLog() {
    // Copied while the log is still enabled; the log is then disabled before its file is removed.
    const std::string name = log.FileName();
    log.SetEnabled(false);
    std::filesystem::remove(name);
  }
  corvane::TrafficLog log;
};

void BM_LogByte_Active(benchmark::State& state) {
  ActiveLog active(".rx");
  const auto bytes = Traffic();
  for (auto _ : state) {
    for (uint8_t b : bytes) active.log.LogByte(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LogBlock20_Active(benchmark::State& state) {
  ActiveLog active(".tx");
  const auto bytes = Traffic();
  for (auto _ : state) {
    // Stops at the last whole block: 3276 blocks cover 65520 bytes, and the remaining 16 are
    // neither logged nor counted below.
    for (size_t i = 0; i + 20 <= bytes.size(); i += 20) active.log.LogBlock(bytes.data() + i, 20);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (bytes.size() / 20 * 20)));
}

void BM_Baseline_EmptyLoop(benchmark::State& state) {
  const auto bytes = Traffic();
  for (auto _ : state) {
    // Keeps the compiler from dropping the loop, which has no other effect.
    for (uint8_t b : bytes) benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LogByte_Inactive(benchmark::State& state) {
  // Neither named nor enabled, so this times only what a call costs when logging is off.
  corvane::TrafficLog log(".rx");
  const auto bytes = Traffic();
  for (auto _ : state) {
    for (uint8_t b : bytes) log.LogByte(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// PrintRatios looks these function names up as strings; a rename here must be repeated there, or
// the figure becomes 0.
BENCHMARK(BM_Baseline_GatherAndWrite);
BENCHMARK(BM_LogByte_Active);
BENCHMARK(BM_LogBlock20_Active);
BENCHMARK(BM_Baseline_EmptyLoop);
BENCHMARK(BM_LogByte_Inactive);

// Prints the usual table, then each measurement as a ratio to its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class prints the table; without this call only the ratios would appear.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Real time per iteration, in nanoseconds (the default unit).
      nsPerIteration_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    auto perByte = [&](const char* name) {
      const auto it = nsPerIteration_.find(name);
      // A benchmark left out by a filter has no entry and counts as 0; the checks on the baselines
      // below then prevent a division by zero.
      return it == nsPerIteration_.end() ? 0.0 : it->second / static_cast<double>(kBytes);
    };
    const double gather = perByte("BM_Baseline_GatherAndWrite");
    const double empty = perByte("BM_Baseline_EmptyLoop");
    std::printf(
        "\nns per byte: baseline gather+write %.3f, LogByte active %.3f, "
        "LogBlock(20) active %.3f, empty loop %.3f, LogByte inactive %.3f\n",
        gather, perByte("BM_LogByte_Active"), perByte("BM_LogBlock20_Active"), empty,
        perByte("BM_LogByte_Inactive"));
    if (gather > 0) {
      std::printf("ratio LogByte active / gather+write baseline: %.2f\n",
                  perByte("BM_LogByte_Active") / gather);
      std::printf("ratio LogBlock(20) active / gather+write baseline: %.2f\n",
                  perByte("BM_LogBlock20_Active") / gather);
    }
    if (empty > 0) {
      std::printf("ratio LogByte inactive / empty loop: %.2f\n",
                  perByte("BM_LogByte_Inactive") / empty);
    }
  }

 private:
  std::map<std::string, double> nsPerIteration_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which fills the reporter's map.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
