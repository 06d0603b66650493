// What an open link costs the machine, against floors measured in the same
// run:
//   - wake-ups per second of an idle open instance's threads (nothing
//     pending, no callbacks), against a thread blocked in poll() without a
//     time-out on an idle pty;
//   - CPU time of the library's threads while a pty delivers a mix of NMEA
//     2000 frames and NMEA 0183 sentences at 11.5 kB/s and at 92 kB/s (a
//     115 200 and a 921 600 baud line at full rate), with receive callbacks
//     draining the NMEA 2000 and NMEA 0183 queues as an application would
//     (at 92 kB/s also with the NMEA 2000 callback alone); against a bare
//     reader of 4 KiB blocks on the same bytes, the same reader handing
//     what it read to a thread per kind of record (the floor of any design
//     whose callbacks run on threads of their own), and gpsd reading the
//     same bytes where it is installed.
// Linux only: thread CPU clocks and /proc.
//   load_bench [--load_seconds=N] [google benchmark flags]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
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
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"
#include "corvane/vcomms.h"
#include "devtools/pty.h"
#include "support/summary.h"

namespace {

using Clock = std::chrono::steady_clock;
uint32_t loadSeconds = 3;
constexpr uint32_t kIdleSeconds = 3;

// --- threads and their costs ---

std::set<pid_t> Threads() {
  std::set<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  return ids;
}

std::set<pid_t> NewThreads(const std::set<pid_t>& before) {
  std::set<pid_t> added;
  for (pid_t tid : Threads())
    if (!before.count(tid)) added.insert(tid);
  return added;
}

// CPU time of one thread of this process, in nanoseconds, from its CPU clock
// (the clock id the kernel gives a thread: ~tid << 3 | per-thread | sched).
uint64_t ThreadCpuNs(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t CpuNs(const std::set<pid_t>& threads) {
  uint64_t total = 0;
  for (pid_t tid : threads) total += ThreadCpuNs(tid);
  return total;
}

// Context switches of a thread: the times it gave up the processor (it
// waited) plus the times it was taken off it.
uint64_t Switches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  uint64_t total = 0;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stoull(line.substr(line.find(':') + 1));
  }
  return total;
}

uint64_t Switches(const std::set<pid_t>& threads) {
  uint64_t total = 0;
  for (pid_t tid : threads) total += Switches(tid);
  return total;
}

// CPU time of another process, in nanoseconds, from its CPU clock.
uint64_t ProcessCpuNs(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// --- the stream ---

// The traffic of a busy network: NMEA 2000 messages of 8 data bytes in 0x93
// frames, with an NMEA 0183 sentence after every fourth.
std::vector<uint8_t> MixedTraffic() {
  struct Sink {
    std::vector<uint8_t> bytes;
    void Append(uint8_t b) { bytes.push_back(b); }
  } sink;
  const char* sentences[] = {"$GPRMC,120000.00,A,5045.90,N,00117.70,W,6.1,87.0,231226,,,A",
                             "$IIMWV,045.0,R,12.3,N,A",
                             "$GPGGA,120000.00,5045.90,N,00117.70,W,1,08"};
  for (uint32_t i = 0; i < 400; ++i) {
    const uint8_t frame[] = {0x93, 19,   0x02,
                             0x12, 0xF1, 0x01,
                             0xFF, 0x23, 0,
                             0,    0,    static_cast<uint8_t>(i),
                             8,    1,    2,
                             3,    4,    5,
                             6,    7,    static_cast<uint8_t>(i)};
    corvane::EncodeBstFrame(sink, frame, sizeof frame);
    if (i % 4 == 3) {
      const char* s = sentences[(i / 4) % 3];
      corvane::EncodeN183Sentence(s, sink, static_cast<uint32_t>(std::strlen(s)));
    }
  }
  return sink.bytes;
}

// Writes the traffic to the pty at `bytesPerSecond`, a slice every
// millisecond, until it is destroyed.
class Feeder {
 public:
  Feeder(corvane::devtools::PseudoTerminal& pty, double bytesPerSecond)
      : thread_([this, &pty, bytesPerSecond] {
          const std::vector<uint8_t> traffic = MixedTraffic();
          size_t at = 0;
          double owed = 0;
          auto next = Clock::now();
          while (run_.load(std::memory_order_relaxed)) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            owed += bytesPerSecond / 1000.0;
            size_t n = static_cast<size_t>(owed);
            owed -= static_cast<double>(n);
            while (n > 0) {
              const size_t chunk = std::min(n, traffic.size() - at);
              if (!pty.Write(traffic.data() + at, chunk)) return;
              written_ += chunk;
              at = (at + chunk) % traffic.size();
              n -= chunk;
            }
          }
        }) {}
  ~Feeder() {
    run_ = false;
    thread_.join();
  }
  uint64_t Written() const { return written_.load(); }

 private:
  std::atomic<bool> run_{true};
  std::atomic<uint64_t> written_{0};
  std::thread thread_;
};

// Percent of one core that `cpu()` (ns, growing) takes over the window.
template <class Cpu>
double CoreShare(Cpu cpu, uint32_t seconds) {
  const uint64_t cpu0 = cpu();
  const Clock::time_point wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const uint64_t cpu1 = cpu();
  const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - wall0).count();
  return 100.0 * static_cast<double>(cpu1 - cpu0) / wallNs;
}

// An open instance on a fresh pty, and the threads the library started for
// it.
struct OpenLink {
  // `callbacks`: 0 none, 1 the NMEA 2000 receive callback, 2 that and the
  // NMEA 0183 one.
  OpenLink(int32_t port, int callbacks) : pty(corvane::devtools::PseudoTerminal::Create()) {
    const std::set<pid_t> before = Threads();
    if (!pty || VCommsSetPortDevice(port, pty->SlavePath().c_str()) != RC_OK ||
        VCommsCreate(&handle) != RC_OK || VCommsOpen(handle, port, 115200) != RC_OK)
      std::abort();
    if (callbacks >= 1)
      VCommsN2K_SetRxCallback(handle, DrainN2k, static_cast<VCommsContext>(handle));
    if (callbacks >= 2)
      VCommsN183_SetRxCallback(handle, DrainN183, static_cast<VCommsContext>(handle));
    threads = NewThreads(before);
  }
  ~OpenLink() { VCommsDestroy(handle); }

  static void VCOMMS_CALL DrainN2k(VCommsContext context) {
    N2kMessage m;
    while (VCommsN2K_Read(static_cast<int32_t>(context), &m) == RC_OK) {
    }
  }
  static void VCOMMS_CALL DrainN183(VCommsContext context) {
    N183Sentence s;
    while (VCommsN183_Read(static_cast<int32_t>(context), &s) == RC_OK) {
    }
  }

  std::unique_ptr<corvane::devtools::PseudoTerminal> pty;
  int32_t handle = 0;
  std::set<pid_t> threads;
};

// A bare reader: one thread that waits in poll() and reads 4 KiB blocks,
// handing each read to `onRead` when one is given.
class BareReader {
 public:
  using OnRead = std::function<void(const uint8_t* bytes, size_t count)>;
  explicit BareReader(const std::string& path, int timeoutMs = -1, OnRead onRead = {})
      : onRead_(std::move(onRead)) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) std::abort();
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    if (pipe(stop_) != 0) std::abort();
    const std::set<pid_t> before = Threads();
    thread_ = std::thread([this, timeoutMs] {
      uint8_t buffer[4096];
      for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) < 0) return;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
          const ssize_t n = read(fd_, buffer, sizeof buffer);
          if (n <= 0) continue;
          read_ += static_cast<uint64_t>(n);
          if (onRead_) onRead_(buffer, static_cast<size_t>(n));
        }
      }
    });
    while (threads.empty()) threads = NewThreads(before);
  }
  ~BareReader() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  std::set<pid_t> threads;

 private:
  OnRead onRead_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<uint64_t> read_{0};
  std::thread thread_;
};

// The floor of any reader whose consumers never run on its own thread: a
// bare 4 KiB reader that hands what it read to a thread per kind of record,
// waking the thread of NMEA 2000 frames when a read ends a frame (DLE ETX)
// and, with two, that of sentences when a read ends a sentence (LF), as the
// library's notifiers are rung. Each thread sleeps on a futex, takes the
// hand-off and sleeps again; nothing is parsed.
class HandingOffReader {
 public:
  HandingOffReader(const std::string& path, int kinds) {
    const std::set<pid_t> before = Threads();
    for (int i = 0; i < kinds; ++i) slots_.push_back(std::make_unique<Slot>());
    for (auto& slot : slots_) {
      Slot* s = slot.get();
      takers_.emplace_back([this, s] {
        while (run_.load()) {
          if (s->word.exchange(0) == 0)
            syscall(SYS_futex, &s->word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
        }
      });
    }
    while (threads.size() < slots_.size()) threads = NewThreads(before);
    reader_ = std::make_unique<BareReader>(path, -1, [this](const uint8_t* bytes, size_t count) {
      const uint8_t* end = bytes + count;
      const uint8_t frameEnd[] = {0x10, 0x03};
      if (std::search(bytes, end, frameEnd, frameEnd + 2) != end) HandOff(*slots_[0]);
      if (slots_.size() > 1 && std::find(bytes, end, '\n') != end) HandOff(*slots_[1]);
    });
    threads.insert(reader_->threads.begin(), reader_->threads.end());
  }
  ~HandingOffReader() {
    reader_.reset();
    run_ = false;
    for (auto& slot : slots_) HandOff(*slot);
    for (auto& taker : takers_) taker.join();
  }
  std::set<pid_t> threads;

 private:
  struct Slot {
    std::atomic<uint32_t> word{0};
  };
  static void HandOff(Slot& slot) {
    if (slot.word.exchange(1) == 0)
      syscall(SYS_futex, &slot.word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
  std::atomic<bool> run_{true};
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> takers_;
  std::unique_ptr<BareReader> reader_;
};

// --- idle wake-ups ---

template <class Setup>
void MeasureWakeups(benchmark::State& state, Setup setup) {
  for (auto _ : state) {
    auto held = setup();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t before = Switches(held->threads);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const uint64_t after = Switches(held->threads);
    state.counters["wakeups_per_s"] = static_cast<double>(after - before) / kIdleSeconds;
    state.counters["threads"] = static_cast<double>(held->threads.size());
  }
}

void BM_IdleWakeupsBaseline(benchmark::State& state) {
  auto pty = corvane::devtools::PseudoTerminal::Create();
  MeasureWakeups(state, [&] { return std::make_unique<BareReader>(pty->SlavePath()); });
}

void BM_IdleWakeups(benchmark::State& state) {
  MeasureWakeups(state, [] { return std::make_unique<OpenLink>(230, 0); });
}

BENCHMARK(BM_IdleWakeupsBaseline)
    ->Name("IdleWakeups/baseline_poll")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleWakeups)->Name("IdleWakeups")->Iterations(1)->Unit(benchmark::kSecond);

// --- CPU under load ---

void BM_LoadBaseline(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    BareReader reader(pty->SlavePath());
    Feeder feeder(*pty, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state.counters["core_%"] = CoreShare([&] { return CpuNs(reader.threads); }, loadSeconds);
  }
}

void BM_Load(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    OpenLink link(231, static_cast<int>(state.range(1)));
    Feeder feeder(*link.pty, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state.counters["core_%"] = CoreShare([&] { return CpuNs(link.threads); }, loadSeconds);
    state.counters["threads"] = static_cast<double>(link.threads.size());
    LinkStatistics stats{};
    stats.size = sizeof stats;
    VCommsGetStatistics(link.handle, &stats);
    state.counters["bad_frames"] =
        static_cast<double>(stats.bstBadChecksum + stats.bstMalformed + stats.bstTooLong);
  }
}

void BM_LoadHandingOff(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    HandingOffReader reader(pty->SlavePath(), static_cast<int>(state.range(1)));
    Feeder feeder(*pty, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state.counters["core_%"] = CoreShare([&] { return CpuNs(reader.threads); }, loadSeconds);
  }
}

// gpsd reading the same bytes from a pty of its own, in the foreground.
void BM_LoadGpsd(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const char* gpsd = "/usr/sbin/gpsd";
  if (access(gpsd, X_OK) != 0) {
    state.SkipWithError("gpsd is not installed");
    return;
  }
  for (auto _ : state) {
    auto pty = corvane::devtools::PseudoTerminal::Create();
    const std::string socket = "/tmp/corvane-load-gpsd-" + std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
      // Read only (-b), at once (-n), in the foreground (-N).
      execl(gpsd, gpsd, "-N", "-n", "-b", "-S", "29471", "-F", socket.c_str(),
            pty->SlavePath().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
      Feeder feeder(*pty, rate);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      state.counters["core_%"] = CoreShare([&] { return ProcessCpuNs(child); }, loadSeconds);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove(socket);
  }
}

// Each figure under load is the median of kRounds runs, and the runs of all
// of them are interleaved in a random order (main turns that on), so that
// what else the machine does at one moment weighs on every figure alike.
constexpr int kRounds = 3;
BENCHMARK(BM_LoadBaseline)
    ->Name("LoadCpu/baseline_4KiB_reader")
    ->Arg(11520)
    ->Arg(92160)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LoadHandingOff)
    ->Name("LoadCpu/baseline_handing_off")
    ->Args({92160, 1})
    ->Args({92160, 2})
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LoadGpsd)
    ->Name("LoadCpu/gpsd")
    ->Arg(11520)
    ->Arg(92160)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kSecond);
// Arguments: the rate, and the receive callbacks registered (as OpenLink).
BENCHMARK(BM_Load)
    ->Name("LoadCpu")
    ->Args({11520, 2})
    ->Args({92160, 2})
    ->Args({92160, 1})
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  using corvane::benchsupport::Verdict;
  corvane::benchsupport::TakeSecondsFlag(argc, argv, "load_seconds", loadSeconds);
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1,
              interleave);  // a flag given on the command line comes later and wins
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double wake = reporter.Get("IdleWakeups/iterations:1", "wakeups_per_s");
  const double wakeFloor = reporter.Get("IdleWakeups/baseline_poll/iterations:1", "wakeups_per_s");
  std::printf(
      "\nidle wake-ups of an open instance: %.1f/s (floor: a thread in poll() %.1f/s): "
      "goal <= 1/s %s\n",
      wake, wakeFloor, Verdict(wake >= 0 && wake <= 1.0));
  const std::string once = "/iterations:1/repeats:" + std::to_string(kRounds) + "_median";
  auto core = [&](const std::string& name) { return reporter.Get(name + once, "core_%"); };
  const double gpsdFast = core("LoadCpu/gpsd/92160");
  for (const char* rate : {"11520", "92160"}) {
    const std::string r = rate;
    const double lib = core("LoadCpu/" + r + "/2");
    const double bare = core("LoadCpu/baseline_4KiB_reader/" + r);
    const double gpsd = core("LoadCpu/gpsd/" + r);
    std::printf(
        "CPU at %s B/s, two callbacks: library %.3f %% of a core, bare 4 KiB reader %.3f %%", rate,
        lib, bare);
    if (bare > 0) std::printf(" (%.1fx)", lib / bare);
    if (gpsd >= 0) std::printf(", gpsd %.3f %% (%.2fx)", gpsd, gpsd > 0 ? lib / gpsd : 0.0);
    std::printf("\n");
  }
  // At 92 kB/s: the library beside the floor of handing reads to as many
  // threads as it has callbacks.
  for (const char* callbacks : {"1", "2"}) {
    const std::string c = callbacks;
    const double lib = core("LoadCpu/92160/" + c);
    const double floor = core("LoadCpu/baseline_handing_off/92160/" + c);
    std::printf(
        "CPU at 92160 B/s, %s callback%s: library %.3f %%, reader handing off to %s "
        "thread%s %.3f %% (%.2fx)",
        callbacks, c == "1" ? "" : "s", lib, callbacks, c == "1" ? "" : "s", floor,
        floor > 0 ? lib / floor : 0.0);
    if (gpsdFast > 0)
      std::printf("; against gpsd: library %.2fx, floor %.2fx", lib / gpsdFast, floor / gpsdFast);
    std::printf("\n");
  }
  const double lib = core("LoadCpu/92160/2");
  const double bare = core("LoadCpu/baseline_4KiB_reader/92160");
  std::printf("  goal at 92 kB/s: <= 4x the bare reader %s", Verdict(bare > 0 && lib / bare <= 4));
  if (gpsdFast > 0) {
    std::printf(", <= 1.0x gpsd: two callbacks %s, one callback %s", Verdict(lib / gpsdFast <= 1.0),
                Verdict(core("LoadCpu/92160/1") / gpsdFast <= 1.0));
  }
  std::printf("\n");
  return 0;
}
