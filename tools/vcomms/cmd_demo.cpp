// vcomms demo: the whole library at work without hardware. Starts the
// built-in gateway simulator on a pseudo-terminal, opens it through the
// library as any application would, shows the gateway's configuration and
// then some seconds of live traffic with the loading figures.
#include <chrono>
#include <iostream>
#include <thread>

#include "commands.h"
#include "format.h"
#include "link.h"
#include "monitor.h"
#include "queries.h"
#include "sim/gateway_simulator.h"

namespace vcomms {
namespace {

// Both loadings are read at the moment of the call; second is the number of whole seconds since
// the live part began, not a clock time.
void LoadingLine(const Link& link, bool json, long long second) {
  const uint32_t rx = RxLoading(link), tx = TxLoading(link);
  if (json) {
    PrintLine(Value::Object()
                  .Set("time", IsoUtc(NowUnixMicros()))
                  .Set("kind", "loading")
                  .Set("second", second)
                  .Set("rxLoading", rx)
                  .Set("txLoading", tx)
                  .ToJson());
  } else {
    PrintLine("-- " + std::to_string(second) + " s: loading receive " + LoadingText(rx) +
              ", transmit " + LoadingText(tx));
  }
}

int RunDemo(const ParsedArgs& args) {
  long long seconds = 5;
  // 0 is allowed: the loop below then drains the link once and ends. Without the option the
  // default of 5 stays.
  if (args.Has("seconds") && !ParseNumber(args.Get("seconds"), 0, 3600, seconds)) {
    return UsageError("demo", "--seconds needs a whole number from 0 to 3600");
  }
  const bool json = args.Has("json");

  // Declared before the link, so it is destroyed after it: the link is closed while the simulated
  // gateway still exists, on the early returns too.
  corvane::sim::GatewaySimulator simulator;
  std::string error;
  if (!simulator.Start(&error)) return Fail("the gateway simulator cannot start: " + error);
  // From here on the simulator is treated like a device named by the user: its path takes the same
  // route through ResolveDevice and Link::Open as in monitor and set.
  std::optional<DeviceTarget> target = ResolveDevice(simulator.DevicePath(), error);
  if (!target) return Fail(error);
  std::unique_ptr<Link> link = Link::Open(*target, 115200, error);
  if (!link) return Fail(error);

  const std::string where = "simulated gateway on " + target->path + ", opened as COM" +
                            std::to_string(target->port) + " at 115200 baud";
  Value report = Value::Object()
                     .Set("kind", "configuration")
                     .Set("device", target->path)
                     .Set("port", target->port);
  if (!json) std::cout << "CorvaneComms demo: " << where << '\n';
  // The names of unanswered queries are kept until the end, so live traffic is still shown when
  // some configuration is missing.
  const std::vector<std::string> failed =
      ShowConfiguration(link->handle(), ConfigurationQueries(), json, report);
  if (json) PrintLine(report.ToJson());

  if (!json) {
    std::cout << "\nLive traffic for " << seconds << " s (NMEA 2000, NMEA 0183, other BST):\n";
  }
  StopSignals signals;
  TrafficFilter all;
  // A count of 0 is also what monitor passes when --count is absent.
  Monitor monitor(*link, all, json, 0);
  const auto start = std::chrono::steady_clock::now();
  long long shownSecond = 0;
  while (!StopSignals::Requested()) {
    monitor.Drain();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // The loop passes about every 10 ms, but a line is due only when the whole second has grown.
    // If a pass is held up from 1.9 s to 4.1 s, one line for second 4 appears and none for 2 and
    // 3.
    if (second > shownSecond) {
      shownSecond = second;
      LoadingLine(*link, json, second);
    }
    // Tested after the loading line, so the last second gets its line too: with 5 seconds, a pass
    // at 5.003 s prints second 5 and then leaves.
    if (elapsed >= std::chrono::seconds(seconds)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!json) std::cout << '\n';
  PrintSummary(monitor.counts(), *link, json, false);

  // A missing reply makes the demo fail only now, after the traffic and the summary have been
  // printed.
  if (!failed.empty()) {
    std::string list;
    for (const std::string& f : failed) list += (list.empty() ? "" : ", ") + f;
    return Fail("the simulated gateway did not answer " + list);
  }
  return kExitOk;
}

}  // namespace

// The two zeros after the options are the least and greatest number of positional arguments, so
// ParseArgs refuses any.
const Subcommand kDemoCommand{
    {"demo",
     "[options]",
     "Runs the library against the built-in gateway simulator (no hardware needed).",
     "Starts a simulated gateway on a pseudo-terminal, opens it through the library,\n"
     "asks for its hardware and product information, operating mode, CAN\n"
     "configuration and PGN enable lists, prints the decoded replies, then shows\n"
     "live NMEA 2000 and NMEA 0183 traffic with the link's loading.",
     {{"seconds", "N", "seconds of live traffic to show (default 5)", false},
      {"json", "", "one JSON object per line", false}},
     0,
     0},
    RunDemo};

}  // namespace vcomms
