// The command-line tool's parsing and formatting pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "format.h"
#include "log_file.h"
#include "records.h"
#include "traffic.h"
#include "value.h"

using namespace vcomms;

namespace {

const CommandSpec kSpec{"monitor",
                        "DEVICE|COMn [options]",
                        "Shows traffic.",
                        "",
                        {{"baud", "B", "baud rate", false},
                         {"pgn", "PGN", "only this PGN", true},
                         {"json", "", "JSON lines", false}},
                        1,
                        1};

std::optional<ParsedArgs> Parse(std::vector<const char*> argv, std::string& error) {
  argv.insert(argv.begin(), {"vcomms", "monitor"});
  return ParseArgs(kSpec, static_cast<int>(argv.size()), argv.data(), 2, error);
}

}  // namespace

TEST(ToolArgs, AcceptsBothValueFormsFlagsAndRepeats) {
  std::string error;
  auto args = Parse({"--baud=9600", "/dev/x", "--pgn", "1", "--pgn", "2", "--json"}, error);
  ASSERT_TRUE(args) << error;
  EXPECT_EQ(args->Get("baud"), "9600");
  EXPECT_EQ(args->GetAll("pgn"), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(args->Has("json"));
  EXPECT_FALSE(args->Has("help"));
  EXPECT_EQ(args->positional, std::vector<std::string>{"/dev/x"});
}

TEST(ToolArgs, RejectsWhatItCannotUnderstand) {
  struct Case {
    std::vector<const char*> argv;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"/dev/x", "--speed", "1"}, "unknown option --speed"},
      {{"/dev/x", "-v"}, "unknown option -v"},
      {{"/dev/x", "--baud"}, "option --baud needs a value (B)"},
      {{"/dev/x", "--json=1"}, "option --json takes no value"},
      {{"/dev/x", "--baud", "1", "--baud", "2"}, "option --baud given twice"},
      {{}, "missing argument: DEVICE|COMn [options]"},
      {{"/dev/x", "/dev/y"}, "unexpected argument /dev/y"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.argv, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(ToolArgs, HelpNeedsNoPositionalAndListsEveryOption) {
  std::string error;
  auto args = Parse({"--help"}, error);
  ASSERT_TRUE(args) << error;
  EXPECT_TRUE(args->help);
  const std::string help = HelpText(kSpec);
  EXPECT_NE(help.find("usage: vcomms monitor DEVICE|COMn [options]"), std::string::npos);
  for (const char* option : {"--baud B", "--pgn PGN", "--json", "--help"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(ToolArgs, NumbersInDecimalAndHexWithinBounds) {
  struct Case {
    const char* text;
    long long min, max;
    bool ok;
    long long value;
  };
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
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ToolFormat, JsonEscapesAndKeepsOrder) {
  Value v = Value::Object()
                .Set("b", "q\"uo\\te\n\x01\xff")
                .Set("a", Value::List().Push(1).Push(-2).Push(true))
                .Set("inf", 1.0 / 0.0)
                .Set("none", Value())
                .Set("a", "again");  // a key set twice keeps its place and its last value
  EXPECT_EQ(v.ToJson(), R"({"b":"q\"uo\\te\n\u0001\u00ff","a":"again","inf":null,"none":null})");
}

TEST(ToolFormat, ReadableFormAlignsScalarsAndIndentsNested) {
  Value v = Value::Object()
                .Set("model", "X1")
                .Set("serialNumber", 42)
                .Set("pgns", Value::List().Push(127250).Push(129025))
                .Set("date", Value::Object().Set("year", 2024));
  EXPECT_EQ(ToReadable(v),
            "model:        X1\n"
            "serialNumber: 42\n"
            "pgns:         127250, 129025\n"
            "date:\n"
            "  year: 2024\n");
}

TEST(ToolFormat, IsoTimesInUtc) {
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
  EXPECT_EQ(IsoUtcFromFileTime(kUnixEpochAsFileTime), "1970-01-01T00:00:00.000Z");
  // 2024-02-29T23:59:59.999 UTC: a leap day, just before midnight.
  const uint64_t leap = kUnixEpochAsFileTime + 1709251199999ULL * 10000ULL;
  EXPECT_EQ(IsoUtcFromFileTime(leap), "2024-02-29T23:59:59.999Z");
  EXPECT_EQ(IsoUtc(-1000), "1969-12-31T23:59:59.999Z");
}

TEST(ToolFormat, HexBytesBothWays) {
  const uint8_t bytes[] = {0x00, 0x1B, 0xA5, 0xFF};
  EXPECT_EQ(HexBytes(bytes, 4), "00 1B A5 FF");
  EXPECT_EQ(HexBytes(bytes, 4, ""), "001BA5FF");
  std::string parsed;
  ASSERT_TRUE(ParseHexBytes("00 1b:A5FF", parsed));
  EXPECT_EQ(parsed, std::string("\x00\x1B\xA5\xFF", 4));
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
  const std::vector<LogItem> items = ParseTrafficLog(file);
  ASSERT_EQ(items.size(), 3u);
  uint64_t fileTime = 0;
  ASSERT_TRUE(TimestampOf(items[0], fileTime));
  EXPECT_EQ(fileTime, 0x080706050403021BULL);
  uint32_t version = 0;
  ASSERT_TRUE(FormatVersionOf(items[1], version));
  EXPECT_EQ(version, kLogFormatVersion);
  EXPECT_EQ(items[2].kind, LogItem::Kind::kTraffic);
  EXPECT_EQ(items[2].bytes, std::string("\x10\x02\x1B\x41"));
  EXPECT_EQ(items[2].offset, 23u);
}

TEST(ToolLogFile, DamagedPiecesAreReportedNotLost) {
  // An ESC followed by an ordinary byte, then a record cut off by the end.
  const std::string file(
      "AB\x1B"
      "C"
      "\x1B\x01\x03\x01\x02",
      9);
  const std::vector<LogItem> items = ParseTrafficLog(file);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].bytes, "AB");
  EXPECT_EQ(items[1].kind, LogItem::Kind::kDamaged);
  EXPECT_EQ(items[1].bytes, "\x1B");
  EXPECT_EQ(items[2].bytes, "C");
  EXPECT_EQ(items[3].kind, LogItem::Kind::kDamaged);
  EXPECT_EQ(items[3].bytes, std::string("\x1B\x01\x03\x01\x02"));
  EXPECT_EQ(items[3].offset, 4u);
}

TEST(ToolTraffic, FilterChoosesKindsAndPgns) {
  struct Case {
    TrafficFilter filter;
    bool n2k127250, n2k129025, n183, bst;
  };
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
  EXPECT_TRUE(AddPgns("127250,0x1F801", pgns));
  EXPECT_EQ(pgns, (std::set<uint32_t>{127250, 0x1F801}));
  EXPECT_FALSE(AddPgns("127250,", pgns));
  EXPECT_FALSE(AddPgns("999999", pgns));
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
  const Value v = N2kValue(m, "T");
  EXPECT_EQ(TrafficLine(v), "T  N2K   pgn 127250 prio 2 src 5 dst 255 len 3: FF 12 0A");
  EXPECT_EQ(v.ToJson(), R"({"time":"T","kind":"n2k","pgn":127250,"priority":2,"source":5,)"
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

TEST(ToolRecords, HardwareInfoShowsDatesTimesAndNames) {
  HardwareInfoRecord r{};
  r.header.dataTypeId = 0xA010;
  r.code1 = 14;
  r.date1 = {43598, 14, 5, 2019};
  r.time1 = {10, 22, 0};
  r.code2 = 0x0214;
  r.date2 = {44993, 9, 3, 2023};
  r.time2 = {9, 5, 59};
  r.code3 = 3;
  r.secondsCount = 90061;
  r.secondsSplit = {25, 1, 1};  // a duration: hours are not taken modulo 24
  r.code4 = 5;
  r.code5 = 7;
  const Value v = HardwareInfoValue(r);
  auto text = [&](const char* key) { return v.Find(key)->ToText(); };
  EXPECT_EQ(text("manufactured"), "2019-05-14 10:22:00");
  EXPECT_EQ(text("firmwareVersion"), "0x0214");
  EXPECT_EQ(text("firmwareDate"), "2023-03-09 09:05:59");
  EXPECT_EQ(text("upTime"), "25:01:01");
  EXPECT_EQ(text("model"), std::string(VCommsDecode_GetModelIDName(14, 0)) + " (" +
                               VCommsDecode_GetModelIDName(14, 1) + ")");
  EXPECT_EQ(text("canBaud"), "CAN 250000 BPS (NMEA 2000)");
  EXPECT_EQ(text("uartBaud"), "UART 115200 Baud");
  EXPECT_EQ(HeaderValue(r.header).Find("name")->ToText(), "ddHardwareInfo");
  EXPECT_EQ(HeaderValue(r.header).Find("route")->ToText(), "BST frame");
}

TEST(ToolRecords, CountsAndLengthsNeverReachPastTheRecord) {
  PgnListRecord list{};
  list.count = 2;
  list.pgns[0] = 127250;
  list.pgns[1] = 129025;
  list.values2[1] = 7;
  Value v = PgnListValue(list, true);
  ASSERT_EQ(v.Find("entries")->Elements().size(), 2u);
  EXPECT_EQ(v.Find("entries")->Elements()[1].ToText(),
            "pgn=129025 value1=0x00000000 value2=0x00000007 value3=0");
  list.count = 1000;  // a bad count is shown as given, the entries stop at 54
  EXPECT_EQ(PgnListValue(list, false).Find("entries")->Elements().size(), 54u);

  CanInfoRecord info{};
  std::memcpy(info.text, "Engine room", 11);
  info.textLength = 200;
  EXPECT_EQ(CanInfoValue(info).Find("text")->ToText(), "Engine room");

  ProductInfoRecord product{};
  std::memset(product.modelId, 'M', sizeof product.modelId);  // no terminator at all
  EXPECT_EQ(ProductInfoValue(product).Find("modelId")->ToText(), std::string(33, 'M'));

  BaudCodesRecord baud{};
  baud.count = 17;
  baud.codesA[15] = 7;
  Value ports = BaudCodesValue(baud);
  ASSERT_EQ(ports.Find("ports")->Elements().size(), 16u);
  EXPECT_EQ(ports.Find("ports")->Elements()[15].Find("baudA")->ToText(), "115200");
}
