// Opening and closing ports through the exports, over pseudo-terminals whose
// master side plays the device.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "support/pty_port.h"

using corvane::testsupport::PtyPort;
using corvane::testsupport::ThreadCount;
using corvane::testsupport::WaitForThreadCount;

namespace {

class SerialPortTest : public ::testing::Test {
 protected:
  void TearDown() override { VCommsDestroyAll(); }

  int32_t Create() {
    int32_t handle = 0;
    EXPECT_EQ(VCommsCreate(&handle), RC_OK);
    return handle;
  }

  // The port state as the two queries report it: {result, number, baud}.
  struct PortState {
    ResultCode numberResult, baudResult;
    int32_t number;
    uint32_t baud;
  };
  static PortState Query(int32_t handle) {
    PortState state{0, 0, 77, 77};
    state.numberResult = VCommsGetPortNumber(handle, &state.number);
    state.baudResult = VCommsGetPortBaudrate(handle, &state.baud);
    return state;
  }
  static void ExpectClosed(int32_t handle) {
    const PortState state = Query(handle);
    EXPECT_EQ(state.numberResult, RC_BAD_HANDLE);
    EXPECT_EQ(state.baudResult, RC_BAD_HANDLE);
    EXPECT_EQ(state.number, 0);
    EXPECT_EQ(state.baud, 0u);
  }
  static void ExpectOpen(int32_t handle, int32_t number, uint32_t baud) {
    const PortState state = Query(handle);
    EXPECT_EQ(state.numberResult, RC_OK);
    EXPECT_EQ(state.baudResult, RC_OK);
    EXPECT_EQ(state.number, number);
    EXPECT_EQ(state.baud, baud);
  }
};

TEST_F(SerialPortTest, OpenQueryCloseQuery) {
  PtyPort port(5);
  ASSERT_TRUE(port.Ok());
  const int32_t h = Create();
  ExpectClosed(h);
  EXPECT_EQ(VCommsClose(h), RC_OK);  // never opened

  ASSERT_EQ(VCommsOpen(h, 5, 115200), RC_OK);
  ExpectOpen(h, 5, 115200);
  EXPECT_EQ(port.Master().LineBaudRate(), 115200u);

  EXPECT_EQ(VCommsClose(h), RC_OK);
  ExpectClosed(h);
  EXPECT_EQ(VCommsClose(h), RC_OK);  // second close
  ExpectClosed(h);
}

TEST_F(SerialPortTest, PortNumberRange) {
  PtyPort first(1), last(250);
  ASSERT_TRUE(first.Ok() && last.Ok());
  const int32_t h = Create();
  EXPECT_EQ(VCommsOpen(h, 1, 9600), RC_OK);
  ExpectOpen(h, 1, 9600);
  EXPECT_EQ(VCommsOpen(h, 250, 9600), RC_OK);
  ExpectOpen(h, 250, 9600);

  // Out of range: refused, and an open port is closed on the way.
  for (int32_t bad : {0, 251, -1}) {
    ASSERT_EQ(VCommsOpen(h, 250, 9600), RC_OK);
    EXPECT_EQ(VCommsOpen(h, bad, 9600), RC_BAD_PORT_NUMBER) << bad;
    ExpectClosed(h);
  }
  // Mapping checks its arguments.
  EXPECT_EQ(VCommsSetPortDevice(0, "/dev/null"), RC_BAD_PORT_NUMBER);
  EXPECT_EQ(VCommsSetPortDevice(251, nullptr), RC_BAD_PORT_NUMBER);
  EXPECT_EQ(VCommsSetPortDevice(250, std::string(256, 'd').c_str()), RC_BAD_PARAMETER);
  ExpectClosed(h);
  // A number the default rule maps to nothing cannot be opened.
  VCommsSetPortDevice(250, nullptr);
  EXPECT_EQ(VCommsOpen(h, 250, 9600), RC_PORT_OPEN_FAILED);
  ExpectClosed(h);
}

TEST_F(SerialPortTest, ReopenWithSameSettingsChangesNothing) {
  PtyPort port(8);
  ASSERT_TRUE(port.Ok());
  const int32_t h = Create();
  ASSERT_EQ(VCommsOpen(h, 8, 38400), RC_OK);
  const auto instance = corvane::LookupInstance(h);
  ASSERT_TRUE(instance);
  const corvane::platform::Thread* rx = instance->link.workers.rxThread.get();
  const corvane::platform::Thread* tx = instance->link.workers.txThread.get();
  ASSERT_TRUE(rx && tx);
  const size_t threads = ThreadCount();

  EXPECT_EQ(VCommsOpen(h, 8, 38400), RC_OK);
  EXPECT_EQ(instance->link.workers.rxThread.get(), rx);
  EXPECT_EQ(instance->link.workers.txThread.get(), tx);
  EXPECT_FALSE(rx->HasEnded());
  EXPECT_FALSE(tx->HasEnded());
  EXPECT_EQ(ThreadCount(), threads);
  ExpectOpen(h, 8, 38400);
}

TEST_F(SerialPortTest, ReopenWithOtherSettingsReopens) {
  PtyPort a(8), b(9);
  ASSERT_TRUE(a.Ok() && b.Ok());
  const int32_t h = Create();
  const size_t created = ThreadCount();
  ASSERT_EQ(VCommsOpen(h, 8, 38400), RC_OK);

  // Another rate on the same port: applied to the line, workers restarted.
  ASSERT_EQ(VCommsOpen(h, 8, 57600), RC_OK);
  ExpectOpen(h, 8, 57600);
  EXPECT_EQ(a.Master().LineBaudRate(), 57600u);
  const auto instance = corvane::LookupInstance(h);
  EXPECT_TRUE(instance->link.workers.rxRunning && instance->link.workers.txRunning);
  EXPECT_EQ(WaitForThreadCount(created + 2), created + 2);

  // Another port: the first one is released.
  ASSERT_EQ(VCommsOpen(h, 9, 57600), RC_OK);
  ExpectOpen(h, 9, 57600);
  const int32_t other = Create();
  EXPECT_EQ(VCommsOpen(other, 8, 9600), RC_OK);
  EXPECT_EQ(VCommsOpen(other, 9, 9600), RC_PORT_OPEN_FAILED);
}

TEST_F(SerialPortTest, FailedOpenLeavesClosedAndReleasesFirstPort) {
  PtyPort port(3);
  ASSERT_TRUE(port.Ok());
  const int32_t h = Create();
  ASSERT_EQ(VCommsOpen(h, 3, 115200), RC_OK);
  EXPECT_EQ(VCommsOpen(h, 200, 115200), RC_PORT_OPEN_FAILED);  // nothing at 200
  ExpectClosed(h);
  const auto instance = corvane::LookupInstance(h);
  EXPECT_EQ(instance->link.deviceName[0], '\0');
  EXPECT_FALSE(instance->link.workers.rxThread || instance->link.workers.txThread);

  const int32_t other = Create();
  EXPECT_EQ(VCommsOpen(other, 3, 115200), RC_OK);
}

TEST_F(SerialPortTest, HeldDeviceOpensOnlyAfterRelease) {
  PtyPort port(4);
  ASSERT_TRUE(port.Ok());
  const int32_t first = Create(), second = Create();
  ASSERT_EQ(VCommsOpen(first, 4, 115200), RC_OK);
  EXPECT_EQ(VCommsOpen(second, 4, 115200), RC_PORT_OPEN_FAILED);
  ExpectClosed(second);
  ASSERT_EQ(VCommsClose(first), RC_OK);
  EXPECT_EQ(VCommsOpen(second, 4, 115200), RC_OK);
}

TEST_F(SerialPortTest, LineSettingFailures) {
  PtyPort port(6);
  ASSERT_TRUE(port.Ok());
  const int32_t h = Create();
  // Rate 0 is refused, and the device is released again.
  EXPECT_EQ(VCommsOpen(h, 6, 0), RC_SET_COMM_STATE_FAILED);
  ExpectClosed(h);
  const int32_t other = Create();
  EXPECT_EQ(VCommsOpen(other, 6, 9600), RC_OK);

  // Something that is not a serial line has no line settings to read.
  ASSERT_EQ(VCommsSetPortDevice(7, "/dev/null"), RC_OK);
  EXPECT_EQ(VCommsOpen(h, 7, 9600), RC_GET_COMM_STATE_FAILED);
  ExpectClosed(h);
  VCommsSetPortDevice(7, nullptr);
}

TEST_F(SerialPortTest, OpenSetsRawMode) {
  PtyPort port(10);
  ASSERT_TRUE(port.Ok());
  ASSERT_TRUE(port.Master().SetCookedMode());
  const int32_t h = Create();
  ASSERT_EQ(VCommsOpen(h, 10, 115200), RC_OK);
  // In cooked mode the line echoes what the device sends; raw mode does not.
  const unsigned char bytes[] = {'a', '\r', '\n', 0x03, 0x11, 0x13, 0x7F, 0x00, 0xFF};
  ASSERT_TRUE(port.Master().Write(bytes, sizeof bytes));
  unsigned char echo[64];
  EXPECT_EQ(port.Master().Read(echo, sizeof echo, 200), 0);
}

TEST_F(SerialPortTest, DestroyingAnOpenInstanceEndsItsWorkers) {
  PtyPort port(11);
  ASSERT_TRUE(port.Ok());
  const size_t before = ThreadCount();
  const int32_t h = Create();
  const size_t created = ThreadCount();
  ASSERT_EQ(VCommsOpen(h, 11, 115200), RC_OK);
  EXPECT_EQ(ThreadCount(), created + 2);
  ASSERT_EQ(VCommsDestroy(h), RC_OK);
  EXPECT_EQ(WaitForThreadCount(before), before);
  // The port was closed before the destroy returned.
  const int32_t other = Create();
  EXPECT_EQ(VCommsOpen(other, 11, 115200), RC_OK);
}

TEST_F(SerialPortTest, WorkerThatEndsOnItsOwnLeavesThePortOpen) {
  PtyPort port(12);
  ASSERT_TRUE(port.Ok());
  const int32_t h = Create();
  ASSERT_EQ(VCommsOpen(h, 12, 115200), RC_OK);
  const auto instance = corvane::LookupInstance(h);
  // The device goes away under the receive worker, which ends by itself.
  port.Master().CloseMaster();
  const uint32_t start = corvane::platform::TickCount();
  while (instance->link.workers.rxRunning && corvane::platform::TickCount() - start < 2000)
    corvane::platform::SleepMs(1);
  EXPECT_FALSE(instance->link.workers.rxRunning);
  // Open with the same settings does not restart it; close still works.
  EXPECT_EQ(VCommsOpen(h, 12, 115200), RC_OK);
  EXPECT_FALSE(instance->link.workers.rxRunning);
  ExpectOpen(h, 12, 115200);
  EXPECT_EQ(VCommsClose(h), RC_OK);
  ExpectClosed(h);
}

}  // namespace
