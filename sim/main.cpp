// corvane-gatewaysim: a simulated gateway on a pseudo-terminal, for trying
// applications without the hardware.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "sim/gateway_simulator.h"
#include "toolsupport/stop_signal.h"

namespace {

// A raw string literal, printed byte for byte by --help: quotes and line breaks need no escapes,
// but a closing parenthesis directly followed by a double quote would end it early. The text
// starts right after the opening parenthesis so that no blank line comes first.
constexpr const char* kHelp =
    R"(Usage: corvane-gatewaysim [OPTIONS]

Simulates a marine network gateway on a pseudo-terminal. Prints the path of
the serial device to open on its first line, then (unless --quiet) one line
per command, frame or sentence it receives. Runs until interrupted (Ctrl+C,
SIGINT or SIGTERM) and then exits with status 0.

The simulated gateway answers every device command over the route it came by
(BST frame, armoured sentence, or NMEA 2000 PGN 126720), keeps its settings
(operating mode, CAN configuration and texts, PGN enable lists, ...) until a
reboot undoes what was not committed, and sends traffic: NMEA 2000 messages,
NMEA 0183 sentences and system status reports. An NMEA 2000 message from the
PC goes on the network only when its PGN is in the transmit PGN list; the
line it prints says "not sent" otherwise. Likewise only the PGNs of the
receive PGN list pass from the network to the PC: a PGN taken off the list
(vcomms set --rx-pgn PGN=off) is no longer sent, and the first time one is
held back a line says so. The receive list starts with the PGNs of the
scenario added. Both lists take effect as soon as they change; replies to
commands pass whatever the lists hold.

Options:
  --link PATH       also make PATH a symbolic link to the device, so that the
                    device has a fixed name (for example /tmp/ttyGW0); the
                    link is removed on exit. An existing symbolic link at PATH
                    is replaced; any other file there is left alone and the
                    program fails.
  --scenario NAME|FILE
                    the traffic to send: "default" (a vessel under way:
                    heading, position, speed and wind, $GPRMC, $GPGGA,
                    $IIMWV, status reports), "voyage" (see below), or the
                    items of a scenario FILE (write ./voyage for a file of
                    that name).
  --rate FACTOR     traffic rate factor: 1 sends at the scenario's rates (the
                    default), 2 twice as often, 0.5 half as often, 0 sends no
                    traffic (the gateway still answers commands); "flood"
                    sends the scenario's mix as fast as the device takes it
                    and prints what was sent on exit.
  --quiet           print only the device path.
  --help            show this text.

Scenario files hold one item per line ('#' starts a comment line):
  n2k PGN PRIORITY SOURCE DESTINATION INTERVAL_MS HEX_DATA
  nmea INTERVAL_MS SENTENCE
  status INTERVAL_MS
for example
  n2k 127250 2 12 255 100 00 5C 5D FF 7F 21 FF FC
  nmea 1000 $GPGLL,5045.90,N,00117.70,W,120000.00,A,A
  status 1000
A sentence's checksum field is added (or corrected) when it is sent.

The "voyage" scenario is the NMEA 2000 traffic of a boat under way, each PGN
at the rate its instrument sends it, every value changing with the gateway
clock and all of them belonging together (the position follows COG and SOG,
the heading the water track, the apparent wind the true wind and the boat):
  10 Hz   129025 position, 127250 heading, 127251 rate of turn, 127257
          attitude, 127245 rudder, 130306 apparent wind, 127488 engine
  4 Hz    129026 COG/SOG
  2 Hz    127489 engine dynamic
  1 Hz    129029 GNSS fix, 129539 DOPs, 129540 satellites, 126992 system
          time, 129033 time and date, 127258 variation, 128259 speed,
          128267 depth, 128275 log, 129283 cross-track error, 129284
          navigation data, 130306 true wind
  1.5-2.5 s  130310, 130311, 130312, 130313, 130314, 130316 environment,
          127505 fuel level, 127506 and 127508 battery
  AIS     129038 two class A ships (6 and 10 s), 129039 a class B yacht
          (30 s), 129793 a base station (10 s), 129041 an aid to navigation
          (3 min), 129794, 129809 and 129810 static data (6 min)
  network 60928 address claim and 126993 heartbeat (1 min), 126996 product
          information (5 min) of each of its ten instruments
Every item is sent when the device is opened, then at its interval.
Fast-packet PGNs arrive whole, one 0x93 frame each, as the gateway delivers
them.

To use it from an application, open the printed device path (or the --link
path) as the serial port; with CorvaneComms, map a COM number to it with
VCommsSetPortDevice and open that number.
)";

// Reports a command-line mistake on stderr, leaving stdout to the device path, and returns 2 so
// that main can return the call itself. Failures that are not about usage, such as a scenario that
// won't load, exit with 1 instead.
int Usage(const char* why) {
  std::fprintf(stderr, "corvane-gatewaysim: %s\nTry 'corvane-gatewaysim --help'.\n", why);
  return 2;
}

}  // namespace

// Parses the options, prepares the stop event, then starts the simulator, prints its path and
// sleeps until a stop signal. Options take effect only after the whole command line has been read,
// except that --help and the first error return at once and --scenario loads its items on the
// spot.
int main(int argc, char** argv) {
  using namespace corvane;
  sim::SimulatorOptions options;
  bool quiet = false;
  bool flood = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next word as the option's operand and moves i past it, so the loop doesn't read it
    // as an option. With "--rate 2" and i at 1 it returns argv[2] and leaves i at 2. As the last
    // word it returns null and i stays. The operand isn't examined: "--link --quiet" takes
    // "--quiet" as the path.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--link") {
      const char* v = value();
      // The null test must come first, as *v reads the operand; an empty path is refused too.
      if (!v || !*v) return Usage("--link needs a path");
      options.linkPath = v;
    } else if (arg == "--scenario") {
      const char* v = value();
      if (!v) return Usage("--scenario needs a name or a file");
      std::string error;
      // Built-in names are tried first and win over a file of the same name, which is why such a
      // file has to be written as ./voyage. The file is loaded only when no built-in matches.
      if (!sim::BuiltInScenario(v, options.scenario) &&
          !sim::LoadScenarioFile(v, options.scenario, &error)) {
        std::fprintf(stderr, "corvane-gatewaysim: %s\n", error.c_str());
        return 1;
      }
    } else if (arg == "--rate") {
      const char* v = value();
      if (!v) return Usage("--rate needs a factor or \"flood\"");
      // Compared before strtod, which would refuse the word. Only the flag is set here;
      // options.rate keeps its value.
      if (std::strcmp(v, "flood") == 0) {
        flood = true;
      } else {
        char* end = nullptr;
        const double rate = std::strtod(v, &end);
        // end == v means no number was found, and *end catches trailing text as in "2x". The
        // negated comparison also refuses "nan", which strtod accepts and for which rate < 0 would
        // be false; "inf" fails the upper limit.
        if (end == v || *end || !(rate >= 0) || rate > 1000)
          return Usage("--rate takes a factor from 0 to 1000, or \"flood\"");
        options.rate = rate;
      }
    } else {
      // The joined string is a temporary that lives until the call has returned, so its c_str()
      // stays valid inside Usage.
      return Usage(("unknown option " + arg).c_str());
    }
  }

  auto stop = platform::Event::Create(true);
  // Done before the simulator starts, so that an interrupt wakes the wait below and the run ends
  // through Stop().
  if (!stop || !toolsupport::SetEventOnStopSignal(*stop)) {
    std::fprintf(stderr, "corvane-gatewaysim: cannot install the signal handlers\n");
    return 1;
  }
  // The gateway passes what its scenario sends until told otherwise.
  sim::ReceiveScenarioPgns(options.state, options.scenario);
  // StartFlood needs the scenario after options has been moved from on the next line, so a copy is
  // kept.
  const sim::Scenario mix = options.scenario;
  sim::GatewaySimulator simulator(std::move(options));
  if (!quiet) {
    simulator.SetActivityLog([](const std::string& line) {
      std::printf("%s\n", line.c_str());
      // Stdout to a pipe or file is normally block-buffered, so without the flush a reader would
      // see lines late.
      std::fflush(stdout);
    });
  }
  std::string error;
  if (!simulator.Start(&error)) {
    std::fprintf(stderr, "corvane-gatewaysim: %s\n", error.c_str());
    return 1;
  }
  // Printed only once Start has succeeded, and with --quiet too, since applications need the path
  // to connect.
  std::printf("%s\n", simulator.DevicePath().c_str());
  // Main blocks soon after this, so an unflushed path could leave a waiting script without it.
  std::fflush(stdout);
  if (flood) simulator.StartFlood(mix);

  // No timeout: main does nothing more until the event is set.
  platform::WaitOne(*stop, platform::kInfinite);
  simulator.Stop();
  if (flood && !quiet) {
    // Read after Stop(), so that the totals cover the run up to its end.
    const sim::Counters sent = simulator.Sent();
    // %llu needs exactly unsigned long long, whatever integer type the counters have, hence the
    // casts.
    std::printf("sent %llu frames, %llu sentences, %llu bytes; dropped %llu\n",
                static_cast<unsigned long long>(sent.frames),
                static_cast<unsigned long long>(sent.sentences),
                static_cast<unsigned long long>(sent.bytes),
                static_cast<unsigned long long>(sent.dropped));
  }
  // Being interrupted is the normal way to end, so it counts as success.
  return 0;
}
