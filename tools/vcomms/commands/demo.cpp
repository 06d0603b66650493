// vcomms demo: the whole library at work without hardware. Runs the gateway
// simulator (the program corvane-gatewaysim, from next to vcomms or from
// PATH) as a child process, opens the pseudo-terminal it names through the
// library as any application would, shows the gateway's configuration and
// then some seconds of live traffic with the loading figures. The simulator
// is stopped again however the demo ends.
#include <chrono>
#include <iostream>
#include <thread>

#include "commands/commands.h"
#include "commands/receive.h"
#include "gateway/configuration.h"
#include "gateway/queries.h"
#include "link/link.h"
#include "output/format.h"
#include "output/statistics.h"
#include "toolsupport/child_process.h"

namespace vcomms {
namespace {

using corvane::toolsupport::ChildProcess;

constexpr const char* kSimulatorProgram = "corvane-gatewaysim";
// How long the simulator may take to name its device.
constexpr uint32_t kSimulatorStartMs = 10000;

// Starts the simulator and reads the device path it prints first. Null with
// `error` set when it cannot be found or started, ends first, or is
// interrupted.
std::unique_ptr<ChildProcess> StartSimulator(std::string& devicePath, std::string& error) {
  const std::string program = corvane::toolsupport::FindProgram(kSimulatorProgram);
  if (program.empty()) {
    error = std::string("the gateway simulator ") + kSimulatorProgram +
            " is neither next to vcomms nor on PATH";
    return nullptr;
  }
  std::unique_ptr<ChildProcess> simulator =
      ChildProcess::Start(program, {"--quiet", "--scenario", "voyage"}, &error);
  if (!simulator) {
    error = "the gateway simulator cannot start: " + error;
    return nullptr;
  }
  switch (simulator->ReadLine(devicePath, kSimulatorStartMs, StopSignals::Requested)) {
    case ChildProcess::ReadResult::kLine:
      if (!devicePath.empty()) return simulator;
      error = "the gateway simulator named no device";
      break;
    case ChildProcess::ReadResult::kTimeout:
      error = "the gateway simulator named no device within " +
              std::to_string(kSimulatorStartMs / 1000) + " s";
      break;
    case ChildProcess::ReadResult::kCancelled:
      error = "interrupted while the gateway simulator started";
      break;
    case ChildProcess::ReadResult::kEnded:
      error = "the gateway simulator " + corvane::toolsupport::Describe(simulator->Stop()) +
              " before it named its device";
      break;
  }
  return nullptr;  // stops the simulator
}

void LoadingLine(const Link& link, bool json, long long second) {
  const uint32_t rx = RxLoading(link), tx = TxLoading(link);
  if (json) {
    Value line{{"time", IsoUtc(NowUnixMicros())}, {"kind", "loading"}, {"second", second}};
    AddLoading(line, rx, tx);
    PrintLine(ToJson(line));
  } else {
    PrintLine("-- " + std::to_string(second) + " s: loading receive " + LoadingText(rx) +
              ", transmit " + LoadingText(tx));
  }
}

int RunDemo(const ParsedArgs& args) {
  long long seconds = 5;
  if (args.Has("seconds") && !ParseNumber(args.Get("seconds"), 0, 3600, seconds)) {
    return UsageError("demo", "--seconds needs a whole number from 0 to 3600");
  }
  const bool json = args.Has("json");
  // From the start, so that Ctrl+C never ends the process before it has
  // stopped the simulator; the demo then ends at its next check.
  StopSignals signals;

  // Declared before the link, so that the link is closed before the
  // simulator goes.
  std::string devicePath, error;
  const std::unique_ptr<ChildProcess> simulator = StartSimulator(devicePath, error);
  if (!simulator) return Fail(error);
  std::optional<DeviceTarget> target = ResolveDevice(devicePath, error);
  if (!target) return Fail(error);
  std::unique_ptr<Link> link = Link::Open(*target, 115200, error);
  if (!link) return Fail(error);

  const std::string where = "simulated gateway on " + target->path + ", opened as COM" +
                            std::to_string(target->port) + " at 115200 baud";
  Value report = Value{{"kind", "configuration"}, {"device", target->path}, {"port", target->port}};
  if (!json) std::cout << "CorvaneComms demo: " << where << '\n';
  const std::vector<std::string> failed =
      ShowConfiguration(link->handle(), ConfigurationQueries(), json, report);
  if (json) PrintLine(ToJson(report));

  if (!json) {
    std::cout << "\nLive traffic for " << seconds << " s (NMEA 2000, NMEA 0183, other BST):\n";
  }
  TrafficFilter all;
  // NMEA 2000 messages with their fields, as monitor --decode shows them.
  TrafficWriter writer(json ? OutputFormat::kJson : OutputFormat::kText, "can0", true);
  Monitor monitor(*link, all, writer, 0);
  const auto start = std::chrono::steady_clock::now();
  long long shownSecond = 0;
  while (!StopSignals::Requested()) {
    monitor.Drain();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (second > shownSecond) {
      shownSecond = second;
      LoadingLine(*link, json, second);
    }
    if (elapsed >= std::chrono::seconds(seconds)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!json) std::cout << '\n';
  PrintSummary(std::cout, monitor.counts(), *link, json, false);

  if (!failed.empty()) {
    std::string list;
    for (const std::string& f : failed) list += (list.empty() ? "" : ", ") + f;
    return Fail("the simulated gateway did not answer " + list);
  }
  return kExitOk;
}

}  // namespace

const Subcommand kDemoCommand{
    {"demo",
     "",
     "",
     "Runs the library against the gateway simulator (no hardware needed).",
     "Starts the gateway simulator corvane-gatewaysim (the one next to vcomms, else\n"
     "the one on PATH), opens the pseudo-terminal it names through the library,\n"
     "asks for its hardware and product information, operating mode, CAN\n"
     "configuration and PGN enable lists, prints the decoded replies, then shows\n"
     "live NMEA 2000 traffic with its fields decoded (as monitor --decode) and NMEA\n"
     "0183 traffic, with the link's loading. The simulator is stopped when the demo\n"
     "ends.",
     {{"seconds", "N", "seconds of live traffic to show (default 5)", false},
      {"json", "", "one JSON object per line", false}}},
    RunDemo};

}  // namespace vcomms
