// The POSIX port list's sysfs rules (USB descriptions, legacy UARTs, names
// behind links) on a tree built for the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial_ports.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A sysfs tree shaped like the kernel's, for the description and UART rules.
class SysfsTree : public ::testing::Test {
 protected:
  // Parent folders come first because an ofstream does not create them and would fail without a
  // sign.
  void Write(const std::string& rel, const std::string& text) {
    const fs::path p = tmp.Root() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // class/tty/<name>/device -> devices/<deviceDir>
  void Tty(const std::string& name, const std::string& deviceDir) {
    fs::create_directories(tmp.Root() / "devices" / deviceDir);
    fs::create_directories(tmp.Root() / "class/tty" / name);
    // The device folder lies outside class/tty, so a lookup must resolve this link before it
    // climbs to parent folders.
    fs::create_directory_symlink(tmp.Root() / "devices" / deviceDir,
                                 tmp.Root() / "class/tty" / name / "device");
  }
  std::string Root() const { return tmp.Root().string(); }
  // The test framework builds a new fixture object for each test, so no test sees another's tree.
  corvane::testsupport::TempDir tmp;
};

TEST_F(SysfsTree, UsbStringsAreFoundAboveTheInterface) {
  // The device folder sits two levels below 1-1, which holds the strings, while ttyACM0's sits one
  // level below 1-2. The search therefore cannot assume a fixed depth.
  Tty("ttyUSB0", "pci0/usb1/1-1/1-1:1.0/ttyUSB0");
  Write("devices/pci0/usb1/1-1/product", "Serial Bridge\n");
  // The space and newline at the end must be trimmed to give "(Example Works)" below.
  Write("devices/pci0/usb1/1-1/manufacturer", "Example Works \n");
  Tty("ttyACM0", "pci0/usb1/1-2/1-2:1.0");
  Write("devices/pci0/usb1/1-2/product", "Modem Thing\n");
  Tty("ttyACM1", "pci0/usb1/1-3/1-3:1.0");
  Write("devices/pci0/usb1/1-3/manufacturer", "Maker Only\n");
  Tty("ttyS0", "pnp0/00:01");
  // Strings above the devices folder are not the tty's.
  Write("product", "not this");

  using corvane::platform::UsbDescriptionOfTty;
  EXPECT_EQ(UsbDescriptionOfTty("ttyUSB0", Root()), "Serial Bridge (Example Works)");
  EXPECT_EQ(UsbDescriptionOfTty("ttyACM0", Root()), "Modem Thing");
  EXPECT_EQ(UsbDescriptionOfTty("ttyACM1", Root()), "Maker Only");
  // Nothing on the way up from 00:01 holds a string, so a climb that went on to the root would
  // wrongly return "not this".
  EXPECT_EQ(UsbDescriptionOfTty("ttyS0", Root()), "");
  EXPECT_EQ(UsbDescriptionOfTty("ttyUSB9", Root()), "");
}

TEST_F(SysfsTree, LegacyPortsCountOnlyWithAUart) {
  Tty("ttyS0", "pnp0/00:01");
  Write("class/tty/ttyS0/type", "4\n");
  Tty("ttyS1", "platform/serial8250");
  Write("class/tty/ttyS1/type", "0\n");
  Tty("ttyS2", "platform/serial8250b");  // no type attribute
  // It has no type attribute either, yet it is expected to count, unlike ttyS2: the UART check
  // must not be applied to USB ports.
  Tty("ttyUSB0", "pci0/usb1/1-1/1-1:1.0/ttyUSB0");

  using corvane::platform::IsRealSerialTty;
  EXPECT_TRUE(IsRealSerialTty("ttyS0", Root()));
  EXPECT_FALSE(IsRealSerialTty("ttyS1", Root()));
  EXPECT_FALSE(IsRealSerialTty("ttyS2", Root()));
  EXPECT_TRUE(IsRealSerialTty("ttyUSB0", Root()));
  // No entry was made for ttyUSB1, so a plausible name alone is not enough.
  EXPECT_FALSE(IsRealSerialTty("ttyUSB1", Root()));
  EXPECT_FALSE(IsRealSerialTty("", Root()));
}

TEST_F(SysfsTree, TtyNameFollowsLinks) {
  Write("dev/ttyUSB3", "");
  fs::create_directories(tmp.Root() / "dev/serial/by-id");
  fs::create_symlink(tmp.Root() / "dev/ttyUSB3", tmp.Root() / "dev/serial/by-id/usb-x-port0");
  using corvane::platform::TtyNameOfDevice;
  EXPECT_EQ(TtyNameOfDevice((tmp.Root() / "dev/serial/by-id/usb-x-port0").string()), "ttyUSB3");
  // A path that cannot be resolved still yields its last component.
  EXPECT_EQ(TtyNameOfDevice("/dev/does-not-exist/ttyACM2"), "ttyACM2");
}

}  // namespace
