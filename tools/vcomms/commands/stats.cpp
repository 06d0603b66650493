// vcomms stats: the link's counters, live, once a second: what arrived, what
// was dropped and why, what was written. For finding out where messages go
// missing on a busy or a bad line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "commands/commands.h"
#include "link/device.h"
#include "link/link.h"
#include "output/format.h"
#include "output/statistics.h"

namespace vcomms {
namespace {

// Reads the options, opens the device, then prints one reading per second until Ctrl-C, the
// --seconds limit or a failed link ends the loop. A bad option returns a usage error before the
// device is touched. With seconds at 0 there is no time limit, which is why each test against the
// end time also asks for seconds > 0.
int RunStats(const ParsedArgs& args) {
  const std::string name = "stats";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  double seconds = 0;
  if (!SecondsOption(args, seconds, error)) return UsageError(name, error);
  const bool json = args.Has("json");

  std::unique_ptr<Link> link = OpenDevice(args, baud);
  if (!link) return kExitFailure;
  const DeviceTarget* target = &link->target();

  // Created only once the device is open. Its constructor clears the stop flag and takes over
  // Ctrl-C, and its destructor gives the signals back on whichever return leaves this function.
  StopSignals signals;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // With --seconds 2.5 the lines come at about 1.0, 2.0 and 2.5 s. With --seconds 2 the second
  // tick and the end fall together and give one line, not two.
  auto next = start + std::chrono::seconds(1);
  // The previous reading, for the rates over the last interval.
  LinkStatistics previous;
  // All counters start at zero and previousElapsed at 0, so the first line's rates cover the whole
  // time since the start.
  std::memset(&previous, 0, sizeof previous);
  double previousElapsed = 0;
  bool last = false;
  while (!last) {
    // A line each second, and one at the end (Ctrl-C, --seconds).
    while (!StopSignals::Requested() && Clock::now() < next &&
           !(seconds > 0 && Clock::now() >= end)) {
      // Short naps let a stop request or the end time be noticed within about 20 ms instead of
      // after a full second.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Decided before the counters are read, so the pass that ends the loop still prints a closing
    // line.
    last = StopSignals::Requested() || (seconds > 0 && Clock::now() >= end) || link->Failed();
    // Advances from the planned time, not from now, so slow output does not shift later lines.
    // After a long stall the overdue lines follow one another without a wait.
    next += std::chrono::seconds(1);
    // Tenths of a second since the device was opened.
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 100;
    // Cut down, not rounded: 1,020 ms gives 10 tenths and so 1.0. The same figure is printed and
    // used for the rates, so the two agree.
    const double elapsed = static_cast<double>(tenths) / 10.0;
    LinkStatistics stats;
    if (!ReadStatistics(link->handle(), stats)) return Fail("the library gives no statistics");
    // The closing interval can be shorter than a second, down to 0.0 when the stop falls in the
    // same tenth as the line before.
    const Rates rates = RatesBetween(previous, stats, elapsed - previousElapsed);
    previous = stats;
    previousElapsed = elapsed;
    const uint32_t rx = RxLoading(*link), tx = TxLoading(*link);
    bool written = false;
    if (json) {
      Value line = {{"time", IsoUtc(NowUnixMicros())},
                    {"kind", "statistics"},
                    {"device", target->label},
                    {"seconds", elapsed}};
      line["statistics"] = StatisticsValue(stats);
      line["rates"] = RatesValue(rates);
      AddLoading(line, rx, tx);
      written = PrintLine(ToJson(line));
    } else {
      // The fixed text and the terminating null take 7 of the 32 bytes, which leaves 25 for the
      // number.
      char heading[32];
      std::snprintf(heading, sizeof heading, "-- %.1f s\n", elapsed);
      written = PrintLine(heading + StatisticsText(stats) + "\n" + RatesText(rates, rx, tx));
    }
    if (!written) return Fail(OutputFailure());
    // Tested after printing, so the last counters before the loss are still shown, and the command
    // then ends with a failure code.
    if (link->Failed()) return Fail(target->label + ": the device vanished");
  }
  return kExitOk;
}

}  // namespace

// Ties the help text and option names to RunStats. The name "json" here must stay the one RunStats
// asks for.
const Subcommand kStatsCommand{
    {"stats",
     "DEVICE",
     kDeviceHelp,
     "Shows the link's counters live, once a second.",
     "Opens DEVICE and prints, every second and once more at the end (Ctrl-C,\n"
     "--seconds), what the library counted since the device was opened: bytes\n"
     "received and sent, BST frames and NMEA 0183 sentences, and each reason one\n"
     "was dropped for (checksum, length, bad character, malformed contents, a full\n"
     "queue), writes and failed writes, commands and their replies, link failures,\n"
     "commands lost with the link, and with --log the traffic-log bytes a full disk\n"
     "or a failed write lost; then the rates since the line before (bytes, frames\n"
     "and sentences per second) and the loading of the line in each direction.",
     {kBaudOption,
      {"seconds", "S", "stop after S seconds (fractions allowed)", false},
      {"json", "", "one JSON object per line", false},
      kLogOption}},
    RunStats};

}  // namespace vcomms
