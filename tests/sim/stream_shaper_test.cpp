// The stream shaper without a device: faults applied as units join the
// queue, the backlog limit, and writes the device takes in pieces.

#include "sim/stream_shaper.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim_link.h"

using namespace corvane;
using namespace corvane::sim;

namespace {

// A device that takes at most `room` bytes per write.
struct Device {
  // The default of 1 MiB lets the device take a whole test queue at once; only a test about
  // partial writes lowers it.
  size_t room = 1 << 20;
  simtest::Received received;
  StreamShaper::Writer Writer() {
    return [this](const uint8_t* bytes, size_t count) {
      const size_t n = std::min(count, room);
      for (size_t i = 0; i < n; ++i) received.Feed(bytes[i]);
      return static_cast<long>(n);
    };
  }
};

// A shaper with `faults` and a reader holding the device.
StreamShaper ShaperWith(void (*set)(StreamFaults&)) {
  StreamFaults faults;
  set(faults);
  // The faults are set before any unit is queued, because they are applied as a unit joins the
  // queue. The reader is needed too: without one, Queue refuses every unit.
  StreamShaper shaper;
  shaper.SetFaults(faults);
  shaper.SetReader(true);
  return shaper;
}

Unit Frame() { return FrameUnit({0xA0, 0x02, 0x10, 0x01}); }  // a DLE to stuff
Unit Sentence() { return SentenceUnit("$IIHDG,137.0,,,0.5,W"); }

}  // namespace

TEST(SimStreamShaper, CorruptsEveryNthChecksumAndKeepsTheRestWhole) {
  StreamShaper shaper = ShaperWith([](StreamFaults& f) {
    f.corruptFrameChecksumEvery = 2;
    f.corruptSentenceChecksumEvery = 3;
  });
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(shaper.Queue(Frame()));
    ASSERT_TRUE(shaper.Queue(Sentence()));
  }
  Device device;
  ASSERT_TRUE(shaper.Write(0, device.Writer()));
  ASSERT_EQ(device.received.frames.size(), 12u);
  ASSERT_EQ(device.received.sentences.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    const auto& f = device.received.frames[i];
    // Frames 1, 3, 5 and so on are the damaged ones, so the count starts at one and the second
    // frame is the first hit.
    EXPECT_EQ(BstChecksumHolds(f.data(), static_cast<uint32_t>(f.size())), i % 2 == 0) << i;
    // The last byte is the checksum. Leaving it out shows that a damaged frame still carries its
    // payload unchanged.
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.end() - 1),
              (std::vector<uint8_t>{0xA0, 0x02, 0x10, 0x01}));
    // Sentences 2, 5, 8 and 11 are damaged. Frames and sentences alternate in the queue, so this
    // pattern holds only if each kind has its own count.
    EXPECT_EQ(device.received.sentences[i].result,
              i % 3 == 2 ? DESER_BAD_CHECKSUM : DESER_MESSAGE_COMPLETE)
        << i;
  }
  const Counters sent = shaper.TakeCounts();
  EXPECT_EQ(sent.frames, 12u);
  EXPECT_EQ(sent.sentences, 12u);
  EXPECT_EQ(sent.bytes, device.received.raw.size());
}

TEST(SimStreamShaper, JunkAndOverlongFramesGoBetweenUnitsWithoutHarmingThem) {
  StreamShaper shaper = ShaperWith([](StreamFaults& f) {
    f.junkEvery = 1;
    f.overlongFrameEvery = 2;
  });
  // Odd turns queue a frame and even turns a sentence, six of each.
  for (int i = 0; i < 12; ++i) shaper.Queue(i % 2 ? Frame() : Sentence());
  Device device;
  ASSERT_TRUE(shaper.Write(0, device.Writer()));
  EXPECT_EQ(device.received.frames.size(), 6u) << "over-long frames never arrive as frames";
  for (const auto& f : device.received.frames) EXPECT_EQ(f[0], 0xA0);
  EXPECT_EQ(device.received.sentences.size(), 6u);
  for (const auto& s : device.received.sentences) EXPECT_EQ(s.result, DESER_MESSAGE_COMPLETE);
  EXPECT_EQ(shaper.TakeCounts().frames, 6u) << "junk and over-long frames count only as bytes";
}

TEST(SimStreamShaper, SplitFramesWaitBetweenTheirHalves) {
  StreamShaper shaper = ShaperWith([](StreamFaults& f) {
    f.splitFrames = true;
    f.splitGapMs = 50;
  });
  shaper.Queue(Frame());
  Device device;
  ASSERT_TRUE(shaper.Write(1000, device.Writer()));
  EXPECT_EQ(device.received.raw.size(), 1u) << "split after the first byte";
  EXPECT_EQ(shaper.HeldUntil(1000), std::optional<uint32_t>(1050));
  // One millisecond before the gap ends the write succeeds but sends nothing: waiting is no
  // failure. At 1050 exactly, the rest goes out.
  ASSERT_TRUE(shaper.Write(1049, device.Writer()));
  EXPECT_EQ(device.received.raw.size(), 1u);
  ASSERT_TRUE(shaper.Write(1050, device.Writer()));
  EXPECT_EQ(device.received.frames.size(), 1u);
  EXPECT_TRUE(shaper.Empty());
}

TEST(SimStreamShaper, DropsWithoutAReaderOrBeyondTheBacklogAndWritesInPieces) {
  StreamShaper shaper;
  EXPECT_FALSE(shaper.Queue(Frame())) << "nobody holds the device";
  shaper.SetReader(true);
  // The loop ends with the first sentence refused, so the backlog is then as full as whole
  // sentences can make it.
  size_t queued = 0;
  while (shaper.Queue(Sentence())) ++queued;
  EXPECT_LE(shaper.Backlog(), StreamShaper::kMaxBacklog);
  EXPECT_GT(shaper.Backlog() + Sentence().bytes.size(), StreamShaper::kMaxBacklog);
  // One drop is the frame queued without a reader, the other the sentence that ended the loop.
  EXPECT_EQ(shaper.TakeCounts().dropped, 2u);

  // A device that takes 7 bytes a write still gets every sentence whole.
  Device device;
  // The sentence text alone is 20 characters, so each one needs at least three calls of the
  // writer.
  device.room = 7;
  while (!shaper.Empty()) ASSERT_TRUE(shaper.Write(0, device.Writer()));
  EXPECT_EQ(device.received.sentences.size(), queued);
  EXPECT_EQ(shaper.TakeCounts().sentences, queued);

  shaper.Queue(Frame());
  shaper.Queue(Frame());
  shaper.Clear();
  // Clear counts the units it discards as dropped. The two earlier drops are not in this figure,
  // since TakeCounts starts the counters afresh.
  EXPECT_EQ(shaper.TakeCounts().dropped, 2u);

  // A failing device fails the write and keeps the unit.
  shaper.Queue(Frame());
  EXPECT_FALSE(shaper.Write(0, [](const uint8_t*, size_t) { return -1L; }));
  EXPECT_FALSE(shaper.Empty());
}
