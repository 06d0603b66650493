#include "log/traffic_log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "log/log_reader.h"
#include "support/temp_dir.h"

namespace {

using corvane::TrafficLog;
using logtest::ParseLogFile;
using Bytes = std::vector<uint8_t>;

// The test clock: a FILETIME that moves by one on every reading while
// `gMoving`, and stands still otherwise.
uint64_t gNow = 0;
bool gMoving = true;
uint64_t TestClock() { return gMoving ? ++gNow : gNow; }

class TrafficLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 0x01DA'0000'0000'0000ull;
    gMoving = true;
  }
  std::string Base(const std::string& name = "link") const { return dir.Path(name); }
  static void Log(TrafficLog& log, const Bytes& bytes) {
    for (uint8_t b : bytes) log.LogByte(b);
  }
  corvane::testsupport::TempDir dir;
};

TEST_F(TrafficLogTest, OpenWritesATimestampThenTheHeader) {
  // A time whose bytes include ESC shows the payload doubling.
  gNow = 0x01D9'1B00'4142'1B42ull - 1;
  {
    TrafficLog log(".rx", TestClock);
    log.SetName(Base().c_str());
    log.SetEnabled(true);
    EXPECT_TRUE(log.IsActive());
    EXPECT_EQ(log.FileName(), Base() + ".rx.ebl");
  }
  const Bytes expected = {0x1B, 0x01, 0x03, 0x42, 0x1B, 0x1B, 0x42, 0x41, 0x00, 0x1B, 0x1B, 0xD9,
                          0x01, 0x1B, 0x0A, 0x1B, 0x01, 0x01, 0xE9, 0x03, 0x00, 0x00, 0x1B, 0x0A};
  EXPECT_EQ(logtest::ReadFileBytes(Base() + ".rx.ebl"), expected);
}

TEST_F(TrafficLogTest, TrafficReadsBackExactlyAcrossFlushes) {
  // Every byte value, ESC among them, in byte and block calls, long enough
  // to cross several 1000-byte flushes and 502-byte timestamp periods.
  Bytes sent;
  for (int round = 0; round < 12; ++round) {
    for (int v = 0; v < 256; ++v) sent.push_back(static_cast<uint8_t>(v * 7 + round));
  }
  sent.insert(sent.end(), {0x1B, 0x1B, 0x1B, 0x0A, '$', 0x10, 0x03, 0x10, 0x10, 0x03});
  {
    TrafficLog log(".tx", TestClock);
    log.SetName(Base().c_str());
    log.SetEnabled(true);
    const size_t half = sent.size() / 2;
    log.LogBlock(sent.data(), half);
    Log(log, Bytes(sent.begin() + static_cast<long>(half), sent.end()));
  }
  const auto parsed = ParseLogFile(Base() + ".tx.ebl");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.traffic, sent);
  EXPECT_EQ(parsed.CountOf(0x01), 1u);
  // Timestamps strictly increase through the file.
  uint64_t last = 0;
  for (const auto& r : parsed.records) {
    if (r.type != 0x03) continue;
    EXPECT_GT(logtest::TimestampValue(r), last);
    last = logtest::TimestampValue(r);
  }
}

TEST_F(TrafficLogTest, EscIsStoredTwice) {
  gMoving = false;  // no timestamps besides the opening one
  {
    TrafficLog log(".rx", TestClock);
    log.SetName(Base().c_str());
    log.SetEnabled(true);
    Log(log, {0x41, 0x1B, 0x42});
  }
  const Bytes file = logtest::ReadFileBytes(Base() + ".rx.ebl");
  const Bytes tail(file.end() - 4, file.end());
  EXPECT_EQ(tail, (Bytes{0x41, 0x1B, 0x1B, 0x42}));
}

TEST_F(TrafficLogTest, TimestampDecision) {
  Bytes steady(1300, 'A');
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<size_t> timestampsBefore;  // traffic indexes, after the first byte's
  };
  const Case cases[] = {
      {"steady stream: byte 503, then every 502nd", steady, {502, 1004}},
      {"LF then $ starts a sentence", {0x0A, 0x24}, {1}},
      {"LF then ! starts a sentence", {'x', 0x0A, '!', 'y'}, {2}},
      {"$ without LF before it", {'x', 0x0D, '$'}, {}},
      {"DLE ETX ends a frame", {0x10, 0x03, 0x41}, {2}},
      {"stuffed DLE DLE then ETX ends nothing", {0x10, 0x10, 0x03, 0x41}, {}},
      {"DLE DLE DLE ETX ends a frame", {0x10, 0x10, 0x10, 0x03, 0x41}, {4}},
      {"frame after frame", {0x10, 0x02, 0x10, 0x03, 0x10, 0x02, 0x10, 0x03}, {4}},
      {"ETX without DLE", {0x03, 0x41}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corvane::testsupport::TempDir caseDir;
    const std::string base = caseDir.Path("t");
    {
      TrafficLog log(".rx", TestClock);
      log.SetName(base.c_str());
      log.SetEnabled(true);
      Log(log, c.bytes);
    }
    const auto parsed = ParseLogFile(base + ".rx.ebl");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.traffic, c.bytes);
    // The opening timestamp, and the one due before the first byte.
    std::vector<size_t> expected = {0, 0};
    expected.insert(expected.end(), c.timestampsBefore.begin(), c.timestampsBefore.end());
    EXPECT_EQ(parsed.TimestampPositions(), expected);
  }
}

TEST_F(TrafficLogTest, StillClockLeavesTheRecordOutButRestartsTheCount) {
  TrafficLog log(".rx", TestClock);
  log.SetName(Base().c_str());
  gMoving = false;
  log.SetEnabled(true);
  // Bytes 0..5 with the clock standing: the first byte's and the sentence
  // start's timestamps are left out, and the count restarts at the '$'.
  Log(log, {'a', 'b', 'c', 'd', 0x0A, '$'});
  gMoving = true;
  Log(log, Bytes(600, 'z'));
  log.Close();
  const auto parsed = ParseLogFile(Base() + ".rx.ebl");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // Only the opening one, then the next 502 bytes after the '$' at index 5.
  EXPECT_EQ(parsed.TimestampPositions(), (std::vector<size_t>{0, 5 + 502}));
}

TEST_F(TrafficLogTest, BytesReachTheFileInBlocksOf1000) {
  gMoving = false;
  TrafficLog log(".rx", TestClock);
  log.SetName(Base().c_str());
  log.SetEnabled(true);  // 13 + 9 record bytes pending
  const std::string path = Base() + ".rx.ebl";
  Log(log, Bytes(977, 'q'));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  log.LogByte('q');
  EXPECT_EQ(std::filesystem::file_size(path), 1000u);
  Log(log, Bytes(10, 'q'));
  EXPECT_EQ(std::filesystem::file_size(path), 1000u);
  log.SetEnabled(false);  // closing writes the rest
  EXPECT_EQ(std::filesystem::file_size(path), 1010u);
  EXPECT_FALSE(log.IsActive());
}

TEST_F(TrafficLogTest, FileNameMustBeShorterThan200Characters) {
  // The directory part counts: pad the last component to the wanted total.
  const std::string prefix = dir.Path("");
  for (size_t baseLength : {size_t{192}, size_t{193}}) {
    ASSERT_LT(prefix.size(), baseLength);
    const std::string base = prefix + std::string(baseLength - prefix.size(), 'n');
    ASSERT_EQ(base.size(), baseLength);
    TrafficLog log(".rx", TestClock);
    log.SetName(base.c_str());
    log.SetEnabled(false);
    const ResultCode rc = log.Open();
    const bool accepted = baseLength == 192;
    EXPECT_EQ(rc, accepted ? RC_OK : RC_LOG_NAME_TOO_LONG) << baseLength;
    EXPECT_EQ(log.IsActive(), accepted);
    EXPECT_EQ(std::filesystem::exists(base + ".rx.ebl"), accepted);
  }
}

TEST_F(TrafficLogTest, OpenFailuresLeaveTheLogInactive) {
  TrafficLog unnamed(".rx", TestClock);
  EXPECT_EQ(unnamed.Open(), RC_LOG_NO_NAME);
  EXPECT_FALSE(unnamed.IsActive());

  TrafficLog missingDir(".rx", TestClock);
  missingDir.SetName(dir.Path("no/such/dir/link").c_str());
  EXPECT_EQ(missingDir.Open(), RC_LOG_OPEN_FAILED);
  EXPECT_FALSE(missingDir.IsActive());
  missingDir.LogByte('x');  // ignored, and nothing breaks
  missingDir.SetEnabled(false);
}

TEST_F(TrafficLogTest, NameWithoutEnableCreatesNothing) {
  TrafficLog log(".tx", TestClock);
  log.SetName(Base().c_str());
  log.LogByte('x');
  EXPECT_FALSE(log.IsActive());
  EXPECT_FALSE(std::filesystem::exists(Base() + ".tx.ebl"));
}

TEST_F(TrafficLogTest, SameOrEmptyNameKeepsTheFileAndAddsARecordPair) {
  for (const char* again : {"same", "", "null"}) {
    SCOPED_TRACE(again);
    corvane::testsupport::TempDir caseDir;
    const std::string base = caseDir.Path("k");
    TrafficLog log(".rx", TestClock);
    log.SetName(base.c_str());
    log.SetEnabled(true);
    Log(log, {'1', '2'});
    const std::string name = again == std::string("same") ? base : "";
    log.SetName(again == std::string("null") ? nullptr : name.c_str());
    log.SetEnabled(true);
    Log(log, {'3'});
    log.Close();
    const auto parsed = ParseLogFile(base + ".rx.ebl");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.traffic, (Bytes{'1', '2', '3'}));
    EXPECT_EQ(parsed.CountOf(0x01), 2u);
    // The second timestamp and header follow '2'.
    std::vector<std::pair<uint8_t, size_t>> records;
    for (const auto& r : parsed.records) records.emplace_back(r.type, r.position);
    const std::vector<std::pair<uint8_t, size_t>> expected = {{0x03, 0}, {0x01, 0}, {0x03, 0},
                                                              {0x03, 2}, {0x01, 2}, {0x03, 2}};
    EXPECT_EQ(records, expected);
  }
}

TEST_F(TrafficLogTest, NewNameWhileEnabledClosesTheOldFileAndStartsANewOne) {
  TrafficLog log(".tx", TestClock);
  log.SetName(Base("one").c_str());
  log.SetEnabled(true);
  Log(log, {'a', 'b'});
  log.SetName(Base("two").c_str());
  Log(log, {'c'});
  // The old file is complete on disk while the new one is still open.
  const auto one = ParseLogFile(Base("one") + ".tx.ebl");
  ASSERT_TRUE(one.ok) << one.error;
  EXPECT_EQ(one.traffic, (Bytes{'a', 'b'}));
  log.Close();
  const auto two = ParseLogFile(Base("two") + ".tx.ebl");
  ASSERT_TRUE(two.ok) << two.error;
  EXPECT_EQ(two.traffic, (Bytes{'c'}));
  ASSERT_GE(two.records.size(), 2u);
  EXPECT_EQ(two.records[0].type, 0x03);
  EXPECT_EQ(two.records[1].type, 0x01);
}

TEST_F(TrafficLogTest, ReenablingTruncatesTheFile) {
  TrafficLog log(".rx", TestClock);
  log.SetName(Base().c_str());
  log.SetEnabled(true);
  Log(log, {'o', 'l', 'd'});
  log.SetEnabled(false);
  log.SetEnabled(true);
  Log(log, {'n'});
  log.Close();
  const auto parsed = ParseLogFile(Base() + ".rx.ebl");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.traffic, (Bytes{'n'}));
}

TEST_F(TrafficLogTest, SecondWriterIsRefusedAndTheFirstFileStaysWhole) {
  TrafficLog first(".rx", TestClock);
  first.SetName(Base().c_str());
  first.SetEnabled(true);
  Log(first, Bytes(1500, 'f'));  // 1000 bytes already on disk

  TrafficLog second(".rx", TestClock);
  second.SetName(Base().c_str());
  second.SetEnabled(true);
  EXPECT_FALSE(second.IsActive());
  EXPECT_EQ(second.Open(), RC_LOG_OPEN_FAILED);
  EXPECT_EQ(std::filesystem::file_size(Base() + ".rx.ebl"), 1000u);

  first.Close();
  const auto parsed = ParseLogFile(Base() + ".rx.ebl");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.traffic, Bytes(1500, 'f'));
  // Once released, the name can be taken.
  EXPECT_EQ(second.Open(), RC_OK);
}

// A file that stops taking bytes (here the process's file size limit, as a
// full disk would) loses what does not fit, and the log counts every such
// byte, in a short write and in the writes that fail outright.
TEST_F(TrafficLogTest, BytesAFullFileDoesNotTakeAreCounted) {
  constexpr rlim_t kLimit = 1500;
  struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
      getrlimit(RLIMIT_FSIZE, &saved);
      previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
      rlimit limit = saved;
      limit.rlim_cur = bytes;
      ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
    bool ok = false;
  };

  gMoving = false;  // no timestamps beyond the first: the bytes are known
  TrafficLog log(".rx", TestClock);
  log.SetName(Base().c_str());
  log.SetEnabled(true);  // 13 + 9 record bytes pending
  EXPECT_EQ(log.BytesLost(), 0u);
  {
    const FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok);
    Log(log, Bytes(3478, 'q'));  // 3500 in all: flushes at 1000, 2000, 3000
    log.Close();                 // and the last 500
  }
  EXPECT_EQ(std::filesystem::file_size(Base() + ".rx.ebl"), kLimit);
  EXPECT_EQ(log.BytesLost(), 3500u - kLimit);
}

}  // namespace
