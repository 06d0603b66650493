#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "log/log_reader.h"
#include "log/temp_dir.h"
#include "log/traffic_log.h"

namespace {

// A worker logs a known stream while another thread keeps renaming and
// re-enabling the log. Each rename closes one file and starts the next, so
// the files, read back in order, must hold the whole stream exactly once.
TEST(TrafficLogThreads, RenamesWhileLoggingLoseAndRepeatNothing) {
  logtest::TempDir dir;
  corvane::TrafficLog log(".rx");
  auto name = [&](int i) { return dir.Path("part" + std::to_string(1000 + i)); };
  log.SetName(name(0).c_str());
  log.SetEnabled(true);

  std::vector<uint8_t> sent;
  for (int i = 0; i < 200000; ++i) sent.push_back(static_cast<uint8_t>((i * 31) ^ (i >> 8)));

  std::atomic<bool> done{false};
  std::thread worker([&] {
    size_t i = 0;
    size_t step = 1;
    while (i < sent.size()) {
      const size_t n = std::min(step, sent.size() - i);
      if (n == 1) {
        log.LogByte(sent[i]);
      } else {
        log.LogBlock(sent.data() + i, n);
      }
      i += n;
      step = step % 23 + 1;
    }
    done = true;
  });
  int files = 1;
  while (!done) {
    log.SetName(name(files++).c_str());
    log.SetEnabled(true);  // same file: another timestamp and header
    std::this_thread::yield();
  }
  worker.join();
  log.Close();

  std::vector<uint8_t> received;
  for (int i = 0; i < files; ++i) {
    const auto parsed = logtest::ParseLogFile(name(i) + ".rx.ebl");
    ASSERT_TRUE(parsed.ok) << name(i) << ": " << parsed.error;
    EXPECT_EQ(parsed.CountOf(0x01), i == 0 ? 1u : 2u) << name(i);
    received.insert(received.end(), parsed.traffic.begin(), parsed.traffic.end());
  }
  EXPECT_GT(files, 1);
  EXPECT_EQ(received, sent);
}

}  // namespace
