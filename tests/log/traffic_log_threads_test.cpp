#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "log/log_reader.h"
#include "log/traffic_log.h"
#include "support/temp_dir.h"

namespace {

// A worker logs a known stream while another thread keeps renaming and
// re-enabling the log. Each rename closes one file and starts the next, so
// the files, read back in order, must hold the whole stream exactly once.
TEST(TrafficLogThreads, RenamesWhileLoggingLoseAndRepeatNothing) {
  constexpr int kRenames = 300;
  corvane::testsupport::TempDir dir;
  corvane::TrafficLog log(".rx");
  auto name = [&](int i) { return dir.Path("part" + std::to_string(1000 + i)); };
  log.SetName(name(0).c_str());
  log.SetEnabled(true);

  std::atomic<int> renames{0};
  std::atomic<bool> started{false};
  std::vector<uint8_t> sent;
  std::thread worker([&] {
    uint8_t chunk[23];
    size_t step = 1;
    uint32_t i = 0;
    while (renames.load() < kRenames || sent.size() < 100000) {
      for (size_t k = 0; k < step; ++k, ++i) chunk[k] = static_cast<uint8_t>((i * 31) ^ (i >> 8));
      if (step == 1) {
        log.LogByte(chunk[0]);
      } else {
        log.LogBlock(chunk, step);
      }
      sent.insert(sent.end(), chunk, chunk + step);
      started = true;
      step = step % 23 + 1;
    }
  });
  while (!started) std::this_thread::yield();
  for (int files = 1; files <= kRenames; ++files) {
    log.SetName(name(files).c_str());
    log.SetEnabled(true);  // same file: another timestamp and header
    renames = files;
    std::this_thread::yield();
  }
  worker.join();
  log.Close();

  std::vector<uint8_t> received;
  for (int i = 0; i <= kRenames; ++i) {
    const auto parsed = logtest::ParseLogFile(name(i) + ".rx.ebl");
    ASSERT_TRUE(parsed.ok) << name(i) << ": " << parsed.error;
    EXPECT_EQ(parsed.CountOf(0x01), i == 0 ? 1u : 2u) << name(i);
    received.insert(received.end(), parsed.traffic.begin(), parsed.traffic.end());
  }
  ASSERT_EQ(received.size(), sent.size());
  const auto mismatch = std::mismatch(received.begin(), received.end(), sent.begin());
  EXPECT_TRUE(mismatch.first == received.end())
      << "first difference at byte " << (mismatch.first - received.begin());
}

}  // namespace
