// Inspecting a device path: found or not, free or held.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "devtools/pty.h"
#include "platform/serial.h"
#include "toolsupport/device_info.h"

using namespace corvane::toolsupport;
using corvane::devtools::PseudoTerminal;
using namespace corvane::platform;

namespace {

// Whether the terminal at `path` is in exclusive mode (which makes the kernel
// refuse unprivileged opens).
bool TerminalExclusive(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the terminal from
  // becoming the test's controlling one.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // An unprivileged test learns of exclusive mode here, from EBUSY; a privileged one gets the
  // descriptor and has to ask by ioctl. Any other open failure, such as ENOENT, reads as not
  // exclusive.
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  const bool read = ioctl(fd, TIOCGEXCL, &exclusive) == 0;
  close(fd);
  EXPECT_TRUE(read) << std::strerror(errno);
  return exclusive != 0;
}

}  // namespace

TEST(DeviceInfo, TellsFreeHeldAndMissingDevicesApart) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  const std::string path = pty->SlavePath();

  DeviceInfo free = InspectDevice(path);
  EXPECT_EQ(free.state, DeviceState::kUsable);
  EXPECT_EQ(free.resolvedPath, path);
  EXPECT_FALSE(free.ownerGroup.empty());
  EXPECT_FALSE(TerminalExclusive(path)) << "the inspection leaves the terminal as it found it";

  // Held as an open port of the library holds it.
  auto holder = SerialDevice::Open(path, nullptr);
  ASSERT_TRUE(holder);
  EXPECT_TRUE(TerminalExclusive(path));
  EXPECT_EQ(InspectDevice(path).state, DeviceState::kHeld);
  holder.reset();
  EXPECT_FALSE(TerminalExclusive(path));
  EXPECT_EQ(InspectDevice(path).state, DeviceState::kUsable);
  // The temporary port is destroyed at the end of this statement, so the terminal is released
  // again at once.
  EXPECT_TRUE(SerialDevice::Open(path, nullptr)) << "the inspection holds nothing afterwards";
}

TEST(DeviceInfo, StatesOfPathsThatAreNoFreeDevice) {
  struct Case {
    const char* path;
    DeviceState state;
    // Null skips the comparison of the text, as for /dev/null, where only the state is checked.
    const char* error;  // the system's text, when one is expected
  };
  const Case cases[] = {
      {"/dev/no-such-device-here", DeviceState::kNotFound, "No such file or directory"},
      {"/", DeviceState::kOtherError, "Is a directory"},
      {"/dev/null", DeviceState::kUsable, nullptr},
  };
  for (const Case& c : cases) {
    const DeviceInfo info = InspectDevice(c.path);
    EXPECT_EQ(info.state, c.state) << c.path;
    if (c.error) {
      EXPECT_EQ(info.error, c.error) << c.path;
    }
  }
}

TEST(DeviceInfo, IdentityFollowsTheDeviceNotThePath) {
  // Both pairs stay open to the end of the test: the kernel may give a closed pair's number to the
  // next one, and the two paths could then be equal.
  auto a = PseudoTerminal::Create();
  auto b = PseudoTerminal::Create();
  ASSERT_TRUE(a && b);
  // Checked first because two failed lookups, both empty, would also pass the equality below.
  EXPECT_FALSE(DeviceIdentity(a->SlavePath()).empty());
  EXPECT_EQ(DeviceIdentity(a->SlavePath()), DeviceIdentity(a->SlavePath()));
  EXPECT_NE(DeviceIdentity(a->SlavePath()), DeviceIdentity(b->SlavePath()));
  // Missing devices share the empty identity, so equal identities mean the same device only when
  // they are not empty.
  EXPECT_EQ(DeviceIdentity("/dev/no-such-device-here"), "");
}
