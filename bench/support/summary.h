// What the benchmark programs share: a reporter that keeps every counter of
// every run for the summary lines, the verdict of a goal, and a flag of
// seconds taken off the command line before Google Benchmark sees it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace corvane::benchsupport {

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      for (const auto& [name, counter] : run.counters)
        figures[run.benchmark_name()][name] = counter.value;
    }
  }
  // The counter of a run; -1 when the run or the counter is missing.
  double Get(const std::string& run, const std::string& counter) const {
    auto r = figures.find(run);
    if (r == figures.end()) return -1;
    auto c = r->second.find(counter);
    return c == r->second.end() ? -1 : c->second;
  }
  std::map<std::string, std::map<std::string, double>> figures;
};

inline const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

// Takes "--<name>=N" (N at least 1) out of the arguments into `seconds`.
inline void TakeSecondsFlag(int& argc, char** argv, const char* name, uint32_t& seconds) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      seconds = static_cast<uint32_t>(std::max(1, std::atoi(argv[i] + prefix.size())));
      std::copy(argv + i + 1, argv + argc, argv + i);
      --argc;
      --i;
    }
  }
}

}  // namespace corvane::benchsupport
