// The link against the gateway simulator: its traffic, with faults in the
// byte stream, reaches the queues; device commands by all three routes get
// its replies; its device vanishes and comes back.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <tuple>

#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "link_fixture.h"
#include "sim/gateway_simulator.h"
#include "sim/scenario.h"

namespace corvane::e2e {
namespace {

using sim::GatewaySimulator;
using sim::Route;
using sim::SimulatorOptions;
using sim::TrafficItem;
using sim::TrafficKind;

// Runs the exported calls against a gateway simulator living in the same process, so a test can
// compare both ends of the link. The fixture starts the simulator, points port 41 at its device
// path, then creates an instance and opens it; opening needs that mapping, because the open call
// takes just a port number. Traffic is checked by sending it from the simulator and reading the
// receive queues or the link statistics. Commands go the other way: the simulator records what it
// got, and its reply comes back through the queues or the response tracker.
constexpr int32_t kSimPort = 41;
constexpr uint32_t kSimBaud = 115200;

class SimulatorLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link name ttyGW is the same in each run, so the thread id in the directory name is what
    // tells runs apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("corvane-e2e-" + std::to_string(platform::CurrentThreadId()));
    std::filesystem::create_directories(dir_);
    SimulatorOptions options;
    options.linkPath = (dir_ / "ttyGW").string();
    options.rate = 0;  // no traffic unless a test sends it
    simulator = std::make_unique<GatewaySimulator>(options);
    std::string error;
    ASSERT_TRUE(simulator->Start(&error)) << error;
    // The path is asked for after Start has succeeded. The mapping call takes no handle: it
    // belongs to the port number and not to the instance created next.
    ASSERT_EQ(VCommsSetPortDevice(kSimPort, simulator->DevicePath().c_str()), RC_OK);
    ASSERT_EQ(VCommsCreate(&handle), RC_OK);
    Open();
  }
  void TearDown() override {
    // Teardown goes from user to provider: the instance stops using the port before the simulator
    // behind it is destroyed, and the directory that held the simulator's link path is removed
    // last.
    VCommsDestroyAll();
    VCommsSetPortDevice(kSimPort, nullptr);
    simulator.reset();
    std::filesystem::remove_all(dir_);
  }

  // Opens the port and waits until the simulator sees it held: before that
  // it drops what it would send.
  void Open() {
    // A failed ASSERT in this helper returns from the helper, not from the test that called it;
    // the failure is still recorded.
    ASSERT_EQ(VCommsOpen(handle, kSimPort, kSimBaud), RC_OK);
    ASSERT_TRUE(WaitUntil([&] { return simulator->PeerConnected(); }));
  }

  template <class Record>
  std::vector<Record> Collect(ResultCode (*read)(int32_t, Record*), size_t count) {
    std::vector<Record> records;
    Record record;
    // Records gathered in one poll are kept for the next. On a time-out the shorter list is
    // returned as it is, so callers check its size before indexing. Reading stops at count, which
    // leaves surplus records in the queue for a later check to find.
    WaitUntil([&] {
      while (records.size() < count && read(handle, &record) == RC_OK) records.push_back(record);
      return records.size() == count;
    });
    return records;
  }

  // Held by pointer so that TearDown can destroy it before the directory is removed, rather than
  // when the fixture itself goes.
  std::unique_ptr<GatewaySimulator> simulator;
  int32_t handle = 0;

 private:
  std::filesystem::path dir_;
};

// Messages and sentences are sent alternately but arrive in separate queues, so each kind is
// checked by itself, in the order it was sent.
TEST_F(SimulatorLink, TrafficThroughAFaultyStreamReachesTheQueuesWhole) {
  sim::SimulatorSettings settings = simulator->Settings();
  // Junk between all units, an over-long frame before every second frame,
  // and every frame in two writes.
  settings.streamFaults.junkEvery = 1;
  settings.streamFaults.overlongFrameEvery = 2;
  settings.streamFaults.splitFrames = true;
  simulator->SetSettings(settings);
  // With the clock standing still, every message must carry the time stamp 0x1234, and it can be
  // compared exactly.
  simulator->FreezeClock(0x1234);

  constexpr uint8_t kMessages = 12;
  for (uint8_t i = 0; i < kMessages; ++i) {
    TrafficItem message;
    message.kind = TrafficKind::kN2k;
    message.pgn = 130306;
    message.priority = 2;
    message.source = 0x20 + i;
    message.destination = 255;
    // The data holds the pairs 0x10 0x02 and 0x10 0x03, which on the wire would look like a
    // frame's start and end if the 0x10 bytes were not doubled. The index at both ends shows a
    // message that was cut or mixed with its neighbour.
    message.data = {i, 0x10, 0x02, 0x10, 0x03, 0xFF, 0x00, i};
    simulator->SendTraffic(message);
    TrafficItem sentence;
    sentence.kind = TrafficKind::kSentence;
    // The index makes each sentence different, so a lost, repeated or reordered one shows: index 3
    // gives a field of 03, index 11 gives 011.
    sentence.sentence = "$IIMWV,0" + std::to_string(i) + ",R,5.0,N,A";
    simulator->SendTraffic(sentence);
  }

  const std::vector<N2kMessage> n2k = Collect(VCommsN2K_Read, kMessages);
  ASSERT_EQ(n2k.size(), kMessages);
  for (uint8_t i = 0; i < kMessages; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    EXPECT_EQ(n2k[i].pgn, 130306u);
    EXPECT_EQ(n2k[i].priority, 2);
    EXPECT_EQ(n2k[i].source, 0x20 + i);
    EXPECT_EQ(n2k[i].destination, 255);
    EXPECT_EQ(n2k[i].timestamp, 0x1234u);
    EXPECT_EQ(DataOf(n2k[i]), (Bytes{i, 0x10, 0x02, 0x10, 0x03, 0xFF, 0x00, i}));
  }
  const std::vector<N183Sentence> sentences = Collect(VCommsN183_Read, kMessages);
  ASSERT_EQ(sentences.size(), kMessages);
  for (uint8_t i = 0; i < kMessages; ++i)
    EXPECT_EQ(std::string(sentences[i].text, sentences[i].length),
              AsReceived("$IIMWV,0" + std::to_string(i) + ",R,5.0,N,A"));
  // Only the good frames came through, each once.
  EXPECT_EQ(Collect(VCommsBST_Read, kMessages).size(), kMessages);
  // Each of the 12 messages is filed as a BST message too. Collect stopped at 12, so a thirteenth,
  // such as an over-long frame let through by mistake, would still be in the queue. The start
  // value 99 shows up a call that reports success without setting the count.
  uint32_t more = 99;
  EXPECT_EQ(VCommsBST_GetRxQSize(handle, &more), RC_OK);
  EXPECT_EQ(more, 0u);
}

// A flood that nobody reads for a while: every queue overflows, and for
// each kind what the simulator sent is exactly what was read plus what the
// counters give as dropped, each drop with its reason.
TEST_F(SimulatorLink, AFloodIsDeliveredOrCountedExactly) {
  // The second message's data begins with 0x10, so the flood also contains frames with a doubled
  // byte, whose size on the wire differs from that of the first message.
  sim::Scenario mix;
  std::string error;
  ASSERT_TRUE(
      sim::ParseScenario("n2k 127250 2 12 255 100 0102030405060708\n"
                         "n2k 129025 2 25 255 100 1011121314151617\n"
                         "nmea 500 $IIMWV,045.0,R,5.0,N,A\n",
                         mix, &error))
      << error;
  const auto statistics = [&] {
    LinkStatistics s{};
    s.size = sizeof s;
    EXPECT_EQ(VCommsGetStatistics(handle, &s), RC_OK);
    return s;
  };
  // Both ends start counting from zero just before the flood; otherwise earlier traffic on one
  // side would upset the exact comparison below.
  ASSERT_EQ(VCommsResetStatistics(handle), RC_OK);
  simulator->ResetCounters();
  simulator->StartFlood(mix);
  platform::SleepMs(400);
  simulator->StopFlood();
  // Everything written has been read, and the last read decoded.
  ASSERT_TRUE(WaitUntil([&] {
    const sim::Counters sent = simulator->Sent();
    const LinkStatistics s = statistics();
    return s.bytesReceived == sent.bytes && s.bstFrames == sent.frames &&
           s.n183Sentences == sent.sentences;
  }));
  // Leaves time for the last counted unit to be filed before the queues are emptied.
  platform::SleepMs(50);

  // What was read is one half of the balance, what the counters call dropped is the other. If 2500
  // frames were sent and 1000 messages read, n2kRxOverwritten has to be 1500. The flood has
  // stopped, so each loop ends when its queue is empty.
  uint64_t n2kRead = 0, bstRead = 0, n183Read = 0;
  for (N2kMessage m; VCommsN2K_Read(handle, &m) == RC_OK;) ++n2kRead;
  for (BstMessage m; VCommsBST_Read(handle, &m) == RC_OK;) ++bstRead;
  for (N183Sentence m; VCommsN183_Read(handle, &m) == RC_OK;) ++n183Read;

  const sim::Counters sent = simulator->Sent();
  const LinkStatistics s = statistics();
  ASSERT_GT(sent.frames, 2000u) << "the flood was too small to overflow the queues";
  EXPECT_GT(s.n2kRxOverwritten, 0u);
  EXPECT_GT(s.n183RxOverwritten + n183Read, 0u);
  EXPECT_EQ(s.bytesReceived, sent.bytes);
  // Every frame carries an NMEA 2000 message: it is filed as one and as a
  // BST message.
  EXPECT_EQ(n2kRead + s.n2kRxOverwritten, sent.frames);
  EXPECT_EQ(bstRead + s.bstRxOverwritten + s.bstBadChecksum + s.bstMalformed + s.bstTooShort +
                s.bstTooLong,
            sent.frames);
  EXPECT_EQ(n183Read + s.n183RxOverwritten + s.n183BadChecksum + s.n183BadCharacter + s.n183TooLong,
            sent.sentences);
}

// Collects the statuses passed to the decode callback. The callback runs on another thread than
// the test, so the list is touched under the lock on both sides.
struct DecodeCalls {
  std::mutex lock;
  std::vector<int32_t> statuses;

  // A plain function pointer carries no object, so the address of the DecodeCalls travels in the
  // user value and is cast back here.
  static void VCOMMS_CALL Record(VCommsContext user, uint32_t, int32_t status) {
    auto& calls = *reinterpret_cast<DecodeCalls*>(user);
    std::lock_guard<std::mutex> hold(calls.lock);
    calls.statuses.push_back(status);
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return statuses.size();
  }
};

// The same request goes out over three routes. The decoded values must be equal each time, while
// the origin in the record's header tells which way the reply came.
TEST_F(SimulatorLink, HardwareInfoByEveryRouteGetsTheSimulatorsReply) {
  simulator->UpdateState([](sim::DeviceState& s) {
    s.hardware.modelId = 14;
    // Date and time are stored in the device's raw form; the decoder has to turn them back into 5
    // November 2023 and 13:45:30.
    s.hardware.manufactureDate = sim::DaySerial(2023, 11, 5);
    s.hardware.manufactureTime = sim::RawTimeOfDay(13, 45, 30);
    s.hardware.firmwareVersion = 0x0214;
    s.hardware.hardwareRevision = 3;
    s.hardware.canBaudCode = 5;
    s.hardware.uartBaudCode = 7;
  });
  DecodeCalls calls;
  // Registration comes before the first command: without an entry for 0xA010 there is nowhere to
  // keep the reply, and decoding gives RC_NO_RESPONSE.
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, DecodeCalls::Record,
                                     reinterpret_cast<VCommsContext>(&calls)),
            RC_OK);
  // The instance is needed to look into the response tracker at the end of each pass.
  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);

  const struct {
    int32_t stream;
    Route route;
    uint32_t origin;
  } routes[] = {
      {0, Route::kBstFrame, ORIGIN_BST_FRAME},
      {1, Route::kArmouredSentence, ORIGIN_ARMOURED_SENTENCE},
      {2, Route::kN2kWrapped, ORIGIN_N2K_PROPRIETARY},
  };
  // Neither the callback list nor the simulator's records are cleared between passes, so pass k
  // expects k + 1 of each: three after the last route.
  for (size_t k = 0; k < std::size(routes); ++k) {
    SCOPED_TRACE(routes[k].stream);
    ASSERT_EQ(VCommsCommand_SetStream(handle, routes[k].stream), RC_OK);
    ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
    ASSERT_TRUE(WaitUntil([&] { return calls.Count() == k + 1; }));
    {
      // The lock has a scope of its own. Held any longer, it would block the callback that a later
      // pass waits for.
      std::lock_guard<std::mutex> hold(calls.lock);
      EXPECT_EQ(calls.statuses.back(), DECODE_COMPLETE);
    }
    const sim::Records got = simulator->Received();
    ASSERT_EQ(got.commands.size(), k + 1);
    EXPECT_EQ(got.commands.back().dataTypeId, 0xA010);
    EXPECT_EQ(got.commands.back().route, routes[k].route);

    HardwareInfoRecord record{};
    ASSERT_EQ(VCommsDecode_GetHardwareInfo(handle, &record), RC_OK);
    EXPECT_EQ(record.header.dataTypeId, 0xA010u);
    EXPECT_EQ(record.header.origin, routes[k].origin);
    // Model, firmware version, hardware revision, CAN and UART baud codes.
    EXPECT_EQ(std::tie(record.code1, record.code2, record.code3, record.code4, record.code5),
              std::make_tuple(14u, 0x0214u, 3u, 5u, 7u));
    EXPECT_EQ(std::tie(record.date1.day, record.date1.month, record.date1.year),
              std::make_tuple(5u, 11u, 2023u));
    EXPECT_EQ(std::tie(record.time1.hours, record.time1.minutes, record.time1.seconds),
              std::make_tuple(13u, 45u, 30u));

    // The next command waits until the tracker has finished with this reply.
    ASSERT_TRUE(WaitUntil([&] {
      // A missing entry counts as finished; an existing one must be neither complete nor pending.
      return !instance->responseTracker.ReadEntry(
          0xA010, [](const ResponseEntry* e) { return e && (e->IsComplete() || e->pending); });
    }));
  }
}

TEST_F(SimulatorLink, VanishedDeviceEndsTheReceiveWorkerAndReopensWhenBack) {
  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  // An endless absence means the device returns when Reappear is called and not by itself, so the
  // failing open below does not depend on timing.
  simulator->Vanish(platform::kInfinite);
  // The worker has to notice the loss and end without a call to VCommsClose.
  EXPECT_TRUE(WaitUntil([&] { return !instance->link.workers.rxRunning; }));
  int32_t number = 0;
  EXPECT_EQ(VCommsGetPortNumber(handle, &number), RC_OK) << "still counts as open";
  EXPECT_EQ(VCommsClose(handle), RC_OK);
  // The port number is still mapped, but there is no device behind it, so opening fails. The
  // handle stays usable for the later Open.
  EXPECT_EQ(VCommsOpen(handle, kSimPort, kSimBaud), RC_PORT_OPEN_FAILED);

  simulator->Reappear();
  // Open asserts success, so it must not be tried before the device is present again.
  ASSERT_TRUE(WaitUntil([&] { return simulator->IsPresent(); }));
  Open();
  EXPECT_TRUE(instance->link.workers.rxRunning && instance->link.workers.txRunning);
  // Both directions work again.
  const BstMessage ask = MakeBst(0xA1, {0x11});
  // Id 0xA1 with code 0x11 is what the simulator records as command 0xA011. Its reply has id 0xA0
  // and repeats the code as the first data byte.
  ASSERT_EQ(VCommsBST_Write(handle, &ask), RC_OK);
  ASSERT_TRUE(simulator->WaitForCommand(0xA011, 1, 3000));
  const std::vector<BstMessage> replies = Collect(VCommsBST_Read, 1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, 0xA0u);
  EXPECT_EQ(replies[0].data[0], 0x11);
}

}  // namespace
}  // namespace corvane::e2e
