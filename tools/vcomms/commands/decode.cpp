// vcomms decode: the NMEA 2000 messages of a candump log, decoded.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "commands/commands.h"
#include "corvane/n2k.h"
#include "output/decoded.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

// Bad lines reported one by one before only the count is given.
constexpr unsigned long long kBadLinesShown = 10;

// Blank lines are not counted, and each other line is either a frame or not, so lines equals
// frames plus notFrames. A frame completes at most one message, so messages never exceeds frames;
// outOfOrder counts some of the frames as well.
struct DecodeCounts {
  unsigned long long lines = 0, frames = 0, messages = 0, notFrames = 0, outOfOrder = 0;
};

// The interface a candump line names ("(ts) can0 ID#DATA", "can0  ID  [8]  ..."):
// each is a bus of its own, with its own fast packets under way.
std::string InterfaceOf(const std::string& line) {
  // In "(1714564800.000000) can0 09F11205#..." the parenthesis closes at index 18, the next text
  // starts at 20 and the blank after it is at 24, which gives "can0". A time stamp that is never
  // closed gives an empty name.
  size_t at = line.find_first_not_of(" \t");
  if (at != std::string::npos && line[at] == '(') {
    at = line.find(')', at);
    at = at == std::string::npos ? at : line.find_first_not_of(" \t", at + 1);
  }
  if (at == std::string::npos) return {};
  // Without a blank after the name the count becomes huge, and substr then takes the rest of the
  // line.
  return line.substr(at, line.find_first_of(" \t", at) - at);
}

// Takes a log one line at a time and prints each message as its last frame arrives. The
// reassemblers carry state from line to line, so lines must come in the order of the log. The
// filter is held by reference and must outlive the Decoder.
class Decoder {
 public:
  Decoder(bool json, const TrafficFilter& filter) : json_(json), filter_(filter) {}

  // False once standard output failed.
  bool Line(const std::string& line, const std::string& where) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
    ++counts_.lines;
    cvn2k_can_frame frame{};
    if (cvn2k_candump_parse(line.data(), line.size(), &frame) != CVN2K_OK) {
      // Counts before comparing, so the tenth bad line is still shown and the eleventh is only
      // counted.
      if (++counts_.notFrames <= kBadLinesShown) {
        std::cerr << "vcomms decode: " << where << ": not an NMEA 2000 CAN frame: " << line
                  << std::endl;
      }
      return true;
    }
    ++counts_.frames;
    // The 29-bit CAN id carries the addressing: 09F11205 is priority 2, PGN 127250 (hex 1F112) and
    // source 5.
    const cvn2k_can_header header = cvn2k_can_id_decode(frame.can_id);
    std::unique_ptr<cvn2k_reassembler>& bus = buses_[InterfaceOf(line)];
    // Set up only at the first frame of an interface; doing it again would lose the fast packets
    // under way. With one reassembler for all, the same PGN and source on can0 and can1 would be
    // mixed.
    if (!bus) {
      bus = std::make_unique<cvn2k_reassembler>();
      cvn2k_reassembler_init(bus.get());
    }
    const uint8_t* data = nullptr;
    size_t length = 0;
    const int done = cvn2k_reassemble(bus.get(), header.pgn, header.source, frame.data,
                                      frame.length, &data, &length);
    if (done == CVN2K_ERR_SEQUENCE) ++counts_.outOfOrder;
    // Only 1 means a complete message, with data and length set. A fast packet holds 6 bytes in
    // its first frame and 7 in each later one, so a 43-byte message takes 7 frames and the first
    // six end here.
    if (done != 1) return true;
    ++counts_.messages;
    // The filter comes after the count, so the summary includes messages that --pgn hides.
    if (!filter_.ShowsN2k(header.pgn)) return true;
    N2kMessage message{};
    message.pgn = header.pgn;
    message.priority = header.priority;
    message.source = header.source;
    message.destination = header.destination;
    // Cut to the size of message.data, so that the copy below cannot run past it.
    message.length = static_cast<uint32_t>(std::min(length, sizeof message.data));
    std::memcpy(message.data, data, message.length);
    // Seconds become whole microseconds, 1714564800.5 giving 1714564800500000. Rounding is needed
    // because a double holds most decimal fractions slightly off, and truncating could lose a
    // microsecond. A negative timestamp marks a line without one and leaves the time empty.
    const Value time =
        frame.timestamp >= 0 ? Value(IsoUtc(std::llround(frame.timestamp * 1e6))) : Value();
    Value v = N2kValue(message, "");
    v["time"] = time;
    v.erase("gatewayTime");  // a CAN frame carries none
    return PrintLine(DecodedN2kLine(v, message, json_));
  }

  const DecodeCounts& counts() const { return counts_; }

 private:
  bool json_;
  const TrafficFilter& filter_;
  std::map<std::string, std::unique_ptr<cvn2k_reassembler>> buses_;
  DecodeCounts counts_;
};

// Checks the options before opening the file, so a wrong command line gives status 2 even if the
// file is missing too. Then it feeds the Decoder line by line, and prints the summary only if
// neither the output nor the input failed.
int RunDecode(const ParsedArgs& args) {
  const std::string name = "decode";
  std::string error;
  OutputFormat format = OutputFormat::kText;
  if (!FormatOption(args, {OutputFormat::kText, OutputFormat::kJson}, format, error)) {
    return UsageError(name, error);
  }
  TrafficFilter filter;
  for (const std::string& p : args.GetAll("pgn")) {
    if (!AddPgns(p, filter.pgns, error)) return UsageError(name, "--pgn: " + error);
  }
  const std::string& path = args.positional[0];
  // A file that is really called "-" can still be read as "./-".
  const bool standardInput = path == "-";
  std::ifstream file;
  if (!standardInput) {
    file.open(path);
    if (!file) return Fail(path + ": cannot be read");
  }
  std::istream& in = standardInput ? std::cin : file;
  const std::string label = standardInput ? "standard input" : path;

  Decoder decoder(format == OutputFormat::kJson, filter);
  std::string line;
  // The number includes blank lines, so the place named in a message matches the line in the file.
  for (unsigned long long number = 1; std::getline(in, line); ++number) {
    if (!decoder.Line(line, label + ":" + std::to_string(number))) break;
  }
  if (OutputFailed()) return Fail("writing to standard output failed");
  // The end of the input also stops getline, but sets only eofbit and failbit; badbit is what
  // tells a real read error.
  if (in.bad()) return Fail(label + ": read failed");

  const DecodeCounts& c = decoder.counts();
  if (format == OutputFormat::kJson) {
    PrintLine(ToJson(Value{{"kind", "summary"},
                           {"file", label},
                           {"frames", c.frames},
                           {"messages", c.messages},
                           {"notFrames", c.notFrames},
                           {"outOfOrder", c.outOfOrder}}));
  } else {
    PrintLine(label + ": " + std::to_string(c.frames) + " CAN frames, " +
              std::to_string(c.messages) + " NMEA 2000 messages, " + std::to_string(c.notFrames) +
              " lines that are no frame, " + std::to_string(c.outOfOrder) +
              " fast-packet frames out of order");
  }
  // An empty input is no error and returns kExitOk, but three lines of other text print a summary
  // with 0 frames and then fail with status 1.
  if (c.lines > 0 && c.frames == 0)
    return Fail(label + ": not a candump log (no CAN frames in it)");
  return kExitOk;
}

}  // namespace

// The values follow the member order of CommandSpec. The last member, positionalOptional, is left
// out and stays false, which makes FILE required; the empty valueName of "json" makes it a flag.
// The extern declaration in commands.h gives this const object the external linkage that
// Subcommands() needs to reach it.
const Subcommand kDecodeCommand{
    {"decode",
     "FILE",
     "a candump log, or - for standard input",
     "Decodes the NMEA 2000 messages of a candump log.",
     "Reads CAN frames as can-utils' candump writes them: its log format (candump -l,\n"
     "\"(1714564800.000000) can0 09F11205#2E8C5CFF7FA9FFFC\"), which vcomms monitor\n"
     "--format candump writes too, and its screen form (\"can0  09F11205   [8]  2E 8C\n"
     "...\", with or without a time stamp). Fast packets are put together per\n"
     "interface, sender and PGN, and each message is shown with its fields as\n"
     "monitor --decode shows them; a PGN the decoder does not know as its bytes.\n"
     "Lines that are no NMEA 2000 frame are named on standard error (the first 10)\n"
     "and counted; the summary is the last line. So `candump can0 | vcomms decode -`\n"
     "decodes a CAN interface live.",
     {{"format", "FORMAT", "text (the default) or json", false},
      {"json", "", "one JSON object per line (--format json)", false},
      {"pgn", "PGN[,PGN...]", "show only these PGNs", true}}},
    RunDecode};

}  // namespace vcomms
