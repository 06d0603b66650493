// vcomms log-dump: the records and the traffic of a traffic log file.
//
// The captured bytes are read with the library's own deframers, so the
// frames and sentences shown are exactly those the library would have taken
// off the wire; no export offers deframing of a byte stream, which is why
// this subcommand (alone) uses the codec classes rather than the public
// interface.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "codec/data_type_ids.h"
#include "codec/dispatcher.h"
#include "codec/protocol.h"
#include "codec/stream_decoder.h"
#include "commands/commands.h"
#include "commands/receive.h"
#include "input/log_file.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

// Totals for the summary. LogDumper raises them as it goes, except tooLongForCan, which it only
// hands to the writer with each NMEA 2000 message.
struct DumpCounts {
  unsigned long long n2k = 0, n183 = 0, bst = 0, commands = 0, badFrames = 0, damaged = 0,
                     records = 0, tooLongForCan = 0;
};

// A device command as the library writes it to the gateway: in a frame of
// its own (0xA1, 0xA4, the reboot 0x11), or wrapped in an NMEA 2000 message
// (0x94, PGN 126720, the maker's header, then id, length and the command).
// Commands are short: the length rule of the gateway's replies does not
// apply to them.
std::optional<Value> CommandOf(const uint8_t* bytes, uint32_t length) {
  using namespace corvane;
  // The id and length bytes must be there, and the announced payload must fit in what follows:
  // with length 6, a length byte of 4 passes and 5 is refused. Bytes beyond the payload are
  // tolerated here.
  if (length < 2 || bytes[1] + 2u > length) return std::nullopt;
  std::string route = "BST frame";
  std::optional<unsigned> destination;
  uint8_t id = bytes[0];
  const uint8_t* payload = bytes + 2;
  uint32_t payloadLength = bytes[1];
  if (id == BST_N2K_SEND) {
    // priority, PGN (3), destination, n, data
    const uint8_t* c = bytes;
    // The six fixed bytes come first in the test, so c[7] is read only when it exists. The inner
    // data count must then account for the rest exactly: a payload of 13 bytes needs n = 7.
    if (payloadLength < 6 || c[7] != payloadLength - 6) return std::nullopt;
    // The PGN is stored low byte first and only two bits of the third byte belong to it. 126720 is
    // 0x1EF00, so it arrives as 00 EF 01.
    const uint32_t pgn = c[3] | (c[4] << 8) | ((c[5] & 3u) << 16);
    const uint8_t* d = c + 8;
    const uint32_t n = c[7];
    // n is checked before any byte of d is read. d[3] is the length of the wrapped command, which
    // has to fit behind the four header bytes: with n = 7 it may be at most 3.
    if (pgn != PGN_PROPRIETARY_ADDRESSED || n < 4 || d[0] != MAKER_N2K_HEADER[0] ||
        d[1] != MAKER_N2K_HEADER[1] || d[3] + 4u > n) {
      return std::nullopt;
    }
    route = "NMEA 2000";
    // From here the wrapped command takes the place of the frame around it, so the code below
    // treats both routes alike.
    destination = c[6];
    id = d[2];
    payload = d + 4;
    payloadLength = d[3];
  }
  if (id != BST_COMMAND && id != BST_COMMAND_A4 && id != BST_REBOOT) return std::nullopt;
  // A reboot is known by its id alone. For the other commands the type is built from the reply id
  // and the first payload byte, whichever command id was used, so a command carries the same type
  // as its reply; an empty payload has no such byte and gives DT_NONE.
  const uint32_t dataType = id == BST_REBOOT
                                ? VCOMMS_DT_REBOOT
                                : (payloadLength ? DataTypeIdOf(BST_REPLY, payload[0]) : DT_NONE);
  Value v = {{"kind", "command"},
             {"bstId", id},
             {"dataType", Hex(dataType, 4)},
             {"name", VCommsDecode_GetDataTypeName(dataType, 0)},
             {"route", route}};
  // Present only for the wrapped route; Frame looks for this key to decide whether to print a
  // destination.
  if (destination) v["destination"] = *destination;
  v["payload"] = HexBytes(payload, payloadLength, "");
  return v;
}

// Turns log items into output lines, and must be given them in file order. A time stamp record
// sets time_ and micros_, which then apply to everything up to the next one. Traffic goes byte by
// byte through the two deframers, whose callbacks count and print what they complete. The
// deframers are not reset between items, so a frame interrupted by a record carries on after it
// and shows the time in force when it completes.
class LogDumper {
 public:
  LogDumper(OutputFormat format, const std::string& canName, bool decode, bool allRecords,
            bool transmitted)
      : writer_(format, canName, decode), allRecords_(allRecords), transmitted_(transmitted) {}

  void Item(const LogItem& item) {
    switch (item.kind) {
      case LogItem::Kind::kTraffic:
        // Plain char may be signed; the cast keeps a byte such as 0xA1 at 161 instead of a
        // negative number.
        for (char c : item.bytes) Byte(static_cast<uint8_t>(c));
        break;
      case LogItem::Kind::kRecord:
        Record(item);
        break;
      // These bytes are shown but not fed to the deframers, and the time in force stays as it was.
      case LogItem::Kind::kDamaged: {
        ++counts_.damaged;
        const auto* bytes = reinterpret_cast<const uint8_t*>(item.bytes.data());
        writer_.Other(Value{{"time", time_},
                            {"kind", "damaged"},
                            {"offset", item.offset},
                            {"bytes", HexBytes(bytes, item.bytes.size(), "")}},
                      "damaged log bytes at offset " + std::to_string(item.offset) + ": " +
                          HexBytes(bytes, item.bytes.size()));
        break;
      }
    }
  }

  const DumpCounts& counts() const { return counts_; }

 private:
  void Record(const LogItem& item) {
    ++counts_.records;
    uint64_t fileTime = 0;
    uint32_t version = 0;
    // The record is tried as a time stamp, then as a format header, and whatever is neither is
    // printed raw with its type, so no record is dropped silently.
    if (TimestampOf(item, fileTime)) {
      // Both forms of the time must change together: the text goes on the printed lines, the
      // number goes to the writer with NMEA 2000 messages.
      time_ = IsoUtcFromFileTime(fileTime);
      micros_ = UnixMicrosFromFileTime(fileTime);
      if (allRecords_) {
        writer_.Other(Value{{"time", time_}, {"kind", "timestamp"}}, time_ + "  time stamp");
      }
    } else if (FormatVersionOf(item, version)) {
      // An unfamiliar format version is only remarked on; reading goes on.
      writer_.Other(Value{{"time", time_}, {"kind", "header"}, {"format", version}},
                    time_ + "  log header, format " + std::to_string(version) +
                        (version == kLogFormatVersion ? "" : " (not the format this tool knows)"));
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(item.bytes.data());
      writer_.Other(Value{{"time", time_},
                          {"kind", "record"},
                          {"type", item.recordType},
                          {"payload", HexBytes(bytes, item.bytes.size(), "")}},
                    time_ + "  record of type " + std::to_string(item.recordType) + ": " +
                        HexBytes(bytes, item.bytes.size()));
    }
  }

  // Each byte is offered to both deframers in one call, which reports through the callbacks. Those
  // run inside this call, so they see the current time_ and micros_.
  void Byte(uint8_t b) {
    corvane::FeedReceivedByte(
        frames_, sentences_, b, [this](const corvane::ByteBuffer& content) { Frame(content); },
        [this](const corvane::N183_Deserialise& sentences) {
          N183Sentence sentence{};
          sentences.CopySentence(sentence);
          ++counts_.n183;
          writer_.N183(sentence, time_);
        });
  }

  void Frame(const corvane::ByteBuffer& content) {
    const uint8_t* bytes = content.data();
    const uint32_t length = content.length();
    if (length < 3) return;  // too short to be a message; the library ignores it too
    // The checksum is tested before anything is interpreted, so a corrupted frame is never counted
    // as a command or message.
    if (!corvane::BstChecksumHolds(bytes, length)) {
      BadFrame(bytes, length, "bad checksum");
      return;
    }
    // Tried before the ordinary parse, because a command wrapped in an NMEA 2000 message would
    // otherwise be listed as plain traffic. The length passed leaves out the checksum byte. A
    // frame that is no command falls through to the parse below, and in a receive log this step is
    // skipped altogether.
    if (transmitted_) {
      if (std::optional<Value> command = CommandOf(bytes, length - 1)) {
        ++counts_.commands;
        Value v = {{"time", time_}};
        v.update(*command);
        const Value* destination = Find(v, "destination");
        writer_.Other(v, time_ + "  CMD   " + ToText(v["dataType"]) + " " + ToText(v["name"]) +
                             (destination ? " via NMEA 2000 to " + ToText(*destination) : "") +
                             ": " + SpacedHex(ToText(v["payload"])));
        return;
      }
    }
    corvane::ParsedBstMessage parsed{};
    corvane::ParseBstMessage(bytes, length, ORIGIN_BST_FRAME, 0, parsed);
    // A parsed message is either NMEA 2000 or some other BST message; a frame with a good checksum
    // that still does not parse ends up among the bad frames.
    if (parsed.parsed && parsed.hasN2k) {
      ++counts_.n2k;
      writer_.N2k(corvane::ToN2kMessage(parsed), micros_, time_, counts_.tooLongForCan);
    } else if (parsed.parsed) {
      ++counts_.bst;
      writer_.Bst(corvane::ToBstMessage(parsed), time_);
    } else {
      BadFrame(bytes, length, "malformed message");
    }
  }

  // A frame the library would drop: shown with its content and the reason.
  void BadFrame(const uint8_t* bytes, uint32_t length, const std::string& reason) {
    ++counts_.badFrames;
    writer_.Other(Value{{"time", time_},
                        {"kind", "badFrame"},
                        {"reason", reason},
                        {"content", HexBytes(bytes, length, "")}},
                  time_ + "  " + reason + ": " + HexBytes(bytes, length));
  }

  TrafficWriter writer_;
  bool allRecords_;
  bool transmitted_;
  // Shown on lines that come before the first time stamp record; micros_ is 0 for as long.
  std::string time_ = "(no time stamp yet)";
  int64_t micros_ = 0;
  corvane::BST_Deserialise frames_;
  corvane::N183_Deserialise sentences_;
  DumpCounts counts_;
};

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test has to come first: without it the unsigned subtraction would wrap for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int RunLogDump(const ParsedArgs& args) {
  const std::string name = "log-dump";
  const std::string& path = args.positional[0];
  std::string error;
  OutputFormat format = OutputFormat::kText;
  if (!FormatOption(args, {OutputFormat::kText, OutputFormat::kJson, OutputFormat::kCandump},
                    format, error)) {
    return UsageError(name, error);
  }
  // An explicit --direction wins over the file name. The ending is compared with case, so
  // boat.tx.ebl counts as tx and boat.TX.EBL as rx.
  const std::string direction = args.Get("direction", EndsWith(path, ".tx.ebl") ? "tx" : "rx");
  if (direction != "rx" && direction != "tx") {
    return UsageError(name, "--direction takes rx or tx, not " + direction);
  }
  // Binary mode keeps the bytes as they are on platforms that would otherwise translate line ends.
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(path + ": cannot be read");
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return Fail(path + ": read failed");

  const bool decode = args.Has("decode");
  if (decode && format == OutputFormat::kCandump) {
    return UsageError(name, "--decode goes with the text and json formats");
  }
  LogDumper dumper(format, args.Get("can-name", "can0"), decode, args.Has("records"),
                   direction == "tx");
  // The dumper holds the time and the half-finished frames from one item to the next, so the items
  // go to a single instance in order.
  for (const LogItem& item : ParseTrafficLog(contents.str())) dumper.Item(item);

  const DumpCounts& c = dumper.counts();
  Value summary = {{"kind", "summary"},      {"file", path},
                   {"direction", direction}, {"n2k", c.n2k},
                   {"n183", c.n183},         {"bst", c.bst},
                   {"commands", c.commands}, {"badFrames", c.badFrames},
                   {"damaged", c.damaged},   {"records", c.records}};
  // Appears in the JSON summary only when something was too long; the text summary leaves it out.
  if (c.tooLongForCan) summary["tooLongForCan"] = c.tooLongForCan;
  const std::string text =
      path + ": " + std::to_string(c.n2k) + " NMEA 2000 messages, " + std::to_string(c.n183) +
      " NMEA 0183 sentences, " + std::to_string(c.bst) + " other BST messages, " +
      std::to_string(c.badFrames) + " bad frames, " + std::to_string(c.damaged) +
      " damaged pieces, " + std::to_string(c.records) + " records, " + std::to_string(c.commands) +
      " device commands";
  if (format == OutputFormat::kJson) {
    PrintLine(ToJson(summary));
  } else if (format == OutputFormat::kCandump) {
    std::cerr << text << std::endl;  // standard output holds the frames alone
  } else {
    PrintLine(text);
  }
  // Checked before the record count, so a failed output is reported as such even when the file
  // held no records.
  if (OutputFailed()) return Fail(OutputFailure());
  // Traffic logs carry records, so a file without one is refused even if some of its bytes came
  // out as traffic or damage. The summary has been printed by then.
  if (c.records == 0) return Fail(path + ": not a traffic log (no records in it)");
  return kExitOk;
}

}  // namespace

// The default described for --direction is the file name test in RunLogDump; the two have to
// change together.
const Subcommand kLogDumpCommand{
    {"log-dump",
     "FILE",
     "a traffic log file (BASE.rx.ebl or BASE.tx.ebl)",
     "Prints the records and the traffic of a traffic log file.",
     "A log file holds the bytes of one direction of a link (BASE.rx.ebl received,\n"
     "BASE.tx.ebl sent) with time stamp records. Frames and sentences are shown as\n"
     "monitor shows them, each with the time stamp that preceded it (ISO 8601, UTC);\n"
     "in a transmit log the device commands are shown as such. --format candump\n"
     "writes the NMEA 2000 messages as CAN frames in candump's log format, with the\n"
     "log's time stamps, and the summary on standard error. --decode shows the\n"
     "fields of the NMEA 2000 messages, as monitor --decode does.",
     {{"format", "FORMAT", "text (the default), json or candump", false},
      {"json", "", "one JSON object per line (--format json)", false},
      {"can-name", "IFACE", "interface name in candump lines (default can0)", false},
      {"decode", "", "show the fields of NMEA 2000 messages", false},
      {"direction", "rx|tx", "what the file holds (default: tx for *.tx.ebl, else rx)", false},
      {"records", "", "also show every time stamp record", false}}},
    RunLogDump};

}  // namespace vcomms
