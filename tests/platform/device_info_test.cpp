// Inspecting a device path: found or not, free or held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/device_info.h"
#include "platform/pty.h"

using namespace corvane::platform;

TEST(DeviceInfo, TellsFreeHeldAndMissingDevicesApart) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  const std::string path = pty->SlavePath();

  DeviceInfo free = InspectDevice(path);
  EXPECT_EQ(free.state, DeviceState::kUsable);
  EXPECT_EQ(free.resolvedPath, path);
  EXPECT_FALSE(free.ownerGroup.empty());

  // Held as the library holds a device: an exclusive advisory lock on its own
  // open file description.
  const int holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(InspectDevice(path).state, DeviceState::kHeld);
  close(holder);
  EXPECT_EQ(InspectDevice(path).state, DeviceState::kUsable);

  EXPECT_EQ(InspectDevice("/dev/no-such-device-here").state, DeviceState::kNotFound);
}

TEST(DeviceInfo, IdentityFollowsTheDeviceNotThePath) {
  auto a = PseudoTerminal::Create();
  auto b = PseudoTerminal::Create();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(DeviceIdentity(a->SlavePath()).empty());
  EXPECT_EQ(DeviceIdentity(a->SlavePath()), DeviceIdentity(a->SlavePath()));
  EXPECT_NE(DeviceIdentity(a->SlavePath()), DeviceIdentity(b->SlavePath()));
  EXPECT_EQ(DeviceIdentity("/dev/no-such-device-here"), "");
}
