// The library against the simulator, through the exports: commands on each
// of the three routes come back decoded to what the simulated gateway holds,
// faults make the library time out, and the traffic reaches the receive
// queues.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "platform/platform.h"
#include "sim/gateway_simulator.h"

using namespace corvane;
using namespace corvane::sim;

namespace {

// Starts the simulated gateway, opens a library handle on it and compares the decoded records with
// the gateway's contents. Start has to come first in a test, because Register and the commands use
// the handle it opens. Decode results arrive through Callbacks::Record, which files them under a
// mutex, and WaitFor polls that list, so a test waits for a data type before it reads the record.
// TearDown destroys the handles while the simulator and the callback list still exist.
constexpr int32_t kPort = 151;

// The decode callbacks the library made: data type and status, in order.
struct Callbacks {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, int32_t>> calls;

  // The context is the address of the Callbacks object, as passed in Register. The function is
  // static because the library takes a plain function pointer.
  static void VCOMMS_CALL Record(VCommsContext user, uint32_t dataTypeId, int32_t status) {
    auto* self = reinterpret_cast<Callbacks*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->calls.emplace_back(dataTypeId, status);
  }
  // The status of the first call for `dataTypeId`, waiting for it; -1 when
  // none came.
  int32_t WaitFor(uint32_t dataTypeId, uint32_t timeoutMs = 5000) {
    const uint32_t start = platform::TickCount();
    // The list is searched before the time is checked, so a status that is already there is
    // returned even with a timeout of 0.
    for (;;) {
      {
        // The inner block releases the lock before the sleep; otherwise Record would be held up
        // for the length of each pause.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [id, status] : calls)
          if (id == dataTypeId) return status;
      }
      if (platform::TickCount() - start > timeoutMs) return -1;
      platform::SleepMs(2);
    }
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
  }
};

class LibraryTest : public ::testing::Test {
 protected:
  // VCommsOpen is given only the port number, so the port must already be mapped to the
  // simulator's device path, and the simulator must be running.
  void Start(SimulatorOptions options) {
    sim = std::make_unique<GatewaySimulator>(std::move(options));
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    ASSERT_EQ(VCommsSetPortDevice(kPort, sim->DevicePath().c_str()), RC_OK);
    ASSERT_EQ(VCommsCreate(&handle), RC_OK);
    ASSERT_EQ(VCommsOpen(handle, kPort, 115200), RC_OK);
  }
  void TearDown() override {
    VCommsDestroyAll();
    VCommsSetPortDevice(kPort, nullptr);
  }

  void Register(std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids)
      ASSERT_EQ(VCommsDecode_SetCallback(handle, id, &Callbacks::Record,
                                         reinterpret_cast<VCommsContext>(&callbacks)),
                RC_OK);
  }

  static SimulatorOptions Quiet() {
    SimulatorOptions o;
    o.rate = 0;
    return o;
  }

  std::unique_ptr<GatewaySimulator> sim;
  int32_t handle = 0;
  // Its address is the context of each registration, so it must stay in place until TearDown has
  // destroyed the handles.
  Callbacks callbacks;
};

}  // namespace

TEST_F(LibraryTest, RepliesOnEveryRouteDecodeToTheGatewaysContents) {
  SimulatorOptions o = Quiet();
  o.state.product.serialCode = "SIM-0042";
  o.state.canInfo[0].text = "Chart table";
  // Each row is a PGN and its three values, so the second row must come back as 250 in values1[1]
  // and 3 in values3[1].
  o.state.txList = {{127250, 100, 7, 2}, {129025, 250, 8, 3}};
  Start(o);
  const DeviceState state = sim->State();
  Register({0xA010, 0xA011, 0xA041, 0xA043, 0xA048, 0xA049});
  // The address that wrapped commands are sent to. On the N2K pass the reply's source must be 35;
  // the other two routes report 255.
  ASSERT_EQ(VCommsCommand_SetN2KAddress(handle, 35), RC_OK);

  for (int32_t stream : {STREAM_BST, STREAM_ARMOURED_N183, STREAM_N2K}) {
    SCOPED_TRACE("stream " + std::to_string(stream));
    // WaitFor returns the first match, so statuses left from the previous route would satisfy this
    // pass before its replies had arrived.
    callbacks.Clear();
    ASSERT_EQ(VCommsCommand_SetStream(handle, stream), RC_OK);
    ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
    ASSERT_EQ(VCommsCommand_GetProductInfoN2K(handle), RC_OK);
    ASSERT_EQ(VCommsCommand_GetCanInfoField1(handle), RC_OK);
    ASSERT_EQ(VCommsCommand_GetRxPGNList(handle), RC_OK);
    ASSERT_EQ(VCommsCommand_GetTxPGNList(handle), RC_OK);
    // The mode differs for each stream, so a mode left by an earlier pass cannot satisfy the check
    // at the end of the loop. The setter is answered with data type 0xA011, so no separate query
    // is sent.
    ASSERT_EQ(VCommsCommand_SetOperatingMode(handle, 0x0100 + stream), RC_OK);
    for (uint32_t id : {0xA010u, 0xA041u, 0xA043u, 0xA048u, 0xA049u, 0xA011u})
      ASSERT_EQ(callbacks.WaitFor(id), DECODE_COMPLETE) << std::hex << id;

    HardwareInfoRecord hw{};
    ASSERT_EQ(VCommsDecode_GetHardwareInfo(handle, &hw), RC_OK);
    EXPECT_EQ(hw.code1, state.hardware.modelId);
    EXPECT_EQ(hw.date2.year, 2023u);
    EXPECT_EQ(hw.header.origin, static_cast<uint32_t>(stream));  // the route it came back by
    EXPECT_EQ(hw.header.source, stream == STREAM_N2K ? 35u : 255u);

    ProductInfoRecord product{};
    ASSERT_EQ(VCommsDecode_GetProductInfoN2K(handle, &product), RC_OK);
    EXPECT_STREQ(product.modelId, state.product.modelId.c_str());
    EXPECT_STREQ(product.serialCode, "SIM-0042");

    CanInfoRecord info{};
    ASSERT_EQ(VCommsDecode_GetCanInfoField1(handle, &info), RC_OK);
    EXPECT_STREQ(info.text, "Chart table");

    PgnListRecord rx{}, tx{};
    ASSERT_EQ(VCommsDecode_GetRxPGNList(handle, &rx), RC_OK);
    ASSERT_EQ(rx.count, state.rxList.size());
    // Row 7 is read on both sides, so the simulator's default receive list needs at least eight
    // rows.
    EXPECT_EQ(rx.pgns[7], state.rxList[7].pgn);
    ASSERT_EQ(VCommsDecode_GetTxPGNList(handle, &tx), RC_OK);
    ASSERT_EQ(tx.count, 2u);
    EXPECT_EQ(tx.values1[1], 250u);
    EXPECT_EQ(tx.values3[1], 3u);

    OperatingModeRecord mode{};
    ASSERT_EQ(VCommsDecode_GetOperatingMode(handle, &mode), RC_OK);
    EXPECT_EQ(mode.mode, 0x0100u + stream);
  }
  // The simulator saw each command by the route it was sent.
  const Records r = sim->Received();
  // Route values serve as indexes and must stay within 0 to 2. Each pass adds six commands, five
  // queries and the mode setter; choosing the stream or the address adds none.
  int byRoute[3] = {};
  for (const ReceivedCommand& c : r.commands) ++byRoute[static_cast<int>(c.route)];
  EXPECT_EQ(byRoute[0], 6);
  EXPECT_EQ(byRoute[1], 6);
  EXPECT_EQ(byRoute[2], 6);
}

TEST_F(LibraryTest, WithheldRepliesAndPartsFromASecondSourceTimeOut) {
  Start(Quiet());
  ReplyFault withhold;
  withhold.withhold = true;
  sim->SetReplyFault(0xA015, withhold);
  ReplyFault second;
  second.laterPartsFrom = 77;
  sim->SetReplyFault(0xA041, second);
  Register({0xA015, 0xA041, 0xA042});
  // Taken before the first command, so the time measured at the end covers the whole wait for both
  // timeouts.
  const uint32_t start = platform::TickCount();
  ASSERT_EQ(VCommsCommand_GetTotalTime(handle), RC_OK);
  ASSERT_EQ(VCommsCommand_GetProductInfoN2K(handle), RC_OK);
  ASSERT_EQ(VCommsCommand_GetCanConfig(handle), RC_OK);
  EXPECT_EQ(callbacks.WaitFor(0xA042), DECODE_COMPLETE) << "an unfaulted command is answered";
  EXPECT_EQ(callbacks.WaitFor(0xA015), DECODE_TIMEOUT);
  EXPECT_EQ(callbacks.WaitFor(0xA041), DECODE_TIMEOUT);
  EXPECT_GE(platform::TickCount() - start, 1900u);
  // Part 1 was stored; the later parts, from another sender, were not.
  ProductInfoRecord product{};
  VCommsDecode_GetProductInfoN2K(handle, &product);
  EXPECT_EQ(product.productCode, sim->State().product.productCode);
  // The product code travels in part 1 and the model id in a later part, so one is filled in and
  // the other stays empty.
  EXPECT_STREQ(product.modelId, "");
}

TEST_F(LibraryTest, TrafficReportsAndRebootReachTheApplication) {
  SimulatorOptions o;  // the built-in scenario at its rates
  o.settings.rebootSilenceMs = 300;
  Start(o);
  Register({0xA0F2, 0xA0F0});
  EXPECT_EQ(callbacks.WaitFor(0xA0F2, 3000), DECODE_COMPLETE);
  SystemStatusRecord status{};
  ASSERT_EQ(VCommsDecode_GetSystemStatus(handle, &status), RC_OK);
  EXPECT_EQ(status.count1, sim->State().systemStatus.entries1.size());

  // Lets traffic gather in the receive queues. The loops below then read until a call returns
  // something other than RC_OK.
  platform::SleepMs(1200);
  bool heading = false, position = false;
  N2kMessage m{};
  while (VCommsN2K_Read(handle, &m) == RC_OK) {
    // The flag is only ever switched on, so one matching message among the others is enough.
    heading |= m.pgn == 127250 && m.source == 12 && m.length == 8;
    position |= m.pgn == 129025 && m.priority == 2;
  }
  EXPECT_TRUE(heading);
  EXPECT_TRUE(position);
  bool rmc = false;
  N183Sentence s{};
  // The string is built from the reported length, and rfind with position 0 matches only at the
  // start of the sentence.
  while (VCommsN183_Read(handle, &s) == RC_OK)
    rmc |= std::string(s.text, s.length).rfind("$GPRMC,", 0) == 0;
  EXPECT_TRUE(rmc);

  ASSERT_EQ(VCommsCommand_Reboot(handle), RC_OK);
  ASSERT_TRUE(sim->WaitForCommand(0x0011, 1, 3000));
  EXPECT_EQ(callbacks.WaitFor(0xA0F0, 3000), DECODE_COMPLETE) << "the start-up report";
  const Records r = sim->Received();
  ASSERT_FALSE(r.commands.empty());
  EXPECT_EQ(r.commands.back().payload.size(), 3u);  // address and guard
  EXPECT_EQ(r.commands.back().payload[0], 254);
}
