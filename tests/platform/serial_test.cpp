// Serial devices over pseudo-terminals, and the naming of ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devtools/pty.h"
#include "platform/platform.h"
#include "platform/serial.h"

using namespace corvane::devtools;
using namespace corvane::platform;

namespace {

struct PortCase {
  int32_t number;
  const char* path;
};

TEST(PortNames, DefaultRule) {
  const PortCase cases[] = {{1, "/dev/ttyS0"},
                            {32, "/dev/ttyS31"},
                            {33, "/dev/ttyUSB0"},
                            {64, "/dev/ttyUSB31"},
                            {65, "/dev/ttyACM0"},
                            {96, "/dev/ttyACM31"},
                            {97, ""},
                            {250, ""},
                            {0, ""},
                            {-3, ""}};
  for (const PortCase& c : cases) EXPECT_EQ(DefaultPortDevice(c.number), c.path) << c.number;
}

TEST(PortNames, MappingOverridesTheRuleUntilRemoved) {
  ASSERT_EQ(SetPortDevice(40, "/tmp/some-device"), MapResult::kOk);
  ASSERT_EQ(SetPortDevice(2, "/tmp/other"), MapResult::kOk);
  EXPECT_EQ(PortDevicePath(40), "/tmp/some-device");
  EXPECT_EQ(MappedPortDevice(40), "/tmp/some-device");
  EXPECT_EQ(PortDevicePath(41), "/dev/ttyUSB8");
  EXPECT_EQ(MappedPortDevices(), (std::vector<std::pair<int32_t, std::string>>{
                                     {2, "/tmp/other"}, {40, "/tmp/some-device"}}));

  ASSERT_EQ(SetPortDevice(40, ""), MapResult::kOk);
  ASSERT_EQ(SetPortDevice(2, nullptr), MapResult::kOk);
  EXPECT_EQ(PortDevicePath(40), "/dev/ttyUSB7");
  EXPECT_EQ(MappedPortDevice(40), "");
  EXPECT_TRUE(MappedPortDevices().empty());
}

TEST(PortNames, MappingChecksItsArguments) {
  for (int32_t bad : {0, 251, -1})
    EXPECT_EQ(SetPortDevice(bad, "/dev/x"), MapResult::kBadPortNumber) << bad;
  EXPECT_EQ(SetPortDevice(0, nullptr), MapResult::kBadPortNumber);

  const std::string longest(kMaxDevicePathLength, 'p');
  EXPECT_EQ(SetPortDevice(250, longest.c_str()), MapResult::kOk);
  EXPECT_EQ(PortDevicePath(250), longest);
  const std::string tooLong = longest + "p";
  EXPECT_EQ(SetPortDevice(250, tooLong.c_str()), MapResult::kPathTooLong);
  EXPECT_EQ(PortDevicePath(250), longest);  // unchanged
  SetPortDevice(250, nullptr);
}

// A pty pair whose slave is open as a SerialDevice.
struct Line {
  std::unique_ptr<PseudoTerminal> pty = PseudoTerminal::Create();
  std::unique_ptr<SerialDevice> device;
  SerialOpenError error = SerialOpenError::kFailed;
  Line() {
    if (pty) device = SerialDevice::Open(pty->SlavePath(), &error);
  }
};

std::vector<unsigned char> AllByteValues() {
  std::vector<unsigned char> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// Reads from the master until `count` bytes came or nothing more arrives.
std::vector<unsigned char> ReadMaster(PseudoTerminal& pty, size_t count) {
  std::vector<unsigned char> got;
  unsigned char chunk[512];
  while (got.size() < count) {
    const long n = pty.Read(chunk, sizeof chunk, 500);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

TEST(SerialDevice, RawModePassesEveryByteUnchangedBothWays) {
  Line line;
  ASSERT_TRUE(line.device);
  ASSERT_TRUE(line.pty->SetCookedMode());
  // Cooked, the line echoes: the check below can see an echo.
  ASSERT_TRUE(line.pty->Write("x", 1));
  EXPECT_EQ(ReadMaster(*line.pty, 1), std::vector<unsigned char>{'x'});

  ASSERT_EQ(line.device->Configure(115200), SerialConfigResult::kOk);
  // The x held back by line editing is delivered now.
  unsigned char drain[16];
  while (line.device->Read(drain, sizeof drain, 100, nullptr).status == IoStatus::kOk) {
  }
  const std::vector<unsigned char> all = AllByteValues();

  // Device to library: every value arrives as sent, and nothing is echoed.
  ASSERT_TRUE(line.pty->Write(all.data(), all.size()));
  std::vector<unsigned char> received;
  unsigned char buffer[64];
  while (received.size() < all.size()) {
    const IoResult r = line.device->Read(buffer, sizeof buffer, 1000, nullptr);
    ASSERT_EQ(r.status, IoStatus::kOk);
    received.insert(received.end(), buffer, buffer + r.count);
  }
  EXPECT_EQ(received, all);
  EXPECT_EQ(line.pty->Read(buffer, sizeof buffer, 100), 0);

  // Library to device: CR and LF and all the rest go out untranslated.
  const IoResult w = line.device->Write(all.data(), all.size(), nullptr);
  EXPECT_EQ(w.status, IoStatus::kOk);
  EXPECT_EQ(w.count, all.size());
  EXPECT_EQ(ReadMaster(*line.pty, all.size()), all);
}

TEST(SerialDevice, BaudRates) {
  Line line;
  ASSERT_TRUE(line.device);
  for (uint32_t rate : {9600u, 115200u, 123457u, 3000000u}) {
    EXPECT_EQ(line.device->Configure(rate), SerialConfigResult::kOk) << rate;
    EXPECT_EQ(line.pty->LineBaudRate(), rate);
  }
  EXPECT_EQ(line.device->Configure(0), SerialConfigResult::kSetFailed);
}

TEST(SerialDevice, SomethingThatIsNotALineHasNoSettings) {
  SerialOpenError error;
  auto device = SerialDevice::Open("/dev/null", &error);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Configure(9600), SerialConfigResult::kGetFailed);
}

TEST(SerialDevice, OpenTellsWhyItFailed) {
  SerialOpenError error = SerialOpenError::kNone;
  EXPECT_FALSE(SerialDevice::Open("/dev/no-such-device-here", &error));
  EXPECT_EQ(error, SerialOpenError::kNotFound);
  EXPECT_FALSE(SerialDevice::Open("", &error));
  EXPECT_EQ(error, SerialOpenError::kNotFound);
  EXPECT_FALSE(SerialDevice::Open("/", &error));  // a directory
  EXPECT_EQ(error, SerialOpenError::kNotSerial);

  // Held by another open (here: in this very process) until it is closed.
  Line line;
  ASSERT_TRUE(line.device);
  EXPECT_EQ(line.error, SerialOpenError::kNone);
  EXPECT_FALSE(SerialDevice::Open(line.pty->SlavePath(), &error));
  EXPECT_EQ(error, SerialOpenError::kInUse);
  EXPECT_TRUE(line.device->Close());
  EXPECT_FALSE(line.device->IsOpen());
  EXPECT_TRUE(SerialDevice::Open(line.pty->SlavePath(), &error));
}

// Whoever asks whether a device is free opens it exclusively and lets go at
// once. A program that opens the device during such a look must still get
// it, and must not report it as held by another program.
TEST(SerialDevice, OpenOutlastsAPassingLook) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  SerialOpenError error = SerialOpenError::kFailed;
  auto look = SerialDevice::Open(pty->SlavePath(), &error);
  ASSERT_TRUE(look);
  std::unique_ptr<SerialDevice> device;
  std::thread program([&] { device = SerialDevice::Open(pty->SlavePath(), &error); });
  // Far shorter than the time an open keeps trying, far longer than it takes
  // the program's first try to find the device held.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  look.reset();
  program.join();
  EXPECT_TRUE(device);
  EXPECT_EQ(error, SerialOpenError::kNone);
}

TEST(SerialDevice, PermissionDenied) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("corvane-noaccess-" + std::to_string(TickCount()));
  std::ofstream(path).put('x');
  ASSERT_TRUE(std::filesystem::exists(path));
  std::filesystem::permissions(path, std::filesystem::perms::none);
  SerialOpenError error = SerialOpenError::kNone;
  auto device = SerialDevice::Open(path.string(), &error);
  const bool opened = device != nullptr;
  device.reset();
  std::filesystem::remove(path);
  if (opened) GTEST_SKIP() << "privileged: file permissions do not apply";
  EXPECT_EQ(error, SerialOpenError::kPermissionDenied);
}

TEST(SerialDevice, ReadWaitsForDataTimeOutOrStop) {
  Line line;
  ASSERT_TRUE(line.device);
  ASSERT_EQ(line.device->Configure(115200), SerialConfigResult::kOk);
  unsigned char buffer[20];

  uint32_t start = TickCount();
  EXPECT_EQ(line.device->Read(buffer, sizeof buffer, 40, nullptr).status, IoStatus::kTimeout);
  EXPECT_GE(TickCount() - start, 35u);

  // Data that is there is delivered at once, at most `capacity` bytes.
  ASSERT_TRUE(line.pty->Write("0123456789012345678901234", 25));
  IoResult r = line.device->Read(buffer, sizeof buffer, 1000, nullptr);
  EXPECT_EQ(r.status, IoStatus::kOk);
  EXPECT_GE(r.count, 1u);
  EXPECT_LE(r.count, sizeof buffer);

  // A stop from another thread ends an infinite wait.
  (void)line.device->Read(buffer, sizeof buffer, 200, nullptr);  // drain the rest
  auto stop = Event::Create(true);
  std::thread stopper([&] {
    SleepMs(30);
    stop->Set();
  });
  start = TickCount();
  EXPECT_EQ(line.device->Read(buffer, sizeof buffer, kInfinite, stop.get()).status,
            IoStatus::kStopped);
  EXPECT_LT(TickCount() - start, 2000u);
  stopper.join();
}

TEST(SerialDevice, HangUpIsAFailureNotATimeOut) {
  Line line;
  ASSERT_TRUE(line.device);
  ASSERT_EQ(line.device->Configure(115200), SerialConfigResult::kOk);
  line.pty->CloseMaster();
  unsigned char buffer[20];
  const uint32_t start = TickCount();
  EXPECT_EQ(line.device->Read(buffer, sizeof buffer, 5000, nullptr).status, IoStatus::kFailed);
  EXPECT_LT(TickCount() - start, 2000u);
  EXPECT_EQ(line.device->Write("abc", 3, nullptr).status, IoStatus::kFailed);
}

TEST(SerialDevice, BlockedWriteEndsOnStop) {
  Line line;
  ASSERT_TRUE(line.device);
  ASSERT_EQ(line.device->Configure(115200), SerialConfigResult::kOk);
  // Nobody reads the master: the line's buffers fill and the write waits.
  const std::vector<unsigned char> lots(4 << 20, 0x55);
  auto stop = Event::Create(true);
  std::thread stopper([&] {
    SleepMs(50);
    stop->Set();
  });
  const IoResult r = line.device->Write(lots.data(), lots.size(), stop.get());
  stopper.join();
  EXPECT_EQ(r.status, IoStatus::kStopped);
  EXPECT_LT(r.count, lots.size());
}

}  // namespace
