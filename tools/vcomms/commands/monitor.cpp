// vcomms monitor: one line per received message until interrupted.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "commands/commands.h"
#include "commands/receive.h"
#include "corvane/vcomms.h"
#include "link/link.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

using Clock = std::chrono::steady_clock;

// How long a link may stay silent before the monitor says what to check.
constexpr auto kSilenceNote = std::chrono::seconds(5);

// A change of the link, on standard error, and as a JSON line in the JSON
// format (the raw and candump formats carry traffic only).
void Event(OutputFormat format, const std::string& device, const std::string& event,
           const std::string& text) {
  if (format == OutputFormat::kJson) {
    PrintLine(ToJson(Value{{"time", IsoUtc(NowUnixMicros())},
                           {"kind", "event"},
                           {"event", event},
                           {"device", device}}));
  }
  std::cerr << "vcomms: " << device << ": " << text << std::endl;
}

// Checks the options, opens the device and then polls: each pass drains the waiting messages,
// looks at the time limit, the silence note and the state of the link, and sleeps briefly. Every
// way out of the loop leads to the summary, with status telling a normal end from a lost device or
// a failed output.
int RunMonitor(const ParsedArgs& args) {
  const std::string name = "monitor";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  OutputFormat format = OutputFormat::kText;
  if (!FormatOption(
          args,
          {OutputFormat::kText, OutputFormat::kJson, OutputFormat::kRaw, OutputFormat::kCandump},
          format, error)) {
    return UsageError(name, error);
  }
  TrafficFilter filter;
  filter.n2k = args.Has("n2k");
  filter.n183 = args.Has("n183");
  filter.bst = args.Has("bst");
  // The option may be repeated and each value may list several PGNs; all of them gather in the one
  // filter.
  for (const std::string& p : args.GetAll("pgn")) {
    if (!AddPgns(p, filter.pgns, error)) return UsageError(name, "--pgn: " + error);
  }
  double seconds = 0;
  long long count = 0;
  if (!SecondsOption(args, seconds, error)) return UsageError(name, error);
  // Zero is refused, so a count of 0 reaching Monitor means that --count was not given. The upper
  // bound is 2 to the power 40.
  if (args.Has("count") && !ParseNumber(args.Get("count"), 1, 1LL << 40, count)) {
    return UsageError(name, "--count needs a whole number");
  }
  const std::string canName = args.Get("can-name", "can0");
  // Linux interface names have at most 15 characters. A candump log line looks like "(time) can0
  // id#data", so a space, parenthesis or # in the name would make it unreadable to other tools.
  // The check applies whatever the format.
  if (canName.empty() || canName.size() > 15 ||
      canName.find_first_of(" ()#") != std::string::npos) {
    return UsageError(name, "--can-name needs an interface name of 1 to 15 characters");
  }
  const bool reconnect = args.Has("reconnect");

  std::unique_ptr<Link> link = OpenDevice(args, baud);
  if (!link) return kExitFailure;
  const DeviceTarget* target = &link->target();

  StopSignals signals;

  const bool decode = args.Has("decode");
  // The raw and candump formats have fixed line layouts with no place for decoded fields.
  if (decode && (format == OutputFormat::kRaw || format == OutputFormat::kCandump)) {
    return UsageError(name, "--decode goes with the text and json formats");
  }
  TrafficWriter writer(format, canName, decode);
  // The conversion is set on the writer before the first Drain, so it covers the traffic from the
  // first message on.
  if (args.Has("to-0183")) {
    if (format == OutputFormat::kCandump || decode) {
      return UsageError(name, "--to-0183 goes with the text, json and raw formats, not --decode");
    }
    cvn2k_convert_options options;
    cvn2k_convert_options_default(&options);
    writer.ConvertTo0183(options);
  }
  // Monitor works with the link, the filter and the writer, which are declared before it and
  // therefore outlive it.
  Monitor monitor(*link, filter, writer, static_cast<unsigned long long>(count));
  const auto start = Clock::now();
  // Going through a duration of double keeps fractions: 1.5 becomes one and a half seconds in the
  // clock's own ticks. The steady clock is not moved by changes of the system time.
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // Zero seconds, the value without --seconds, means no limit.
  auto timeUp = [&] { return seconds > 0 && Clock::now() >= end; };
  bool vanished = false;
  bool silenceNoted = false;
  int status = kExitOk;
  while (!StopSignals::Requested()) {
    // A false result ends the run as a normal exit; whether the cause was a failed output is
    // settled after the loop.
    if (!monitor.Drain()) break;
    if (timeUp()) break;
    // Given at most once per run, and measured from the start, not from the last message: a link
    // that delivered something and then fell silent does not trigger it.
    if (!silenceNoted && monitor.counts().Received() == 0 && Clock::now() - start >= kSilenceNote) {
      silenceNoted = true;
      std::cerr << "vcomms: " << target->label << ": nothing received in "
                << std::chrono::duration_cast<std::chrono::seconds>(kSilenceNote).count()
                << " s; check the baud rate (--baud, now " << baud
                << ", must be the gateway's), the cable, and that this is the gateway's device"
                << std::endl;
    }
    // Looked at after Drain, so what was already waiting when the device went away is written
    // before the event is announced.
    if (link->Failed()) {
      Event(format, target->label, "vanished", "device vanished");
      if (!reconnect) {
        vanished = true;
        status = kExitFailure;
        break;
      }
      // The old port is closed before the first attempt to reopen it.
      link->ClosePort();
      Event(format, target->label, "waiting", "waiting for the device to come back");
      bool back = false;
      // Tries about five times a second. A stop signal or the end of --seconds also ends the wait,
      // so the command cannot hang on a device that stays away.
      while (!StopSignals::Requested() && !back && !timeUp()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string why;
        // Opening is not enough: a link that reports failure straight afterwards counts as still
        // missing, and the wait goes on. The reason for a failed attempt is not printed.
        back = link->Reopen(why) && !link->Failed();
      }
      // Reached when the wait was cut short, so stopping while the device is away ends with the
      // failure status, unlike stopping while it is connected.
      if (!back) {
        vanished = true;
        status = kExitFailure;
        break;
      }
      // The count goes into the monitor's own counters, so the summary below shows it. The same
      // Monitor carries on, and the earlier totals are kept.
      ++monitor.counts().reconnects;
      Event(format, target->label, "reconnected", "reconnected");
    }
    // Keeps the loop from using a whole processor; a message may wait about 10 ms before it is
    // shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (OutputFailed()) {
    // Nobody reads what follows (the reader has gone, the disk is full):
    // stop at once and let the device go, with the cause and the counts on
    // standard error.
    std::cerr << "vcomms: " << OutputFailure() << ": stopping" << std::endl;
    // Overrides a normal end, since Drain may have stopped the loop with status still kExitOk.
    status = kExitFailure;
  }
  // Goes to standard error in every format, so a program reading standard output sees only traffic
  // and events.
  PrintSummary(std::cerr, monitor.counts(), *link, format == OutputFormat::kJson, vanished);
  return status;
}

}  // namespace

// The 5 s in the help text repeats kSilenceNote and has to follow it.
const Subcommand kMonitorCommand{
    {"monitor",
     "DEVICE",
     kDeviceHelp,
     "Prints one line per received message until interrupted.",
     "NMEA 2000 messages show PGN, priority, source, destination, length and data;\n"
     "with --decode their fields for people (heading 135.7°, 6.2 kn), and in JSON\n"
     "their name and fields in the table's SI units (vcomms pgns lists them).\n"
     "NMEA 0183 sentences as received; other BST messages their id, length and data.\n"
     "Each line starts with the time it was read (ISO 8601, UTC). Choosing kinds with\n"
     "--n2k, --n183 or --bst shows only those; --pgn shows only those NMEA 2000 PGNs.\n"
     "--raw writes the NMEA 0183 sentences alone, each ending in CR LF (as gpspipe -r;\n"
     "vcomms monitor DEVICE --raw | gpsdecode), --format candump the NMEA 2000\n"
     "messages as CAN frames in candump's log format, fast-packet messages split into\n"
     "their frames (for canplayer and log2asc). --to-0183 shows NMEA 2000 messages as\n"
     "the NMEA 0183 sentences they convert to, as vcomms serve sends them (vcomms\n"
     "monitor DEVICE --raw --to-0183 | gpsdecode). On exit (Ctrl-C, --seconds, --count)\n"
     "it prints the counts and the loading on standard error; when nothing arrives\n"
     "for 5 s it says so there. It ends with status 1 when standard output fails.",
     {kBaudOption,
      {"n2k", "", "show NMEA 2000 messages", false},
      {"n183", "", "show NMEA 0183 sentences", false},
      {"bst", "", "show other BST messages", false},
      {"pgn", "PGN[,PGN...]", "show only these NMEA 2000 PGNs", true},
      {"decode", "", "show the fields of NMEA 2000 messages", false},
      {"to-0183", "", "show NMEA 2000 messages as the NMEA 0183 sentences they convert to", false},
      {"format", "FORMAT", "text (the default), json, raw or candump", false},
      {"json", "", "one JSON object per line (--format json)", false},
      {"raw", "", "bare NMEA 0183 sentences (--format raw)", false},
      {"can-name", "IFACE", "interface name in candump lines (default can0)", false},
      kLogOption,
      {"reconnect", "", "when the device vanishes, wait for it and carry on", false},
      {"seconds", "S", "stop after S seconds (fractions allowed)", false},
      {"count", "N", "stop after showing N messages", false}}},
    RunMonitor};

}  // namespace vcomms
