// What an application can tell its user: the link's counters, driven by
// crafted streams over a pty; why an open failed, over the real platform;
// the texts of the result codes and the version.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "codec/armour.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "link_fixture.h"
#include "queue/link_queues.h"

namespace corvane::e2e {
namespace {

// The counters of a LinkStatistics record by name, in record order.
using Counts = std::map<std::string, uint64_t>;

Counts Named(const LinkStatistics& s) {
  return {{"bytesReceived", s.bytesReceived},
          {"bytesSent", s.bytesSent},
          {"bstFrames", s.bstFrames},
          {"bstBadChecksum", s.bstBadChecksum},
          {"bstTooLong", s.bstTooLong},
          {"bstMalformed", s.bstMalformed},
          {"n183Sentences", s.n183Sentences},
          {"n183BadChecksum", s.n183BadChecksum},
          {"n183BadCharacter", s.n183BadCharacter},
          {"n183TooLong", s.n183TooLong},
          {"armouredSentences", s.armouredSentences},
          {"n2kRxOverwritten", s.n2kRxOverwritten},
          {"n2kTxOverwritten", s.n2kTxOverwritten},
          {"bstRxOverwritten", s.bstRxOverwritten},
          {"bstTxOverwritten", s.bstTxOverwritten},
          {"n183RxOverwritten", s.n183RxOverwritten},
          {"n183TxOverwritten", s.n183TxOverwritten},
          {"writes", s.writes},
          {"writesFailed", s.writesFailed},
          {"commandsSent", s.commandsSent},
          {"repliesCompleted", s.repliesCompleted},
          {"repliesTimedOut", s.repliesTimedOut},
          {"linkFailures", s.linkFailures},
          {"bstTooShort", s.bstTooShort},
          {"commandsUnsent", s.commandsUnsent},
          {"logBytesLost", s.logBytesLost},
          {"replyPartsSwallowed", s.replyPartsSwallowed}};
}

// Every counter 0 but those named.
Counts Only(const Counts& moved) {
  Counts all = Named(LinkStatistics{});
  for (const auto& [name, value] : moved) {
    EXPECT_TRUE(all.count(name)) << name;
    all[name] = value;
  }
  return all;
}

// The frame of a carrier built with its checksum (the frame adds its own).
Bytes CarrierFrame(uint8_t id, const Bytes& data, int nDelta = 0) {
  Bytes content = test::Carrier(id, data, 127250, nDelta);
  content.pop_back();
  return Frame(content);
}

// An armoured sentence carrying `message` (id, L, data) and its checksum.
std::string ArmouredText(Bytes message, bool goodChecksum = true) {
  Bytes payload = test::WithChecksum(std::move(message));
  if (!goodChecksum) payload.back() ^= 1;
  char characters[300];
  uint32_t n = 0;
  ArmourSixBit(payload.data(), static_cast<uint32_t>(payload.size()), characters, sizeof characters,
               n);
  return ARMOURED_TAG + std::string(characters, n);
}

class Statistics : public LinkTest {
 protected:
  LinkStatistics Read() {
    LinkStatistics s{};
    s.size = sizeof s;
    EXPECT_EQ(VCommsGetStatistics(handle, &s), RC_OK);
    return s;
  }
  // Waits until the receive worker has taken `bytes` bytes and the counters
  // have settled, then gives them.
  Counts After(uint64_t bytes) {
    EXPECT_TRUE(WaitUntil([&] { return Read().bytesReceived >= bytes; }));
    platform::SleepMs(20);
    return Named(Read());
  }
};

// Each input moves exactly the counters it names.
TEST_F(Statistics, EachReceivedInputMovesItsCountersExactly) {
  const Bytes goodN2k = CarrierFrame(0x93, {1, 2, 3});
  Bytes badSum = Frame({0xA0, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  badSum[badSum.size() - 3] ^= 1;  // the checksum byte (0x19), before DLE ETX
  Bytes overLong = {DLE, STX};
  overLong.insert(overLong.end(), 240, 0x01);
  const Bytes malformed = CarrierFrame(0x93, {1, 2, 3}, 1);
  const Bytes reply = {0xA0, 10, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9};

  struct Case {
    const char* what;
    Bytes input;
    Counts moved;  // besides bytesReceived
  } const cases[] = {
      {"an NMEA 2000 frame", goodN2k, {{"bstFrames", 1}}},
      {"a frame with a bad checksum", badSum, {{"bstFrames", 1}, {"bstBadChecksum", 1}}},
      {"a frame longer than any message", overLong, {{"bstTooLong", 1}}},
      {"a frame whose n disagrees with L", malformed, {{"bstFrames", 1}, {"bstMalformed", 1}}},
      {"an empty frame", {DLE, STX, DLE, ETX}, {{"bstFrames", 1}, {"bstTooShort", 1}}},
      {"a frame of two bytes",
       {DLE, STX, 0x41, 0x42, DLE, ETX},
       {{"bstFrames", 1}, {"bstTooShort", 1}}},
      {"a sentence", Line("$GPGLL,5045.90,N"), {{"n183Sentences", 1}}},
      {"a sentence with a bad checksum", BytesOf("$GPGLL,1*00\r\n"), {{"n183BadChecksum", 1}}},
      {"a sentence with a tab", BytesOf("$GPGLL,\t1\r\n"), {{"n183BadCharacter", 1}}},
      {"a sentence of 301 characters",
       BytesOf("$" + std::string(300, 'Y') + "\r\n"),
       {{"n183TooLong", 1}}},
      {"an armoured reply",
       Line(ArmouredText(reply)),
       {{"n183Sentences", 1}, {"armouredSentences", 1}}},
      {"an armoured reply with a bad checksum",
       Line(ArmouredText(reply, false)),
       {{"n183Sentences", 1}, {"armouredSentences", 1}, {"bstBadChecksum", 1}}},
      {"an armoured sentence without a payload",
       Line("!PQVZB,1,1"),
       {{"n183Sentences", 1}, {"armouredSentences", 1}, {"bstTooShort", 1}}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VCommsResetStatistics(handle), RC_OK);
    EXPECT_EQ(Named(Read()), Only({}));
    Send(c.input);
    Counts expected = Only(c.moved);
    expected["bytesReceived"] = c.input.size();
    EXPECT_EQ(After(c.input.size()), expected);
    // Drain what was filed, so that no queue overflows over the cases.
    VCommsN2K_FlushRx(handle);
    VCommsBST_FlushRx(handle);
    VCommsN183_FlushRx(handle);
  }
}

TEST_F(Statistics, WritesCommandsAndRepliesAreCounted) {
  Open();
  const BstMessage m = MakeBst(0x40, {1, 2, 3});
  ASSERT_EQ(VCommsBST_Write(handle, &m), RC_OK);
  const size_t frameBytes = Frame({0x40, 3, 1, 2, 3}).size();
  ASSERT_EQ(Receive(frameBytes).bytes.size(), frameBytes);
  EXPECT_TRUE(WaitUntil([&] { return Read().writes == 1; }));
  EXPECT_EQ(Named(Read()), Only({{"writes", 1}, {"bytesSent", frameBytes}}));

  // A command whose reply comes, and one whose reply does not come in time.
  ASSERT_EQ(VCommsResetStatistics(handle), RC_OK);
  auto noop = [](VCommsContext, uint32_t, int32_t) {};
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, noop, 0), RC_OK);
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA011, noop, 0), RC_OK);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  ASSERT_EQ(VCommsCommand_GetOperatingMode(handle), RC_OK);
  const Bytes reply = Frame({0xA0, 10, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  Send(reply);
  EXPECT_TRUE(WaitUntil([&] { return Read().repliesTimedOut == 1; }, 5000));
  const LinkStatistics s = Read();
  EXPECT_EQ(s.commandsSent, 2u);
  EXPECT_EQ(s.writes, 2u);
  EXPECT_EQ(s.repliesCompleted, 1u);
  EXPECT_EQ(s.repliesTimedOut, 1u);
  EXPECT_EQ(s.bstFrames, 1u);
  EXPECT_EQ(s.bytesReceived, reply.size());
}

// A command that never reaches the port is counted, and whose reply was
// awaited still times out, however it was lost.
TEST_F(Statistics, CommandsThatNeverReachThePortAreCounted) {
  // With the port closed nothing drains the transmit queues: a full queue
  // overwrites its oldest command, a flush discards the rest. A caller's
  // record is no command, whatever its timestamp holds.
  BstMessage own = MakeBst(0x40, {1});
  own.timestamp = kCommandMark;
  ASSERT_EQ(VCommsBST_Write(handle, &own), RC_OK);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(VCommsCommand_GetTotalTime(handle), RC_OK);
  EXPECT_EQ(Read().commandsUnsent, 0u) << "the caller's record went, no command";
  ASSERT_EQ(VCommsCommand_GetTotalTime(handle), RC_OK);
  EXPECT_EQ(Read().commandsUnsent, 1u) << "the overwritten command";
  ASSERT_EQ(VCommsCommand_SetStream(handle, STREAM_ARMOURED_N183), RC_OK);
  ASSERT_EQ(VCommsCommand_GetTotalTime(handle), RC_OK);
  ASSERT_EQ(VCommsCommand_SetStream(handle, STREAM_N2K), RC_OK);
  ASSERT_EQ(VCommsCommand_GetTotalTime(handle), RC_OK);
  const N183Sentence sentence = MakeSentence("$OWN");
  ASSERT_EQ(VCommsN183_Write(handle, &sentence), RC_OK);
  for (auto flush : {VCommsBST_FlushTx, VCommsN2K_FlushTx, VCommsN183_FlushTx})
    ASSERT_EQ(flush(handle), RC_OK);
  EXPECT_EQ(Read().commandsUnsent, 1003u);
  ASSERT_EQ(VCommsCommand_SetStream(handle, STREAM_BST), RC_OK);

  // Closing the port discards what is still queued.
  Open();
  ASSERT_EQ(VCommsResetStatistics(handle), RC_OK);
  const auto instance = LookupInstance(handle);
  ASSERT_TRUE(instance);
  ASSERT_GT(StallTransmit(MessageQueue<N183Sentence>::kCapacity,
                          [&] { return instance->queues.n183TxQueue.Size(); }),
            0u);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  ASSERT_EQ(VCommsClose(handle), RC_OK);
  EXPECT_EQ(Read().commandsUnsent, 1u);

  // A device that has gone takes no command; the reply awaited times out.
  Open();
  ASSERT_EQ(VCommsResetStatistics(handle), RC_OK);
  static std::atomic<int32_t> status{-1};
  auto note = [](VCommsContext, uint32_t, int32_t s) { status = s; };
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, note, 0), RC_OK);
  Device().CloseMaster();
  ASSERT_TRUE(WaitUntil([&] { return Read().linkFailures == 1; }));
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  EXPECT_TRUE(WaitUntil([&] { return Read().commandsUnsent == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return status == DECODE_TIMEOUT; }, 5000));
  const LinkStatistics s = Read();
  EXPECT_EQ(s.commandsSent, 1u);
  EXPECT_EQ(s.repliesTimedOut, 1u);
}

TEST_F(Statistics, OverflowingQueuesCountEveryRecordOverwritten) {
  // Nothing drains the transmit queue while the port is closed.
  const N2kMessage n2k{};
  for (int i = 0; i < 1005; ++i) {
    ASSERT_EQ(VCommsN2K_Write(handle, &n2k), i < 1000 ? RC_OK : RC_QUEUE_OVERFLOW);
  }
  EXPECT_EQ(Read().n2kTxOverwritten, 5u);

  // Nobody reads the receive queues: 1003 frames overwrite 3 of each.
  Open();
  const Bytes frame = CarrierFrame(0x93, {7});
  Bytes stream;
  for (int i = 0; i < 1003; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  Send(stream);
  const Counts counts = After(stream.size());
  EXPECT_EQ(counts.at("bstFrames"), 1003u);
  EXPECT_EQ(counts.at("n2kRxOverwritten"), 3u);
  EXPECT_EQ(counts.at("bstRxOverwritten"), 3u);
  EXPECT_EQ(counts.at("n183RxOverwritten"), 0u);
}

TEST_F(Statistics, AVanishedDeviceIsALinkFailureAndACloseIsNot) {
  for (int cycle = 0; cycle < 5; ++cycle) {
    Open();
    ASSERT_EQ(VCommsClose(handle), RC_OK);
  }
  EXPECT_EQ(Read().linkFailures, 0u) << "an ordinary close counted as a failure";
  Open();
  Device().CloseMaster();
  EXPECT_TRUE(WaitUntil([&] { return Read().linkFailures == 1; }));
  int32_t status = 0;
  ASSERT_EQ(VCommsGetLinkStatus(handle, &status), RC_OK);
  EXPECT_EQ(status, LINK_FAILED);
}

TEST_F(Statistics, TheRecordsSizeIsChecked) {
  LinkStatistics s{};
  EXPECT_EQ(VCommsGetStatistics(handle, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsGetStatistics(handle + 100, &s), RC_BAD_HANDLE);
  EXPECT_EQ(VCommsResetStatistics(handle + 100), RC_BAD_HANDLE);
  s.size = 191;  // one byte short of the first version of the record
  s.linkFailures = 77;
  EXPECT_EQ(VCommsGetStatistics(handle, &s), RC_BAD_PARAMETER);
  EXPECT_EQ(s.linkFailures, 77u);

  // A record from a later version is filled as far as this one knows it.
  struct Later {
    LinkStatistics first;
    uint64_t newer;
  } later{};
  later.first.size = sizeof later;
  later.first.bytesReceived = 5;
  later.newer = 99;
  ASSERT_EQ(VCommsGetStatistics(handle, &later.first), RC_OK);
  EXPECT_EQ(later.first.size, sizeof later);
  EXPECT_EQ(later.first.bytesReceived, 0u);
  EXPECT_EQ(later.newer, 99u);
}

// Why an open failed, on the real platform.
class OpenFailure : public ::testing::Test {
 protected:
  static constexpr int32_t kPort = 41;
  void SetUp() override { ASSERT_EQ(VCommsCreate(&handle), RC_OK); }
  void TearDown() override {
    VCommsSetPortDevice(kPort, nullptr);
    VCommsDestroyAll();
  }
  int32_t Reason() {
    int32_t reason = -1;
    EXPECT_EQ(VCommsGetOpenFailure(handle, &reason), RC_OK);
    return reason;
  }
  // Opens `path` as the instance's port; the result code.
  ResultCode OpenPath(const std::string& path, uint32_t baud = 115200) {
    EXPECT_EQ(VCommsSetPortDevice(kPort, path.c_str()), RC_OK);
    return VCommsOpen(handle, kPort, baud);
  }
  int32_t handle = 0;
};

TEST_F(OpenFailure, EachCauseHasItsReason) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("corvane-open-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "plain-file").string();
  std::ofstream(file) << "x";
  testsupport::PtyPort held(42);
  ASSERT_TRUE(held.Ok());
  int32_t other = 0;
  ASSERT_EQ(VCommsCreate(&other), RC_OK);
  ASSERT_EQ(VCommsOpen(other, 42, 115200), RC_OK);
  testsupport::PtyPort line(43);
  ASSERT_TRUE(line.Ok());

  EXPECT_EQ(Reason(), OPEN_FAILURE_NONE);  // never opened
  struct Case {
    const char* what;
    std::string path;
    uint32_t baud;
    ResultCode result;
    int32_t reason;
  } const cases[] = {
      {"a missing path", (dir / "missing").string(), 115200, RC_PORT_OPEN_FAILED,
       OPEN_FAILURE_NOT_FOUND},
      {"a directory", dir.string(), 115200, RC_PORT_OPEN_FAILED, OPEN_FAILURE_NOT_SERIAL},
      {"/dev/null", "/dev/null", 115200, RC_GET_COMM_STATE_FAILED, OPEN_FAILURE_NOT_SERIAL},
      {"a regular file", file, 115200, RC_GET_COMM_STATE_FAILED, OPEN_FAILURE_NOT_SERIAL},
      {"a device another instance holds", held.Master().SlavePath(), 115200, RC_PORT_OPEN_FAILED,
       OPEN_FAILURE_IN_USE},
      {"a baud rate of 0", line.Master().SlavePath(), 0, RC_SET_COMM_STATE_FAILED,
       OPEN_FAILURE_BAUD_RATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenPath(c.path, c.baud), c.result);
    EXPECT_EQ(Reason(), c.reason);
  }
  EXPECT_EQ(VCommsOpen(handle, 0, 115200), RC_BAD_PORT_NUMBER);
  EXPECT_EQ(Reason(), OPEN_FAILURE_OTHER);

  // A successful open clears the reason.
  EXPECT_EQ(OpenPath(line.Master().SlavePath()), RC_OK);
  EXPECT_EQ(Reason(), OPEN_FAILURE_NONE);

  int32_t reason = 0;
  EXPECT_EQ(VCommsGetOpenFailure(handle, nullptr), RC_NULL_ARGUMENT);
  EXPECT_EQ(VCommsGetOpenFailure(handle + 100, &reason), RC_BAD_HANDLE);
  std::filesystem::remove_all(dir);
}

// A device this user may not open. As root the check runs in a child that
// has given up its privileges and runs this program again (a fresh process,
// so that no thread of this one is carried over); a user who can neither be
// refused nor drop privileges skips it.
TEST_F(OpenFailure, APermissionRefusalIsNamed) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("corvane-private-" + std::to_string(getpid())))
          .string();
  std::ofstream(path) << "x";
  ASSERT_EQ(chmod(path.c_str(), geteuid() == 0 ? 0600 : 0000), 0);
  // A copy of this program that the unprivileged child may run wherever the
  // build tree is.
  const std::string program = path + "-test";
  std::filesystem::copy_file("/proc/self/exe", program,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    setenv("CORVANE_OPEN_AS_CHILD", path.c_str(), 1);
    execl(program.c_str(), program.c_str(), "--gtest_filter=OpenFailure.OfThisProcess",
          static_cast<char*>(nullptr));
    _exit(101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::filesystem::remove(path);
  std::filesystem::remove(program);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 50 + OPEN_FAILURE_PERMISSION_DENIED);
}

// The child's half of the test above: opens the path it is given and exits
// with 50 + the reason. Skipped when run on its own.
TEST_F(OpenFailure, OfThisProcess) {
  const char* path = std::getenv("CORVANE_OPEN_AS_CHILD");
  if (!path) GTEST_SKIP() << "run by APermissionRefusalIsNamed";
  const ResultCode rc = OpenPath(path);
  const int32_t reason = Reason();
  std::_Exit(rc == RC_PORT_OPEN_FAILED ? 50 + reason : 102);
}

// Every result code the header defines has a text of its own.
TEST(ResultText, EveryCodeOfTheHeaderHasAText) {
  std::ifstream header(CORVANE_PUBLIC_HEADER);
  ASSERT_TRUE(header) << CORVANE_PUBLIC_HEADER;
  std::set<std::string> texts;
  size_t codes = 0;
  std::string line;
  while (std::getline(header, line)) {
    // "#define RC_NAME (-1234)" or "#define RC_OK 0"
    std::istringstream words(line);
    std::string define, name, value;
    if (!(words >> define >> name >> value) || define != "#define" || name.rfind("RC_", 0) != 0)
      continue;
    value.erase(
        std::remove_if(value.begin(), value.end(), [](char c) { return c == '(' || c == ')'; }),
        value.end());
    const int32_t code = std::stoi(value);
    const char* t = VCommsResultText(code);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_STRNE(t, "unknown result code") << name;
    EXPECT_GT(std::strlen(t), 3u) << name;
    texts.insert(t);
    ++codes;
  }
  EXPECT_GE(codes, 30u);  // the header was read
  EXPECT_EQ(texts.size(), codes) << "two codes share a text";
  for (int32_t unknown : {1, -1, -1000, 12345, INT32_MIN}) {
    EXPECT_STREQ(VCommsResultText(unknown), "unknown result code") << unknown;
  }
}

TEST(Version, IsTheHeadersAndTheProjects) {
  uint32_t version = 0;
  ASSERT_EQ(VCommsGetVersion(&version), RC_OK);
  EXPECT_EQ(version, static_cast<uint32_t>(VCOMMS_VERSION_MAJOR << 16 | VCOMMS_VERSION_MINOR << 8 |
                                           VCOMMS_VERSION_PATCH));
  std::ostringstream dotted;
  dotted << (version >> 16) << '.' << ((version >> 8) & 0xFF) << '.' << (version & 0xFF);
  EXPECT_EQ(dotted.str(), CORVANE_PROJECT_VERSION);
  EXPECT_EQ(VCommsGetVersion(nullptr), RC_NULL_ARGUMENT);
}

}  // namespace
}  // namespace corvane::e2e
