// vcomms log-dump: the records and the traffic of a traffic log file.
//
// The captured bytes are read with the library's own deframers, so the
// frames and sentences shown are exactly those the library would have taken
// off the wire; no export offers deframing of a byte stream, which is why
// this subcommand (alone) uses the codec classes rather than the public
// interface.
#include <fstream>
#include <iterator>
#include <sstream>

#include "codec/dispatcher.h"
#include "codec/stream_decoder.h"
#include "commands.h"
#include "format.h"
#include "log_file.h"
#include "traffic.h"

namespace vcomms {
namespace {

// badFrames counts frames that came out of the deframer but failed the checksum or the parser;
// damaged counts pieces of the log file itself that could not be read as log items.
struct DumpCounts {
  unsigned long n2k = 0, n183 = 0, bst = 0, badFrames = 0, damaged = 0, records = 0;
};

// Takes the log's items in file order and prints what they hold. Two things carry over from item
// to item: time_, the latest time stamp, and the state of the two deframers. A frame split over
// two traffic items is therefore still put together, and is shown with the time stamp in force
// when its last byte arrives. Use one dumper per file, since a second file would inherit both.
class LogDumper {
 public:
  LogDumper(bool json, bool allRecords) : json_(json), allRecords_(allRecords) {}

  void Item(const LogItem& item) {
    switch (item.kind) {
      case LogItem::Kind::kTraffic:
        // The bytes are stored as char, which may be signed; the cast keeps 0x80 and above as 128
        // to 255.
        for (char c : item.bytes) Byte(static_cast<uint8_t>(c));
        break;
      case LogItem::Kind::kRecord:
        Record(item);
        break;
      case LogItem::Kind::kDamaged:
        // Damaged bytes are shown but not fed to the deframers, which keep the state they had
        // before the gap.
        ++counts_.damaged;
        Show(Value{{"time", time_}, {"kind", "damaged"}, {"offset", static_cast<unsigned long long>(item.offset)}, {"bytes", HexBytes(reinterpret_cast<const uint8_t*>(item.bytes.data()), item.bytes.size(), "")}},
             "damaged log bytes at offset " + std::to_string(item.offset) + ": " +
                 HexBytes(reinterpret_cast<const uint8_t*>(item.bytes.data()), item.bytes.size()));
        break;
    }
  }

  const DumpCounts& counts() const { return counts_; }

 private:
  void Record(const LogItem& item) {
    // Traffic items do not pass through here, so records counts only time stamps, headers and
    // other records.
    ++counts_.records;
    uint64_t fileTime = 0;
    uint32_t version = 0;
    if (TimestampOf(item, fileTime)) {
      // Updated even without --records, because the lines that follow carry this time; the option
      // decides only whether the time stamp gets a line of its own.
      time_ = IsoUtcFromFileTime(fileTime);
      if (allRecords_) {
        Show(Value{{"time", time_}, {"kind", "timestamp"}}, time_ + "  time stamp");
      }
    } else if (FormatVersionOf(item, version)) {
      // An unknown format number is pointed out, but the dump goes on.
      Show(Value{{"time", time_}, {"kind", "header"}, {"format", version}},
           time_ + "  log header, format " + std::to_string(version) +
               (version == kLogFormatVersion ? "" : " (not the format this tool knows)"));
    } else {
      // A record that is neither a time stamp nor a header is shown with its type number and raw
      // payload, not dropped.
      const auto* bytes = reinterpret_cast<const uint8_t*>(item.bytes.data());
      Show(Value{{"time", time_}, {"kind", "record"}, {"type", static_cast<unsigned>(item.recordType)}, {"payload", HexBytes(bytes, item.bytes.size(), "")}},
           time_ + "  record of type " + std::to_string(item.recordType) + ": " +
               HexBytes(bytes, item.bytes.size()));
    }
  }

  // Frames and sentences share one byte stream, so each byte is offered together with both
  // deframers. The callbacks run during this call, when a byte completes something, and so they
  // use the current time_.
  void Byte(uint8_t b) {
    corvane::FeedReceivedByte(
        frames_, sentences_, b, [this](const corvane::ByteBuffer& content) { Frame(content); },
        [this](const corvane::N183_Deserialise& sentences) {
          N183Sentence sentence{};
          sentences.CopySentence(sentence);
          ++counts_.n183;
          Show(N183Value(sentence, time_));
        });
  }

  void Frame(const corvane::ByteBuffer& content) {
    const uint8_t* bytes = content.data();
    const uint32_t length = content.length();
    if (length < 3) return;  // too short to be a message; the library ignores it too
    // Checked before parsing, so a frame reported as a malformed message is one whose checksum
    // held.
    if (!corvane::BstChecksumHolds(bytes, length)) {
      BadFrame(bytes, length, "bad checksum");
      return;
    }
    corvane::ParsedBstMessage parsed{};
    corvane::ParseBstMessage(bytes, length, ORIGIN_BST_FRAME, 0, parsed);
    // A message that carries NMEA 2000 data is counted and shown as such; any other message that
    // parses counts as BST.
    if (parsed.parsed && parsed.hasN2k) {
      ++counts_.n2k;
      Show(N2kValue(corvane::ToN2kMessage(parsed), time_));
    } else if (parsed.parsed) {
      ++counts_.bst;
      Show(BstValue(corvane::ToBstMessage(parsed), time_));
    } else {
      BadFrame(bytes, length, "malformed message");
    }
  }

  // A frame the library would drop: shown with its content and the reason.
  void BadFrame(const uint8_t* bytes, uint32_t length, const std::string& reason) {
    ++counts_.badFrames;
    Show(Value{{"time", time_}, {"kind", "badFrame"}, {"reason", reason}, {"content", HexBytes(bytes, length, "")}},
         time_ + "  " + reason + ": " + HexBytes(bytes, length));
  }

  // Traffic callers pass no text, and the line is then made from the value by TrafficLine; log
  // records, bad frames and damage bring their own wording. In JSON mode the text is ignored.
  void Show(const Value& v, const std::string& text = {}) {
    if (json_) {
      PrintLine(ToJson(v));
    } else {
      PrintLine(text.empty() ? TrafficLine(v) : text);
    }
  }

  bool json_;
  bool allRecords_;
  // Shown in place of a time for anything that precedes the first time stamp record, a log header
  // included.
  std::string time_ = "(no time stamp yet)";
  corvane::BST_Deserialise frames_;
  corvane::N183_Deserialise sentences_;
  DumpCounts counts_;
};

int RunLogDump(const ParsedArgs& args) {
  const std::string& path = args.positional[0];
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(path + ": cannot be read");
  std::ostringstream contents;
  // The whole file is held in memory, since the log parser takes the complete contents and not a
  // stream.
  contents << file.rdbuf();
  if (file.bad()) return Fail(path + ": read failed");

  const bool json = args.Has("json");
  LogDumper dumper(json, args.Has("records"));
  for (const LogItem& item : ParseTrafficLog(contents.str())) dumper.Item(item);

  const DumpCounts& c = dumper.counts();
  // The JSON summary is built from the same counters as the text line below, so a new counter has
  // to be added in both places.
  const Value summary = Value{{"kind", "summary"}, {"file", path}, {"n2k", c.n2k}, {"n183", c.n183}, {"bst", c.bst}, {"badFrames", c.badFrames}, {"damaged", c.damaged}, {"records", c.records}};
  if (json) {
    PrintLine(ToJson(summary));
  } else {
    PrintLine(path + ": " + std::to_string(c.n2k) + " NMEA 2000 messages, " +
              std::to_string(c.n183) + " NMEA 0183 sentences, " + std::to_string(c.bst) +
              " other BST messages, " + std::to_string(c.badFrames) + " bad frames, " +
              std::to_string(c.damaged) + " damaged pieces, " + std::to_string(c.records) +
              " records");
  }
  // Comes after the summary, so the counts are printed even when the command fails. One header or
  // time stamp is enough to pass; an empty file ends here too.
  if (c.records == 0) return Fail(path + ": not a traffic log (no records in it)");
  return kExitOk;
}

}  // namespace

const Subcommand kLogDumpCommand{
    {"log-dump",
     "FILE",
     "a traffic log file (BASE.rx.ebl or BASE.tx.ebl)",
     "Prints the records and the traffic of a traffic log file.",
     "A log file holds the bytes of one direction of a link (BASE.rx.ebl received,\n"
     "BASE.tx.ebl sent) with time stamp records. Frames and sentences are shown as\n"
     "monitor shows them, each with the time stamp that preceded it (ISO 8601, UTC).",
     {{"json", "", "one JSON object per line", false},
      {"records", "", "also show every time stamp record", false}}},
    RunLogDump};

}  // namespace vcomms
