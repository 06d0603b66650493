// What `vcomms serve` costs when it fans NMEA 0183 out to 1, 10 and 50 TCP
// clients, against baselines measured in the same run:
//
//   ServeFlood/library     the library alone reading the simulator's flood
//                          (corvane-gatewaysim --rate flood) in this process:
//                          the sentences per second the gateway side gives
//   ServeFlood/<n>         vcomms serve on the same flood with n clients:
//                          sentences per second each client receives (the
//                          slowest and the mean) and the server's CPU
//   ServeLine/library      this program writes sentences into a pty at a
//                          921 600 baud line's full rate (92 160 bytes/s, a
//                          slice every millisecond), each numbered; the
//                          library reads them in this process: latency from
//                          the write of a sentence's last byte to the start
//                          of the receive callback (median, p99)
//   ServeLine/<n>          the same line served by vcomms serve to n clients
//                          (0 for the server alone): the server's CPU, and
//                          the latency from the write to the sentence's
//                          arrival on a client's socket, over all clients
// Linux only (process CPU clocks, poll).
//   serve_bench [--seconds=N] [google benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/n183_sentence.h"
#include "corvane/vcomms.h"
#include "devtools/process_time.h"
#include "devtools/pty.h"
#include "support/summary.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
uint32_t seconds = 3;
constexpr double kLineBytesPerSecond = 92160;  // 921 600 baud, 8N1

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// --- child processes ---

class Child {
 public:
  // Runs argv with standard error (and output) to /dev/null, or standard
  // output to a pipe that FirstLine reads.
  explicit Child(const std::vector<std::string>& argv, bool pipeOutput = false) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (pipeOutput && pipe(out) != 0) std::abort();
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (pipeOutput) {
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    if (pipeOutput) {
      close(out[1]);
      output_ = out[0];
    }
  }
  ~Child() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (output_ >= 0) close(output_);
  }
  std::string FirstLine() {
    std::string line;
    char c;
    while (read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // CPU time of the process so far, from its CPU clock.
  uint64_t CpuNs() const {
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

uint16_t FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    std::abort();
  close(s);
  return ntohs(a.sin_port);
}

// vcomms serve on `device`, NMEA 0183 over TCP at a free port.
struct Served {
  explicit Served(const std::string& device, int flushMs = 0)
      : port(FreePort()),
        server(Arguments(device, port, flushMs)) {}
  static std::vector<std::string> Arguments(const std::string& device, uint16_t port,
                                            int flushMs) {
    std::vector<std::string> a = {VCOMMS_PROGRAM, "serve", device, "--nmea-tcp",
                                  std::to_string(port), "--max-clients", "200"};
    if (flushMs > 0) a.insert(a.end(), {"--flush-interval", std::to_string(flushMs)});
    return a;
  }
  uint16_t port;
  Child server;
};

// Connects to the server, waiting until it listens.
int Connect(uint16_t port) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::abort();
}

// n clients read on one thread of this process; each line's arrival is
// passed to `onLine(client, line, arrivalNs)`.
class Clients {
 public:
  template <class OnLine>
  Clients(uint16_t port, int n, OnLine onLine) : lines_(n, 0) {
    for (int i = 0; i < n; ++i) sockets_.push_back(Connect(port));
    thread_ = std::thread([this, onLine] {
      std::vector<pollfd> fds;
      for (int s : sockets_) fds.push_back({s, POLLIN, 0});
      std::vector<std::string> pending(sockets_.size());
      char buffer[65536];
      while (run_.load(std::memory_order_relaxed)) {
        if (poll(fds.data(), fds.size(), 50) <= 0) continue;
        const int64_t now = NowNs();
        for (size_t i = 0; i < fds.size(); ++i) {
          if (!(fds[i].revents & POLLIN)) continue;
          const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
          if (got <= 0) continue;
          std::string& p = pending[i];
          p.append(buffer, static_cast<size_t>(got));
          size_t start = 0, end;
          while ((end = p.find('\n', start)) != std::string::npos) {
            onLine(i, std::string_view(p).substr(start, end - start), now);
            ++lines_[i];
            start = end + 1;
          }
          p.erase(0, start);
        }
      }
    });
  }
  ~Clients() {
    Stop();
    for (int s : sockets_) close(s);
  }
  // Lines each client has received (read after the clients stopped, or as
  // a snapshot: the counts only grow).
  std::vector<uint64_t> Lines() const { return lines_; }
  void Stop() {
    run_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::vector<int> sockets_;
  std::vector<uint64_t> lines_;
  std::atomic<bool> run_{true};
  std::thread thread_;
};

// --- the flood ---

struct Flood {
  Flood()
      : link((std::filesystem::temp_directory_path() /
              ("corvane-serve-bench-" + std::to_string(getpid()))).string()),
        sim({SIM_PROGRAM, "--link", link, "--rate", "flood", "--quiet"}, true) {
    sim.FirstLine();  // the device, once it is there
  }
  std::string link;
  Child sim;
};

double libraryFloodRate = 0;

void BM_FloodLibrary(benchmark::State& state) {
  for (auto _ : state) {
    Flood flood;
    int32_t handle = 0;
    if (VCommsSetPortDevice(240, flood.link.c_str()) != RC_OK || VCommsCreate(&handle) != RC_OK ||
        VCommsOpen(handle, 240, 115200) != RC_OK)
      std::abort();
    static std::atomic<uint64_t> sentences;
    sentences = 0;
    VCommsN183_SetRxCallback(handle, [](VCommsContext c) {
      N183Sentence s;
      while (VCommsN183_Read(static_cast<int32_t>(c), &s) == RC_OK) ++sentences;
    }, static_cast<VCommsContext>(handle));
    VCommsN2K_SetRxCallback(handle, [](VCommsContext c) {
      N2kMessage m;
      while (VCommsN2K_Read(static_cast<int32_t>(c), &m) == RC_OK) {
      }
    }, static_cast<VCommsContext>(handle));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t before = sentences.load();
    const uint64_t cpu0 = corvane::devtools::ProcessCpuTimeUs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const uint64_t cpu1 = corvane::devtools::ProcessCpuTimeUs();
    libraryFloodRate = static_cast<double>(sentences.load() - before) / seconds;
    state.counters["core_%"] = 100.0 * static_cast<double>(cpu1 - cpu0) / (seconds * 1e6);
    VCommsDestroy(handle);
  }
  state.counters["sentences/s"] = libraryFloodRate;
}

void BM_Flood(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Flood flood;
    Served served(flood.link);
    Clients clients(served.port, n, [](size_t, std::string_view, int64_t) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<uint64_t> before = clients.Lines();
    const uint64_t cpu0 = served.server.CpuNs();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::vector<uint64_t> after = clients.Lines();
    const uint64_t cpu1 = served.server.CpuNs();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double slowest = 1e18, total = 0;
    for (int i = 0; i < n; ++i) {
      const double rate = static_cast<double>(after[i] - before[i]) / wall;
      slowest = std::min(slowest, rate);
      total += rate;
    }
    state.counters["per_client_min/s"] = slowest;
    state.counters["per_client_mean/s"] = total / n;
    state.counters["server_core_%"] = 100.0 * static_cast<double>(cpu1 - cpu0) / (wall * 1e9);
    if (libraryFloodRate > 0) state.counters["x_library"] = slowest / libraryFloodRate;
  }
}

// --- the line at 921 600 baud ---

// Writes numbered sentences into a pty at the line's rate, a slice every
// millisecond, noting when the last byte of each went out.
class LineWriter {
 public:
  static constexpr size_t kMaxSentences = 1 << 20;
  explicit LineWriter(corvane::devtools::PseudoTerminal& pty)
      : written_(kMaxSentences), thread_([this, &pty] {
          double owed = 0;
          auto next = Clock::now();
          uint32_t seq = 0;
          std::string sentence = Sentence(seq);
          while (run_.load(std::memory_order_relaxed) && seq < kMaxSentences) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            owed += kLineBytesPerSecond / 1000.0;
            while (owed >= static_cast<double>(sentence.size()) && seq < kMaxSentences) {
              if (!pty.Write(sentence.data(), sentence.size())) return;
              written_[seq].store(NowNs(), std::memory_order_release);
              owed -= static_cast<double>(sentence.size());
              sentence = Sentence(++seq);
            }
          }
        }) {}
  ~LineWriter() {
    run_ = false;
    thread_.join();
  }
  // When sentence `seq` was written, 0 if not yet.
  int64_t WrittenNs(uint32_t seq) const {
    return seq < kMaxSentences ? written_[seq].load(std::memory_order_acquire) : 0;
  }
  // The number in a sentence of this writer.
  static bool Number(std::string_view text, uint32_t& seq) {
    if (text.size() < 8 || text.compare(0, 7, "$GPXDR,") != 0) return false;
    seq = static_cast<uint32_t>(std::strtoul(std::string(text.substr(7, 10)).c_str(), nullptr, 10));
    return true;
  }

 private:
  static std::string Sentence(uint32_t seq) {
    struct Sink {
      std::string bytes;
      void Append(uint8_t b) { bytes.push_back(static_cast<char>(b)); }
    } sink;
    char body[96];
    std::snprintf(body, sizeof body, "$GPXDR,%010u,C,21.5,C,WATER,P,1.013,B,BARO", seq);
    corvane::EncodeN183Sentence(body, sink, static_cast<uint32_t>(std::strlen(body)));
    return sink.bytes;
  }
  std::vector<std::atomic<int64_t>> written_;
  std::atomic<bool> run_{true};
  std::thread thread_;
};

// Latencies collected from any thread, in microseconds.
class Latencies {
 public:
  void Add(const LineWriter& writer, std::string_view line, int64_t arrivalNs) {
    uint32_t seq = 0;
    if (!LineWriter::Number(line, seq)) return;
    const int64_t written = writer.WrittenNs(seq);
    if (written == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (recording_) us_.push_back(static_cast<double>(arrivalNs - written) / 1000.0);
  }
  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = true;
  }
  void Report(benchmark::State& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = false;
    if (us_.empty()) {
      state.SkipWithError("no sentence arrived");
      return;
    }
    std::sort(us_.begin(), us_.end());
    state.counters["p50_us"] = us_[us_.size() / 2];
    state.counters["p99_us"] = us_[us_.size() * 99 / 100];
    state.counters["samples"] = static_cast<double>(us_.size());
  }

 private:
  std::mutex mutex_;
  bool recording_ = false;
  std::vector<double> us_;
};

void BM_LineLibrary(benchmark::State& state) {
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    int32_t handle = 0;
    if (!pty || VCommsSetPortDevice(241, pty->SlavePath().c_str()) != RC_OK ||
        VCommsCreate(&handle) != RC_OK || VCommsOpen(handle, 241, 115200) != RC_OK)
      std::abort();
    static LineWriter* writer;
    static Latencies* latencies;
    Latencies collected;
    latencies = &collected;
    {
      LineWriter w(*pty);
      writer = &w;
      VCommsN183_SetRxCallback(handle, [](VCommsContext c) {
        const int64_t now = NowNs();
        N183Sentence s;
        while (VCommsN183_Read(static_cast<int32_t>(c), &s) == RC_OK)
          latencies->Add(*writer, std::string_view(s.text, s.length), now);
      }, static_cast<VCommsContext>(handle));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      collected.Start();
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      collected.Report(state);
      VCommsDestroy(handle);
    }
  }
}

void BM_Line(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int flushMs = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    Served served(pty->SlavePath(), flushMs);
    Latencies latencies;
    LineWriter writer(*pty);
    Clients clients(served.port, n, [&](size_t, std::string_view line, int64_t now) {
      latencies.Add(writer, line, now);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    latencies.Start();
    const uint64_t cpu0 = served.server.CpuNs();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const uint64_t cpu1 = served.server.CpuNs();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["server_core_%"] = 100.0 * static_cast<double>(cpu1 - cpu0) / (wall * 1e9);
    if (n > 0) latencies.Report(state);
    clients.Stop();
  }
}

BENCHMARK(BM_FloodLibrary)->Name("ServeFlood/library")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Flood)->Name("ServeFlood")->Arg(1)->Arg(10)->Arg(50)->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LineLibrary)->Name("ServeLine/library")->Iterations(1)->Unit(benchmark::kSecond);
// The second argument is --flush-interval in ms (0: written at once).
BENCHMARK(BM_Line)->Name("ServeLine")->Args({0, 0})->Args({1, 0})->Args({10, 0})->Args({50, 0})
    ->Args({50, 10})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  using corvane::benchsupport::Verdict;
  signal(SIGPIPE, SIG_IGN);
  corvane::benchsupport::TakeSecondsFlag(argc, argv, "seconds", seconds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string one = "/iterations:1";
  std::printf("\nflood: the library alone %.0f sentences/s, %.1f %% of a core\n",
              reporter.Get("ServeFlood/library" + one, "sentences/s"),
              reporter.Get("ServeFlood/library" + one, "core_%"));
  for (const char* n : {"1", "10", "50"}) {
    const std::string run = std::string("ServeFlood/") + n + one;
    std::printf("  %2s clients: slowest %.0f, mean %.0f sentences/s each (%.2fx the library), "
                "server %.1f %% of a core\n",
                n, reporter.Get(run, "per_client_min/s"), reporter.Get(run, "per_client_mean/s"),
                reporter.Get(run, "x_library"), reporter.Get(run, "server_core_%"));
  }
  const double libP50 = reporter.Get("ServeLine/library" + one, "p50_us");
  const double libP99 = reporter.Get("ServeLine/library" + one, "p99_us");
  const double idle = reporter.Get("ServeLine/0/0" + one, "server_core_%");
  std::printf("line at 92 160 B/s: library callback latency p50 %.0f us, p99 %.0f us; server "
              "without clients %.2f %% of a core\n",
              libP50, libP99, idle);
  for (const char* n : {"1/0", "10/0", "50/0", "50/10"}) {
    const std::string run = std::string("ServeLine/") + n + one;
    const double cpu = reporter.Get(run, "server_core_%");
    const double p50 = reporter.Get(run, "p50_us");
    std::printf("  clients/flush ms %5s: server %.2f %% of a core (clients cost %.2f %%), latency "
                "p50 %.0f us (+%.0f over the library), p99 %.0f us\n",
                n, cpu, cpu - idle, p50, p50 - libP50, reporter.Get(run, "p99_us"));
  }
  for (const char* flush : {"0", "10"}) {
    const std::string fifty = std::string("ServeLine/50/") + flush + one;
    const double cost = reporter.Get(fifty, "server_core_%") - idle;
    const double added = reporter.Get(fifty, "p50_us") - libP50;
    std::printf("goals with --flush-interval %s: 50 clients at 92 160 B/s cost < 5 %% of a core: "
                "%.2f %% %s; added latency p50 < 100 us over the library's: %.0f us %s\n",
                flush, cost, Verdict(cost < 5), added, Verdict(added < 100));
  }
  return 0;
}
