// Port enumeration through the exports and the real platform, with pty
// slaves mapped as ports.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvane/vcomms.h"
#include "support/pty_port.h"

namespace {

using corvane::testsupport::PtyPort;

// Must run before any other enumeration in this process (ctest runs each
// test in a process of its own; run alone, this one comes first).
TEST(PortExports, NamesAreEmptyBeforeAnyEnumeration) {
  PtyPort port(201);
  ASSERT_TRUE(port.Ok());
  for (int32_t n : {0, 1, 201, 255}) EXPECT_STREQ(VCommsEnumerateSerialPortsGetName(n), "") << n;
}

// The status and index of port `n` in the list, or {-1, -1}.
std::pair<int32_t, int32_t> Find(const SerialPortList& list, int32_t n) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.port[i] == n) return {list.status[i], i};
  }
  return {-1, -1};
}

TEST(PortExports, MappedPortsAreListedWithTheirAvailability) {
  PtyPort free(201);
  PtyPort held(202);
  ASSERT_TRUE(free.Ok() && held.Ok());
  ASSERT_EQ(VCommsSetPortDevice(203, "/nonexistent/corvane-tty"), RC_OK);

  int32_t handle = 0;
  ASSERT_EQ(VCommsCreate(&handle), RC_OK);
  ASSERT_EQ(VCommsOpen(handle, 202, 115200), RC_OK);

  SerialPortList list;
  std::memset(&list, 0x5A, sizeof list);
  ASSERT_EQ(VCommsEnumerateSerialPorts(&list), RC_OK);
  ASSERT_GE(list.count, 3);
  ASSERT_LE(list.count, 256);
  for (int32_t i = 1; i < list.count; ++i) EXPECT_LE(list.port[i - 1], list.port[i]);
  EXPECT_EQ(Find(list, 201).first, PORT_AVAILABLE);
  EXPECT_EQ(Find(list, 202).first, PORT_IN_USE);
  EXPECT_EQ(Find(list, 203).first, PORT_ERROR);
  // A pty has no USB strings: its description is its path.
  EXPECT_EQ(std::string(VCommsEnumerateSerialPortsGetName(201)), free.Master().SlavePath());
  EXPECT_EQ(std::string(VCommsEnumerateSerialPortsGetName(203)), "/nonexistent/corvane-tty");
  EXPECT_STREQ(VCommsEnumerateSerialPortsGetName(251), "");

  // The probe released port 201: an instance can still open it.
  int32_t other = 0;
  ASSERT_EQ(VCommsCreate(&other), RC_OK);
  EXPECT_EQ(VCommsOpen(other, 201, 9600), RC_OK);

  // Closed again, 202 is free; an unmapped port is gone from the list.
  VCommsClose(handle);
  VCommsSetPortDevice(203, nullptr);
  ASSERT_EQ(VCommsEnumerateSerialPorts(&list), RC_OK);
  EXPECT_EQ(Find(list, 202).first, PORT_AVAILABLE);
  EXPECT_EQ(Find(list, 201).first, PORT_IN_USE);
  EXPECT_EQ(Find(list, 203).first, -1);
  EXPECT_STREQ(VCommsEnumerateSerialPortsGetName(203), "");
  VCommsDestroyAll();
}

TEST(PortExports, ConcurrentCallersEachSeeAWholeList) {
  // Enumerations are serialised, so no caller's probe ever finds the port
  // held by another caller's probe.
  PtyPort port(204);
  ASSERT_TRUE(port.Ok());
  const std::string path = port.Master().SlavePath();
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        SerialPortList list;
        if (VCommsEnumerateSerialPorts(&list) != RC_OK || Find(list, 204).first != PORT_AVAILABLE) {
          ++wrong;
        }
        if (std::string(VCommsEnumerateSerialPortsGetName(204)) != path) ++wrong;
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(PortExports, NullRecordIsRefused) {
  EXPECT_EQ(VCommsEnumerateSerialPorts(nullptr), RC_NULL_ARGUMENT);
}

}  // namespace
