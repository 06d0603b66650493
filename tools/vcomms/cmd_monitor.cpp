// vcomms monitor: one line per received message until interrupted.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "commands.h"
#include "corvane/vcomms.h"
#include "format.h"
#include "link.h"
#include "monitor.h"
#include "traffic.h"

namespace vcomms {
namespace {

// The text goes to stderr in both modes and the JSON object to stdout, so a program reading stdout
// gets nothing but JSON lines, and without --json the events stay apart from the messages.
void Event(bool json, const std::string& device, const std::string& event,
           const std::string& text) {
  if (json) {
    PrintLine(ToJson(Value{{"time", IsoUtc(NowUnixMicros())}, {"kind", "event"}, {"event", event}, {"device", device}}));
  }
  std::cerr << "vcomms: " << device << ": " << text << std::endl;
}

int RunMonitor(const ParsedArgs& args) {
  const std::string name = "monitor";
  std::string error;
  uint32_t baud = 0;
  // All options are checked before the device is resolved, so a usage error never opens a port.
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  TrafficFilter filter;
  filter.n2k = args.Has("n2k");
  filter.n183 = args.Has("n183");
  filter.bst = args.Has("bst");
  // The values of a repeated --pgn all go into one set, so --pgn 129025,129026 --pgn 127250
  // selects three PGNs.
  for (const std::string& p : args.GetAll("pgn")) {
    if (!AddPgns(p, filter.pgns)) return UsageError(name, "--pgn needs PGN numbers, not " + p);
  }
  // 0 means no limit. It cannot be asked for, because both options accept only numbers from 1 up.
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
    // The outcome is judged by whether the receive log exists after the call. The overload with an
    // error_code returns false when the lookup itself fails, where the plain one would throw.
    if (!std::filesystem::exists(base + ".rx.ebl", ec)) {
      return Fail(base + ".rx.ebl: the traffic log cannot be created");
    }
    std::cerr << "vcomms: logging to " << base << ".rx.ebl and " << base << ".tx.ebl" << std::endl;
  }

  StopSignals signals;

  Monitor monitor(*link, filter, json, static_cast<unsigned long long>(count));
  const auto start = std::chrono::steady_clock::now();
  bool vanished = false;
  int status = kExitOk;
  while (!StopSignals::Requested()) {
    // Drain returning false ends the run as a success, with status still kExitOk.
    if (!monitor.Drain()) break;
    // start is never reset, so time spent waiting for a lost device counts towards --seconds.
    if (seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) break;
    // Looked at after Drain, so what had already arrived is printed before the device is reported
    // as vanished.
    if (link->Failed()) {
      Event(json, target->label, "vanished", "device vanished");
      if (!reconnect) {
        vanished = true;
        status = kExitFailure;
        break;
      }
      // The Link object stays and only its port is closed and reopened, because the monitor was
      // built on *link and goes on using it after the reconnection.
      link->ClosePort();
      Event(json, target->label, "waiting", "waiting for the device to come back");
      bool back = false;
      while (!StopSignals::Requested() && !back) {
        if (seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) {
          // Leaves only the inner loop. back is still false then, and the check below ends the
          // run.
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string why;
        // A reopening counts only if the link has not failed again at once; otherwise the loop
        // tries again after 200 ms. The reason in why is not shown, since failures are expected
        // while the device is away.
        back = link->Reopen(why) && !link->Failed();
      }
      // A time limit or a stop signal that falls into the waiting ends with a failure status, as
      // the device is still missing.
      if (!back) {
        vanished = true;
        status = kExitFailure;
        break;
      }
      ++monitor.counts().reconnects;
      Event(json, target->label, "reconnected", "reconnected");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Reached from every exit of the loop, so the counts are printed after a lost device too.
  PrintSummary(monitor.counts(), *link, json, vanished);
  return status;
}

}  // namespace

const Subcommand kMonitorCommand{
    {"monitor",
     "DEVICE",
     "a device path (/dev/ttyUSB0, a pty, a link to one) or a port number COMn",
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
      {"count", "N", "stop after showing N messages", false}}},
    RunMonitor};

}  // namespace vcomms
