// The command-line tool's parsing and formatting pieces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "gateway/records.h"
#include "input/log_file.h"
#include "link/serial_devices.h"
#include "output/candump.h"
#include "output/decoded.h"
#include "output/format.h"
#include "output/traffic.h"
#include "output/value.h"
#include "serve/status.h"

using namespace vcomms;

namespace {

// A subcommand whose run keeps what it was given.
ParsedArgs lastArgs;
// Returning 7 lets a test tell that the subcommand's function ran and that its result came back
// through CommandLine::Run unchanged.
int Keep(const ParsedArgs& args) {
  lastArgs = args;
  return 7;
}

// In an option, the second string names its value and an empty one makes it a flag. The last
// member says whether it may be given more than once: pgn may, while a second baud is a usage
// error. The empty second string of ports means that it takes no positional argument.
const std::vector<Subcommand> kCommands = {
    {{"monitor",
      "DEVICE",
      "the device",
      "Shows traffic.",
      "More about it.",
      {{"baud", "B", "baud rate", false},
       {"pgn", "PGN", "only this PGN", true},
       {"json", "", "JSON lines", false}}},
     Keep},
    {{"ports", "", "", "Lists ports.", "", {{"json", "", "JSON", false}}}, Keep},
};

// Runs the command line with `argv` after the program name; the exit status
// and what went to standard error.
int RunVcomms(std::vector<const char*> argv, std::string* err = nullptr) {
  // Run gets the arguments as main would, so the program name comes first and counts in argc:
  // {"monitor", "/dev/x", "-v"} is passed as four. The vector is taken by value, so the insertion
  // leaves the caller's test case as it was.
  argv.insert(argv.begin(), "vcomms");
  CommandLine commandLine(kCommands, "1.2.3");
  // Cleared before each run, or arguments kept by an earlier run could satisfy the checks when
  // this one never reaches Keep.
  lastArgs = ParsedArgs{};
  testing::internal::CaptureStderr();
  const int status = commandLine.Run(static_cast<int>(argv.size()), argv.data());
  // The capture is ended even when the caller wants no text, because GoogleTest allows only one
  // capture of standard error at a time and the next call starts another.
  const std::string text = testing::internal::GetCapturedStderr();
  if (err) *err = text;
  return status;
}

}  // namespace

TEST(ToolArgs, AcceptsBothValueFormsFlagsAndRepeats) {
  ASSERT_EQ(RunVcomms({"monitor", "--baud=9600", "/dev/x", "--pgn", "1", "--pgn", "2", "--json"}),
            7);
  EXPECT_EQ(lastArgs.Get("baud"), "9600");
  // Repeated values keep the order of the command line.
  EXPECT_EQ(lastArgs.GetAll("pgn"), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(lastArgs.Has("json"));
  EXPECT_FALSE(lastArgs.Has("help"));
  EXPECT_EQ(lastArgs.positional, std::vector<std::string>{"/dev/x"});
  // A value option takes one value: what follows it is the device again.
  ASSERT_EQ(RunVcomms({"monitor", "--pgn", "1", "/dev/x"}), 7);
  EXPECT_EQ(lastArgs.positional, std::vector<std::string>{"/dev/x"});
  ASSERT_EQ(RunVcomms({"ports"}), 7);
  EXPECT_TRUE(lastArgs.positional.empty());
}

TEST(ToolArgs, RejectsWhatItCannotUnderstandNamingTheCommand) {
  struct Case {
    std::vector<const char*> argv;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"monitor", "/dev/x", "--speed"},
       "vcomms monitor: The following argument was not expected: --speed"},
      {{"monitor", "/dev/x", "-v"}, "vcomms monitor: The following argument was not expected: -v"},
      {{"monitor", "/dev/x", "--baud"}, "vcomms monitor: --baud: 1 required B missing"},
      {{"monitor", "/dev/x", "--baud", "1", "--baud", "2"},
       "vcomms monitor: --baud: At Most 1 required but received 2"},
      {{"monitor"}, "vcomms monitor: DEVICE is required"},
      {{"monitor", "/dev/x", "/dev/y"},
       "vcomms monitor: The following argument was not expected: /dev/y"},
      {{"ports", "x"}, "vcomms ports: The following argument was not expected: x"},
      {{"frobnicate"}, "vcomms: The following argument was not expected: frobnicate"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunVcomms(c.argv, &err), kExitUsage) << c.message;
    // The whole of standard error is compared, not searched, so any additional output fails the
    // case too.
    EXPECT_EQ(err, c.message + "\nRun with --help for more information.\n");
  }
}

TEST(ToolArgs, HelpEverywhereListsEveryOption) {
  for (const char* flag : {"-h", "--help"}) {
    testing::internal::CaptureStdout();
    // Standard output is captured here while RunVcomms captures standard error inside the call.
    // The two captures are independent, so they may overlap.
    EXPECT_EQ(RunVcomms({"monitor", flag}), kExitOk);  // no device needed for help
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("Usage: vcomms monitor [OPTIONS] DEVICE"), std::string::npos) << help;
    for (const char* text :
         {"--baud B", "--pgn PGN", "(may be repeated)", "--json", "-h,--help", "More about it."}) {
      EXPECT_NE(help.find(text), std::string::npos) << text;
    }
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunVcomms({"--help"}), kExitOk);
  const std::string overview = testing::internal::GetCapturedStdout();
  // The two leading spaces and the one after the name match an entry in the list of commands,
  // where a bare "monitor" could also be found in running text.
  EXPECT_NE(overview.find("  monitor "), std::string::npos) << overview;
  EXPECT_NE(overview.find("  ports "), std::string::npos) << overview;
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunVcomms({"--version"}), kExitOk);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vcomms 1.2.3\n");
}

TEST(ToolArgs, NumbersInDecimalAndHexWithinBounds) {
  struct Case {
    const char* text;
    long long min, max;
    bool ok;
    long long value;
  };
  // 262144 is 0x3FFFF + 1, just past the upper bound. A minus sign is accepted but a plus sign is
  // not, and "0x" without digits is no number. Text left over after the digits, as in "12a",
  // refuses the whole input.
  const Case cases[] = {
      {"127250", 0, 0x3FFFF, true, 127250},
      {"0x1F112", 0, 0x3FFFF, true, 0x1F112},
      {"-1", -5, 5, true, -1},
      {"262144", 0, 0x3FFFF, false, 0},
      {"12a", 0, 100, false, 0},
      {"", 0, 100, false, 0},
      {"0x", 0, 100, false, 0},
      {"+5", 0, 100, false, 0},
  };
  for (const Case& c : cases) {
    long long value = 0;
    EXPECT_EQ(ParseNumber(c.text, c.min, c.max, value), c.ok) << c.text;
    // The value is compared only after a success; what a failed parse leaves in it is not part of
    // the contract tested here.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ToolFormat, JsonIsAsciiAndKeepsOrderWhateverTheBytes) {
  Value v = {{"b", "q\"uo\\te\n\x01\xff\xc3\xa9"},
             {"a", Value::array({1, -2, true})},
             {"inf", 1.0 / 0.0},
             {"none", nullptr}};
  v["a"] = "again";  // a key set twice keeps its place and its last value
  // A stray byte (0xFF) becomes U+FFFD; UTF-8 (the e acute) is escaped.
  EXPECT_EQ(ToJson(v),
            R"({"b":"q\"uo\\te\n\u0001\ufffd\u00e9","a":"again","inf":null,"none":null})");
}

TEST(ToolFormat, ReadableFormAlignsScalarsAndIndentsNested) {
  Value v = {{"model", "X1"},
             {"serialNumber", 42},
             {"pgns", Value::array({127250, 129025})},
             {"none", Value::array()},
             {"date", {{"year", 2024}, {"leap", true}}}};
  // Values line up behind the longest key: "serialNumber:" is 13 characters, so with one space
  // they start in column 15 and "model:" is followed by 8 spaces. A nested object goes on lines of
  // its own and is aligned separately. An empty array reads (none) and true reads yes.
  EXPECT_EQ(ToReadable(v),
            "model:        X1\n"
            "serialNumber: 42\n"
            "pgns:         127250, 129025\n"
            "none:         (none)\n"
            "date:\n"
            "  year: 2024\n"
            "  leap: yes\n");
}

TEST(ToolFormat, IsoTimesInUtc) {
  // A FILETIME counts units of 100 ns from the start of 1601, and this is its value at the start
  // of 1970. One millisecond is 10000 such units, which is the factor used for the leap day below.
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
  EXPECT_EQ(IsoUtcFromFileTime(kUnixEpochAsFileTime), "1970-01-01T00:00:00.000Z");
  // 2024-02-29T23:59:59.999 UTC: a leap day, just before midnight.
  const uint64_t leap = kUnixEpochAsFileTime + 1709251199999ULL * 10000ULL;
  EXPECT_EQ(IsoUtcFromFileTime(leap), "2024-02-29T23:59:59.999Z");
  // IsoUtc takes microseconds since 1970, so -1000 is one millisecond before the epoch. The
  // division into seconds and milliseconds has to round down, since rounding toward zero would
  // leave a negative millisecond part instead of .999 of the previous day.
  EXPECT_EQ(IsoUtc(-1000), "1969-12-31T23:59:59.999Z");
}

TEST(ToolFormat, HexBytesBothWays) {
  const uint8_t bytes[] = {0x00, 0x1B, 0xA5, 0xFF};
  EXPECT_EQ(HexBytes(bytes, 4), "00 1B A5 FF");
  EXPECT_EQ(HexBytes(bytes, 4, ""), "001BA5FF");
  std::string parsed;
  // Digits of either case are accepted, with a space, a colon or nothing between the bytes, even
  // mixed in one text.
  ASSERT_TRUE(ParseHexBytes("00 1b:A5FF", parsed));
  // The length is given because the first byte is zero; a string built from the bare literal would
  // end there and be empty.
  EXPECT_EQ(parsed, std::string("\x00\x1B\xA5\xFF", 4));
  // Three digits leave half a byte over, which fails the parse and is not padded.
  EXPECT_FALSE(ParseHexBytes("ABC", parsed));
  EXPECT_FALSE(ParseHexBytes("0G", parsed));
  EXPECT_FALSE(ParseHexBytes("A B", parsed));  // a separator inside a byte
}

TEST(ToolLogFile, SplitsRecordsFromTrafficAndUndoublesEsc) {
  // A timestamp whose bytes contain an ESC, the header, then traffic with a
  // doubled ESC.
  const std::string file = std::string(
      "\x1B\x01\x03"
      "\x1B\x1B\x02\x03\x04\x05\x06\x07\x08"
      "\x1B\x0A"
      "\x1B\x01\x01\xE9\x03\x00\x00\x1B\x0A"
      "\x10\x02\x1B\x1B\x41",
      28);
  // A record runs from ESC 01 to ESC 0A, and the byte after ESC 01 tells its kind: 03 for the
  // timestamp and 01 for the format version. An ESC that belongs to the content is written twice,
  // so that it cannot be taken for the start or end of a record.
  const std::vector<LogItem> items = ParseTrafficLog(file);
  ASSERT_EQ(items.size(), 3u);
  uint64_t fileTime = 0;
  ASSERT_TRUE(TimestampOf(items[0], fileTime));
  // The eight bytes are little-endian once the doubled ESC has become one: 1B 02 03 ... 08 gives
  // 0x080706050403021B. Without that step there would be nine bytes and every later one would be
  // shifted.
  EXPECT_EQ(fileTime, 0x080706050403021BULL);
  uint32_t version = 0;
  ASSERT_TRUE(FormatVersionOf(items[1], version));
  EXPECT_EQ(version, kLogFormatVersion);
  EXPECT_EQ(items[2].kind, LogItem::Kind::kTraffic);
  EXPECT_EQ(items[2].bytes, std::string("\x10\x02\x1B\x41"));
  // Offsets count bytes as they stand in the file, before any undoubling: 3 + 9 + 2 for the
  // timestamp record and 9 for the version record make 23.
  EXPECT_EQ(items[2].offset, 23u);
}

TEST(ToolLogFile, DamagedPiecesAreReportedNotLost) {
  // An ESC followed by an ordinary byte, then a record cut off by the end.
  const std::string file(
      "AB\x1B"
      "C"
      "\x1B\x01\x03\x01\x02",
      9);
  // The literal is broken before the C because "\x1BC" would be read as one hexadecimal escape.
  const std::vector<LogItem> items = ParseTrafficLog(file);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].bytes, "AB");
  // Only the ESC itself is set aside as damaged. Parsing resumes at the very next byte, so C comes
  // out as ordinary traffic.
  EXPECT_EQ(items[1].kind, LogItem::Kind::kDamaged);
  EXPECT_EQ(items[1].bytes, "\x1B");
  EXPECT_EQ(items[2].bytes, "C");
  EXPECT_EQ(items[3].kind, LogItem::Kind::kDamaged);
  // The cut-off record is kept raw, with its ESC 01 and kind byte, so the bytes of the four items
  // together are still those of the file.
  EXPECT_EQ(items[3].bytes, std::string("\x1B\x01\x03\x01\x02"));
  EXPECT_EQ(items[3].offset, 4u);
}

TEST(ToolTraffic, FilterChoosesKindsAndPgns) {
  struct Case {
    TrafficFilter filter;
    bool n2k127250, n2k129025, n183, bst;
  };
  // The first three members ask for N2K, N183 and BST, and the set names single PGNs. With nothing
  // chosen everything is shown. A PGN in the set shows that PGN without the N2K member being true
  // and keeps other PGNs out, while N183 and BST still depend on their own members.
  const Case cases[] = {
      {{}, true, true, true, true},
      {{true, false, false, {}}, true, true, false, false},
      {{false, true, true, {}}, false, false, true, true},
      {{false, false, false, {127250}}, true, false, false, false},
      {{false, true, false, {127250}}, true, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.filter.ShowsN2k(127250), c.n2k127250);
    EXPECT_EQ(c.filter.ShowsN2k(129025), c.n2k129025);
    EXPECT_EQ(c.filter.ShowsN183(), c.n183);
    EXPECT_EQ(c.filter.ShowsBst(), c.bst);
  }
  std::set<uint32_t> pgns;
  std::string error;
  EXPECT_TRUE(AddPgns("127250,0x1F801,59904", pgns, error)) << error;
  // 0x1F801 is 129025, so decimal and hexadecimal entries may stand side by side in one list.
  EXPECT_EQ(pgns, (std::set<uint32_t>{127250, 0x1F801, 59904}));
}

TEST(ToolTraffic, PgnsAreCheckedForWhatTheProtocolAllows) {
  struct Case {
    const char* text;
    const char* error;  // "" when valid
  };
  // 59905 is 0xEA01. In a PDU1 number the low byte is the place of the destination address, so it
  // must be zero in the PGN itself, and the message offers the nearest valid number, 0xEA00 or
  // 59904.
  const Case cases[] = {
      {"127250", ""},   // PDU2 (PF 0xF1): any low byte
      {"59904", ""},    // PDU1 (PF 0xEA) with a zero low byte
      {"0x3FFFF", ""},  // the highest
      {"59905", "PGN 59905 is addressed (PDU1) and must end in a zero byte (59904)"},
      {"262144", "PGN 262144 is out of range (0 to 262143)"},
      {"12a", "PGN '12a' is not a number (0 to 262143, or 0x0 to 0x3FFFF)"},
      {"", "PGN '' is not a number (0 to 262143, or 0x0 to 0x3FFFF)"},
  };
  for (const Case& c : cases) {
    uint32_t pgn = 0;
    std::string error;
    // An empty error text marks a valid case, so one member gives both the expected result and the
    // expected message. A successful parse must therefore leave the message empty.
    EXPECT_EQ(ParsePgn(c.text, pgn, error), *c.error == '\0') << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::set<uint32_t> pgns;
  std::string error;
  // The trailing comma makes a second, empty entry, and that is refused just as an empty PGN is
  // above.
  EXPECT_FALSE(AddPgns("127250,", pgns, error));
}

TEST(ToolTraffic, LinesShowEveryField) {
  N2kMessage m{};
  m.pgn = 127250;
  m.priority = 2;
  m.source = 5;
  m.destination = 255;
  m.length = 3;
  m.data[0] = 0xFF;
  m.data[1] = 0x12;
  m.data[2] = 0x0A;
  // One Value feeds both forms, so the text line and the JSON line cannot disagree about the
  // record. The data is stored without spaces, and the text line sets them between the bytes.
  const Value v = N2kValue(m, "T");
  EXPECT_EQ(TrafficLine(v), "T  N2K   pgn 127250 prio 2 src 5 dst 255 len 3: FF 12 0A");
  EXPECT_EQ(ToJson(v), R"({"time":"T","kind":"n2k","pgn":127250,"priority":2,"source":5,)"
                       R"("destination":255,"length":3,"data":"FF120A","gatewayTime":0})");
  BstMessage b{};
  b.id = 0x1A0;  // only the low 8 bits count
  b.length = 1;
  b.data[0] = 0x10;
  EXPECT_EQ(TrafficLine(BstValue(b, "T")), "T  BST   id 0xA0 len 1: 10");
  N183Sentence s{};
  s.length = 6;
  std::memcpy(s.text, "$AB,1*", 6);
  EXPECT_EQ(TrafficLine(N183Value(s, "T")), "T  N183  $AB,1*");
}

// The copy is bounded only by the size of the string, so the data must fit in N2kMessage::data.
// The longest used below is 134 bytes.
N2kMessage WithData(uint32_t pgn, const std::string& data) {
  N2kMessage m{};
  m.pgn = pgn;
  m.priority = 2;
  m.source = 5;
  m.destination = 255;
  m.length = static_cast<uint32_t>(data.size());
  std::memcpy(m.data, data.data(), data.size());
  return m;
}

// The decoder's name and fields join the record's own members, in its JSON
// line (which stays ASCII) and after its readable head.
TEST(ToolDecoded, FieldsJoinTheRecordInJsonAndText) {
  // Fields are little-endian. 2E is sid 46; 8C 5C is 0x5C8C = 23692, at 0.0001 rad a step 2.3692
  // rad or 135.7 degrees; FF 7F is the mark for "not available"; A9 FF is -87, thus -0.0087 rad or
  // -0.5 degrees. The low two bits of FC are 0, which is True.
  const std::string heading = "\x2E\x8C\x5C\xFF\x7F\xA9\xFF\xFC";
  std::string product(134, '\xFF');
  // The model id starts at offset 4, after two 16-bit numbers. Six bytes replace six, so the
  // length stays 134, and the FF bytes behind them are padding that must not show up in the text.
  // E9 is an e acute in Latin-1, not valid UTF-8 by itself.
  product.replace(4, 6, "Caf\xE9 1");
  struct Case {
    uint32_t pgn;
    std::string data;
    std::string json;  // what follows the record's data
    std::string text;  // what follows the record's head
  };
  // Cut after three bytes, the heading message still gives the two fields that are complete and is
  // marked truncated. A PGN without a known layout gets null for name and fields, and its text
  // form falls back to the raw bytes. An empty text skips the check of the text form.
  const Case cases[] = {
      {127250, heading,
       R"(,"name":"Vessel Heading","fields":{"sid":46,"heading":2.3692,"deviation":null,)"
       R"("variation":-0.0087,"reference":"True"}})",
       ": Vessel Heading: sid 46, heading 135.7\u00b0, deviation n/a, variation -0.5\u00b0, "
       "reference True"},
      {127250, heading.substr(0, 3),
       R"(,"name":"Vessel Heading","fields":{"sid":46,"heading":2.3692},"truncated":true})", ""},
      {65305, "\x01\x02", R"(,"name":null,"fields":null})", " len 2: 01 02"},
      {126996, product, R"("modelId":"Caf\u00e9 1")", ""},
  };
  for (const Case& c : cases) {
    const N2kMessage m = WithData(c.pgn, c.data);
    const Value v = N2kValue(m, "T");
    const std::string line = DecodedN2kLine(v, m, true);
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return (ch & 0x80) == 0; }))
        << line;
    // Parsing the line back proves it is valid JSON and that the decoded members were added
    // without changing the record's own.
    const Value parsed = Value::parse(line);
    EXPECT_EQ(parsed["data"], v["data"]) << line;
    EXPECT_EQ(parsed["gatewayTime"], v["gatewayTime"]) << line;
    EXPECT_NE(line.find(c.json), std::string::npos) << line;
    if (c.pgn == 126996) {
      EXPECT_EQ(parsed["fields"]["modelId"], "Caf\u00e9 1") << line;
    }
    if (c.text.empty()) continue;
    // For a decoded message the name and fields take the place of the length and the bytes, so the
    // head ends after the destination. The undecoded 65305 keeps both.
    EXPECT_EQ(DecodedN2kLine(v, m, false),
              std::string(c.pgn == 65305 ? "T  N2K   pgn 65305 prio 2 src 5 dst 255"
                                         : "T  N2K   pgn 127250 prio 2 src 5 dst 255") +
                  c.text);
  }
}

TEST(ToolRecords, HardwareInfoShowsDatesTimesAndNames) {
  HardwareInfoRecord r{};
  r.header.dataTypeId = 0xA010;
  r.code1 = 14;
  // After the first number come day, month and year, so {14, 5, 2019} with the time {10, 22, 0}
  // reads 2019-05-14T10:22:00.
  r.date1 = {43598, 14, 5, 2019};
  r.time1 = {10, 22, 0};
  r.code2 = 0x0214;
  r.date2 = {44993, 9, 3, 2023};
  r.time2 = {9, 5, 59};
  r.code3 = 3;
  // 90061 seconds are 25 h, 1 min and 1 s, the same duration as the split form below, so both
  // members are consistent with the expected upTime.
  r.secondsCount = 90061;
  r.secondsSplit = {25, 1, 1};  // a duration: hours are not taken modulo 24
  r.code4 = 5;
  r.code5 = 7;
  const Value v = HardwareInfoValue(r);
  auto text = [&](const char* key) { return ToText(v.at(key)); };
  EXPECT_EQ(text("manufactured"), "2019-05-14T10:22:00");
  EXPECT_EQ(text("firmwareVersion"), "0x0214");
  EXPECT_EQ(text("firmwareDate"), "2023-03-09T09:05:59");
  EXPECT_EQ(text("upTime"), "25:01:01");
  // The expected model text is built from the library's own name function, with 0 and then 1 as
  // the second argument, so the test holds whatever names its table contains.
  EXPECT_EQ(text("model"), std::string(VCommsDecode_GetModelIDName(14, 0)) + " (" +
                               VCommsDecode_GetModelIDName(14, 1) + ")");
  EXPECT_EQ(text("canBaud"), "CAN 250000 BPS (NMEA 2000)");
  EXPECT_EQ(text("uartBaud"), "UART 115200 Baud");
  EXPECT_EQ(ToText(HeaderValue(r.header).at("name")), "ddHardwareInfo");
  EXPECT_EQ(ToText(HeaderValue(r.header).at("route")), "BST frame");
}

TEST(ToolRecords, CountsAndLengthsNeverReachPastTheRecord) {
  PgnListRecord list{};
  list.count = 2;
  list.pgns[0] = 127250;
  list.pgns[1] = 129025;
  list.values2[1] = 7;
  Value v = PgnListValue(list, true);
  ASSERT_EQ(v.at("entries").size(), 2u);
  // The arrays of the record run in parallel: values2[1] belongs to pgns[1] and so appears in the
  // second entry, not the first.
  EXPECT_EQ(ToText(v.at("entries")[1]), "pgn=129025 value1=0x00000000 value2=0x00000007 value3=0");
  list.count = 1000;  // a bad count is shown as given, the entries stop at 54
  EXPECT_EQ(PgnListValue(list, false).at("entries").size(), 54u);

  CanInfoRecord info{};
  std::memcpy(info.text, "Engine room", 11);
  info.textLength = 200;
  // The claimed length of 200 must not bring in the zero bytes behind the name; the text ends at
  // the first zero, after 11 characters.
  EXPECT_EQ(ToText(CanInfoValue(info).at("text")), "Engine room");

  ProductInfoRecord product{};
  std::memset(product.modelId, 'M', sizeof product.modelId);  // no terminator at all
  // With no zero byte to stop at, the size of the array has to end the text, here after 33
  // characters.
  EXPECT_EQ(ToText(ProductInfoValue(product).at("modelId")), std::string(33, 'M'));

  BaudCodesRecord baud{};
  // One more than the 16 ports that can be listed. The code is put in the last slot, index 15, to
  // show that the limit does not cut off a valid port.
  baud.count = 17;
  baud.codesA[15] = 7;
  Value ports = BaudCodesValue(baud);
  ASSERT_EQ(ports.at("ports").size(), 16u);
  EXPECT_EQ(ToText(ports.at("ports")[15].at("baudA")), "115200");
}

namespace {

// Source comes before destination here, while CanId takes the destination first. The data counts
// 01, 02, 03 and so on, so a byte's value tells its position in the message when it turns up in a
// frame. The length must fit in the message's data array.
N2kMessage Message(uint32_t pgn, uint8_t priority, uint8_t source, uint8_t destination,
                   uint32_t length) {
  N2kMessage m{};
  m.pgn = pgn;
  m.priority = priority;
  m.source = source;
  m.destination = destination;
  m.length = length;
  for (uint32_t i = 0; i < length; ++i) m.data[i] = static_cast<uint8_t>(i + 1);
  return m;
}

std::string Lines(const std::vector<CanFrame>& frames) {
  std::string out;
  // The time is in microseconds and is printed as seconds with six decimals: 1714564800.123456.
  for (const CanFrame& f : frames) out += CandumpLine(1714564800123456LL, "can0", f) + "\n";
  return out;
}

}  // namespace

TEST(ToolCandump, IdsPutPriorityPgnDestinationAndSource) {
  struct Case {
    uint8_t priority;
    uint32_t pgn;
    uint8_t destination, source;
    uint32_t id;
  };
  // The id is the priority shifted left by 26, the PGN by 8, and the source in the low byte. For
  // the first case 0x08000000 + 0x01F11200 + 0x05 is 0x09F11205. In the second, destination 0x23
  // replaces the zero low byte of 0xEA00.
  const Case cases[] = {
      {2, 127250, 255, 0x05, 0x09F11205},    // PDU2: the destination is not in the id
      {6, 59904, 0x23, 0x10, 0x18EA2310},    // PDU1: the destination is the PGN's low byte
      {7, 0x1EF00, 0x23, 0x01, 0x1DEF2301},  // data page 1, PDU1
      {3, 0x3FFFF, 255, 0xFE, 0x0FFFFFFE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanId(c.priority, c.pgn, c.destination, c.source), c.id) << c.pgn;
  }
}

TEST(ToolCandump, ShortMessagesInOneFrameLongOnesInFastPacketFrames) {
  EXPECT_EQ(Lines(CanFrames(Message(127250, 2, 5, 255, 8), 0)),
            "(1714564800.123456) can0 09F11205#0102030405060708\n");
  EXPECT_EQ(Lines(CanFrames(Message(59904, 6, 0x10, 0x23, 3), 0)),
            "(1714564800.123456) can0 18EA2310#010203\n");
  // 9 bytes: 6 in the first frame after the counter and the length, 3 in
  // the second, filled out with FF; sequence 5 in the top three bits.
  EXPECT_EQ(Lines(CanFrames(Message(129029, 3, 0x11, 255, 9), 5)),
            "(1714564800.123456) can0 0DF80511#A009010203040506\n"
            "(1714564800.123456) can0 0DF80511#A1070809FFFFFFFF\n");
  // A fast-packet PGN is sent as fast packets however short: its receivers
  // read a frame counter (here the proprietary addressed and broadcast ones).
  EXPECT_EQ(Lines(CanFrames(Message(126720, 3, 0x11, 0x23, 6), 2)),
            "(1714564800.123456) can0 0DEF2311#4006010203040506\n");
  // The first byte 20 is sequence 1 shifted left by 5 with frame number 0, and the second is the
  // length 2. The unused rest of the frame is filled with FF.
  EXPECT_EQ(Lines(CanFrames(Message(130820, 7, 0x11, 255, 2), 1)),
            "(1714564800.123456) can0 1DFF0411#20020102FFFFFFFF\n");
  // Five bits of frame number allow 32 frames: 6 bytes in the first and 7 in each of the other 31
  // make 223, the most a fast packet holds.
  const std::vector<CanFrame> longest = CanFrames(Message(129029, 3, 1, 255, kFastPacketMax), 7);
  ASSERT_EQ(longest.size(), 32u);
  EXPECT_EQ(longest.back().data[0], 0xFF);  // sequence 7, frame 31
  // Message gives each byte its position counted from 1, so finding the maximum in the last place
  // shows that the final frame is exactly full and nothing was lost. One byte more yields no
  // frames at all, not a shortened message.
  EXPECT_EQ(longest.back().data[7], kFastPacketMax);
  EXPECT_TRUE(CanFrames(Message(129029, 3, 1, 255, kFastPacketMax + 1), 0).empty());
  FastPacketSequences sequences;
  EXPECT_EQ(sequences.Next(129029, 1), 0);
  EXPECT_EQ(sequences.Next(129029, 2), 0);  // each PGN and source counts on its own
  // The first call for this pair returned 0, so these seven use up 1 to 7. The call for source 2
  // in between has not advanced the count.
  for (int i = 0; i < 7; ++i) sequences.Next(129029, 1);
  EXPECT_EQ(sequences.Next(129029, 1), 0);  // wraps after 7
}

TEST(ToolCandump, CansendFormNamesTheWrongField) {
  N2kMessage m{};
  std::string error;
  ASSERT_TRUE(ParseCanFrame("18EA2310#00EE00", m, error)) << error;
  EXPECT_EQ(m.priority, 6);
  EXPECT_EQ(m.pgn, 59904u);
  EXPECT_EQ(m.destination, 0x23);
  EXPECT_EQ(m.length, 3u);
  // Nothing after the '#' is valid and means a frame without data. The same m is used again, so
  // the destination 0x23 of the previous frame has to be overwritten with 255, as a PDU2 id
  // carries none.
  ASSERT_TRUE(ParseCanFrame("09F11205#", m, error)) << error;
  EXPECT_EQ(m.pgn, 127250u);
  EXPECT_EQ(m.destination, 255);
  struct Case {
    const char* text;
    const char* error;
  };
  // The second case has seven digits of id, where eight are required even if the first would be 0.
  // In the third, the leading 2 sets bit 29, one above the highest allowed. The fourth has nine
  // data bytes.
  const Case cases[] = {
      {"09F11205",
       "a frame is IIIIIIII#HEX: 8 hexadecimal digits of the 29-bit CAN id, '#', "
       "the data"},
      {"9F11205#00",
       "a frame is IIIIIIII#HEX: 8 hexadecimal digits of the 29-bit CAN id, '#', "
       "the data"},
      {"29F11205#00",
       "CAN id 29F11205: more than 29 bits (priority 0 to 7 in bits 26-28, at "
       "most 1FFFFFFF)"},
      {"09F11205#010203040506070809",
       "data of 09F11205#010203040506070809: 0 to 8 bytes in "
       "hexadecimal"},
      {"09F11205#0G", "data of 09F11205#0G: 0 to 8 bytes in hexadecimal"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseCanFrame(c.text, m, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ToolPorts, EverySerialClassWithItsUsbDetailsAndByIdNames) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that go on at the same time out of each other's tree.
  const fs::path root = fs::temp_directory_path() / ("vcomms-ports-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path sys = root / "sys", dev = root / "dev";
  // Each text ends in a newline, as sysfs attributes do, and the checks below expect the values
  // without it.
  auto file = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << '\n';
  };
  // A USB adapter: the tty below its interface below the USB device.
  const fs::path usb = sys / "devices/pci0/usb1/1-1";
  file(usb / "idVendor", "0403");
  file(usb / "idProduct", "6001");
  file(usb / "serial", "A1B2C3");
  file(usb / "manufacturer", "FTDI");
  file(usb / "product", "FT232R USB UART");
  fs::create_directories(usb / "1-1:1.0/ttyUSB0");
  fs::create_directories(sys / "bus/usb-serial/drivers/ftdi_sio");
  // The driver's name is not stored in a file: it is the last component of this link's target,
  // ftdi_sio.
  fs::create_directory_symlink(sys / "bus/usb-serial/drivers/ftdi_sio", usb / "1-1:1.0/driver");
  // ttyS0 has a UART, ttyS1 none (type 0); tty1 is a console; ttyAMA0 a
  // board's UART; rfcomm0 a Bluetooth link without a device of its own.
  fs::create_directories(sys / "devices/platform/serial8250");
  fs::create_directories(sys / "devices/platform/uart-pl011");
  // All six get a class directory, but only some get a device link below. Neither tty1 nor rfcomm0
  // does, yet only rfcomm0 is expected in the list, so a missing link alone must not exclude a
  // name.
  for (const char* name : {"ttyUSB0", "ttyS0", "ttyS1", "tty1", "ttyAMA0", "rfcomm0"}) {
    fs::create_directories(sys / "class/tty" / name);
  }
  // The link leads to the interface directory, which has the driver link but no idVendor. The USB
  // details are one level up, so the search has to climb from here.
  fs::create_directory_symlink(usb / "1-1:1.0", sys / "class/tty/ttyUSB0/device");
  fs::create_directory_symlink(sys / "devices/platform/serial8250", sys / "class/tty/ttyS0/device");
  fs::create_directory_symlink(sys / "devices/platform/serial8250", sys / "class/tty/ttyS1/device");
  fs::create_directory_symlink(sys / "devices/platform/uart-pl011",
                               sys / "class/tty/ttyAMA0/device");
  file(sys / "class/tty/ttyS0/type", "4");
  file(sys / "class/tty/ttyS1/type", "0");
  fs::create_directories(dev / "serial/by-id");
  // The relative target leads from dev/serial/by-id back to dev/ttyUSB0. No such node is created
  // in this tree, so the match must work from the link alone.
  fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0");

  const std::vector<SerialDeviceEntry> found = ListSerialDevices(sys.string(), dev.string());
  std::vector<std::string> names;
  for (const SerialDeviceEntry& e : found) names.push_back(e.name);
  // The order is by character code, capitals before small letters, and the indices 2 and 3 used
  // below rely on it.
  EXPECT_EQ(names, (std::vector<std::string>{"rfcomm0", "ttyAMA0", "ttyS0", "ttyUSB0"}));
  ASSERT_EQ(found.size(), 4u);
  const SerialDeviceEntry& adapter = found[3];
  EXPECT_EQ(adapter.device, (dev / "ttyUSB0").string());
  EXPECT_EQ(adapter.driver, "ftdi_sio");
  EXPECT_EQ(adapter.vendorId + ":" + adapter.productId, "0403:6001");
  EXPECT_EQ(adapter.serial, "A1B2C3");
  EXPECT_EQ(adapter.manufacturer, "FTDI");
  EXPECT_EQ(adapter.product, "FT232R USB UART");
  EXPECT_EQ(adapter.byId, std::vector<std::string>{
                              (dev / "serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0").string()});
  EXPECT_TRUE(found[2].vendorId.empty() && found[2].byId.empty());  // ttyS0: no USB
  fs::remove_all(root);
}

namespace {

// What `vcomms serve` writes on standard error for `line`, as text and as
// JSON.
template <typename Line>
std::pair<std::string, Value> StatusLines(Line line) {
  std::ostringstream text, json;
  // Status writes to std::cerr, so its buffer is swapped for each form in turn. The original has
  // to be put back before the two string streams go out of scope, or std::cerr would keep a
  // pointer to a destroyed buffer.
  std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
  line(serve::Status(false));
  std::cerr.rdbuf(json.rdbuf());
  line(serve::Status(true));
  std::cerr.rdbuf(saved);
  // The parse accepts exactly one JSON document, so this also fails if the JSON form writes more
  // than one line for the event.
  return {text.str(), Value::parse(json.str())};
}

}  // namespace

TEST(ToolServeStatus, ALeavingClientsLineGivesWhatItSentInBothForms) {
  const serve::ClientStatus client{7, "nmea-tcp", "NMEA 0183", "127.0.0.1:4711"};
  // The members are in the order sent, dropped, refused, rejected, written, whereas the text names
  // the written ones before the refused. All five numbers differ, so a mix-up between two of them
  // would show.
  const serve::ClientCounts counts{120, 4, 2, 1, 3};
  const auto [text, json] =
      StatusLines([&](const serve::Status& s) { s.ClientLeft(client, "it closed", counts, 5); });
  EXPECT_NE(text.find("client 7 (NMEA 0183, 127.0.0.1:4711) left: it closed; 120 lines sent, 4 "
                      "dropped; 3 writes sent to the gateway, 2 refused, 1 lines rejected as "
                      "malformed; 5 clients"),
            std::string::npos)
      << text;
  EXPECT_EQ(json.at("sent"), 120);
  EXPECT_EQ(json.at("written"), 3);
  EXPECT_EQ(json.at("refusedWrites"), 2);
  EXPECT_EQ(json.at("rejected"), 1);
}
