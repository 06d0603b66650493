// What `vcomms serve` costs when it fans NMEA 0183 out to 1, 10 and 50 TCP
// clients, against baselines measured in the same run:
//
//   ServeFlood/library     the library alone reading the simulator's flood
//                          (corvane-gatewaysim --rate flood) in this process:
//                          the sentences per second the gateway side gives
//   ServeFlood/<n>         vcomms serve on the same flood with n clients:
//                          sentences per second each client receives (the
//                          slowest and the mean) and the server's CPU
//   ServeFloodJson         two vcomms serve side by side, each on a flood of
//                          its own (the voyage scenario's mix, every PGN
//                          the simulator sends) with one JSON client, NMEA 2000 records
//                          without their decoded fields (plain) and with
//                          them (fields), in five rounds: each server's CPU
//                          per record it took (all threads, and its event
//                          loop), their ratio, and the share of the records
//                          that reached the client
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
//   ServeLine/floor/<n>    the least a server that writes each line at once
//                          can cost: a bare loop on a thread of this process
//                          (no library, no Asio) polls the same pty, reads
//                          what is there, splits it into lines and sends each
//                          complete line to each of n clients (one send per
//                          line per client, TCP_NODELAY, non-blocking, the
//                          server's send buffer); its CPU (the thread's CPU
//                          clock), the latency to the clients as above, and
//                          to its own read of the pty (read_p50_us)
// Linux only (process and thread CPU clocks, poll).
//   serve_bench [--seconds=N] [google benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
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
#include "vcomms/serve/server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
uint32_t seconds = 3;
constexpr double kLineBytesPerSecond = 92160;  // 921 600 baud, 8N1

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Appends `count` bytes to `pending` and passes each line it completes, with
// its '\n', to `onLine`; keeps the start of an incomplete one.
template <class OnLine>
void SplitLines(std::string& pending, const char* data, size_t count, OnLine onLine) {
  pending.append(data, count);
  size_t start = 0, end;
  while ((end = pending.find('\n', start)) != std::string::npos) {
    onLine(std::string_view(pending).substr(start, end + 1 - start));
    start = end + 1;
  }
  pending.erase(0, start);
}

uint64_t CpuClockNs(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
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
    return clock_getcpuclockid(pid_, &clock) == 0 ? CpuClockNs(clock) : 0;
  }
  // CPU time of its main thread so far (the scheduler's count in
  // /proc/PID/task/PID/schedstat, in ns): vcomms serve's event loop.
  uint64_t MainThreadCpuNs() const {
    const std::string path =
        "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/schedstat";
    unsigned long long ns = 0;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
      std::fclose(f);
    }
    return ns;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A TCP socket bound to a free port of the loopback address, listening
// when `backlog` > 0.
int BoundSocket(uint16_t& port, int backlog = 0) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t n = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (backlog > 0 && listen(s, backlog) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    std::abort();
  port = ntohs(a.sin_port);
  return s;
}

uint16_t FreePort() {
  uint16_t port = 0;
  close(BoundSocket(port));
  return port;
}

// vcomms serve on `device`, NMEA 0183 over TCP at a free port.
struct Served {
  explicit Served(const std::string& device, int flushMs = 0,
                  const std::vector<std::string>& extra = {})
      : port(FreePort()), server(Arguments(device, port, flushMs, extra)) {}
  static std::vector<std::string> Arguments(const std::string& device, uint16_t port, int flushMs,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> a = {VCOMMS_PROGRAM,       "serve",         device, "--nmea-tcp",
                                  std::to_string(port), "--max-clients", "200"};
    if (flushMs > 0) a.insert(a.end(), {"--flush-interval", std::to_string(flushMs)});
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  uint64_t CpuNs() const { return server.CpuNs(); }
  uint16_t port;
  Child server;
};

// Connects to the server, waiting until it listens.
int Connect(uint16_t port) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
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
          SplitLines(pending[i], buffer, static_cast<size_t>(got), [&](std::string_view line) {
            onLine(i, line.substr(0, line.size() - 1), now);
            ++lines_[i];
          });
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
  // `name` sets two floods at once apart.
  explicit Flood(const std::string& scenario = "default", const std::string& name = "")
      : link((std::filesystem::temp_directory_path() /
              ("corvane-serve-bench-" + std::to_string(getpid()) + name))
                 .string()),
        sim({SIM_PROGRAM, "--link", link, "--rate", "flood", "--scenario", scenario, "--quiet"},
            true) {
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
    VCommsN183_SetRxCallback(
        handle,
        [](VCommsContext c) {
          N183Sentence s;
          while (VCommsN183_Read(static_cast<int32_t>(c), &s) == RC_OK) ++sentences;
        },
        static_cast<VCommsContext>(handle));
    VCommsN2K_SetRxCallback(
        handle,
        [](VCommsContext c) {
          N2kMessage m;
          while (VCommsN2K_Read(static_cast<int32_t>(c), &m) == RC_OK) {
          }
        },
        static_cast<VCommsContext>(handle));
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

// The voyage scenario's NMEA 2000 flood served to one client without the
// conversion to NMEA 0183 (argument 0), with it (1), and with it at most 10
// of each sentence a second (2): the server's CPU and the lines the client
// gets. Without conversion the client gets nothing (the scenario has no
// NMEA 0183), so the CPU is what reading and handing on the messages costs.
void BM_FloodConvert(benchmark::State& state) {
  const std::vector<std::string> options[] = {{"--convert", "off"}, {}, {"--convert-rate", "10"}};
  for (auto _ : state) {
    Flood flood("voyage");
    Served served(flood.link, 0, options[state.range(0)]);
    Clients clients(served.port, 1, [](size_t, std::string_view, int64_t) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t before = clients.Lines()[0];
    const uint64_t cpu0 = served.server.CpuNs();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const uint64_t after = clients.Lines()[0];
    const uint64_t cpu1 = served.server.CpuNs();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["sentences/s"] = static_cast<double>(after - before) / wall;
    state.counters["server_core_%"] = 100.0 * static_cast<double>(cpu1 - cpu0) / (wall * 1e9);
  }
}

// The number after "KEY": at or after `from` in `line`, or -1.
long long NumberAfter(std::string_view line, std::string_view key, size_t from = 0) {
  const size_t at = line.find(key, from);
  if (at == std::string_view::npos) return -1;
  return std::strtoll(std::string(line.substr(at + key.size(), 24)).c_str(), nullptr, 10);
}

// vcomms serve on a flood of its own with one JSON client, NMEA 2000
// records with or without their fields. At the flood the server cannot keep
// up (it drops lines for its client and records at the hand-off to its
// loop), so its CPU is counted per record it took and turned into a line:
// the records of its statistics lines, sent every half second, at whose
// arrival the client reads the server's CPU clocks.
struct JsonServed {
  explicit JsonServed(bool withFields)
      : fields(withFields),
        flood("voyage", withFields ? "-fields" : "-plain"),
        port(FreePort()),
        server(Arguments(flood.link, port, withFields)),
        clients(port, 1, [this](size_t, std::string_view line, int64_t) { OnLine(line); }) {}
  static std::vector<std::string> Arguments(const std::string& device, uint16_t port,
                                            bool withFields) {
    std::vector<std::string> a = {
        VCOMMS_PROGRAM,  "serve", device,         "--json-tcp", std::to_string(port),
        "--max-clients", "4",     "--statistics", "0.5"};
    if (!withFields) a.push_back("--no-fields");
    return a;
  }
  struct Mark {
    uint64_t records = 0, cpu = 0, loop = 0, lines = 0;
  };
  Mark Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return last;
  }
  // Every NMEA 2000 record with fields, or none, as the run asks.
  bool AsAsked() const { return n2k.load() > 0 && decoded.load() == (fields ? n2k.load() : 0); }

  void OnLine(std::string_view line) {
    ++lines;
    if (line.find("\"kind\":\"n2k\"") != std::string_view::npos) {
      n2k.fetch_add(1, std::memory_order_relaxed);
      if (line.find("\"fields\":") != std::string_view::npos) {
        decoded.fetch_add(1, std::memory_order_relaxed);
      }
      return;
    }
    if (line.find("\"kind\":\"statistics\"") == std::string_view::npos) return;
    const size_t server = line.find("\"server\":{");
    const long long n2kTaken = NumberAfter(line, "\"n2k\":", server);
    const long long n183Taken = NumberAfter(line, "\"n183\":", server);
    const long long bstTaken = NumberAfter(line, "\"bst\":", server);
    if (server == std::string_view::npos || n2kTaken < 0 || n183Taken < 0 || bstTaken < 0) return;
    const Mark now{static_cast<uint64_t>(n2kTaken + n183Taken + bstTaken), this->server.CpuNs(),
                   this->server.MainThreadCpuNs(), lines};
    std::lock_guard<std::mutex> lock(mutex);
    last = now;
  }

  bool fields;
  Flood flood;
  uint16_t port;
  Child server;
  std::atomic<uint64_t> n2k{0}, decoded{0};
  uint64_t lines = 0;  // on the clients' thread
  std::mutex mutex;
  Mark last;
  Clients clients;
};

// The two servers at once, so that both see the same machine: each server's
// CPU (all its threads, and its event loop alone) per record it took, the
// ratio of the two in this round, and the lines each client received.
void BM_FloodJson(benchmark::State& state) {
  for (auto _ : state) {
    JsonServed plain(false), decoded(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const JsonServed::Mark p0 = plain.Last(), d0 = decoded.Last();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const JsonServed::Mark p1 = plain.Last(), d1 = decoded.Last();
    plain.clients.Stop();
    decoded.clients.Stop();
    if (!plain.AsAsked() || !decoded.AsAsked() || p1.records <= p0.records ||
        d1.records <= d0.records) {
      state.SkipWithError("no statistics, or the NMEA 2000 records are not as the run asks");
      break;
    }
    const auto figures = [&](const char* name, const JsonServed::Mark& a,
                             const JsonServed::Mark& b) {
      const double records = static_cast<double>(b.records - a.records);
      const std::string n(name);
      state.counters[n + "_ns/record"] = static_cast<double>(b.cpu - a.cpu) / records;
      state.counters[n + "_loop_ns/record"] = static_cast<double>(b.loop - a.loop) / records;
      state.counters[n + "_delivered_%"] = 100.0 * static_cast<double>(b.lines - a.lines) / records;
    };
    figures("plain", p0, p1);
    figures("fields", d0, d1);
    state.counters["x_cpu"] =
        state.counters["fields_ns/record"] / state.counters["plain_ns/record"];
    state.counters["x_loop"] =
        state.counters["fields_loop_ns/record"] / state.counters["plain_loop_ns/record"];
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
  // Stops recording; the median, p99 and count as counters, their names
  // after `prefix`. False when nothing was recorded.
  bool Report(benchmark::State& state, const std::string& prefix = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = false;
    if (us_.empty()) return false;
    std::sort(us_.begin(), us_.end());
    state.counters[prefix + "p50_us"] = us_[us_.size() / 2];
    state.counters[prefix + "p99_us"] = us_[us_.size() * 99 / 100];
    state.counters[prefix + "samples"] = static_cast<double>(us_.size());
    return true;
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
    // Callback runs that read sentences, and the sentences they read: what
    // one run reads is one batch for vcomms serve.
    static std::atomic<uint64_t> runs, sentences;
    Latencies collected;
    latencies = &collected;
    {
      LineWriter w(*pty);
      writer = &w;
      VCommsN183_SetRxCallback(
          handle,
          [](VCommsContext c) {
            const int64_t now = NowNs();
            N183Sentence s;
            uint64_t read = 0;
            for (; VCommsN183_Read(static_cast<int32_t>(c), &s) == RC_OK; ++read)
              latencies->Add(*writer, std::string_view(s.text, s.length), now);
            runs += read > 0 ? 1 : 0;
            sentences += read;
          },
          static_cast<VCommsContext>(handle));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      collected.Start();
      const uint64_t runs0 = runs, sentences0 = sentences;
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      if (!collected.Report(state)) state.SkipWithError("no sentence arrived");
      state.counters["sentences/callback"] =
          static_cast<double>(sentences - sentences0) / static_cast<double>(runs - runs0);
      VCommsDestroy(handle);
    }
  }
}

// One run of the line: the writer on a pty, and n clients of a server of
// it (vcomms serve or the floor) that the run measures.
struct LineRun {
  explicit LineRun(corvane::devtools::PseudoTerminal& pty) : writer(pty) {}
  // Connects n clients to the server listening on `port`, whose CPU time
  // `server.CpuNs()` gives, and measures for `seconds` after a warm-up.
  template <class Server>
  void Measure(benchmark::State& state, int n, const Server& server) {
    Clients clients(server.port, n, [&](size_t, std::string_view line, int64_t now) {
      latencies.Add(writer, line, now);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    latencies.Start();
    read.Start();
    const uint64_t cpu0 = server.CpuNs();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const uint64_t cpu1 = server.CpuNs();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["server_core_%"] = 100.0 * static_cast<double>(cpu1 - cpu0) / (wall * 1e9);
    if (!latencies.Report(state) && n > 0) state.SkipWithError("no sentence arrived");
    read.Report(state, "read_");
    clients.Stop();
  }
  Latencies latencies;  // at the clients
  Latencies read;       // where the server read the pty, when it notes that (the floor)
  LineWriter writer;
};

void BM_Line(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int flushMs = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    Served served(pty->SlavePath(), flushMs);
    LineRun run(*pty);
    run.Measure(state, n, served);
  }
}

// The floor: a bare loop on a thread of its own that polls the pty's slave
// (in raw mode, as the library sets it), reads what is there, splits it into
// lines and sends each complete line at once to each client it has
// accepted: one send per line per client, TCP_NODELAY, non-blocking, the
// send buffer vcomms serve asks for. A line a client's socket does not take
// at once is not sent to it (at the line's rate, none). It notes when it
// read each line.
class Floor {
 public:
  explicit Floor(const std::string& device)
      : pty_(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
        listener_(BoundSocket(port, 256)) {
    termios tio{};
    if (pty_ < 0 || tcgetattr(pty_, &tio) != 0) std::abort();
    cfmakeraw(&tio);
    tcsetattr(pty_, TCSANOW, &tio);
  }
  ~Floor() {
    Stop();
    close(listener_);
    close(pty_);
  }
  // Starts the loop, noting into `read` when each line of `writer` was read.
  void Start(const LineWriter& writer, Latencies& read) {
    thread_ = std::thread([this, &writer, &read] { Run(writer, read); });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
  }
  void Stop() {
    run_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // CPU time of the loop's thread so far.
  uint64_t CpuNs() const { return CpuClockNs(clock_); }
  uint16_t port = 0;

 private:
  void Run(const LineWriter& writer, Latencies& read) {
    std::vector<int> clients;
    std::string pending;
    char buffer[4096];
    pollfd fds[2] = {{pty_, POLLIN, 0}, {listener_, POLLIN, 0}};
    while (run_.load(std::memory_order_relaxed)) {
      if (poll(fds, 2, 50) <= 0) continue;
      if (fds[1].revents & POLLIN) {
        const int c = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        const int one = 1, sendBuffer = vcomms::serve::kClientSendBuffer;
        if (c >= 0 && setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
            setsockopt(c, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) == 0)
          clients.push_back(c);
      }
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t got = ::read(pty_, buffer, sizeof buffer);
      if (got <= 0) continue;
      const int64_t now = NowNs();
      SplitLines(pending, buffer, static_cast<size_t>(got), [&](std::string_view line) {
        read.Add(writer, line, now);
        for (int c : clients) send(c, line.data(), line.size(), MSG_NOSIGNAL);
      });
    }
    for (int c : clients) close(c);
  }
  int pty_;
  int listener_;
  clockid_t clock_{};
  std::atomic<bool> run_{true};
  std::thread thread_;
};

void BM_LineFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    Floor floor(pty->SlavePath());
    LineRun run(*pty);
    floor.Start(run.writer, run.read);
    run.Measure(state, n, floor);
    floor.Stop();  // before the run it notes into goes
  }
}

BENCHMARK(BM_FloodLibrary)->Name("ServeFlood/library")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Flood)
    ->Name("ServeFlood")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_FloodConvert)
    ->Name("ServeFlood/convert")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// Rounds of the two servers side by side.
constexpr int kFloodJsonRounds = 5;
void RegisterFloodJson() {
  benchmark::RegisterBenchmark("ServeFloodJson", BM_FloodJson)
      ->Iterations(1)
      ->Repetitions(kFloodJsonRounds)
      ->ReportAggregatesOnly(false)
      ->Unit(benchmark::kSecond);
}
BENCHMARK(BM_LineLibrary)->Name("ServeLine/library")->Iterations(1)->Unit(benchmark::kSecond);
// The second argument is --flush-interval in ms (0: written at once).
// Each count of clients served, then the floor for it, so that the two are
// measured close together on a shared machine. The second argument of
// ServeLine is --flush-interval in ms (0: written at once).
void RegisterLine() {
  for (int n : {0, 1, 10, 50}) {
    benchmark::RegisterBenchmark("ServeLine", BM_Line)
        ->Args({n, 0})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("ServeLine/floor", BM_LineFloor)
        ->Arg(n)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  benchmark::RegisterBenchmark("ServeLine", BM_Line)
      ->Args({50, 10})
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) {
  using corvane::benchsupport::Verdict;
  signal(SIGPIPE, SIG_IGN);
  corvane::benchsupport::TakeSecondsFlag(argc, argv, "seconds", seconds);
  RegisterFloodJson();
  RegisterLine();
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
    std::printf(
        "  %2s clients: slowest %.0f, mean %.0f sentences/s each (%.2fx the library), "
        "server %.1f %% of a core\n",
        n, reporter.Get(run, "per_client_min/s"), reporter.Get(run, "per_client_mean/s"),
        reporter.Get(run, "x_library"), reporter.Get(run, "server_core_%"));
  }
  {
    const std::string off = "ServeFlood/convert/0" + one, on = "ServeFlood/convert/1" + one,
                      rated = "ServeFlood/convert/2" + one;
    const double cpuOff = reporter.Get(off, "server_core_%");
    const auto ratio = [&](const std::string& run) {
      return cpuOff > 0 ? reporter.Get(run, "server_core_%") / cpuOff : 0.0;
    };
    std::printf(
        "NMEA 2000 flood (voyage): without conversion the server %.1f %% of a core; with it "
        "%.1f %% (%.2fx) sending %.0f sentences/s to its client; with --convert-rate 10 "
        "%.1f %% (%.2fx) sending %.0f sentences/s\n",
        cpuOff, reporter.Get(on, "server_core_%"), ratio(on), reporter.Get(on, "sentences/s"),
        reporter.Get(rated, "server_core_%"), ratio(rated), reporter.Get(rated, "sentences/s"));
  }
  // The median of the rounds (Google Benchmark's aggregate of the repetitions).
  const auto median = [&](const char* counter) {
    return reporter.Get(
        "ServeFloodJson/iterations:1/repeats:" + std::to_string(kFloodJsonRounds) + "_median",
        counter);
  };
  std::printf(
      "flood to one JSON client, two servers side by side (medians of %d rounds): without "
      "fields %.0f ns of CPU per record taken (its event loop %.0f), %.0f %% of them reached "
      "the client; with fields %.0f ns (its event loop %.0f), %.0f %% reached it\n"
      "goal: the server's CPU per record with fields at most 1.3x without: %.2fx %s (its event "
      "loop's %.2fx)\n",
      kFloodJsonRounds, median("plain_ns/record"), median("plain_loop_ns/record"),
      median("plain_delivered_%"), median("fields_ns/record"), median("fields_loop_ns/record"),
      median("fields_delivered_%"), median("x_cpu"),
      Verdict(median("x_cpu") > 0 && median("x_cpu") <= 1.3), median("x_loop"));
  const double libP50 = reporter.Get("ServeLine/library" + one, "p50_us");
  const double libP99 = reporter.Get("ServeLine/library" + one, "p99_us");
  // A ServeLine run: CPU, what its clients cost over `idle`, latency, and the
  // part of the median added over `base` (the server: the library's callback;
  // the floor: its own read of the pty).
  struct Figures {
    double cpu, cost, p50, p99, added;
  };
  const auto figures = [&](const std::string& name, double idle) {
    const std::string run = name + one;
    const double cpu = reporter.Get(run, "server_core_%");
    const double p50 = reporter.Get(run, "p50_us");
    const double base =
        name.rfind("ServeLine/floor/", 0) == 0 ? reporter.Get(run, "read_p50_us") : libP50;
    return Figures{cpu, cpu - idle, p50, reporter.Get(run, "p99_us"), p50 - base};
  };
  const double idle = figures("ServeLine/0/0", 0).cpu;
  const double floorIdle = figures("ServeLine/floor/0", 0).cpu;
  std::printf(
      "line at 92 160 B/s: library callback latency p50 %.0f us, p99 %.0f us, %.2f "
      "sentences per callback; without clients the server %.2f %%, the floor %.2f %% of a "
      "core\n",
      libP50, libP99, reporter.Get("ServeLine/library" + one, "sentences/callback"), idle,
      floorIdle);
  for (const char* n : {"1/0", "10/0", "50/0", "50/10"}) {
    const Figures f = figures(std::string("ServeLine/") + n, idle);
    std::printf(
        "  server, clients/flush ms %5s: %.2f %% of a core (clients cost %.2f %%), latency "
        "p50 %.0f us (+%.0f over the library's), p99 %.0f us\n",
        n, f.cpu, f.cost, f.p50, f.added, f.p99);
  }
  for (const char* n : {"1", "10", "50"}) {
    const Figures f = figures(std::string("ServeLine/floor/") + n, floorIdle);
    std::printf(
        "  floor, clients %2s: %.2f %% of a core (clients cost %.2f %%), latency p50 %.0f us "
        "(+%.0f over its read of the pty), p99 %.0f us\n",
        n, f.cpu, f.cost, f.p50, f.added, f.p99);
  }
  for (const char* n : {"1", "10", "50"}) {
    const Figures server = figures(std::string("ServeLine/") + n + "/0", idle);
    const Figures floor = figures(std::string("ServeLine/floor/") + n, floorIdle);
    std::printf(
        "  server/floor, %2s clients: clients' CPU %.2fx, added latency p50 %.2fx, latency "
        "p50 %.2fx\n",
        n, server.cost / floor.cost, server.added / floor.added, server.p50 / floor.p50);
  }
  const Figures floor = figures("ServeLine/floor/50", floorIdle);
  for (const char* flush : {"0", "10"}) {
    const Figures f = figures(std::string("ServeLine/50/") + flush, idle);
    std::printf(
        "goals with --flush-interval %s: 50 clients at 92 160 B/s cost < 5 %% of a core: "
        "%.2f %% %s (the floor %.2f %%, server/floor %.2fx); added latency p50 < 100 us "
        "over the library's: %.0f us %s (the floor adds %.0f us, server/floor %.2fx)\n",
        flush, f.cost, Verdict(f.cost < 5), floor.cost, f.cost / floor.cost, f.added,
        Verdict(f.added < 100), floor.added, f.added / floor.added);
  }
  return 0;
}
