// vcomms serve: shares one gateway with many programs over TCP and UDP.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/commands.h"
#include "corvane/n2k.h"
#include "link/link.h"
#include "output/format.h"
#include "serve/server.h"

namespace vcomms {
namespace {

// --convert off|LIST, --convert-rate, --convert-max-age and --source PGN=ADDRESS.
bool ConvertOption(const ParsedArgs& args, serve::ConvertOptions& convert, std::string& error) {
  // Without --convert, or with on or all, the defaults in convert stay as they are; a list
  // replaces the default set of sentences and leaves convert.on alone.
  if (args.Has("convert")) {
    const std::string value = args.Get("convert");
    if (value == "off") {
      convert.on = false;
    } else if (value != "on" && value != "all") {
      convert.sentences = 0;
      // Walks the comma-separated items. For "RMC,GGA" (size 7) the first comma is at 3, giving
      // RMC and at = 4; no further comma is found, so min yields 7, the item is GGA and at = 8
      // ends the loop. Because of <= a trailing comma gives one last empty item, which is looked
      // up like the others.
      for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        const std::string item = value.substr(at, comma - at);
        const int sentence = cvn2k_sentence_from_name(item.c_str());
        if (sentence < 0) {
          error = "--convert takes off, all or a list of sentences (RMC,GGA,...), not " + item;
          return false;
        }
        convert.sentences |= CVN2K_SENTENCE_BIT(sentence);
        at = comma + 1;
      }
    }
  }
  if (args.Has("convert-rate") && !ParseSeconds(args.Get("convert-rate"), 1000, convert.rate)) {
    error = "--convert-rate needs a number of sentences per second above 0 (1, 0.5)";
    return false;
  }
  if (args.Has("convert-max-age") &&
      !ParseSeconds(args.Get("convert-max-age"), 3600, convert.maxAge)) {
    error = "--convert-max-age needs a number of seconds above 0 (3, 0.5)";
    return false;
  }
  convert.json = args.Has("convert-json");
  for (const std::string& item : args.GetAll("source")) {
    const size_t equals = item.find('=');
    long long pgn = 0, address = 0;
    // The missing = is tested first, as equals + 1 would otherwise wrap to 0 and read the whole
    // item as an address. A PGN has 18 bits, hence 0x3FFFF; in NMEA 2000 address 254 is the null
    // address and 255 the global one, so sources end at 253. "129025=3" becomes the pair (129025,
    // 3).
    if (equals == std::string::npos || !ParseNumber(item.substr(0, equals), 0, 0x3FFFF, pgn) ||
        !ParseNumber(item.substr(equals + 1), 0, 253, address)) {
      error = "--source needs PGN=ADDRESS (129025=3), not " + item;
      return false;
    }
    convert.sources.emplace_back(static_cast<uint32_t>(pgn), static_cast<int>(address));
  }
  return true;
}

// The environment variable a broker's password may come from.
constexpr const char* kMqttPasswordVariable = "VCOMMS_MQTT_PASSWORD";

// Fills options.mqtt from the --mqtt options; 0, or the exit status of a
// usage error.
int ParseMqttOptions(const ParsedArgs& args, const std::string& device,
                     serve::ServeOptions& options) {
  const std::string name = "serve";
  // These options mean nothing without a broker, so giving one alone is refused instead of
  // ignored. A new --mqtt- option of kServeCommand belongs in this list too, or it would be
  // dropped silently when --mqtt is absent.
  const char* mqttOnly[] = {"mqtt-client-id",     "mqtt-qos",      "mqtt-topic", "mqtt-user",
                            "mqtt-password-file", "mqtt-interval", "mqtt-raw",   "mqtt-ca",
                            "mqtt-cert",          "mqtt-key"};
  if (!args.Has("mqtt")) {
    for (const char* o : mqttOnly) {
      if (args.Has(o)) return UsageError(name, std::string("--") + o + " needs --mqtt URL");
    }
    return 0;
  }
  // Everything is gathered in a local and moved into options only after the last check, so an
  // early return leaves options.mqtt untouched.
  serve::MqttOptions m;
  std::string error;
  if (!serve::ParseMqttUrl(args.Get("mqtt"), m, error)) return UsageError(name, "--mqtt " + error);
  m.clientId =
      args.Has("mqtt-client-id") ? args.Get("mqtt-client-id") : serve::DefaultMqttClientId(device);
  // A default id goes through the same test as a given one. The id becomes a level of the default
  // topic prefix below, where / would split it and + or # would be wildcards.
  if (m.clientId.empty() || m.clientId.size() > 128 ||
      m.clientId.find_first_of("/+#") != std::string::npos) {
    return UsageError(name, "--mqtt-client-id needs 1 to 128 characters, none of / + #");
  }
  m.prefix = args.Get("mqtt-topic", "corvane/" + m.clientId);
  while (!m.prefix.empty() && m.prefix.back() == '/') m.prefix.pop_back();
  // MQTT does not allow wildcards in a topic that is published to. A prefix made only of slashes
  // has become empty by now and is refused as well, while "boat//" has become "boat".
  if (m.prefix.empty() || m.prefix.find_first_of("+#") != std::string::npos) {
    return UsageError(name, "--mqtt-topic needs a topic prefix without the wildcards + and #");
  }
  long long number = 0;
  if (args.Has("mqtt-qos")) {
    if (!ParseNumber(args.Get("mqtt-qos"), 0, 1, number)) {
      return UsageError(name, "--mqtt-qos needs 0 or 1");
    }
    m.qos = static_cast<int>(number);
  }
  if (args.Has("mqtt-interval") &&
      !ParseSeconds(args.Get("mqtt-interval"), 86400, m.intervalSeconds)) {
    return UsageError(name, "--mqtt-interval needs a number of seconds above 0 (0.5, 10)");
  }
  m.raw = args.Has("mqtt-raw");
  m.user = args.Get("mqtt-user", "");
  // The file takes precedence over the environment variable. Without a user name the file option
  // is a usage error, whereas the variable is then ignored without a message.
  if (args.Has("mqtt-password-file")) {
    if (m.user.empty()) return UsageError(name, "--mqtt-password-file needs --mqtt-user");
    std::ifstream in(args.Get("mqtt-password-file"));
    if (!in) return Fail("cannot read --mqtt-password-file " + args.Get("mqtt-password-file"));
    // Only the first line counts. getline drops the LF, and the CR of a file with CR LF endings is
    // removed so that it does not become part of the password.
    std::getline(in, m.password);
    if (!m.password.empty() && m.password.back() == '\r') m.password.pop_back();
  } else if (const char* p = std::getenv(kMqttPasswordVariable); p && !m.user.empty()) {
    m.password = p;
  }
  m.caFile = args.Get("mqtt-ca", "");
  m.certFile = args.Get("mqtt-cert", "");
  m.keyFile = args.Get("mqtt-key", "");
  // Whether TLS is in use is known only once the URL has been parsed, so this test has to stay
  // after ParseMqttUrl.
  if (!m.tls && (!m.caFile.empty() || !m.certFile.empty() || !m.keyFile.empty())) {
    return UsageError(name, "--mqtt-ca, --mqtt-cert and --mqtt-key need an mqtts:// URL");
  }
  // The comparison of the two empty() results is true when exactly one of the pair is given; both
  // or neither pass.
  if (m.certFile.empty() != m.keyFile.empty()) {
    return UsageError(name, "--mqtt-cert and --mqtt-key go together");
  }
  options.mqtt = std::move(m);
  return 0;
}

// Checks the options, resolves and opens the device and hands the link to serve::Serve, whose
// result becomes the exit status. Bad usage is thus reported before the device is opened.
int RunServe(const ParsedArgs& args) {
  const std::string name = "serve";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);

  serve::ServeOptions options;
  std::string listen;
  // Resolved before the endpoints, because listen is the host they fall back to when an option
  // gives only a port.
  if (!serve::ResolveHost(args.Get("listen", "127.0.0.1"), listen, error)) {
    return UsageError(name, "--listen needs an IPv4 or IPv6 address or a host name: " + error);
  }
  // An absent option is a success that leaves out empty, which is how the default listener below
  // can tell that nothing was chosen. On a bad value the parser's message gets the option's name
  // in front.
  auto endpoint = [&](const char* option, const std::string& host,
                      std::optional<serve::Endpoint>& out) {
    if (!args.Has(option)) return true;
    serve::Endpoint e;
    if (!serve::ParseEndpoint(args.Get(option), host, e, error)) {
      error = std::string("--") + option + " " + error;
      return false;
    }
    out = e;
    return true;
  };
  if (!endpoint("nmea-tcp", listen, options.nmeaTcp) ||
      !endpoint("json-tcp", listen, options.jsonTcp) || !endpoint("http", listen, options.http)) {
    return UsageError(name, error);
  }
  // No default host is passed here: a datagram needs a destination, unlike a listener, which can
  // use the --listen address.
  for (const std::string& target : args.GetAll("nmea-udp")) {
    if (!serve::ParseEndpoint(target, "", options.nmeaUdp.emplace_back(), error)) {
      return UsageError(name, "--nmea-udp " + error);
    }
  }
  // With no listener chosen, NMEA 0183 over TCP at its usual port.
  options.listenHost = args.Get("listen", "localhost");
  if (!options.nmeaTcp && !options.jsonTcp && !options.http && options.nmeaUdp.empty()) {
    options.nmeaTcp = serve::Endpoint{listen, 10110};
  }
  // Scratch value for the whole-number options; each range check comes before the cast to size_t,
  // so no negative or oversized value is converted.
  long long number = 0;
  if (args.Has("max-clients")) {
    if (!ParseNumber(args.Get("max-clients"), 1, 10000, number)) {
      return UsageError(name, "--max-clients needs a number from 1 to 10000");
    }
    options.maxClients = static_cast<size_t>(number);
  }
  if (args.Has("client-buffer")) {
    if (!ParseNumber(args.Get("client-buffer"), 1024, 1LL << 30, number)) {
      return UsageError(name, "--client-buffer needs a number of bytes from 1024 to 1073741824");
    }
    options.clientBufferBytes = static_cast<size_t>(number);
  }
  if (args.Has("client-timeout") &&
      !ParseSeconds(args.Get("client-timeout"), 86400, options.clientTimeoutSeconds)) {
    return UsageError(name, "--client-timeout needs a number of seconds above 0 (0.5, 10)");
  }
  if (args.Has("statistics") &&
      !ParseSeconds(args.Get("statistics"), 86400, options.statisticsSeconds)) {
    return UsageError(name, "--statistics needs a number of seconds above 0 (0.5, 10)");
  }
  // The helper reads a plain number and the field gives it its unit: here it goes into
  // flushIntervalMs, so 1000 means one second.
  if (args.Has("flush-interval") &&
      !ParseSeconds(args.Get("flush-interval"), 1000, options.flushIntervalMs)) {
    return UsageError(name, "--flush-interval needs a number of milliseconds above 0 (up to 1000)");
  }
  if (!ConvertOption(args, options.convert, error)) return UsageError(name, error);
  if (args.Has("allow-write")) {
    options.writes.n2k = options.writes.n183 = options.writes.bst = true;
  }
  if (args.Has("write-kinds")) {
    // The kinds are cleared first, so that --write-kinds narrows --allow-write: the two together
    // with the kind n183 allow n183 only.
    options.writes.n2k = options.writes.n183 = options.writes.bst = false;
    if (!serve::WritePolicy::ParseKinds(args.Get("write-kinds"), options.writes, error)) {
      return UsageError(name, error);
    }
  }
  if (args.Has("write-sentences")) {
    if (!serve::WritePolicy::ParseSentences(args.Get("write-sentences"), options.writes, error)) {
      return UsageError(name, error);
    }
    // Given alone, --write-sentences also opens NMEA 0183 writing. With --write-kinds n2k it does
    // not, so the list of kinds has the last word.
    if (!args.Has("allow-write") && !args.Has("write-kinds")) options.writes.n183 = true;
  }
  options.jsonStatus = args.Has("json");
  options.fields = !args.Has("no-fields");

  std::optional<DeviceTarget> target = ResolveDevice(args.positional[0], error);
  if (!target) return Fail(error);
  // Needs the resolved label for the default client id, so it follows ResolveDevice; it precedes
  // Link::Open so that a bad MQTT option does not open the device.
  if (int rc = ParseMqttOptions(args, target->label, options); rc != 0) return rc;
  std::unique_ptr<Link> link = Link::Open(*target, baud, error);
  // A service may start before the adapter is plugged in: a device that is
  // not there is waited for, as one that vanishes while served.
  if (!link && !target->path.empty() && !std::filesystem::exists(target->path)) {
    // A device that exists but cannot be opened, or a target without a path, does not get here and
    // ends in the failure below. deviceMissing is set only when Create succeeded, which tells
    // Serve that the device is still to be opened.
    link = Link::Create(*target, baud, error);
    options.deviceMissing = link != nullptr;
  }
  if (!link) return Fail(error);
  // Logging is set up before serving starts, so that the log covers the clients' traffic from the
  // beginning; a log that cannot be set up stops the command.
  if (args.Has("log") && !EnableTrafficLog(*link, args.Get("log"), error)) return Fail(error);
  return serve::Serve(*link, options);
}

}  // namespace

// The first string of each option is the name the functions above look up, so the two must change
// together. The last bool marks options that may be repeated, here nmea-udp and source, which are
// read with GetAll. Defaults named in the help are plain text: the values themselves are set in
// RunServe, ParseMqttOptions or the option structs, and a change there needs one here.
const Subcommand kServeCommand{
    {"serve",
     "DEVICE",
     kDeviceHelp,
     "Shares the gateway with other programs over TCP and UDP until interrupted.",
     "--nmea-tcp serves every NMEA 0183 sentence received, as it arrived and ending\n"
     "in CR LF, to every client (gpsd tcp://HOST:PORT, chart plotters, Signal K\n"
     "servers); --nmea-udp sends them as datagrams (unicast or broadcast); --json-tcp\n"
     "serves every record as a JSON line (as monitor --json --decode: NMEA 2000\n"
     "messages with their decoded fields, unless --no-fields), link events and the\n"
     "link statistics, and takes requests: info, statistics and send (docs/serve.md).\n"
     "--http serves a web page of the link, the instruments and the traffic, and its\n"
     "live feed (open the URL on the status line; with --allow-write it carries the\n"
     "token the page's writes need).\n"
     "With none of these it serves NMEA 0183 on TCP port 10110. HOST is an address\n"
     "or a host name; without it the --listen address (default 127.0.0.1, this\n"
     "machine only).\n"
     "Clients only read unless --allow-write is given: then the NMEA 0183 sentences a\n"
     "client sends (checksum valid, ending in CR LF or LF) and JSON send requests go\n"
     "to the gateway; without it they are refused and the client is told.\n"
     "--write-kinds takes only some kinds (n183,n2k,bst), --write-sentences only the\n"
     "sentences named (RMB,APB: a plotter's autopilot sentences, and not a client's\n"
     "receiver probes such as gpsd's; run gpsd with -b to stop those). A client\n"
     "that does not keep up loses its oldest lines past --client-buffer and is\n"
     "disconnected when its buffer stays full for --client-timeout. When the device\n"
     "vanishes the clients stay connected and the device is reopened when it comes\n"
     "back. Status (listeners, clients, the link) goes to standard error.\n"
     "The NMEA 2000 instruments are converted to NMEA 0183 sentences (RMC, GGA, HDT,\n"
     "MWV, DPT, ...) that go with the forwarded ones; --convert off stops it, or\n"
     "names the sentences wanted (--convert RMC,HDT). A sentence uses only values\n"
     "fresher than --convert-max-age (default 3 s); each PGN is taken from the first\n"
     "source seen, or from the one --source PGN=ADDRESS names. JSON clients get the\n"
     "NMEA 2000 messages themselves; with --convert-json also the converted sentences.\n"
     "--mqtt publishes the decoded NMEA 2000 values, the NMEA 0183 sentences, the\n"
     "link's status and the statistics to a broker (docs/mqtt.md); the password\n"
     "comes from --mqtt-password-file or VCOMMS_MQTT_PASSWORD, never the command line.",
     {kBaudOption,
      {"nmea-tcp", "[HOST:]PORT", "serve NMEA 0183 over TCP (usually port 10110)", false},
      {"nmea-udp", "HOST:PORT", "send NMEA 0183 sentences as UDP datagrams", true},
      {"json-tcp", "[HOST:]PORT", "serve JSON lines and take requests over TCP", false},
      {"http", "[HOST:]PORT", "serve a live web page of the link and the instruments", false},
      {"listen", "ADDRESS", "address or host name to listen on (default 127.0.0.1)", false},
      {"allow-write", "", "let clients send to the gateway", false},
      {"write-kinds", "KINDS",
       "let clients send only these kinds: n183, n2k, bst (comma-separated)", false},
      {"write-sentences", "TYPES",
       "NMEA 0183 sentences clients may send, by type (RMB) or address (PCVTS)", false},
      {"max-clients", "N", "TCP clients at once (default 64); more are refused", false},
      {"client-buffer", "BYTES", "output buffer of each client (default 262144)", false},
      {"client-timeout", "S", "disconnect a client whose buffer stays full S s (default 10)",
       false},
      {"statistics", "S", "send the link statistics to JSON clients every S s (default 5)", false},
      {"flush-interval", "MS",
       "write to the clients every MS ms, not at once: less CPU, more latency", false},
      {"no-fields", "", "JSON lines of NMEA 2000 messages without their decoded fields", false},
      {"mqtt", "URL", "publish to an MQTT broker: mqtt://HOST[:PORT] or mqtts://", false},
      {"mqtt-client-id", "ID", "MQTT client id (default HOST-DEVICE)", false},
      {"mqtt-topic", "PREFIX", "topic prefix (default corvane/CLIENT-ID)", false},
      {"mqtt-qos", "0|1", "MQTT quality of service (default 0)", false},
      {"mqtt-interval", "S", "publish each topic's latest value every S s (default 1)", false},
      {"mqtt-raw", "", "publish the raw records too, under PREFIX/raw", false},
      {"mqtt-user", "NAME", "MQTT user name", false},
      {"mqtt-password-file", "FILE",
       "MQTT password from FILE's first line (else VCOMMS_MQTT_PASSWORD)", false},
      {"mqtt-ca", "FILE", "CA certificate for mqtts:// (default the system's)", false},
      {"mqtt-cert", "FILE", "client certificate for mqtts://", false},
      {"mqtt-key", "FILE", "client key for mqtts://", false},
      {"json", "", "status lines on standard error as JSON objects", false},
      {"convert", "off|LIST", "NMEA 2000 to NMEA 0183: off, or the sentences (default all)", false},
      {"convert-rate", "N", "at most N of each converted sentence per second (default: each)",
       false},
      {"convert-max-age", "S", "convert only values fresher than S s (default 3)", false},
      {"source", "PGN=ADDRESS", "convert a PGN only from this source address", true},
      {"convert-json", "", "JSON clients get the converted sentences too (n183, converted)", false},
      kLogOption}},
    RunServe};

}  // namespace vcomms
