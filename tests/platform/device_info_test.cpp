// Inspecting a device path: found or not, free or held.
#include <gtest/gtest.h>

#include "platform/device_info.h"
#include "platform/pty.h"
#include "platform/serial.h"

using namespace corvane::platform;

TEST(DeviceInfo, TellsFreeHeldAndMissingDevicesApart) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  const std::string path = pty->SlavePath();

  // The pseudo-terminal must stay open while its path is inspected.
  DeviceInfo free = InspectDevice(path);
  EXPECT_EQ(free.state, DeviceState::kUsable);
  EXPECT_EQ(free.resolvedPath, path);
  EXPECT_FALSE(free.ownerGroup.empty());

  // Held as an open port of the library holds it.
  auto holder = SerialDevice::Open(path, nullptr);
  ASSERT_TRUE(holder);
  EXPECT_EQ(InspectDevice(path).state, DeviceState::kHeld);
  // Releasing the port must make the device usable again, which shows that the held state came
  // from the holder alone.
  holder.reset();
  EXPECT_EQ(InspectDevice(path).state, DeviceState::kUsable);

  EXPECT_EQ(InspectDevice("/dev/no-such-device-here").state, DeviceState::kNotFound);
}

TEST(DeviceInfo, IdentityFollowsTheDeviceNotThePath) {
  auto a = PseudoTerminal::Create();
  auto b = PseudoTerminal::Create();
  ASSERT_TRUE(a && b);
  // Checked first, since two empty identities would also pass the equality below.
  EXPECT_FALSE(DeviceIdentity(a->SlavePath()).empty());
  EXPECT_EQ(DeviceIdentity(a->SlavePath()), DeviceIdentity(a->SlavePath()));
  // Both terminals are still open here, so their paths name two different devices.
  EXPECT_NE(DeviceIdentity(a->SlavePath()), DeviceIdentity(b->SlavePath()));
  EXPECT_EQ(DeviceIdentity("/dev/no-such-device-here"), "");
}
