// vcomms monitor: one line per received message until interrupted.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "commands.h"
#include "corvane/vcomms.h"
#include "format.h"
#include "link.h"
#include "platform/device_info.h"
#include "traffic.h"

namespace vcomms {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

struct MonitorCounts {
  unsigned long long n2k = 0, n183 = 0, bst = 0, shown = 0;
  uint32_t rxPeak = 0, txPeak = 0;
  unsigned reconnects = 0;
};

class Monitor {
 public:
  Monitor(Link& link, const TrafficFilter& filter, bool json, unsigned long long maxShown)
      : link_(link), filter_(filter), json_(json), maxShown_(maxShown) {}

  // Reads and shows everything queued. False once --count is reached.
  bool Drain() {
    const int32_t h = link_.handle();
    N2kMessage m;
    while (VCommsN2K_Read(h, &m) == RC_OK) {
      ++counts_.n2k;
      if (filter_.ShowsN2k(m.pgn)) Show(N2kValue(m, IsoUtc(NowUnixMicros())));
    }
    N183Sentence s;
    while (VCommsN183_Read(h, &s) == RC_OK) {
      ++counts_.n183;
      if (filter_.ShowsN183()) Show(N183Value(s, IsoUtc(NowUnixMicros())));
    }
    BstMessage b;
    while (VCommsBST_Read(h, &b) == RC_OK) {
      // NMEA 2000 carriers arrive decoded in the NMEA 2000 queue too.
      if (IsN2kCarrier(b.id)) continue;
      ++counts_.bst;
      if (filter_.ShowsBst()) Show(BstValue(b, IsoUtc(NowUnixMicros())));
    }
    counts_.rxPeak = std::max(counts_.rxPeak, link_.RxLoading());
    counts_.txPeak = std::max(counts_.txPeak, link_.TxLoading());
    return maxShown_ == 0 || counts_.shown < maxShown_;
  }

  MonitorCounts& counts() { return counts_; }

 private:
  void Show(const Value& v) {
    if (maxShown_ != 0 && counts_.shown >= maxShown_) return;
    ++counts_.shown;
    PrintLine(json_ ? v.ToJson() : TrafficLine(v));
  }

  Link& link_;
  const TrafficFilter& filter_;
  bool json_;
  unsigned long long maxShown_;
  MonitorCounts counts_;
};

void Event(bool json, const std::string& device, const std::string& event,
           const std::string& text) {
  if (json) {
    PrintLine(Value::Object()
                  .Set("time", IsoUtc(NowUnixMicros()))
                  .Set("kind", "event")
                  .Set("event", event)
                  .Set("device", device)
                  .ToJson());
  }
  std::cerr << "vcomms: " << device << ": " << text << std::endl;
}

int RunMonitor(const ParsedArgs& args) {
  const std::string name = "monitor";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  TrafficFilter filter;
  filter.n2k = args.Has("n2k");
  filter.n183 = args.Has("n183");
  filter.bst = args.Has("bst");
  for (const std::string& p : args.GetAll("pgn")) {
    if (!AddPgns(p, filter.pgns)) return UsageError(name, "--pgn needs PGN numbers, not " + p);
  }
  long long seconds = 0, count = 0;
  if (args.Has("seconds") && !ParseNumber(args.Get("seconds"), 1, 1000000, seconds)) {
    return UsageError(name, "--seconds needs a whole number of seconds");
  }
  if (args.Has("count") && !ParseNumber(args.Get("count"), 1, 1LL << 40, count)) {
    return UsageError(name, "--count needs a whole number");
  }
  const bool json = args.Has("json");
  const bool reconnect = args.Has("reconnect");

  std::optional<DeviceTarget> target = ResolveDevice(args.positional[0], error);
  if (!target) return Fail(error);
  std::unique_ptr<Link> link = Link::Open(*target, baud, error);
  if (!link) return Fail(error);

  if (args.Has("log")) {
    const std::string base = args.Get("log");
    VCommsLog_Enable(link->handle(), base.c_str(), 3);
    std::error_code ec;
    if (!std::filesystem::exists(base + ".rx.ebl", ec)) {
      return Fail(base + ".rx.ebl: the traffic log cannot be created");
    }
    std::cerr << "vcomms: logging to " << base << ".rx.ebl and " << base << ".tx.ebl" << std::endl;
  }

  stopRequested = 0;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);

  Monitor monitor(*link, filter, json, static_cast<unsigned long long>(count));
  const std::string& path = target->path;
  std::string identity = path.empty() ? std::string() : corvane::platform::DeviceIdentity(path);
  const auto start = std::chrono::steady_clock::now();
  auto lastCheck = start;
  bool vanished = false;
  int status = kExitOk;
  while (!stopRequested) {
    if (!monitor.Drain()) break;
    const auto now = std::chrono::steady_clock::now();
    if (seconds && now - start >= std::chrono::seconds(seconds)) break;
    if (!identity.empty() && now - lastCheck >= std::chrono::milliseconds(200)) {
      lastCheck = now;
      // The library does not report a device that went away (its receive
      // worker just ends), so watch the path: gone, or now another device.
      if (corvane::platform::DeviceIdentity(path) != identity) {
        Event(json, target->label, "vanished", "device vanished");
        if (!reconnect) {
          vanished = true;
          status = kExitFailure;
          break;
        }
        link->ClosePort();
        Event(json, target->label, "waiting", "waiting for the device to come back");
        bool back = false;
        while (!stopRequested && !back) {
          if (seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) {
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          std::string why;
          back = !corvane::platform::DeviceIdentity(path).empty() && link->Reopen(why);
        }
        if (!back) {
          vanished = true;
          status = kExitFailure;
          break;
        }
        identity = corvane::platform::DeviceIdentity(path);
        ++monitor.counts().reconnects;
        Event(json, target->label, "reconnected", "reconnected");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  const MonitorCounts& c = monitor.counts();
  const uint32_t rx = link->RxLoading(), tx = link->TxLoading();
  if (json) {
    PrintLine(Value::Object()
                  .Set("kind", "summary")
                  .Set("device", target->label)
                  .Set("n2k", c.n2k)
                  .Set("n183", c.n183)
                  .Set("bst", c.bst)
                  .Set("shown", c.shown)
                  .Set("rxLoading", rx)
                  .Set("txLoading", tx)
                  .Set("rxLoadingPeak", c.rxPeak)
                  .Set("txLoadingPeak", c.txPeak)
                  .Set("reconnects", c.reconnects)
                  .Set("vanished", vanished)
                  .ToJson());
  } else {
    PrintLine("received " + std::to_string(c.n2k) + " NMEA 2000 messages, " +
              std::to_string(c.n183) + " NMEA 0183 sentences, " + std::to_string(c.bst) +
              " other BST messages; shown " + std::to_string(c.shown));
    PrintLine("loading: receive " + LoadingText(rx) + " (peak " + LoadingText(c.rxPeak) +
              "), transmit " + LoadingText(tx) + " (peak " + LoadingText(c.txPeak) + ")" +
              (c.reconnects ? ", reconnected " + std::to_string(c.reconnects) + " times" : ""));
  }
  return status;
}

}  // namespace

const Subcommand kMonitorCommand{
    {"monitor",
     "DEVICE|COMn [options]",
     "Prints one line per received message until interrupted.",
     "NMEA 2000 messages show PGN, priority, source, destination, length and data;\n"
     "NMEA 0183 sentences as received; other BST messages their id, length and data.\n"
     "Each line starts with the time it was read (ISO 8601, UTC). Choosing kinds with\n"
     "--n2k, --n183 or --bst shows only those; --pgn shows only those NMEA 2000 PGNs.\n"
     "On exit (Ctrl-C, --seconds, --count) it prints the counts and the loading.",
     {{"baud", "B", "baud rate (default 115200)", false},
      {"n2k", "", "show NMEA 2000 messages", false},
      {"n183", "", "show NMEA 0183 sentences", false},
      {"bst", "", "show other BST messages", false},
      {"pgn", "PGN[,PGN...]", "show only these NMEA 2000 PGNs", true},
      {"json", "", "one JSON object per line", false},
      {"log", "BASE", "write the traffic log to BASE.rx.ebl and BASE.tx.ebl", false},
      {"reconnect", "", "when the device vanishes, wait for it and carry on", false},
      {"seconds", "N", "stop after N seconds", false},
      {"count", "N", "stop after showing N messages", false}},
     1,
     1},
    RunMonitor};

}  // namespace vcomms
