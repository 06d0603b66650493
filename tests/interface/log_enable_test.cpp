// VCommsLog_Enable over real instances. The worker's part is played by
// calling the logs' hooks directly, so that exactly known bytes are logged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "log/log_reader.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Gives each test one live instance and a temporary folder. A test switches logging through the
// export, feeds bytes straight into the instance's two logs with Receive and Transmit, and parses
// the files with Read. A log has to be closed, or its instance released, before its file is
// compared, so that pending bytes are on disk.
class LogEnableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VCommsCreate(&handle), RC_OK);
    instance = corvane::LookupInstance(handle);
    ASSERT_TRUE(instance);
  }
  void TearDown() override {
    // The fixture's reference goes first, so that dropping the registry's reference releases the
    // instance and with it the logs.
    instance.reset();
    VCommsDestroyAll();
  }
  void Receive(const Bytes& bytes) {
    for (uint8_t b : bytes) instance->rxLog.LogByte(b);
  }
  void Transmit(const Bytes& bytes) { instance->txLog.LogBlock(bytes.data(), bytes.size()); }
  // A file that does not parse is reported without ending the test, and whatever was parsed is
  // still returned for comparison.
  static logtest::ParsedLog Read(const std::string& path) {
    logtest::ParsedLog parsed = logtest::ParseLogFile(path);
    EXPECT_TRUE(parsed.ok) << path << ": " << parsed.error;
    return parsed;
  }

  // Declaration order matters: base is built from dir, and rx and tx from base. Destruction runs
  // in reverse, so instance lets go before the folder object does.
  corvane::testsupport::TempDir dir;
  std::string base = dir.Path("link1");
  std::string rx = base + ".rx.ebl";
  std::string tx = base + ".tx.ebl";
  int32_t handle = 0;
  std::shared_ptr<corvane::CommsInstance> instance;
};

TEST_F(LogEnableTest, UnknownHandleIsRefused) {
  EXPECT_EQ(VCommsLog_Enable(handle + 100, base.c_str(), 3), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsLog_Enable(0, base.c_str(), 3), RC_BAD_HANDLE);
  EXPECT_FALSE(fs::exists(rx));
}

TEST_F(LogEnableTest, EachFlagBitEnablesItsDirection) {
  // Bit 0 selects the receive log and bit 1 the transmit log. Bits 2 and 31 are set too and must
  // be ignored, so 0x80000005 opens the receive file alone.
  ASSERT_EQ(VCommsLog_Enable(handle, base.c_str(), 1 | 4 | 0x80000000u), RC_OK);
  EXPECT_TRUE(fs::exists(rx));
  EXPECT_FALSE(fs::exists(tx));  // named, but closed
  Receive({'r', 0x1B});
  // Logged while the transmit log is closed, so 't' must be lost: the file is expected to hold
  // only the three bytes sent after it opens.
  Transmit({'t'});
  // Bit 1 with no name: the transmit log opens under the name it was given.
  ASSERT_EQ(VCommsLog_Enable(handle, nullptr, 3), RC_OK);
  Transmit({'u', 0x1B, 'v'});
  ASSERT_EQ(VCommsLog_Enable(handle, base.c_str(), 0), RC_OK);
  EXPECT_FALSE(instance->rxLog.IsActive());
  EXPECT_FALSE(instance->txLog.IsActive());
  EXPECT_EQ(Read(rx).traffic, (Bytes{'r', 0x1B}));
  EXPECT_EQ(Read(tx).traffic, (Bytes{'u', 0x1B, 'v'}));
}

TEST_F(LogEnableTest, SameNullOrEmptyNameKeepsBothFilesAndAppendsRecords) {
  ASSERT_EQ(VCommsLog_Enable(handle, base.c_str(), 3), RC_OK);
  Receive({'a'});
  Transmit({'b'});
  // None of the next three calls may start a file afresh, because 'a' and 'b' must still precede
  // 'c' and 'd' at the end.
  ASSERT_EQ(VCommsLog_Enable(handle, base.c_str(), 3), RC_OK);
  ASSERT_EQ(VCommsLog_Enable(handle, "", 3), RC_OK);
  ASSERT_EQ(VCommsLog_Enable(handle, nullptr, 3), RC_OK);
  Receive({'c'});
  Transmit({'d'});
  ASSERT_EQ(VCommsLog_Enable(handle, "", 0), RC_OK);
  for (const auto& [path, traffic] :
       {std::pair{rx, Bytes{'a', 'c'}}, std::pair{tx, Bytes{'b', 'd'}}}) {
    const auto parsed = Read(path);
    EXPECT_EQ(parsed.traffic, traffic) << path;
    // Four calls passed flags 3, which gives four records of kind 0x01 in each file. The closing
    // call with flags 0 adds none.
    EXPECT_EQ(parsed.CountOf(0x01), 4u) << path;
  }
}

TEST_F(LogEnableTest, NewNameStartsNewFilesAndClosesTheOld) {
  ASSERT_EQ(VCommsLog_Enable(handle, base.c_str(), 3), RC_OK);
  Receive({'1'});
  const std::string other = dir.Path("link2");
  ASSERT_EQ(VCommsLog_Enable(handle, other.c_str(), 3), RC_OK);
  Receive({'2'});
  EXPECT_EQ(Read(rx).traffic, (Bytes{'1'}));  // complete on disk already
  // The logs outlive this call, because the fixture still holds a reference to the instance.
  VCommsDestroy(handle);
  instance.reset();  // the instance goes: its logs write what is pending
  EXPECT_EQ(Read(other + ".rx.ebl").traffic, (Bytes{'2'}));
  EXPECT_EQ(Read(other + ".tx.ebl").traffic, Bytes{});
}

// A log that cannot be opened stays inactive, and the export says why.
TEST_F(LogEnableTest, LogsThatCannotBeOpenedSayWhy) {
  const std::string prefix = dir.Path("");
  // Padded to 193 characters whatever the folder's length; the 7 of ".rx.ebl" make 200. A prefix
  // longer than 193 would wrap the unsigned subtraction.
  const std::string longBase = prefix + std::string(193 - prefix.size(), 'x');
  const std::string missingDir = dir.Path("no/such/folder/log");
  struct Case {
    const char* what;
    const char* name;
    uint32_t flags;
    ResultCode expected;
  } const cases[] = {
      {"disabled without a name", nullptr, 0, RC_OK},
      {"enabled without a name", nullptr, 3, RC_LOG_NO_NAME},
      {"receive log only, without a name", "", 1, RC_LOG_NO_NAME},
      {"a name of 200 characters", longBase.c_str(), 3, RC_LOG_NAME_TOO_LONG},
      {"a folder that does not exist", missingDir.c_str(), 2, RC_LOG_OPEN_FAILED},
  };
  // Each case needs a fresh instance: a name remembered from an earlier case would stand in for a
  // null or empty one and hide RC_LOG_NO_NAME.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t fresh = 0;
    ASSERT_EQ(VCommsCreate(&fresh), RC_OK);
    EXPECT_EQ(VCommsLog_Enable(fresh, c.name, c.flags), c.expected);
    auto logs = corvane::LookupInstance(fresh);
    EXPECT_FALSE(logs->rxLog.IsActive());
    EXPECT_FALSE(logs->txLog.IsActive());
    logs.reset();
    VCommsDestroy(fresh);
  }
  EXPECT_TRUE(fs::is_empty(dir.Root()));
}

TEST_F(LogEnableTest, SecondInstanceCannotTakeFilesInUse) {
  int32_t second = 0;
  ASSERT_EQ(VCommsCreate(&second), RC_OK);
  ASSERT_EQ(VCommsLog_Enable(handle, base.c_str(), 3), RC_OK);
  Receive(Bytes(1200, 'k'));  // 1000 bytes on disk
  EXPECT_EQ(VCommsLog_Enable(second, base.c_str(), 3), RC_LOG_OPEN_FAILED);
  auto other = corvane::LookupInstance(second);
  EXPECT_FALSE(other->rxLog.IsActive());
  EXPECT_FALSE(other->txLog.IsActive());
  // Closing the first instance's logs writes the last 200 bytes. Finding all 1200 shows that the
  // refused open did not disturb the file.
  VCommsLog_Enable(handle, nullptr, 0);
  EXPECT_EQ(Read(rx).traffic, Bytes(1200, 'k'));
}

}  // namespace
