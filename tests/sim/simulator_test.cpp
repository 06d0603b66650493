// The simulator over a real pty, seen from the application's end: the bytes
// of its replies on each route, its traffic, reboot, faults, vanishing,
// flooding and records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/armour.h"
#include "codec/byte_buffer.h"
#include "command/data_type_table.h"
#include "devtools/symlink.h"
#include "platform/platform.h"
#include "sim/gateway_simulator.h"
#include "sim/voyage.h"
#include "sim_link.h"

using namespace corvane;
using namespace corvane::sim;
using corvane::simtest::Bytes;
using corvane::simtest::Replies;
using corvane::simtest::Reply;
using corvane::simtest::SimLink;

namespace {

// The command to send by a route: a BST message (id, payload).
std::vector<uint8_t> CommandBytes(Route route, uint8_t id, const std::vector<uint8_t>& payload,
                                  uint8_t destination = 35) {
  // A message is id, length, payload. The checksum is left out here because FrameBytes adds it for
  // the two framed routes.
  std::vector<uint8_t> message = {id, static_cast<uint8_t>(payload.size())};
  message.insert(message.end(), payload.begin(), payload.end());
  if (route == Route::kBstFrame) return simtest::FrameBytes(message);
  if (route == Route::kN2kWrapped) {
    // The wrapper carries priority 7, PGN 0x1EF00 (126720) low byte first, the destination and the
    // data length. The outer length counts the 8 bytes after it plus the message, the inner one
    // the message plus the two marker bytes. For A1 01 42 these are 11 and 5.
    std::vector<uint8_t> c = {
        0x94,        static_cast<uint8_t>(message.size() + 8), 7,    0x00, 0xEF, 0x01,
        destination, static_cast<uint8_t>(message.size() + 2), 0xA5, 0x9A};
    c.insert(c.end(), message.begin(), message.end());
    return simtest::FrameBytes(c);
  }
  // No frame encoder runs on this route, so the checksum has to be appended before the bytes are
  // armoured.
  message.push_back(BstChecksum(message.data(), static_cast<uint32_t>(message.size())));
  char armoured[400];
  uint32_t written = 0;
  ArmourSixBit(message.data(), static_cast<uint32_t>(message.size()), armoured, sizeof armoured,
               written);
  // The text is built from the count written, so it does not depend on a terminating null in the
  // buffer.
  std::string body = std::string(ARMOURED_TAG) + std::string(armoured, written);
  uint8_t x = 0;
  // The sentence checksum is the XOR of the characters between the leading '!' and the '*', so the
  // loop starts at 1 and runs before the tail is added.
  for (size_t i = 1; i < body.size(); ++i) x ^= static_cast<uint8_t>(body[i]);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
  body += tail;
  return std::vector<uint8_t>(body.begin(), body.end());
}

// Bytes 3 to 5 hold the PGN low byte first, and the mask keeps its 18 bits: 00 EF 01 gives
// 0x1EF00. Call it only on a 0x93 or 0x94 frame of at least six bytes, as the length is not
// checked.
uint32_t FramePgn(const std::vector<uint8_t>& f) { return f[3] | f[4] << 8 | (f[5] & 3) << 16; }

// Nearly every byte differs from its neighbours, so a swapped byte order or a misplaced field
// shows up in the tests that compare whole replies.
DeviceState LiteralState() {
  DeviceState s = DeviceState::Factory();
  s.header.word4 = 0x11223344;
  s.header.word8 = 0x55667788;
  s.hardware = HardwareInfo{14, 0xAF52, 0x9B0E, 0x0214, 0xAFC2, 0x62AB, 3, 1000, 5, 7};
  s.product = ProductInfo{2100, 1402, 1, 2, "CV-GW20", "2.14.0", "Rev C", "00271828"};
  s.operatingMode = 0x5678;
  // This is also the default destination in CommandBytes, so wrapped commands are addressed to
  // this device.
  s.can.sourceAddress = 35;
  s.can.name = {1, 2, 3, 4, 5, 6, 7, 8};
  s.can.settings = {9, 10, 11};
  return s;
}

// Each test runs a simulator and talks to it through a real device by way of SimLink. Start brings
// both ends up in order; Ask and Collect then turn the received bytes into replies. Tests that
// need other options change a copy of Quiet() before calling Start, since the options are moved
// into the simulator.
class SimulatorTest : public ::testing::Test {
 protected:
  // A quiet gateway: no traffic unless a test asks, a frozen clock.
  static SimulatorOptions Quiet() {
    SimulatorOptions o;
    o.rate = 0;
    // The reboot test listens for 250 ms and expects nothing, so this silence must stay clearly
    // longer than that.
    o.settings.rebootSilenceMs = 400;
    return o;
  }

  // A quiet gateway whose replies carry known values (LiteralState).
  void StartLiteral() {
    SimulatorOptions o = Quiet();
    o.state = LiteralState();
    Start(o);
  }

  void Start(SimulatorOptions options = Quiet()) {
    sim = std::make_unique<GatewaySimulator>(std::move(options));
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    // Stopping the clock at 5 s before the link opens gives fixed times in the replies: 5000 ms
    // appears as 88 13 00 00 in a wrapped one.
    sim->FreezeClock(5000);
    ASSERT_TRUE(link.Open(sim->DevicePath()));
    // Opening the device and the simulator noticing it are separate events, so tests go on only
    // once both ends agree.
    ASSERT_TRUE(WaitUntil([&] { return sim->PeerConnected(); }, 3000));
  }

  // The condition is tried before the time is checked, so one that already holds succeeds at once.
  // Nothing is read from the link meanwhile.
  static bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    const uint32_t start = platform::TickCount();
    while (!condition()) {
      if (platform::TickCount() - start > timeoutMs) return false;
      platform::SleepMs(5);
    }
    return true;
  }

  // Sends a command and collects the replies until `parts` have come.
  std::vector<Reply> Ask(Route route, const std::vector<uint8_t>& payload, size_t parts = 1,
                         uint32_t timeoutMs = 3000) {
    // Clearing first makes the count cover this command alone. On a timeout whatever came is
    // returned, so callers check the size; some expect it to be empty.
    link.Clear();
    EXPECT_TRUE(link.Write(CommandBytes(route, 0xA1, payload)));
    link.ReadUntil([&] { return Replies(link).size() >= parts; }, timeoutMs);
    return Replies(link);
  }

  // Reads for `ms` and returns what came.
  std::vector<Reply> Collect(uint32_t ms) {
    // Nothing is cleared here, so the result also includes replies that arrived before the call.
    link.ReadFor(ms);
    return Replies(link);
  }

  // Members are destroyed in reverse order, so the link closes its device before the simulator
  // goes away.
  std::unique_ptr<GatewaySimulator> sim;
  SimLink link;
};

}  // namespace

TEST_F(SimulatorTest, HardwareInfoReplyFrameIsExact) {
  // The length byte 0x22 is 34: 12 bytes of reply header and 22 of hardware fields. The doubled
  // 0x10 counts once, because stuffing is applied after the length is set.
  StartLiteral();
  ASSERT_TRUE(link.SendFrame({0xA1, 0x01, 0x10}));
  ASSERT_TRUE(link.WaitForFrames(1, 3000));
  // Code 0x10 stuffed; 1005 s of up-time (1000 at clock 0, clock at 5 s).
  EXPECT_EQ(link.raw, Bytes("10 02 A0 22 10 10 01 00 00 44 33 22 11 88 77 66 55 0E 00 52 AF 0E 9B "
                            "14 02 C2 AF AB 62 03 00 ED 03 00 00 05 00 07 00 7E 10 03"));
  const Records r = sim->Received();
  ASSERT_EQ(r.commands.size(), 1u);
  // The data type id joins the reply's message id, A0, with the command code, 10, although the
  // command itself travels as A1.
  EXPECT_EQ(r.commands[0].dataTypeId, 0xA010);
  EXPECT_EQ(r.commands[0].route, Route::kBstFrame);
}

TEST_F(SimulatorTest, ProductInfoComesInFiveExactParts) {
  StartLiteral();
  ASSERT_TRUE(link.SendFrame({0xA1, 0x01, 0x41}));
  ASSERT_TRUE(link.WaitForFrames(5, 3000));
  // Text fields are 32 bytes padded with FF. With the 12 header bytes that makes a length of 44,
  // the 2C in parts two to five.
  const std::string ff16 = "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ";
  const std::string head = "44 33 22 11 88 77 66 55 ";
  EXPECT_EQ(link.raw,
            Bytes("10 02 A0 12 41 01 00 00 " + head + "34 08 7A 05 01 02 EA 10 03" +
                  // "CV-GW20"
                  "10 02 A0 2C 41 02 00 00 " + head + "43 56 2D 47 57 32 30 FF FF FF FF FF FF FF " +
                  "FF FF " + ff16 + "E0 10 03" +
                  // "2.14.0"
                  "10 02 A0 2C 41 03 00 00 " + head + "32 2E 31 34 2E 30 FF FF FF FF FF FF FF FF " +
                  "FF FF " + ff16 + "83 10 03" +
                  // "Rev C"
                  "10 02 A0 2C 41 04 00 00 " + head + "52 65 76 20 43 FF FF FF FF FF FF FF FF FF " +
                  "FF FF " + ff16 + "16 10 03" +
                  // "00271828"
                  "10 02 A0 2C 41 05 00 00 " + head + "30 30 32 37 31 38 32 38 FF FF FF FF FF FF " +
                  "FF FF " + ff16 + "06 10 03"));
}

// Both sentences are written out rather than built by CommandBytes, so a mistake in that helper
// cannot hide one in the simulator.
TEST_F(SimulatorTest, ArmouredCommandGetsAnArmouredReply) {
  StartLiteral();
  // GetOperatingMode: A1 01 11 with checksum 4D.
  ASSERT_TRUE(link.Write(std::string("!PQVZB,1,1,`@4AC@*35\r\n")));
  ASSERT_TRUE(link.ReadUntil([&] { return !link.sentences.empty(); }, 3000));
  // The reply is 17 bytes: id, length, 14 of payload and checksum. These 136 bits need 23
  // characters of six bits.
  EXPECT_EQ(std::string(link.raw.begin(), link.raw.end()),
            "!PQVZB,1,1,`0pA0@00A3<R4HQoIUEpEPp*60\r\n");
  const Records r = sim->Received();
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0].route, Route::kArmouredSentence);
  // The recorded payload is the code alone, without the id, length, checksum or armour.
  EXPECT_EQ(r.commands[0].payload, (std::vector<uint8_t>{0x11}));
}

TEST_F(SimulatorTest, WrappedCommandGetsA0x93ReplyFromTheAddressedDevice) {
  StartLiteral();
  // GetCanConfig to address 35 in PGN 126720.
  ASSERT_TRUE(link.Write(Bytes("10 02 94 0B 07 00 EF 01 23 05 A5 9A A1 01 42 1F 10 03")));
  ASSERT_TRUE(link.WaitForFrames(1, 3000));
  // In the wrapper, 23 is the source, device 35, followed by the frozen time of 5000 ms. The data
  // length 1C is 28: the two marker bytes and the 26-byte message.
  EXPECT_EQ(link.raw,
            Bytes("10 02 93 27 07 00 EF 01 00 23 88 13 00 00 1C A5 9A A0 18 42 01 00 00 44 33 22 "
                  "11 88 77 66 55 23 01 02 03 04 05 06 07 08 09 0A 0B 72 10 03"));
  // A settable source takes the place of the addressed device.
  SimulatorSettings settings = sim->Settings();
  // Settings are read, changed and put back whole, so the other values stay as they were.
  settings.wrappedReplySource = 99;
  sim->SetSettings(settings);
  const auto replies = Ask(Route::kN2kWrapped, {0x42});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].source, 99);
  const Records r = sim->Received();
  ASSERT_EQ(r.commands.size(), 2u);
  EXPECT_EQ(r.commands[0].route, Route::kN2kWrapped);
  // The record keeps the address the command was sent to; the changed reply source has no effect
  // on it.
  EXPECT_EQ(r.commands[0].destination, 35);
}

// The library's own table drives this test, so a new solicited row sent by 0xA1 is covered on the
// three routes without a change here.
TEST_F(SimulatorTest, EveryCommandIsAnsweredCompletelyByItsRoute) {
  Start();
  for (Route route : {Route::kBstFrame, Route::kArmouredSentence, Route::kN2kWrapped}) {
    for (const DataTypeDescriptor& row : DataTypeTable) {
      // The table ends with a marker row, which must stop the loop before its other fields are
      // used.
      if (row.dataTypeId == END_OF_DATA_TYPES) break;
      if (!row.solicited || row.command.bstId != 0xA1) continue;
      SCOPED_TRACE(std::string(row.name) + " by route " + std::to_string(static_cast<int>(route)));
      const auto replies = Ask(route, {static_cast<uint8_t>(row.commandCode)}, row.replyParts);
      ASSERT_EQ(replies.size(), row.replyParts);
      for (size_t k = 0; k < replies.size(); ++k) {
        EXPECT_EQ(replies[k].route, route);
        EXPECT_EQ(replies[k].Code(), row.commandCode);
        // Parts are numbered from 1 and must arrive in that order.
        EXPECT_EQ(replies[k].Part(), k + 1);
      }
    }
  }
  // A code the gateway does not know is refused with a negative acknowledgement.
  const auto refusal = Ask(Route::kBstFrame, {0x03});
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_EQ(refusal[0].Code(), 0xF4);
  // Reply data starts at offset 12, after the code, the part number, two bytes and the two header
  // words. For a refusal the first data byte is the code that was refused.
  ASSERT_GT(refusal[0].payload.size(), 12u);
  EXPECT_EQ(refusal[0].payload[12], 0x03);
}

TEST_F(SimulatorTest, ListRepliesFollowSetClearAndDefaultCommands) {
  Start();
  const size_t defaults = sim->State().rxDefault.size();
  auto listCount = [&] {
    const auto replies = Ask(Route::kBstFrame, {0x48}, 2);
    // The first part carries the list's length at offset 12. If the two parts did not come, -1
    // matches no count and the comparison fails.
    return replies.size() == 2 ? replies[0].payload[12] : -1;
  };
  EXPECT_EQ(listCount(), static_cast<int>(defaults));
  // The PGN follows the code as four bytes, low byte first: 00 FF 00 00 is 0xFF00, or 65280. The
  // last byte switches it on.
  Ask(Route::kBstFrame, {0x46, 0x00, 0xFF, 0x00, 0x00, 0x01});  // SetRxPGN 65280 on
  EXPECT_EQ(listCount(), static_cast<int>(defaults + 1));
  EXPECT_EQ(sim->State().rxList.back().pgn, 65280u);
  Ask(Route::kBstFrame, {0x4A, 0x00});  // ClearRxPGNList
  EXPECT_EQ(listCount(), 0);
  // The list belongs to the gateway and not to a route, so a reset by armoured sentence must show
  // in the count asked for by frame.
  Ask(Route::kArmouredSentence, {0x4C, 0x00});  // default receive list, by another route
  EXPECT_EQ(listCount(), static_cast<int>(defaults));
}

TEST_F(SimulatorTest, RebootFallsSilentThenReportsAndForgetsWhatWasNotCommitted) {
  Start();
  Ask(Route::kBstFrame, {0x11, 0x33, 0x00});  // mode 0x33
  Ask(Route::kBstFrame, {0x01});              // commit
  // Only this change comes after the commit, so the mode read after the reboot tells whether the
  // committed or the running value survived.
  Ask(Route::kBstFrame, {0x11, 0x44, 0x00});  // mode 0x44, not committed
  link.Clear();
  ASSERT_TRUE(link.SendFrame({0x11, 0x03, 0xFE, 0x52, 0x42}));
  // This command is sent right behind the reboot message and must get no answer during the
  // silence.
  ASSERT_TRUE(link.SendFrame({0xA1, 0x01, 0x11}));
  const auto during = Collect(250);
  EXPECT_TRUE(during.empty()) << "a rebooting gateway answers nothing";
  // Then it reports its start-up and answers again.
  ASSERT_TRUE(link.ReadUntil(
      [&] {
        // The start-up report, code 0xF0, has to be the latest reply, which shows the gateway is
        // up before the next question goes out.
        const auto r = Replies(link);
        return !r.empty() && r.back().Code() == 0xF0;
      },
      3000));
  const auto after = Ask(Route::kBstFrame, {0x11});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].payload[12], 0x33);
  const Records r = sim->Received();
  // Three commands, the reboot and the last question make five. The one sent during the silence
  // may add a sixth, so only the first four positions are fixed.
  ASSERT_GE(r.commands.size(), 5u);
  EXPECT_EQ(r.commands[3].dataTypeId, 0x0011);
  EXPECT_EQ(r.commands[3].payload, (std::vector<uint8_t>{0xFE, 0x52, 0x42}));
}

TEST_F(SimulatorTest, DefaultScenarioSendsTheVesselsTrafficAtItsRates) {
  SimulatorOptions o = Quiet();
  o.rate = 1;
  Start(o);
  // The clock frozen by Start sets the times written in messages, not the pace of sending, so
  // traffic flows here all the same.
  link.ReadFor(2000);
  std::map<uint32_t, int> pgns;
  int reports = 0;
  for (const auto& f : link.frames) {
    ASSERT_TRUE(BstChecksumHolds(f.data(), static_cast<uint32_t>(f.size())));
    if (f[0] == 0x93) ++pgns[FramePgn(f)];
    // In a 0xA0 frame the code follows the id and length, so it is at index 2; 0xF2 marks the
    // periodic status report.
    if (f[0] == 0xA0 && f[2] == 0xF2) ++reports;
  }
  std::map<std::string, int> sentences;
  for (const auto& s : link.sentences) {
    EXPECT_EQ(s.result, DESER_MESSAGE_COMPLETE) << s.text;
    ++sentences[s.text.substr(0, 6)];
  }
  // 2 s at 10 Hz, 1 Hz and 2 Hz, with room for a slow machine.
  for (uint32_t pgn : {127250u, 129025u, 130306u}) {
    EXPECT_GE(pgns[pgn], 12) << pgn;
    EXPECT_LE(pgns[pgn], 24) << pgn;
  }
  EXPECT_GE(pgns[128259], 1);
  EXPECT_LE(pgns[128259], 3);
  // The lookups above add a missing key to the map, but only for these four PGNs, so a size of
  // four means no other PGN came.
  EXPECT_EQ(pgns.size(), 4u);
  for (const char* talker : {"$GPRMC", "$GPGGA"}) {
    EXPECT_GE(sentences[talker], 1) << talker;
    EXPECT_LE(sentences[talker], 3) << talker;
  }
  EXPECT_GE(sentences["$IIMWV"], 2);
  EXPECT_LE(sentences["$IIMWV"], 5);
  EXPECT_GE(reports, 1);
  EXPECT_LE(reports, 3);

  // Rate 0: only replies.
  sim->SetRate(0);
  // What was queued before the rate changed is read and thrown away first; otherwise it would
  // count as traffic sent at rate 0.
  link.ReadFor(150);
  link.Clear();
  link.ReadFor(400);
  EXPECT_TRUE(link.raw.empty());
}

TEST_F(SimulatorTest, OnlyThePgnsOfTheReceiveListPassFromTheNetwork) {
  SimulatorOptions o = Quiet();
  o.rate = 1;
  Start(o);
  auto pgnsFor = [&](uint32_t ms) {
    link.Clear();
    link.ReadFor(ms);
    std::map<uint32_t, int> pgns;
    for (const auto& f : link.frames)
      if (f[0] == 0x93) ++pgns[FramePgn(f)];
    return pgns;
  };
  // The replies to a command, among the status reports of the traffic.
  auto answered = [&](Route route, const std::vector<uint8_t>& command) {
    link.Clear();
    EXPECT_TRUE(link.Write(CommandBytes(route, 0xA1, command)));
    return link.ReadUntil(
        [&] {
          // Ask would not do here: it counts replies, and a status report would satisfy it.
          // Waiting for the command's own code shows that the command has been handled.
          const auto replies = Replies(link);
          return std::any_of(replies.begin(), replies.end(),
                             [&](const Reply& r) { return r.Code() == command[0]; });
        },
        3000);
  };
  // SetRxPGN 127250 off, then ActivatePGNEnableLists; what was on its way
  // before the answers came is read first.
  ASSERT_TRUE(answered(Route::kBstFrame, {0x46, 0x12, 0xF1, 0x01, 0x00, 0x00}));
  // The PGN above is 12 F1 01 00, low byte first, or 0x1F112, and its last byte switches it off.
  ASSERT_TRUE(answered(Route::kBstFrame, {0x4B}));
  link.ReadFor(100);
  std::map<uint32_t, int> pgns = pgnsFor(600);
  // count() is used because indexing would insert the missing PGN.
  EXPECT_EQ(pgns.count(127250), 0u);
  // At 10 Hz about six messages are due in 600 ms; asking for three leaves room for a slow
  // machine.
  EXPECT_GE(pgns[129025], 3) << "the rest still passes";
  EXPECT_GE(pgns[130306], 3);

  // Back on the list, it passes again; a list cleared passes nothing.
  ASSERT_TRUE(answered(Route::kBstFrame, {0x46, 0x12, 0xF1, 0x01, 0x00, 0x01}));
  EXPECT_GE(pgnsFor(600)[127250], 3);
  ASSERT_TRUE(answered(Route::kBstFrame, {0x4A, 0x00}));
  link.ReadFor(100);
  // Only 0x93 frames are counted, so status reports may still arrive although the receive list is
  // empty.
  EXPECT_TRUE(pgnsFor(400).empty());
  // Replies to commands are the gateway's own and pass whatever the list.
  EXPECT_TRUE(answered(Route::kN2kWrapped, {0x11}));
}

TEST_F(SimulatorTest, TheVoyageArrivesWholeOneFramePerMessage) {
  SimulatorOptions o = Quiet();
  o.rate = 1;
  o.scenario = VoyageScenario();
  // The PGNs must be added before Start, which moves the state into the simulator; a PGN missing
  // from the receive list would be held back.
  ReceiveScenarioPgns(o.state, o.scenario);
  Start(o);
  // This lifts the freeze set by Start, so the voyage runs on moving time.
  sim->RunClock();
  link.ReadFor(1500);
  std::map<uint32_t, std::set<size_t>> lengths;  // PGN -> data lengths seen
  for (const auto& f : link.frames) {
    ASSERT_TRUE(BstChecksumHolds(f.data(), static_cast<uint32_t>(f.size())));
    if (f[0] != 0x93) continue;
    // Twelve bytes come before the data length, which is at index 12, and the checksum follows the
    // data: 12 + 1 + n + 1.
    ASSERT_EQ(f[12] + 14u, f.size()) << "n agrees with the frame";
    lengths[FramePgn(f)].insert(f[12]);
  }
  // Everything is sent when the device is opened: all 39 PGNs, the fast-packet ones
  // in one frame each.
  EXPECT_EQ(lengths.size(), 39u);
  // Comparing with a set of one length also rejects a PGN that was seen with a second length, as
  // it would be if its data came in pieces.
  for (const auto& [pgn, n] : std::map<uint32_t, size_t>{
           {129029, 43}, {126996, 134}, {129794, 75}, {129540, 147}, {127489, 26}})
    EXPECT_EQ(lengths[pgn], std::set<size_t>{n}) << pgn;
}

TEST_F(SimulatorTest, ReplyFaultsShapeTheReplies) {
  Start();
  auto parts = [](const std::vector<Reply>& rs) {
    std::vector<int> out;
    for (const auto& r : rs) out.push_back(r.Part());
    return out;
  };

  ReplyFault withhold;
  withhold.withhold = true;
  // The fault is used up by one reply, so the second question below is answered normally.
  withhold.count = 1;
  sim->SetReplyFault(0xA010, withhold);
  EXPECT_TRUE(Ask(Route::kBstFrame, {0x10}, 1, 400).empty());
  EXPECT_EQ(Ask(Route::kBstFrame, {0x10}).size(), 1u) << "the fault was for one reply";

  ReplyFault delay;
  // No count is set here, and the faults are kept by data type. The steps that follow ask for
  // other types, so this delay does not touch them.
  delay.delayMs = 400;
  sim->SetReplyFault(0xA011, delay);
  link.Clear();
  ASSERT_TRUE(link.SendFrame({0xA1, 0x01, 0x11}));
  // Silence at 200 ms, half the delay, followed by exactly one reply shows that it was held back
  // and not lost.
  EXPECT_TRUE(Collect(200).empty());
  EXPECT_TRUE(link.ReadUntil([&] { return Replies(link).size() == 1; }, 3000));

  ReplyFault duplicate;
  duplicate.duplicate = true;
  sim->SetReplyFault(0xA048, duplicate);
  Ask(Route::kBstFrame, {0x48}, 4);
  // Collect keeps the four parts already read and gives a fifth time to show up. The order shows
  // that the whole reply is repeated, not each part in turn.
  EXPECT_EQ(parts(Collect(100)), (std::vector<int>{1, 2, 1, 2}));

  ReplyFault reverse;
  reverse.reversePartOrder = true;
  sim->SetReplyFault(0xA049, reverse);
  EXPECT_EQ(parts(Ask(Route::kBstFrame, {0x49}, 4)), (std::vector<int>{4, 3, 2, 1}));

  ReplyFault second;
  // Part 1 comes as a plain frame and parts 2 to 5 come wrapped from device 77, like a reply
  // pieced together from two gateways.
  second.laterPartsFrom = 77;
  sim->SetReplyFault(0xA041, second);
  const auto mixed = Ask(Route::kBstFrame, {0x41}, 5);
  ASSERT_EQ(mixed.size(), 5u);
  EXPECT_EQ(mixed[0].route, Route::kBstFrame);
  for (size_t k = 1; k < 5; ++k) {
    EXPECT_EQ(mixed[k].route, Route::kN2kWrapped);
    EXPECT_EQ(mixed[k].source, 77);
  }

  ReplyFault refuse;
  refuse.negativeAcknowledge = true;
  sim->SetReplyFault(0xFFFF, refuse);  // every data type without a fault of its own
  const auto refused = Ask(Route::kBstFrame, {0x42});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Code(), 0xF4);
  // The catch-all fault has no count, so without this the next question would be refused as well.
  sim->ClearReplyFaults();
  const auto normal = Ask(Route::kBstFrame, {0x42});
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(normal[0].Code(), 0x42);
}

TEST_F(SimulatorTest, StreamFaultsCorruptAndDisturbTheTraffic) {
  SimulatorOptions o = Quiet();
  o.rate = 1;
  o.scenario.items.resize(1);
  // A fresh item replaces the first default one entirely, so no refresh function is left to
  // overwrite the data set below.
  o.scenario.items[0] = TrafficItem{};
  o.scenario.items[0].pgn = 59904;
  o.scenario.items[0].data = {0x00, 0xEE, 0x00};
  o.scenario.items[0].intervalMs = 20;
  TrafficItem sentence;
  sentence.kind = TrafficKind::kSentence;
  sentence.sentence = "$IIHDG,137.0,,,0.5,W";
  sentence.intervalMs = 20;
  o.scenario.items.push_back(sentence);
  o.settings.streamFaults.corruptFrameChecksumEvery = 2;
  o.settings.streamFaults.corruptSentenceChecksumEvery = 3;
  Start(o);
  // Both counts must be reached, so each rate of corruption is measured over several rounds.
  link.ReadUntil([&] { return link.frames.size() >= 20 && link.sentences.size() >= 21; }, 5000);
  int badFrames = 0, badSentences = 0;
  for (const auto& f : link.frames)
    if (!BstChecksumHolds(f.data(), static_cast<uint32_t>(f.size()))) ++badFrames;
  for (const auto& s : link.sentences)
    if (s.result == DESER_BAD_CHECKSUM) ++badSentences;
  // Every second frame and every third sentence, give or take the first.
  const int halfTheFrames = static_cast<int>(link.frames.size()) / 2;
  // Reading can stop anywhere in a round of two or three, and the division rounds down, so a
  // difference of one is allowed below.
  const int aThirdOfTheSentences = static_cast<int>(link.sentences.size()) / 3;
  EXPECT_NEAR(badFrames, halfTheFrames, 1);
  EXPECT_NEAR(badSentences, aThirdOfTheSentences, 1);

  // Junk and over-long frames between the units: everything else still
  // arrives whole, and the over-long frames never as frames.
  SimulatorSettings s = sim->Settings();
  s.streamFaults = StreamFaults{};
  s.streamFaults.junkEvery = 1;
  s.streamFaults.overlongFrameEvery = 3;
  // The order matters: stop the traffic, change the faults, drain, then clear both ends' counts.
  // Only then do the bytes received match the simulator's counters exactly.
  sim->SetRate(0);
  sim->SetSettings(s);
  link.ReadFor(200);  // what was on its way
  link.Clear();
  sim->ResetCounters();
  sim->SetRate(1);
  link.ReadFor(600);
  sim->SetRate(0);
  // With sending stopped, this collects what is still on its way before the counters are compared.
  link.ReadFor(300);
  const Counters sent = sim->Sent();
  ASSERT_GT(sent.frames, 20u);
  size_t overlong = 0;
  // The raw bytes are searched for the start of a frame with id E5, because the deframer does not
  // hand over-long frames on.
  for (size_t i = 0; i + 2 < link.raw.size(); ++i)
    if (link.raw[i] == 0x10 && link.raw[i + 1] == 0x02 && link.raw[i + 2] == 0xE5) ++overlong;
  EXPECT_GT(overlong, 3u);
  for (const auto& f : link.frames) {
    EXPECT_TRUE(BstChecksumHolds(f.data(), static_cast<uint32_t>(f.size())));
    EXPECT_EQ(f[0], 0x93);
  }
  // The simulator counts frames and sentences; junk and over-long frames
  // count only as bytes.
  EXPECT_EQ(link.frames.size(), sent.frames);
  EXPECT_EQ(link.sentences.size(), sent.sentences);
  EXPECT_EQ(link.raw.size(), sent.bytes);
  for (const auto& sentenceSeen : link.sentences)
    EXPECT_EQ(sentenceSeen.result, DESER_MESSAGE_COMPLETE);
  // Inside a frame a 0x10 is doubled, and a framing 0x10 is followed by 02 or 03. Finding 10 41
  // therefore shows that the junk held a 0x10 of its own, which the deframer got past.
  const uint8_t strayDle[] = {0x10, 0x41};
  EXPECT_NE(std::search(link.raw.begin(), link.raw.end(), std::begin(strayDle), std::end(strayDle)),
            link.raw.end());
}

TEST_F(SimulatorTest, SplitFramesArriveInTwoWritesSplitAtEachPositionInTurn) {
  SimulatorOptions o = Quiet();
  o.settings.streamFaults.splitFrames = true;
  // The gap has to be long enough for the application to read the first piece by itself.
  o.settings.streamFaults.splitGapMs = 200;
  Start(o);
  // With no traffic each command yields one frame, so the split moves on by one byte per round: 1,
  // then 2, then 3.
  for (size_t expectedHead = 1; expectedHead <= 3; ++expectedHead) {
    link.Clear();
    ASSERT_TRUE(link.SendFrame({0xA1, 0x01, 0x11}));
    // The condition is checked after each read, so this returns as soon as the first piece is in,
    // while the rest is still held back.
    ASSERT_TRUE(link.ReadUntil([&] { return !link.chunks.empty(); }, 3000));
    EXPECT_EQ(link.chunks[0], expectedHead);
    EXPECT_TRUE(link.frames.empty());
    ASSERT_TRUE(link.WaitForFrames(1, 3000));
    EXPECT_TRUE(
        BstChecksumHolds(link.frames[0].data(), static_cast<uint32_t>(link.frames[0].size())));
  }
}

TEST_F(SimulatorTest, DeviceVanishesAndComesBackAtTheSameLink) {
  // The thread id keeps the directory apart from that of another test program running at the same
  // time.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("corvane-sim-" + std::to_string(platform::CurrentThreadId()));
  std::filesystem::create_directories(dir);
  SimulatorOptions o = Quiet();
  o.linkPath = (dir / "ttyGW0").string();
  Start(o);
  const std::string firstSlave = sim->SlavePath();
  EXPECT_EQ(devtools::ReadSymlink(o.linkPath), firstSlave);
  EXPECT_EQ(sim->DevicePath(), o.linkPath);

  sim->Vanish(platform::kInfinite);
  // This returns false on a timeout as well as on a failure, so the flag checked next is what
  // proves that the device went away.
  EXPECT_FALSE(link.ReadUntil([] { return false; }, 3000));
  EXPECT_TRUE(link.failed) << "the application sees the device fail";
  link.Close();
  EXPECT_TRUE(WaitUntil([&] { return !sim->IsPresent(); }, 1000));

  sim->Reappear();
  ASSERT_TRUE(WaitUntil([&] { return sim->IsPresent(); }, 3000));
  // The new pty may have another name, so the link is compared with the present slave path and not
  // with the first one.
  EXPECT_EQ(devtools::ReadSymlink(o.linkPath), sim->SlavePath());
  // A new SimLink starts without the failure flag, the old bytes or a half-read frame.
  link = SimLink{};
  ASSERT_TRUE(link.Open(o.linkPath));
  EXPECT_EQ(Ask(Route::kBstFrame, {0x11}).size(), 1u);

  // A timed absence ends by itself.
  sim->Vanish(300);
  // The read ends when the device fails, which is long before its own limit of 3 s.
  link.ReadUntil([] { return false; }, 3000);
  ASSERT_TRUE(link.failed);
  link = SimLink{};
  ASSERT_TRUE(WaitUntil([&] { return sim->IsPresent(); }, 3000));
  ASSERT_TRUE(link.Open(o.linkPath));
  EXPECT_EQ(Ask(Route::kBstFrame, {0x11}).size(), 1u);

  link.Close();
  // Stopping comes before the directory is removed, so that the simulator can take its link away
  // itself.
  sim->Stop();
  EXPECT_EQ(devtools::ReadSymlink(o.linkPath), "") << "the link goes with the simulator";
  std::filesystem::remove_all(dir);
}

TEST_F(SimulatorTest, FloodCountsEverythingItSends) {
  Start();
  sim->ResetCounters();
  // A flood ignores the rate, which is still 0 here.
  sim->StartFlood(DefaultScenario());
  link.ReadFor(500);
  sim->StopFlood();
  // Drain what was still on its way.
  size_t before;
  do {
    before = link.raw.size();
    // One read of 150 ms that brings nothing new is taken as the end of the flood.
    link.ReadFor(150);
  } while (link.raw.size() != before);
  const Counters sent = sim->Sent();
  // At normal rates the scenario sends about 31 network messages a second, or some 16 in this
  // time, so 200 can only come from flooding.
  EXPECT_GT(sent.frames, 200u);
  EXPECT_EQ(link.frames.size(), sent.frames);
  EXPECT_EQ(link.sentences.size(), sent.sentences);
  EXPECT_EQ(link.raw.size(), sent.bytes);
  EXPECT_EQ(sent.dropped, 0u);
  // The mix keeps the scenario's proportions: ten headings per speed.
  std::map<uint32_t, size_t> pgns;
  for (const auto& f : link.frames)
    if (f[0] == 0x93) ++pgns[FramePgn(f)];
  ASSERT_GT(pgns[128259], 0u);
  // Heading is due every 100 ms and speed every 1000 ms, hence ten to one; the margin covers a
  // flood stopped in the middle of a round.
  EXPECT_NEAR(static_cast<double>(pgns[127250]) / pgns[128259], 10.0, 1.0);
}

TEST_F(SimulatorTest, RecordsEverythingItReceives) {
  Start();
  ASSERT_TRUE(link.SendFrame({0xA1, 0x01, 0x15}));
  // The right checksum would be 49, which brings A1 + 01 + 15 to a sum of 0x100.
  ASSERT_TRUE(link.Write(Bytes("10 02 A1 01 15 00 10 03")));  // bad checksum
  ASSERT_TRUE(link.Write(std::string("$IIHDG,137.0,,,0.5,W*00\r\n$IIHDG,1\r\n")));
  // ISO request for PGN 60928 to all, as a 0x94 message.
  ASSERT_TRUE(link.SendFrame({0x94, 0x09, 0x06, 0x00, 0xEA, 0x00, 0xFF, 0x03, 0x00, 0xEE, 0x00}));
  // Frames, sentences and network messages are recorded as they are read, so the test waits until
  // all three kinds are there before it takes its copy.
  ASSERT_TRUE(sim->WaitFor(
      [](const Records& r) {
        return r.frames.size() >= 3 && r.sentences.size() >= 2 && !r.n2kMessages.empty();
      },
      3000));
  const Records r = sim->Received();
  ASSERT_EQ(r.frames.size(), 3u);
  // The recorded message leaves the checksum off and reports it as a flag, so a damaged frame is
  // kept too.
  EXPECT_EQ(r.frames[0].message, (std::vector<uint8_t>{0xA1, 0x01, 0x15}));
  EXPECT_TRUE(r.frames[0].checksumOk);
  EXPECT_FALSE(r.frames[1].checksumOk);
  ASSERT_EQ(r.sentences.size(), 2u);
  EXPECT_EQ(r.sentences[0].result, DESER_BAD_CHECKSUM);
  EXPECT_EQ(r.sentences[1].text, "$IIHDG,1");
  // A sentence without a checksum field counts as complete; only a wrong one is reported as bad.
  EXPECT_EQ(r.sentences[1].result, DESER_MESSAGE_COMPLETE);
  ASSERT_EQ(r.commands.size(), 1u) << "the frame with the bad checksum is no command";
  EXPECT_EQ(r.commands[0].dataTypeId, 0xA015);
  ASSERT_EQ(r.n2kMessages.size(), 1u);
  // The bytes 00 EA 00 are 0xEA00, or 59904, and the data holds the requested PGN in the same
  // order, 0xEE00 for 60928.
  EXPECT_EQ(r.n2kMessages[0].pgn, 59904u);
  EXPECT_EQ(r.n2kMessages[0].priority, 6);
  EXPECT_EQ(r.n2kMessages[0].destination, 255);
  EXPECT_EQ(r.n2kMessages[0].data, (std::vector<uint8_t>{0x00, 0xEE, 0x00}));
  sim->ClearRecords();
  EXPECT_TRUE(sim->Received().frames.empty());
}
