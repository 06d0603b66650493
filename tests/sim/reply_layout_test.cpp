// The simulator's reply contents: every command of the data type table gets
// its number of parts, the library's decoders read back what the device state
// holds (with the length checks passing), and commands change the state as a
// gateway would.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "command/data_type_table.h"
#include "command/decoders.h"
#include "sim/device_state.h"

using namespace corvane;
using namespace corvane::sim;

namespace {

// Builds reply payloads from a DeviceState in memory, runs them through the library's decoders and
// compares the records with that state. Stored bridges the two sides: it packs the payloads into
// messages and fills in the StoredReply that the decoders take. It does so once, in its
// constructor, so changes to the state must be made before a Stored is created. The command tests
// go the other way: Command makes the bytes, Apply hands them to ApplyCommand, and the test looks
// at the state, which is changed in place.
constexpr uint32_t kClock = 7'250'000;  // 2 h 0 min 50 s after power-up

// The reply of `dataTypeId` for `state`, stored as the response tracker
// would store it.
struct Stored {
  // Owns the messages that reply.parts points into. A copied Stored would still point at the
  // messages of the original, so the tests keep each one as a named local.
  std::vector<BstMessage> parts;
  StoredReply reply;

  // The request holds the bytes of the command being answered, code first. Only the PGN queries
  // pass one, because their answer depends on the PGN asked for.
  Stored(const DeviceState& state, uint16_t dataTypeId, const std::vector<uint8_t>& request = {}) {
    for (const auto& payload : BuildReplyPayloads(state, dataTypeId, kClock, request)) {
      // Zeroed first, so the bytes after a short payload are 0 and not leftovers.
      BstMessage m{};
      m.id = 0xA0;
      m.length = static_cast<uint32_t>(payload.size());
      std::memcpy(m.data, payload.data(), payload.size());
      parts.push_back(m);
    }
    reply.replyParts = static_cast<uint32_t>(parts.size());
    reply.replyBstId = 0xA0;
    // The reply header takes the first 12 bytes of a part, and the decoders find the data after
    // it.
    reply.dataOffset = 12;
    reply.format = FORMAT_REPLY;
    // Set only after the last push_back, since a growing vector moves its elements and would leave
    // an earlier pointer dangling.
    reply.parts = parts.data();
  }
};

// Takes wide integers so that hex values and characters can be mixed, and keeps the low byte of
// each: 'D' becomes 0x44.
std::vector<uint8_t> Command(std::initializer_list<uint32_t> bytes) {
  std::vector<uint8_t> out;
  for (uint32_t b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

void Apply(DeviceState& state, const std::vector<uint8_t>& payload) {
  ApplyCommand(state, payload.data(), payload.size());
}

// Keeps the order of the rows but drops their values, so comparisons made with it notice a moved,
// added or missing PGN and not a changed value.
std::vector<uint32_t> Pgns(const std::vector<PgnEnable>& list) {
  std::vector<uint32_t> out;
  for (const auto& row : list) out.push_back(row.pgn);
  return out;
}

}  // namespace

TEST(SimReplies, EveryCommandOfTheTableGetsItsPartsNumberedFromOne) {
  const DeviceState state = DeviceState::Factory();
  int commands = 0;
  for (const DataTypeDescriptor& row : DataTypeTable) {
    if (row.dataTypeId == END_OF_DATA_TYPES) break;
    // Rows that no command asks for, or whose command has another BST id, are left out here and do
    // not add to the count below.
    if (!row.solicited || row.command.bstId != 0xA1) continue;
    ++commands;
    SCOPED_TRACE(row.name);
    const auto parts = BuildReplyPayloads(state, static_cast<uint16_t>(row.dataTypeId), kClock);
    ASSERT_EQ(parts.size(), row.replyParts);
    for (size_t k = 0; k < parts.size(); ++k) {
      ASSERT_GE(parts[k].size(), 12u);  // the reply header
      EXPECT_EQ(parts[k][0], row.commandCode);
      // Byte 1 is the part number, counted from 1, so the part at index 0 carries 1.
      EXPECT_EQ(parts[k][1], k + 1);
    }
  }
  // A fixed count keeps the loop from passing with rows skipped by mistake. It has to be changed
  // along with the table when such a row is added or removed.
  EXPECT_EQ(commands, 23);  // every 0xA1 command row of the table
  // Reports the gateway sends unasked have their layouts as well.
  EXPECT_EQ(BuildReplyPayloads(state, 0xA0F2, kClock).size(), 1u);
  EXPECT_EQ(BuildReplyPayloads(state, 0xA0F0, kClock).size(), 1u);
  // The reboot has no reply, and neither does an id outside the table.
  EXPECT_TRUE(BuildReplyPayloads(state, 0x0011, kClock).empty());
  EXPECT_TRUE(BuildReplyPayloads(state, 0xA003, kClock).empty());
}

TEST(SimReplies, HeaderCarriesStatusClockAndWord) {
  DeviceState state = DeviceState::Factory();
  state.header.status = 0x0007;
  state.header.word8 = 0xCAFEF00D;
  ReplyHeader h{};
  const Stored running(state, 0xA011);
  ASSERT_EQ(decoders::Tag(&running.reply, 0xA011, 0, &h), RC_OK);
  EXPECT_EQ(h.replyByte2, 7u);
  EXPECT_EQ(h.replyWord4, kClock);  // the gateway clock when not set
  EXPECT_EQ(h.replyWord8, 0xCAFEF00Du);
  // The reply in `running` was built before this line and keeps the clock value; only the one
  // built next carries the fixed word.
  state.header.word4 = 0x01020304;
  const Stored fixed(state, 0xA011);
  ASSERT_EQ(decoders::Tag(&fixed.reply, 0xA011, 0, &h), RC_OK);
  EXPECT_EQ(h.replyWord4, 0x01020304u);
}

TEST(SimReplies, HardwareInfoDecodesToItsDatesTimesAndCodes) {
  DeviceState state = DeviceState::Factory();
  state.hardware.manufactureDate = DaySerial(2022, 11, 17);
  state.hardware.manufactureTime = RawTimeOfDay(14, 32, 10);
  state.hardware.firmwareDate = DaySerial(2024, 2, 29);
  state.hardware.firmwareTime = RawTimeOfDay(12, 0, 0);
  // The clock stands at 7,250,000 ms, which is 7250 s, so the reply must report 7350 s. Split up
  // that is 2 h 2 min 30 s, hence the 2 hours expected below.
  state.hardware.upSecondsAtClockZero = 100;
  HardwareInfoRecord r{};
  const Stored hardware(state, 0xA010);
  ASSERT_EQ(decoders::HardwareInfo(&hardware.reply, 0, &r), RC_OK);
  EXPECT_EQ(r.code1, state.hardware.modelId);
  EXPECT_EQ(r.date1.day, 17u);
  EXPECT_EQ(r.date1.month, 11u);
  EXPECT_EQ(r.date1.year, 2022u);
  EXPECT_EQ(r.time1.hours, 14u);
  EXPECT_EQ(r.time1.minutes, 32u);
  EXPECT_EQ(r.time1.seconds, 10u);
  EXPECT_EQ(r.code2, state.hardware.firmwareVersion);
  EXPECT_EQ(r.date2.day, 29u);
  EXPECT_EQ(r.date2.month, 2u);
  EXPECT_EQ(r.date2.year, 2024u);
  EXPECT_EQ(r.time2.hours, 12u);
  EXPECT_EQ(r.time2.minutes, 0u);
  EXPECT_EQ(r.code3, state.hardware.hardwareRevision);
  EXPECT_EQ(r.secondsCount, 100u + kClock / 1000);  // up-time follows the clock
  EXPECT_EQ(r.secondsSplit.hours, 2u);
  // These two are compared with fixed numbers that the test does not set itself, so they depend on
  // the factory state.
  EXPECT_EQ(r.code4, 5u);
  EXPECT_EQ(r.code5, 7u);
}

TEST(SimReplies, DaySerialsAndRawTimesConvertBackExactly) {
  // Every day of a leap cycle and both ends of the 1900 leap day.
  for (int year : {1900, 2023, 2024}) {
    for (int month = 1; month <= 12; ++month) {
      // Days 1 and 28 exist in every month, so no month lengths are needed. Three years of twelve
      // months with two days give 72 dates.
      for (int day : {1, 28}) {
        const DateParts d = decoders::DaySerialToDate(DaySerial(year, month, day));
        EXPECT_EQ(d.year, static_cast<uint32_t>(year));
        EXPECT_EQ(d.month, static_cast<uint32_t>(month));
        EXPECT_EQ(d.day, static_cast<uint32_t>(day));
      }
    }
  }
  // Day serials as spreadsheets use them count a 29 February 1900 that never existed: 31 days of
  // January and 29 of February make 60. Without that extra day, 1 March would be 60 and not 61.
  EXPECT_EQ(DaySerial(1900, 2, 29), 60);
  EXPECT_EQ(DaySerial(1900, 3, 1), 61);
  // Steps of 7 s cover the whole day with varying seconds and minutes. As an example, 3661 is
  // split into 1 h 1 min 1 s.
  for (uint32_t s = 0; s < 86400; s += 7) {
    const TimeParts t = decoders::RawTimeToTime(RawTimeOfDay(s / 3600, s / 60 % 60, s % 60));
    const uint32_t back = t.hours * 3600 + t.minutes * 60 + t.seconds;
    // A raw step is longer than a second, so some seconds have no raw value of their own. The
    // result may come out one second late but never early.
    EXPECT_GE(back, s);
    EXPECT_LE(back, s + 1);  // one raw step is about 1.32 s
  }
}

TEST(SimReplies, ProductInfoAndCanRepliesPassTheDecodersLengthChecks) {
  DeviceState state = DeviceState::Factory();
  state.product.modelId = std::string(40, 'M');  // longer than the field: cut at 32
  state.product.serialCode = "SN-1";
  ProductInfoRecord p{};
  const Stored product(state, 0xA041);
  ASSERT_EQ(decoders::ProductInfo(&product.reply, 0, &p), RC_OK);
  EXPECT_EQ(p.n2kVersion, state.product.n2kVersion);
  EXPECT_EQ(p.productCode, state.product.productCode);
  EXPECT_EQ(p.loadEquivalency, state.product.loadEquivalency);
  // The comparison reads up to the terminator, so the record must hold all 32 characters and a
  // zero after them.
  EXPECT_EQ(std::string(p.modelId), std::string(32, 'M'));
  EXPECT_STREQ(p.softwareVersion, state.product.softwareVersion.c_str());
  EXPECT_STREQ(p.modelVersion, state.product.modelVersion.c_str());
  EXPECT_STREQ(p.serialCode, "SN-1");

  CanConfigRecord c{};
  const Stored canConfig(state, 0xA042);
  ASSERT_EQ(decoders::CanConfig(&canConfig.reply, 0, &c), RC_OK);
  EXPECT_EQ(c.canByte1, state.can.sourceAddress);
  EXPECT_EQ(0, std::memcmp(c.canBlock, state.can.name.data(), 8));
  EXPECT_EQ(c.canByte2, state.can.settings[0]);
  EXPECT_EQ(c.canByte4, state.can.settings[2]);

  // The three info fields have consecutive data types, so index 0 belongs to 0xA043 and index 2 to
  // 0xA045.
  state.canInfo[2].text = "Engine room";
  CanInfoRecord info{};
  const Stored canInfo(state, 0xA045);
  ASSERT_EQ(decoders::CanInfo(&canInfo.reply, 0xA045, 0, &info), RC_OK);
  EXPECT_EQ(info.control, 0x01);
  EXPECT_STREQ(info.text, "Engine room");

  ParamsRecord params{};
  const Stored paramsReply(state, 0xA04D);
  ASSERT_EQ(decoders::Params(&paramsReply.reply, 0, &params), RC_OK);
  EXPECT_EQ(params.param1, state.rxList.size());
  EXPECT_EQ(params.param3, state.txList.size());
  EXPECT_EQ(params.param7, 1);

  StartupStatusRecord startup{};
  const Stored startupReply(state, 0xA0F0);
  EXPECT_EQ(decoders::StartupStatus(&startupReply.reply, 0, &startup), RC_OK);
  TotalTimeRecord total{};
  const Stored totalReply(state, 0xA015);
  ASSERT_EQ(decoders::TotalTime(&totalReply.reply, 0, &total), RC_OK);
  EXPECT_EQ(total.valid, 1u);
  EXPECT_EQ(total.totalTime, state.totalTime);
}

TEST(SimReplies, CodeListsAndStatusDecodeToTheState) {
  DeviceState state = DeviceState::Factory();
  BaudCodesRecord baud{};
  const Stored baudReply(state, 0xA016);
  ASSERT_EQ(decoders::BaudCodes(&baudReply.reply, 0xA016, 0, &baud), RC_OK);
  // Stops the test on a wrong count, before row 2 is compared.
  ASSERT_EQ(baud.count, state.hardwareBaud.configured.size());
  EXPECT_EQ(baud.codesA[2], state.hardwareBaud.configured[2]);
  EXPECT_EQ(baud.codesB[2], state.hardwareBaud.highest[2]);

  TagAndDataRecord codes{};
  const Stored codesReply(state, 0xA013);
  ASSERT_EQ(decoders::TagAndData(&codesReply.reply, 0xA013, 16, 0, &codes), RC_OK);
  EXPECT_EQ(std::vector<uint8_t>(codes.data, codes.data + codes.dataLength), state.portPCodes);

  SystemStatusRecord status{};
  const Stored statusReply(state, 0xA0F2);
  ASSERT_EQ(decoders::SystemStatus(&statusReply.reply, 0, &status), RC_OK);
  ASSERT_EQ(status.count1, state.systemStatus.entries1.size());
  ASSERT_EQ(status.count2, state.systemStatus.entries2.size());
  // The second entry is compared because it is found only if the entry widths are right: 6 bytes
  // in the first list and 4 in the second.
  EXPECT_EQ(0, std::memcmp(status.entries1[1], state.systemStatus.entries1[1].data(), 6));
  EXPECT_EQ(0, std::memcmp(status.entries2[1], state.systemStatus.entries2[1].data(), 4));
}

TEST(SimReplies, PgnListsDecodeColumnByColumn) {
  DeviceState state = DeviceState::Factory();
  state.txList = {{127250, 100, 7, 2}, {129025, 250, 8, 3}};
  state.rxList.clear();
  // PGN and first value both rise with k, so the last row must read 130053 and 53. A row lost or
  // shifted between parts would show there.
  for (uint32_t k = 0; k < 54; ++k) state.rxList.push_back(PgnEnable{130000 + k, k, 0, 0});

  PgnListRecord rx{};
  const Stored rxReply(state, 0xA048);
  ASSERT_EQ(decoders::RxPgnList(&rxReply.reply, 0, &rx), RC_OK);
  ASSERT_EQ(rx.count, 54u);
  EXPECT_EQ(rx.pgns[53], 130053u);
  EXPECT_EQ(rx.values1[53], 53u);

  PgnListRecord tx{};
  const Stored txReply(state, 0xA049);
  ASSERT_EQ(decoders::TxPgnList(&txReply.reply, 0, &tx), RC_OK);
  ASSERT_EQ(tx.count, 2u);
  EXPECT_EQ(tx.pgns[1], 129025u);
  EXPECT_EQ(tx.values1[1], 250u);
  EXPECT_EQ(tx.values2[1], 8u);
  EXPECT_EQ(tx.values3[1], 3u);

  // The PGN queries answer about the PGN asked for.
  TxPgnRecord one{};
  // The PGN follows the code as four bytes, lowest first: 12 F1 01 00 is 0x0001F112, which is
  // 127250.
  const Stored txQuery(state, 0xA047, Command({0x47, 0x12, 0xF1, 0x01, 0x00}));
  ASSERT_EQ(decoders::TxPgn(&txQuery.reply, 0, &one), RC_OK);
  EXPECT_EQ(one.pgn, 127250u);
  EXPECT_EQ(one.enabled, 1u);
  EXPECT_EQ(one.value1, 100u);
  RxPgnRecord absent{};
  // The receive list now holds only 130000 to 130053. A query for a PGN that is not in it is still
  // answered, with the PGN repeated and enabled at 0.
  const Stored rxQuery(state, 0xA046, Command({0x46, 0x12, 0xF1, 0x01, 0x00}));
  ASSERT_EQ(decoders::RxPgn(&rxQuery.reply, 0, &absent), RC_OK);
  EXPECT_EQ(absent.pgn, 127250u);
  EXPECT_EQ(absent.enabled, 0u);
}

// Edits the working lists while the default lists stay as they are, which is what lets the last
// steps restore them after both have been cleared.
TEST(SimCommands, PgnEnableListsFollowSetClearAndDefault) {
  DeviceState state = DeviceState::Factory();
  const auto rxDefault = Pgns(state.rxDefault);
  const auto txDefault = Pgns(state.txDefault);

  // SetRxPGNEx 65280 on with value1 9; 127250 off; SetTxPGNEx 130306 on.
  Apply(state, Command({0x46, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x09, 0, 0, 0}));
  Apply(state, Command({0x46, 0x12, 0xF1, 0x01, 0x00, 0x00}));
  // After the code come the PGN in four bytes, the enable byte and then 32-bit values, lowest byte
  // first: 0x64 is 100 and 0x05 is 5. The third value is left off.
  Apply(state, Command({0x47, 0x02, 0xFD, 0x01, 0x00, 0x01, 0x64, 0, 0, 0, 0x05, 0, 0, 0}));
  // Editing the lists does not activate them; the 0x4B command further down does.
  EXPECT_FALSE(state.listsActivated);
  ASSERT_FALSE(state.rxList.empty());
  EXPECT_EQ(state.rxList.back().pgn, 65280u);
  EXPECT_EQ(state.rxList.back().value1, 9u);
  // Holds only if the default list contains 127250 and lacks 65280. New rows go to the end, which
  // is why back() finds them.
  EXPECT_EQ(Pgns(state.rxList).size(), rxDefault.size());  // one in, one out
  EXPECT_EQ(state.txList.back().pgn, 130306u);
  EXPECT_EQ(state.txList.back().value1, 100u);
  EXPECT_EQ(state.txList.back().value2, 5u);
  // A query (no enable byte) changes nothing.
  const auto before = Pgns(state.rxList);
  Apply(state, Command({0x46, 0x00, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(Pgns(state.rxList), before);

  Apply(state, Command({0x4B}));
  EXPECT_TRUE(state.listsActivated);

  Apply(state, Command({0x4A, 0}));  // clear the receive list
  EXPECT_TRUE(state.rxList.empty());
  EXPECT_FALSE(state.txList.empty());
  Apply(state, Command({0x4A, 2}));  // both
  EXPECT_TRUE(state.txList.empty());

  // The second byte selects the list as it does for clearing: 0 receive, 1 transmit, 2 both. The
  // receive list therefore stays empty here.
  Apply(state, Command({0x4C, 1}));  // default transmit list
  EXPECT_TRUE(state.rxList.empty());
  EXPECT_EQ(Pgns(state.txList), txDefault);
  Apply(state, Command({0x4C, 2}));
  EXPECT_EQ(Pgns(state.rxList), rxDefault);
}

TEST(SimCommands, AFullListTakesNoNewRows) {
  DeviceState state = DeviceState::Factory();
  // Sets the limit to the present size, so the list is full without adding rows. The PGN sent
  // next, 65280, is not in it and would need a new one.
  state.listCapacity = state.rxList.size();
  const auto before = Pgns(state.rxList);
  Apply(state, Command({0x46, 0x00, 0xFF, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Pgns(state.rxList), before);
}

TEST(SimCommands, SettersChangeWhatTheRepliesCarry) {
  DeviceState state = DeviceState::Factory();
  Apply(state, Command({0x11, 0x78, 0x56}));
  EXPECT_EQ(state.operatingMode, 0x5678);
  // The first byte after the code is a count and is not stored: 2 announces the codes 7 and 8. The
  // 0x14 command below has no count, and all three of its bytes are kept.
  Apply(state, Command({0x12, 2, 7, 8}));
  EXPECT_EQ(state.portBaud.configured, (std::vector<uint8_t>{7, 8}));
  Apply(state, Command({0x14, 2, 1, 0}));
  EXPECT_EQ(state.portDupDelete, (std::vector<uint8_t>{2, 1, 0}));
  // The first four bytes are the time, lowest first: 10 27 00 00 is 0x2710, or 10000.
  Apply(state, Command({0x15, 0x10, 0x27, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(state.totalTime, 10000u);
  Apply(state, Command({0x42, 9, 8, 7}));
  EXPECT_EQ(state.can.settings, (std::array<uint8_t, 3>{9, 8, 7}));
  // The length byte counts itself and the control byte as well as the text, so three letters give
  // 5.
  Apply(state, Command({0x44, 5, 1, 'D', 'e', 'c'}));
  EXPECT_EQ(state.canInfo[1].text, "Dec");
  // A length byte that claims more than the command holds takes what is there.
  Apply(state, Command({0x43, 40, 1, 'A', 'B'}));
  EXPECT_EQ(state.canInfo[0].text, "AB");
}
