// Handles and the instance registry, through the exports.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "interface/instance_registry.h"
#include "support/pty_port.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    VCommsDestroyAll();
    corvane::testing::SetDestroyedHook(nullptr);
  }
  static int32_t Create() {
    int32_t handle = -5;
    EXPECT_EQ(VCommsCreate(&handle), RC_OK);
    return handle;
  }
};

TEST_F(RegistryTest, HandlesFollowInSequenceAndAreNeverReused) {
  const int32_t first = Create();
  EXPECT_GT(first, 0);
  const int32_t second = Create();
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(VCommsDestroy(first), RC_OK);
  EXPECT_EQ(Create(), first + 2);
}

TEST_F(RegistryTest, AtMostTenInstances) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 10; ++i) handles.push_back(Create());
  int32_t out = 99;
  EXPECT_EQ(VCommsCreate(&out), RC_TOO_MANY_INSTANCES);
  EXPECT_EQ(out, 0);
  // A refused create does not use up a handle.
  ASSERT_EQ(VCommsDestroy(handles[3]), RC_OK);
  EXPECT_EQ(Create(), handles.back() + 1);
  EXPECT_EQ(VCommsCreate(&out), RC_TOO_MANY_INSTANCES);
}

TEST_F(RegistryTest, BadHandlesAreRejected) {
  const int32_t h = Create();
  ASSERT_EQ(VCommsDestroy(h), RC_OK);
  for (int32_t bad : {h, h + 100, 0, -1, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(VCommsDestroy(bad), RC_BAD_HANDLE);
    EXPECT_EQ(VCommsOpen(bad, 1, 9600), RC_BAD_HANDLE);
    EXPECT_EQ(VCommsClose(bad), RC_BAD_HANDLE);
    // An unknown handle leaves the output as it was.
    int32_t number = 42;
    uint32_t baud = 43;
    EXPECT_EQ(VCommsGetPortNumber(bad, &number), RC_BAD_HANDLE);
    EXPECT_EQ(VCommsGetPortBaudrate(bad, &baud), RC_BAD_HANDLE);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(baud, 43u);
    EXPECT_EQ(VCommsGetPortNumber(bad, nullptr), RC_BAD_HANDLE);
  }
}

TEST_F(RegistryTest, NullOutputsAreRefused) {
  EXPECT_EQ(VCommsCreate(nullptr), RC_NULL_ARGUMENT);
  const int32_t h = Create();
  EXPECT_EQ(VCommsGetPortNumber(h, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsGetPortBaudrate(h, nullptr), RC_NULL_ARGUMENT);
}

std::vector<int32_t> destroyed;
void RecordDestroyed(int32_t handle) { destroyed.push_back(handle); }

TEST_F(RegistryTest, DestroyAllGoesInAscendingHandleOrder) {
  EXPECT_EQ(VCommsDestroyAll(), RC_OK);  // nothing to destroy

  std::vector<int32_t> handles;
  for (int i = 0; i < 7; ++i) handles.push_back(Create());
  // Leave three, with gaps between their handles.
  for (int i : {0, 2, 4, 5}) ASSERT_EQ(VCommsDestroy(handles[i]), RC_OK);
  destroyed.clear();
  corvane::testing::SetDestroyedHook(RecordDestroyed);
  EXPECT_EQ(VCommsDestroyAll(), RC_OK);
  EXPECT_EQ(destroyed, (std::vector<int32_t>{handles[1], handles[3], handles[6]}));
  for (int32_t h : handles) EXPECT_EQ(VCommsDestroy(h), RC_BAD_HANDLE);
}

TEST_F(RegistryTest, RunningOutOfHandlesRefusesCreates) {
  corvane::testing::SetNextHandle(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Create(), std::numeric_limits<int32_t>::max());
  int32_t out = 5;
  EXPECT_EQ(VCommsCreate(&out), RC_BAD_HANDLE);
  EXPECT_EQ(out, 0);
  corvane::testing::SetNextHandle(1000);  // for the tests after this one
}

// Creates and destroys on one thread while others use existing handles: the
// registry is guarded, and port queries never see a port half opened.
TEST_F(RegistryTest, ExportsOnOtherHandlesRunAlongsideCreateAndDestroy) {
  corvane::testsupport::PtyPort port(20);
  ASSERT_TRUE(port.Ok());
  const int32_t stable = Create();
  std::atomic<bool> done{false};
  std::atomic<int32_t> churned{0};
  std::atomic<int> failures{0};

  std::thread opener([&] {
    while (!done) {
      if (VCommsOpen(stable, 20, 9600) != RC_OK) ++failures;
      if (VCommsClose(stable) != RC_OK) ++failures;
    }
  });
  std::thread querier([&] {
    while (!done) {
      int32_t number = -1;
      const ResultCode r = VCommsGetPortNumber(stable, &number);
      if (!((r == RC_OK && number == 20) || (r == RC_BAD_HANDLE && number == 0))) ++failures;
      // A handle that may be gone by now: either answer is fine, a crash
      // or a race is not.
      int32_t other = 7;
      (void)VCommsGetPortNumber(churned.load(), &other);
      (void)VCommsClose(churned.load());
    }
  });
  for (int i = 0; i < 300; ++i) {
    const int32_t h = Create();
    churned = h;
    EXPECT_EQ(VCommsDestroy(h), RC_OK);
  }
  done = true;
  opener.join();
  querier.join();
  EXPECT_EQ(failures.load(), 0);
}

// What an export reports when its work throws: a failure inside the library,
// never one of the codes that blame the caller's arguments.
TEST_F(RegistryTest, AnExceptionAtTheExportBoundaryIsAnInternalError) {
  const int32_t handle = Create();
  const auto throwing = [](auto exception) {
    return [exception](corvane::CommsInstance&) -> ResultCode { throw exception; };
  };
  EXPECT_EQ(corvane::WithInstance(handle, throwing(std::bad_alloc())), RC_INTERNAL_ERROR);
  EXPECT_EQ(corvane::WithInstance(handle, throwing(std::runtime_error("fault"))),
            RC_INTERNAL_ERROR);
  EXPECT_EQ(corvane::WithInstance(handle, throwing(42)), RC_INTERNAL_ERROR);
  // The handle is still looked up first.
  EXPECT_EQ(corvane::WithInstance(handle + 1000, throwing(42)), RC_BAD_HANDLE);
  EXPECT_EQ(corvane::Guarded(RC_INTERNAL_ERROR, []() -> ResultCode { throw std::bad_alloc(); }),
            RC_INTERNAL_ERROR);
  // The instance is unharmed.
  int32_t status = -1;
  EXPECT_EQ(VCommsGetLinkStatus(handle, &status), RC_OK);
  EXPECT_EQ(status, LINK_CLOSED);
}

}  // namespace
