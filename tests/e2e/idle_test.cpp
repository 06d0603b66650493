// An idle open instance costs nothing: each of its threads is blocked in the
// kernel in a wait that has no time-out, so nothing wakes it until there is
// something to do. Read from /proc/self/task/*/syscall: the system call a
// thread is blocked in and its arguments.

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "platform/platform.h"
#include "support/pty_port.h"

namespace {

std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// A blocked thread's system call: its number and first five arguments;
// empty when the thread runs (or the file cannot be read).
std::vector<uint64_t> BlockedCall(const std::string& tid) {
  std::ifstream file("/proc/self/task/" + tid + "/syscall");
  std::string first;
  if (!(file >> first) || first == "running" || first == "-1") return {};
  std::vector<uint64_t> call{std::stoull(first)};
  std::string word;
  while (call.size() < 6 && file >> word) call.push_back(std::stoull(word, nullptr, 16));
  return call;
}

// Why `call` is not a wait without a time-out, or "" when it is one.
std::string TimedWait(const std::vector<uint64_t>& call) {
  const uint64_t nr = call[0];
  auto arg = [&](size_t i) { return call.size() > i + 1 ? call[i + 1] : ~0ull; };
  constexpr uint64_t kFutexWait = 0, kFutexWaitBitset = 9, kFutexCommand = 0x7F;
#ifdef SYS_poll
  if (nr == SYS_poll) return static_cast<int32_t>(arg(2)) < 0 ? "" : "poll with a time-out";
#endif
  if (nr == SYS_ppoll) return arg(2) == 0 ? "" : "ppoll with a time-out";
#ifdef SYS_epoll_wait
  if (nr == SYS_epoll_wait)
    return static_cast<int32_t>(arg(3)) < 0 ? "" : "epoll_wait with a time-out";
#endif
  if (nr == SYS_epoll_pwait)
    return static_cast<int32_t>(arg(3)) < 0 ? "" : "epoll_pwait with a time-out";
  if (nr == SYS_futex) {
    const uint64_t op = arg(1) & kFutexCommand;
    if (op != kFutexWait && op != kFutexWaitBitset) return "futex operation " + std::to_string(op);
    return arg(3) == 0 ? "" : "futex wait with a time-out";
  }
  if (nr == SYS_read) return "";  // a blocking read waits for its data alone
  return "system call " + std::to_string(nr);
}

TEST(Idle, AnOpenInstancesThreadsWaitWithoutATimeOut) {
  corvane::testsupport::PtyPort port(44);
  ASSERT_TRUE(port.Ok());
  // Helper threads a runtime (a sanitizer) starts with the first thread are
  // started by now.
  (void)corvane::testsupport::ThreadCount();
  const std::set<std::string> before = ThreadIds();
  int32_t handle = 0;
  ASSERT_EQ(VCommsCreate(&handle), RC_OK);
  ASSERT_EQ(VCommsOpen(handle, 44, 115200), RC_OK);
  std::vector<std::string> threads;
  for (const std::string& tid : ThreadIds()) {
    if (!before.count(tid)) threads.push_back(tid);
  }
  // The tracker thread and the two workers.
  ASSERT_EQ(threads.size(), 3u);

  // Each settles into its wait; one still on its way there is looked at
  // again, for a generous while.
  for (const std::string& tid : threads) {
    SCOPED_TRACE("thread " + tid);
    std::vector<uint64_t> call;
    for (int tries = 0; tries < 200; ++tries) {
      call = BlockedCall(tid);
      if (!call.empty() && TimedWait(call).empty()) break;
      corvane::platform::SleepMs(10);
    }
    ASSERT_FALSE(call.empty()) << "never seen blocked";
    EXPECT_EQ(TimedWait(call), "");
  }
  EXPECT_EQ(VCommsDestroy(handle), RC_OK);
}

}  // namespace
