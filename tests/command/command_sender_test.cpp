/*
 * Sends commands through the exported functions and inspects what reaches the instance's three
 * transmit queues. The parameterised suite runs its tests once per stream; Sent() drains the
 * queues, checks the envelope of each route and reduces the messages to one form, BST id then
 * payload, so a single table of expected bytes serves the three routes. The same suite checks that
 * a refused command queues nothing and leaves no reply pending. The other tests use a plain
 * instance for selectors, bad handles and the stream and address settings, and drive the command
 * buffer directly for its start and append rules.
 */
#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "codec/armour.h"
#include "command/command_channel.h"
#include "command_fixture.h"
#include "support/manual_clock.h"

namespace corvane::testing {
namespace {

// 26 + 26 + 10 + 18 = 80 characters, more than the information fields under test accept, so the
// setters have to cut it.
const std::string k80Chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqr";

// n may be at most 80; a larger value would move the iterator past the end of k80Chars.
Bytes Text(size_t n) { return Bytes(k80Chars.begin(), k80Chars.begin() + n); }

// The first argument is taken by value, so a braced list of prefix bytes can be passed and the
// copy extended in place.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The values are i * 7 modulo 256, for example 37 * 7 = 259 gives 3. They do not repeat within the
// lengths used here, so a lost or shifted code shows in the comparison.
Bytes Codes(int n) {
  Bytes codes;
  for (int i = 0; i < n; ++i) codes.push_back(static_cast<uint8_t>(i * 7));
  return codes;
}

// Every command the instance queued, on whichever route, as its BST id
// followed by its payload, after checking each route's envelope.
class CommandRoutes : public InstanceTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  // The base SetUp has to run first, because it creates the handle and the instance used by the
  // next two lines.
  void SetUp() override {
    InstanceTest::SetUp();
    instance->UseClock(clock);
    ASSERT_EQ(VCommsCommand_SetStream(handle, GetParam()), RC_OK);
  }

  // As a fixture member, the clock lives until after TearDown has destroyed the handle.
  testsupport::ManualClock clock;  // waits run in simulated time

  // Drains the queues in a fixed order, so results are grouped by queue and not by time of
  // sending, and a second call returns just what was queued in between. The checks are EXPECTs
  // because an ASSERT cannot be used in a function that returns a value; after a failure the drain
  // goes on.
  std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    BstMessage bst;
    while (instance->queues.bstTxQueue.Pop(bst) == RC_OK) {
      // The BST record keeps id and length apart from the data and holds no checksum here, so
      // there is no envelope to check on this route.
      Bytes m{static_cast<uint8_t>(bst.id)};
      m.insert(m.end(), bst.data, bst.data + bst.length);
      out.push_back(m);
    }
    N183Sentence sentence;
    while (instance->queues.n183TxQueue.Pop(sentence) == RC_OK) {
      const std::string text(sentence.text, sentence.length);
      EXPECT_EQ(text.substr(0, ARMOURED_TAG_LENGTH), ARMOURED_TAG);
      ByteBuffer decoded(300);
      DearmourSixBit(sentence.text + ARMOURED_TAG_LENGTH, sentence.length - ARMOURED_TAG_LENGTH,
                     decoded);
      // id, L, L data bytes, checksum; leftover bits may add no whole byte.
      const uint8_t* p = decoded.data();
      EXPECT_GE(decoded.length(), 3u);
      // L counts the data bytes alone. GetHardwareInfo decodes to A1 01 10 4E: L is 1 and the
      // frame is 1 + 3 = 4 bytes.
      const uint32_t n = p[1];
      EXPECT_EQ(decoded.length(), n + 3);
      uint8_t sum = 0;
      // The sum runs over the checksum byte too and must be 0 modulo 256: A1 + 01 + 10 + 4E =
      // 0x100.
      for (uint32_t i = 0; i < n + 3; ++i) sum = static_cast<uint8_t>(sum + p[i]);
      EXPECT_EQ(sum, 0) << "checksum";
      Bytes m{p[0]};
      // Starts at p + 2 to leave out L, and ends before the checksum.
      m.insert(m.end(), p + 2, p + 2 + n);
      out.push_back(m);
    }
    N2kMessage n2k;
    while (instance->queues.n2kTxQueue.Pop(n2k) == RC_OK) {
      EXPECT_EQ(n2k.pgn, 126720u);
      EXPECT_EQ(n2k.priority, 7);
      EXPECT_EQ(n2k.source, 0);
      // This compares with the address set at the time of the drain, so a test must call Sent()
      // before it changes the address.
      EXPECT_EQ(n2k.destination, instance->commands.N2kAddress());
      EXPECT_EQ(n2k.data[0], MAKER_N2K_HEADER[0]);
      EXPECT_EQ(n2k.data[1], MAKER_N2K_HEADER[1]);
      // Two maker header bytes, the id and L come before the data, and no checksum follows, hence
      // L + 4.
      EXPECT_EQ(n2k.length, n2k.data[3] + 4u);
      Bytes m{n2k.data[2]};
      m.insert(m.end(), n2k.data + 4, n2k.data + n2k.length);
      out.push_back(m);
    }
    return out;
  }
};

// One export call with its expected bytes. std::function is needed because some rows capture local
// text or codes by reference; those locals must outlive the loop that calls send.
struct PayloadCase {
  const char* name;
  std::function<ResultCode(int32_t)> send;
  Bytes expected;  // BST id, then payload
};

TEST_P(CommandRoutes, PayloadsAreExactOnEveryRoute) {
  // In the information-field rows, the byte after the command code counts itself, the 01 behind it
  // and the text: 70 + 2 = 0x48, 38 + 2 = 0x28, "Hi" gives 4 and a null text gives 2.
  const std::string text80 = k80Chars;
  // With the command code and the count byte, 133 codes make a payload of 135 bytes; the next test
  // shows that one more code is refused. A null code pointer sends the count alone, and a count of
  // -1 goes out as FF without codes.
  const Bytes codes133 = Codes(133);
  // Values go out low byte first and are cut to their field: PGN 127250 is 0x1F112 and gives 12 F1
  // 01 00, mode 0x12345678 gives 78 56, and 0x103 in a byte field gives 3. A trailing OMIT_VALUE
  // shortens the payload, while 0 in that place sends four zero bytes. An OMIT_VALUE followed by a
  // real value cannot be left out and is sent as FE FF FF FF.
  const PayloadCase cases[] = {
      {"GetHardwareInfo", [](int32_t h) { return VCommsCommand_GetHardwareInfo(h); }, {0xA1, 0x10}},
      {"ReInitMainApp", [](int32_t h) { return VCommsCommand_ReInitMainApp(h); }, {0xA1, 0x00}},
      {"GetParamsPGNEnableLists",
       [](int32_t h) { return VCommsCommand_GetParamsPGNEnableLists(h); },
       {0xA1, 0x4D}},
      {"SetRxPGN",
       [](int32_t h) { return VCommsCommand_SetRxPGN(h, 127250, 1); },
       {0xA1, 0x46, 0x12, 0xF1, 0x01, 0x00, 0x01}},
      {"SetRxPGNEx omitted",
       [](int32_t h) { return VCommsCommand_SetRxPGNEx(h, 127250, 1, OMIT_VALUE); },
       {0xA1, 0x46, 0x12, 0xF1, 0x01, 0x00, 0x01}},
      {"SetRxPGNEx zero",
       [](int32_t h) { return VCommsCommand_SetRxPGNEx(h, 127250, 1, 0); },
       {0xA1, 0x46, 0x12, 0xF1, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"GetRxPGN",
       [](int32_t h) { return VCommsCommand_GetRxPGN(h, 0x1F201); },
       {0xA1, 0x46, 0x01, 0xF2, 0x01, 0x00}},
      {"SetTxPGNEx",
       [](int32_t h) { return VCommsCommand_SetTxPGNEx(h, 0x1F801, 0x100, OMIT_VALUE, 7); },
       {0xA1, 0x47, 0x01, 0xF8, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}},
      {"SetOperatingMode",
       [](int32_t h) { return VCommsCommand_SetOperatingMode(h, 0x12345678); },
       {0xA1, 0x11, 0x78, 0x56}},
      {"SetTotalTime",
       [](int32_t h) { return VCommsCommand_SetTotalTime(h, 0x11223344, 0x55667788); },
       {0xA1, 0x15, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
      {"SetCanConfig",
       [](int32_t h) { return VCommsCommand_SetCanConfig(h, 1, 2, 0x103); },
       {0xA1, 0x42, 1, 2, 3}},
      {"SetCanInfoField1 null",
       [](int32_t h) { return VCommsCommand_SetCanInfoField1(h, nullptr); },
       {0xA1, 0x43, 0x02, 0x01}},
      {"SetCanInfoField1 80",
       [&](int32_t h) { return VCommsCommand_SetCanInfoField1(h, text80.c_str()); },
       Concat({0xA1, 0x43, 0x48, 0x01}, Text(70))},
      {"SetCanInfoField2 short",
       [](int32_t h) { return VCommsCommand_SetCanInfoField2(h, "Hi"); },
       {0xA1, 0x44, 0x04, 0x01, 'H', 'i'}},
      {"SetCanInfoField3 80",
       [&](int32_t h) { return VCommsCommand_SetCanInfoField3(h, text80.c_str()); },
       Concat({0xA1, 0x45, 0x28, 0x01}, Text(38))},
      {"SetPortBaudCodes 133",
       [&](int32_t h) { return VCommsCommand_SetPortBaudCodes(h, 133, codes133.data()); },
       Concat({0xA1, 0x12, 133}, codes133)},
      {"SetPortPCodes null codes",
       [](int32_t h) { return VCommsCommand_SetPortPCodes(h, 4, nullptr); },
       {0xA1, 0x13, 4}},
      {"SetHardwareBaudCodes negative count",
       [&](int32_t h) { return VCommsCommand_SetHardwareBaudCodes(h, -1, codes133.data()); },
       {0xA1, 0x16, 0xFF}},
      {"SetPortDupDelete",
       [](int32_t h) {
         // This array is gone when the lambda returns, before Sent() reads the queue, so the row
         // relies on the export copying the codes.
         const uint8_t c[] = {9, 8};
         return VCommsCommand_SetPortDupDelete(h, 2, c);
       },
       {0xA1, 0x14, 2, 9, 8}},
      {"ClearPGNList 2",
       [](int32_t h) { return VCommsCommand_ClearPGNList(h, 2); },
       {0xA1, 0x4A, 2}},
      {"ClearRxPGNList",
       [](int32_t h) { return VCommsCommand_ClearRxPGNList(h); },
       {0xA1, 0x4A, 0}},
      {"ClearTxPGNList",
       [](int32_t h) { return VCommsCommand_ClearTxPGNList(h); },
       {0xA1, 0x4A, 1}},
      {"SetDefaultPGNEnableList 1",
       [](int32_t h) { return VCommsCommand_SetDefaultPGNEnableList(h, 1); },
       {0xA1, 0x4C, 1}},
      {"Reboot", [](int32_t h) { return VCommsCommand_Reboot(h); }, {0x11, 254, 0x5A, 0xA5}},
  };
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(handle), RC_OK);
    const std::vector<Bytes> sent = Sent();
    // Stops the test here if the count is wrong, as sent[0] below needs an element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], c.expected);
  }
}

// The refusal reads RC_COMMAND_NOT_STARTED and not RC_COMMAND_TOO_LONG. An append that overflows
// clears the started flag, and a send without a started command gives this code, as the
// building-block test at the end shows.
TEST_P(CommandRoutes, OverlongCodeListAndRebootAddress) {
  const Bytes codes = Codes(134);
  EXPECT_EQ(VCommsCommand_SetPortBaudCodes(handle, 134, codes.data()), RC_COMMAND_NOT_STARTED);
  EXPECT_TRUE(Sent().empty());
  // The buffer is not left started: the next command goes out whole.
  EXPECT_EQ(VCommsCommand_GetTotalTime(handle), RC_OK);
  EXPECT_EQ(Sent(), std::vector<Bytes>{Bytes({0xA1, 0x15})});

  // The reboot payload carries the NMEA 2000 address on each route, not just on STREAM_N2K: 254 by
  // default, 35 after this call.
  ASSERT_EQ(VCommsCommand_SetN2KAddress(handle, 35), RC_OK);
  EXPECT_EQ(VCommsCommand_Reboot(handle), RC_OK);
  EXPECT_EQ(Sent(), std::vector<Bytes>{Bytes({0x11, 35, 0x5A, 0xA5})});
}

// A command that its export refuses is never awaited: its data type's entry
// is not marked pending, so neither a callback nor a time-out follows. The
// code-list setters are the exports whose appends can overflow.
TEST_P(CommandRoutes, RefusedCommandIsNotAwaited) {
  using CodeListExport = ResultCode(VCOMMS_CALL*)(int32_t, int32_t, const uint8_t*);
  // The id is that of the awaited reply: 0xA012 is reply BST id 0xA0 with command code 0x12.
  struct Case {
    const char* name;
    uint32_t dataTypeId;
    CodeListExport send;
  } const cases[] = {
      {"SetPortBaudCodes", 0xA012, VCommsCommand_SetPortBaudCodes},
      {"SetPortPCodes", 0xA013, VCommsCommand_SetPortPCodes},
      {"SetPortDupDelete", 0xA014, VCommsCommand_SetPortDupDelete},
      {"SetHardwareBaudCodes", 0xA016, VCommsCommand_SetHardwareBaudCodes},
  };
  // Static storage lets the lambda below use the counter without a capture, which it needs to
  // convert to a plain callback pointer. The value survives between parameter runs, so it is reset
  // on the next line.
  static std::atomic<int> calls;
  calls = 0;
  auto count = [](VCommsContext, uint32_t, int32_t) { ++calls; };
  // An id without an entry passes a null pointer to the reader function and counts as not pending.
  const auto pending = [&](uint32_t dataTypeId) {
    return instance->responseTracker.ReadEntry(
        dataTypeId, [](const ResponseEntry* e) { return e && e->pending != 0; });
  };
  const Bytes codes = Codes(134);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VCommsDecode_SetCallback(handle, c.dataTypeId, count, 0), RC_OK);
    EXPECT_EQ(c.send(handle, 134, codes.data()), RC_COMMAND_NOT_STARTED);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(pending(c.dataTypeId)) << "a refused command awaits a reply";
    // 5000 ms is well past the 2000 ms time-out of these rows, so an entry wrongly marked pending
    // would expire in this scan.
    clock.Advance(5000);
    instance->responseTracker.ScanTimeouts();
    EXPECT_EQ(calls, 0) << "a refused command timed out";
    // One code fewer fits, goes out and is awaited, and times out.
    EXPECT_EQ(c.send(handle, 133, codes.data()), RC_OK);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(pending(c.dataTypeId));
    // Advancing by exactly the time-out is enough for the entry to expire.
    clock.Advance(2000);
    instance->responseTracker.ScanTimeouts();
    EXPECT_EQ(calls, 1);
    calls = 0;
    ASSERT_EQ(VCommsDecode_SetCallback(handle, c.dataTypeId, nullptr, 0), RC_OK);
  }
  // Four rows with one accepted command each; the four refused ones are not counted.
  EXPECT_EQ(instance->commands.CommandsSent(), 4u);
  EXPECT_EQ(instance->responseTracker.RepliesTimedOut(), 4u);
}

// Test names get the numeric stream value as suffix, since GoogleTest requires them to be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Stream, CommandRoutes,
                         ::testing::Values(STREAM_BST, STREAM_ARMOURED_N183, STREAM_N2K),
                         [](const auto& info) { return "route" + std::to_string(info.param); });

using CommandExports = InstanceTest;

// Looks at the whole queued record, including the parts that Sent() checks and strips.
TEST_F(CommandExports, RouteTwoMessageForGetCanConfig) {
  ASSERT_EQ(VCommsCommand_SetStream(handle, STREAM_N2K), RC_OK);
  ASSERT_EQ(VCommsCommand_SetN2KAddress(handle, 35), RC_OK);
  ASSERT_EQ(VCommsCommand_GetCanConfig(handle), RC_OK);
  N2kMessage m;
  ASSERT_EQ(instance->queues.n2kTxQueue.Pop(m), RC_OK);
  // The timestamp, which is not sent, marks the record as a command.
  EXPECT_TRUE(IsCommand(m));
  EXPECT_EQ(m.pgn, 126720u);
  EXPECT_EQ(m.priority, 7);
  EXPECT_EQ(m.destination, 35);
  ASSERT_EQ(m.length, 5u);
  // Two maker header bytes, BST id A1, L = 1, and command code 42.
  const uint8_t expected[] = {0xA5, 0x9A, 0xA1, 0x01, 0x42};
  EXPECT_EQ(std::memcmp(m.data, expected, 5), 0);
  EXPECT_EQ(instance->queues.bstTxQueue.Size() + instance->queues.n183TxQueue.Size(), 0u);
}

// When both arguments are bad the selector decides the result; a bad handle is reported once the
// selector is in range. ClearPGNList takes 0 to 2.
TEST_F(CommandExports, SelectorsAreCheckedBeforeTheHandle) {
  constexpr int32_t kBad = 987654;
  for (int32_t selector : {3, -1, 1000}) {
    EXPECT_EQ(VCommsCommand_ClearPGNList(kBad, selector), RC_BAD_PARAMETER);
    EXPECT_EQ(VCommsCommand_SetDefaultPGNEnableList(kBad, selector), RC_BAD_PARAMETER);
    EXPECT_EQ(VCommsCommand_ClearPGNList(handle, selector), RC_BAD_PARAMETER);
  }
  EXPECT_EQ(VCommsCommand_ClearPGNList(kBad, 2), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsCommand_SetDefaultPGNEnableList(kBad, 0), RC_BAD_HANDLE);
  EXPECT_EQ(instance->queues.bstTxQueue.Size(), 0u);
}

TEST_F(CommandExports, BadHandleSendsNothing) {
  constexpr int32_t kBad = 987654;
  EXPECT_EQ(VCommsCommand_GetHardwareInfo(kBad), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsCommand_SetCanInfoField1(kBad, "x"), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsCommand_SetPortBaudCodes(kBad, 1, reinterpret_cast<const uint8_t*>("x")),
            RC_BAD_HANDLE);
  EXPECT_EQ(VCommsCommand_Reboot(kBad), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsCommand_Reboot(0), RC_BAD_HANDLE);
}

TEST_F(CommandExports, StreamSetting) {
  int32_t stream = -5;
  ASSERT_EQ(VCommsCommand_GetStream(handle, &stream), RC_OK);
  EXPECT_EQ(stream, 0);
  ASSERT_EQ(VCommsCommand_SetStream(handle, 2), RC_OK);
  // A refused stream leaves the earlier setting of 2 in place, as the next read confirms.
  for (int32_t bad : {3, -1}) EXPECT_EQ(VCommsCommand_SetStream(handle, bad), RC_BAD_STREAM);
  ASSERT_EQ(VCommsCommand_GetStream(handle, &stream), RC_OK);
  EXPECT_EQ(stream, 2);

  EXPECT_EQ(VCommsCommand_GetStream(handle, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsCommand_SetStream(987654, 1), RC_BAD_HANDLE);
  // The output is written even on failure: it held 2 before and now holds 255. With a null output
  // as well, the bad handle is what gets reported.
  EXPECT_EQ(VCommsCommand_GetStream(987654, &stream), RC_BAD_HANDLE);
  EXPECT_EQ(stream, 255);
  EXPECT_EQ(VCommsCommand_GetStream(987654, nullptr), RC_BAD_HANDLE);
}

TEST_F(CommandExports, N2kAddressSetting) {
  uint8_t address = 0;
  ASSERT_EQ(VCommsCommand_GetN2KAddress(handle, &address), RC_OK);
  EXPECT_EQ(address, 254);
  for (uint32_t good : {0u, 251u, 254u}) {
    EXPECT_EQ(VCommsCommand_SetN2KAddress(handle, good), RC_OK);
    ASSERT_EQ(VCommsCommand_GetN2KAddress(handle, &address), RC_OK);
    EXPECT_EQ(address, good);
  }
  ASSERT_EQ(VCommsCommand_SetN2KAddress(handle, 17), RC_OK);
  // 252, 253 and 255 are refused although 254 is accepted, and the address stays at 17.
  for (uint32_t bad : {252u, 253u, 255u}) {
    EXPECT_EQ(VCommsCommand_SetN2KAddress(handle, bad), RC_BAD_N2K_ADDRESS);
  }
  ASSERT_EQ(VCommsCommand_GetN2KAddress(handle, &address), RC_OK);
  EXPECT_EQ(address, 17);

  EXPECT_EQ(VCommsCommand_GetN2KAddress(handle, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsCommand_SetN2KAddress(987654, 1), RC_BAD_HANDLE);
  // The failing call overwrites the 17 with 254, the same value as the default address.
  EXPECT_EQ(VCommsCommand_GetN2KAddress(987654, &address), RC_BAD_HANDLE);
  EXPECT_EQ(address, 254);
  EXPECT_EQ(VCommsCommand_GetN2KAddress(987654, nullptr), RC_BAD_HANDLE);
}

// The building blocks below the exports.
TEST_F(CommandExports, AppendsNeedAStartedCommandAndStopAtTheLimit) {
  CommandBuffer& b = instance->commands.Buffer();
  EXPECT_EQ(AppendByte(b, 1), RC_COMMAND_NOT_STARTED);
  EXPECT_EQ(AppendBytes(b, 1, reinterpret_cast<const uint8_t*>("x")), RC_COMMAND_NOT_STARTED);
  EXPECT_EQ(instance->commands.Send(), RC_COMMAND_NOT_STARTED);
  EXPECT_EQ(instance->commands.SendAsN2k(), RC_COMMAND_NOT_STARTED);
  EXPECT_EQ(instance->commands.Start(0x1234), RC_DATA_TYPE_NOT_FOUND);
  EXPECT_FALSE(b.started);

  ASSERT_EQ(instance->commands.Start(0xA010), RC_OK);
  // Start has already stored the command code as byte 0, so the loop appends one byte fewer than
  // the limit.
  for (uint32_t i = 1; i < MAX_COMMAND_LENGTH; ++i) ASSERT_EQ(AppendByte(b, 0), RC_OK);
  EXPECT_EQ(b.message.length, MAX_COMMAND_LENGTH);
  // The overflowing append also ends the command, so Send refuses it and no shortened message is
  // queued.
  EXPECT_EQ(AppendByte(b, 0), RC_COMMAND_TOO_LONG);
  EXPECT_FALSE(b.started);
  EXPECT_EQ(instance->commands.Send(), RC_COMMAND_NOT_STARTED);
  EXPECT_EQ(instance->queues.bstTxQueue.Size(), 0u);

  // A new start discards what the buffer held.
  ASSERT_EQ(instance->commands.Start(0xA011), RC_OK);
  EXPECT_EQ(b.message.length, 1u);
  EXPECT_EQ(b.message.data[1], 0);
}

}  // namespace
}  // namespace corvane::testing
