// The pty's peer detection, non-blocking writes and waits, and symbolic links
// for device paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devtools/process_time.h"
#include "devtools/pty.h"
#include "devtools/symlink.h"
#include "platform/platform.h"
#include "platform/serial.h"

using namespace corvane::devtools;
using namespace corvane::platform;

namespace {

// Gives null when the open fails, so callers assert on the result before using it. The caller owns
// the device, and the tests hold or drop it to make a peer appear or leave.
std::unique_ptr<SerialDevice> OpenSlave(const PseudoTerminal& pty) {
  SerialOpenError error = SerialOpenError::kNone;
  auto device = SerialDevice::Open(pty.SlavePath(), &error);
  if (device) device->Configure(115200);
  return device;
}

}  // namespace

TEST(PtyPeer, ConnectedOnlyWhileSomebodyHoldsTheSlave) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  EXPECT_FALSE(pty->PeerConnected()) << "a new pair has nobody at the far end";
  auto slave = OpenSlave(*pty);
  ASSERT_TRUE(slave);
  EXPECT_TRUE(pty->PeerConnected());
  slave->Close();
  EXPECT_FALSE(pty->PeerConnected());
  // With the master itself gone the question still has to be answered with false.
  pty->CloseMaster();
  EXPECT_FALSE(pty->PeerConnected());
}

TEST(PtyPeer, WaitsNeitherSpinNorMissDataWhileNobodyIsConnected) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  auto wake = Event::Create(false);
  // Hung up: a wait lasts its time instead of returning at once.
  uint32_t start = TickCount();
  PtyReadiness r = pty->Wait(false, wake.get(), 60);
  // The bound is 10 ms under the 60 ms asked for, which leaves room for timer granularity while
  // still catching a wait that returns at once.
  EXPECT_GE(TickCount() - start, 50u);
  // A wait that simply runs out of time sets none of the three flags.
  EXPECT_FALSE(r.readable || r.woken || r.failed);
  uint8_t buffer[16];
  start = TickCount();
  EXPECT_EQ(pty->Read(buffer, sizeof buffer, 60), 0);
  EXPECT_GE(TickCount() - start, 50u);
  // The wake event ends a wait early.
  wake->Set();
  // The event was set before this wait began, so the wait has to notice an earlier signal, not
  // just one that arrives while it sleeps.
  r = pty->Wait(false, wake.get(), 5000);
  EXPECT_TRUE(r.woken);

  // What a peer wrote before it closed is still read.
  auto slave = OpenSlave(*pty);
  ASSERT_TRUE(slave);
  ASSERT_EQ(slave->Write("abc", 3, nullptr).status, IoStatus::kOk);
  slave->Close();
  // The slave is closed again here, so the hang-up must not hide the three bytes still queued.
  r = pty->Wait(false, nullptr, 1000);
  EXPECT_TRUE(r.readable);
  EXPECT_EQ(pty->Read(buffer, sizeof buffer, 1000), 3);
}

TEST(PtyWrite, WriteSomeTakesWhatFitsWithoutWaiting) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  auto slave = OpenSlave(*pty);
  ASSERT_TRUE(slave);
  std::vector<uint8_t> block(4096, 0x55);
  size_t total = 0;
  long n = 0;
  // WriteSome may take part of a block, so the counts are summed. The loop ends on 0 (full) or -1
  // (error), and the cap on i stops it if the pty never fills; the assertion after it accepts only
  // 0.
  for (int i = 0; i < 100000 && (n = pty->WriteSome(block.data(), block.size())) > 0; ++i)
    total += static_cast<size_t>(n);
  ASSERT_EQ(n, 0) << "a full pty takes no more";
  // The slave reads all of it.
  size_t read = 0;
  uint8_t buffer[4096];
  // The end of the data shows as a read that gets nothing for 100 ms and returns a status other
  // than kOk.
  for (;;) {
    const IoResult r = slave->Read(buffer, sizeof buffer, 100, nullptr);
    if (r.status != IoStatus::kOk) break;
    read += r.count;
  }
  EXPECT_EQ(read, total);
  EXPECT_TRUE(pty->Wait(true, nullptr, 1000).writable);
  pty->CloseMaster();
  // A closed master gives -1, which keeps it distinct from the 0 of a full pty.
  EXPECT_EQ(pty->WriteSome("x", 1), -1);
  EXPECT_TRUE(pty->Wait(true, nullptr, 0).failed);
}

TEST(PtyWrite, WriteWaitsWithoutSpinningUntilSomebodyReads) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  const std::vector<uint8_t> data(256 * 1024, 0x41);  // far more than a pty holds
  bool written = false;
  // The thread uses data and written by reference, so both must outlive it; written is read only
  // after the join.
  std::thread writer([&] { written = pty->Write(data.data(), data.size()); });
  SleepMs(100);  // the pty is full by now
  const uint64_t cpuBefore = ProcessCpuTimeUs();
  SleepMs(400);
  // A writer that spun through the 400 ms sleep would use about 400,000 us of processor time,
  // twice this limit.
  EXPECT_LT(ProcessCpuTimeUs() - cpuBefore, 200'000u) << "a blocked writer must not spin";
  auto slave = OpenSlave(*pty);
  ASSERT_TRUE(slave);
  size_t read = 0;
  uint8_t buffer[4096];
  while (read < data.size()) {
    const IoResult r = slave->Read(buffer, sizeof buffer, 2000, nullptr);
    if (r.status != IoStatus::kOk) break;
    read += r.count;
  }
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(read, data.size());
}

TEST(PtyWrite, DiscardOutputDropsWhatPiledUpButKeepsWhatThePeerWrote) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  // A peer that writes and closes before anyone reads.
  {
    auto peer = OpenSlave(*pty);
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->Write("last words", 10, nullptr).status, IoStatus::kOk);
  }
  // Nobody holds the slave now, so these bytes stay queued towards it while the peer's own wait in
  // the other direction.
  ASSERT_EQ(pty->WriteSome("stale", 5), 5);
  pty->DiscardOutput();
  char heard[16];
  const long n = pty->Read(heard, sizeof heard, 1000);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(heard, static_cast<size_t>(n)), "last words");

  ASSERT_EQ(pty->WriteSome("new", 3), 3);
  auto slave = OpenSlave(*pty);
  ASSERT_TRUE(slave);
  uint8_t buffer[16];
  const IoResult r = slave->Read(buffer, sizeof buffer, 1000, nullptr);
  ASSERT_EQ(r.status, IoStatus::kOk);
  // The buffer has room for both writes, so any leftover of "stale" would show up in this
  // comparison.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), r.count), "new");
}

TEST(Symlink, ReplacesLinksButNeverOtherFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("corvane-link-" + std::to_string(CurrentThreadId()));
  std::filesystem::create_directories(dir);
  const std::string link = (dir / "ttyGW0").string();

  EXPECT_EQ(ReadSymlink(link), "");
  // The target need not exist: the link is made and read back as text.
  ASSERT_TRUE(ReplaceSymlink("/dev/pts/first", link));
  EXPECT_EQ(ReadSymlink(link), "/dev/pts/first");
  ASSERT_TRUE(ReplaceSymlink("/dev/pts/second", link));
  EXPECT_EQ(ReadSymlink(link), "/dev/pts/second");
  EXPECT_TRUE(RemoveSymlink(link));
  // is_symlink looks at the link itself; a check that followed it would report nothing there even
  // if the dangling link remained.
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(RemoveSymlink(link)) << "nothing there is fine";

  const std::string file = (dir / "file").string();
  // The temporary stream closes at the end of this statement, so all 7 bytes are on disk before
  // the link calls run.
  std::ofstream(file) << "keep me";
  std::string error;
  EXPECT_FALSE(ReplaceSymlink("/dev/pts/first", file, &error));
  EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
  EXPECT_FALSE(RemoveSymlink(file));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(std::filesystem::file_size(file), 7u);

  // A missing parent directory makes the call fail; it is not created on the way.
  EXPECT_FALSE(ReplaceSymlink("/dev/pts/first", (dir / "missing" / "link").string(), &error));
  std::filesystem::remove_all(dir);
}
